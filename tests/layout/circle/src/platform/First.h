// SPDX-License-Identifier: MIT
// Two files of a layer that include each other through their sources.
#pragma once

void First();
