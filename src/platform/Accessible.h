// SPDX-License-Identifier: MIT
// The window layer as screen readers see it, through the toolkit's accessibility bridge.
#pragma once

class QWidget;

// Makes the toolkit present the layer's components as this layer defines them;
// call both before and after the application object is made.
void InstallAccessibility();

// Tells a listening screen reader that an image's selected state changed.
void NotifySelectedChanged(QWidget* view, bool selected);

// Tells a listening screen reader an image's new description, on the
// image's one accessible object; it reads that of the focused image out.
void NotifyDescriptionChanged(QWidget* view);
