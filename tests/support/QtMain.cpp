// SPDX-License-Identifier: MIT
// Test entry for code that needs the window layer: one application for the run.
#include "platform/Controls.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests must work without any display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    TApplication application;
    application.Initialize(argc, argv);
    application.Title = "Vorlo";
    return RUN_ALL_TESTS();
}
