// SPDX-License-Identifier: MIT
// Bringing up the toolkit: scale factors, the character type, and one honest line when no display opens.
#pragma once

#include <memory>

class QApplication;

// Creates the application object. Without a display, or on a screen of fewer
// than 15 bits a pixel, the program ends here with one line on stderr and status 1.
std::unique_ptr<QApplication> StartApplication(int& argc, char** argv);
