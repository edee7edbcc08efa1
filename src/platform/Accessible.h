// SPDX-License-Identifier: MIT
// The window layer as screen readers see it, through the toolkit's accessibility bridge.
#pragma once

// Makes the toolkit present the layer's components as this layer defines them;
// call both before and after the application object is made.
void InstallAccessibility();
