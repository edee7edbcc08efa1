// SPDX-License-Identifier: MIT
// Private to the window layer and its tests: the message box open now.
#pragma once

class QWidget;

// The box open now, which holds back every other window, or null. On Wayland
// Qt does not know it as modal.
QWidget* OpenMessageBox();
