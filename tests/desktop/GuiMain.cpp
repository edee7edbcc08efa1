// SPDX-License-Identifier: MIT
// Test entry for the touch screen's compositor: one application for the run.
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // The compositor draws nothing itself, so it needs no display of its own.
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
