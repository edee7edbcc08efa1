// SPDX-License-Identifier: MIT
// The hand shows wherever a left click would pick up or put down a tile.
#pragma once

void UpdateCursors();
