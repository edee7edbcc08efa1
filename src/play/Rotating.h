// SPDX-License-Identifier: MIT
// Turning a tile a quarter turn clockwise with a right-button press.
#pragma once

#include "platform/Controls.h"

#include <cstdint>

// The press guard: the right button, on a tile, with nothing selected anywhere.
bool MayRotateBoardTile(std::int32_t k, TMouseButton button);
bool MayRotateTrayTile(std::int32_t k, TMouseButton button);

void RotateBoardTile(std::int32_t k);
void RotateTrayTile(std::int32_t k);
