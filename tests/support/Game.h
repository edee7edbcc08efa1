// SPDX-License-Identifier: MIT
// A fresh main window in its opening position for every test, and checks of what it shows.
#pragma once

#include "Heard.h"
#include "Pictures.h"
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

// The pointer's shape over a cell as the toolkit shows it: "hand", "arrow", or another shape's number.
std::string CursorShown(TImage* cell);

// Empty when every cell shows what the state says, else a description of the first mismatch.
std::string CheckCellsShowTheState();
// Empty when the state keeps every invariant, else what is broken.
std::string CheckInvariants();

// What a player's action may change: every cell picture, description and
// cursor, every tile picture, and the state.
struct Snapshot {
    std::vector<Pixels> pictures;
    std::vector<std::string> descriptions;
    std::vector<std::string> cursors;
    std::array<std::uint8_t, 10> board, tray;
    int boardSelection, traySelection;
    bool operator==(const Snapshot&) const = default;
};
Snapshot TakeSnapshot();
