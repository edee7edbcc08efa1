// SPDX-License-Identifier: MIT
// A fresh main window in its opening position for every test, and picture checks.
#pragma once

#include "app/MainForm.h"
#include "artwork/TilePictures.h"
#include "play/GameState.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

class GameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

TImage* BoardCellOf(int k);
TImage* TrayCellOf(int k);

// A picture as plain pixel words, so that checks never go through the code under test.
using Pixels = std::vector<std::uint32_t>;
Pixels PixelsOf(const TBitmap& picture);
// The tile with its background (the white region around the centre) painted silver.
Pixels Marked(const Pixels& tile);
// A quarter turn clockwise: pixel (x, y) moves to (size - 1 - y, x).
Pixels Turned(const Pixels& tile, int quarterTurns);

// Empty when every cell shows what the state says, else a description of the first mismatch.
std::string CheckCellsShowTheState();
// Empty when the state keeps every invariant, else what is broken.
std::string CheckInvariants();

// What a player's action may change: every cell picture and description, every
// tile picture, the state and the cursors.
struct Snapshot {
    std::vector<Pixels> pictures;
    std::vector<std::string> descriptions;
    std::vector<TCursor> cursors;
    std::array<std::uint8_t, 10> board, tray;
    int boardSelection, traySelection;
    bool operator==(const Snapshot&) const = default;
};
Snapshot TakeSnapshot();
