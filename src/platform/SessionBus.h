// SPDX-License-Identifier: MIT
// Keeping the toolkit from starting a session bus of its own.
#pragma once

// Where no session bus can be found, tells the bus library so before the
// toolkit asks for one, so that it does not start a bus daemon for the game.
// A bus that the environment, the runtime directory or the X display names
// is left to be found as before, and with it the accessibility bridge.
void KeepFromAutolaunchingABus();
