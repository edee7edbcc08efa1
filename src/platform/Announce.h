// SPDX-License-Identifier: MIT
// What a listening screen reader hears unasked of an image's changes.
#pragma once

class QWidget;

// Tells a listening screen reader that an image's selected state changed.
void NotifySelectedChanged(QWidget* view, bool selected);

// Tells a listening screen reader an image's new description, on the
// image's one accessible object; it reads that of the focused image out.
void NotifyDescriptionChanged(QWidget* view);
