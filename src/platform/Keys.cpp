// SPDX-License-Identifier: MIT
// Named keys by what they mean; letter keys by where they lie, so that a
// shortcut letter works under a Greek or any other layout. The modifiers
// and buttons held, for key and mouse events alike.
#include "platform/Keys.h"

#include "platform/X11.h"

#include <QKeyEvent>

namespace {

// X11 and Wayland number the keys as evdev does, plus 8: these are the codes
// of the letter keys of a standard keyboard, row by row.
struct LetterRow {
    unsigned first;
    const char* letters;
};
constexpr LetterRow LetterRows[] = {{24, "QWERTYUIOP"}, {38, "ASDFGHJKL"}, {52, "ZXCVBNM"}};

bool ScanCodesAreEvdev()
{
    static const bool evdev = OnX11() || OnWayland();
    return evdev;
}

TKey LetterAt(unsigned scanCode)
{
    for (const LetterRow& row : LetterRows)
        for (unsigned i = 0; row.letters[i]; ++i)
            if (row.first + i == scanCode)
                return static_cast<TKey>(row.letters[i]);
    return 0;
}

} // namespace

TKey KeyOf(const QKeyEvent& event)
{
    const int key = event.key();
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return vkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vkReturn;
    case Qt::Key_Shift:
        return vkShift;
    case Qt::Key_Space:
        return vkSpace;
    case Qt::Key_Left:
        return vkLeft;
    case Qt::Key_Up:
        return vkUp;
    case Qt::Key_Right:
        return vkRight;
    case Qt::Key_Down:
        return vkDown;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<TKey>(vkF1 + (key - Qt::Key_F1));
    if (ScanCodesAreEvdev() && event.nativeScanCode() != 0)
        return LetterAt(event.nativeScanCode());
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<TKey>('A' + (key - Qt::Key_A));
    return 0;
}

TShiftState ShiftOf(const QInputEvent& event)
{
    TShiftState shift = 0;
    const auto mods = event.modifiers();
    if (mods & Qt::ShiftModifier)
        shift |= ssShift;
    if (mods & Qt::AltModifier)
        shift |= ssAlt;
    if (mods & Qt::ControlModifier)
        shift |= ssCtrl;
    if (const auto* key = dynamic_cast<const QKeyEvent*>(&event)) {
        // Qt reports Shift+Tab as its own key, which may come without the modifier.
        if (key->key() == Qt::Key_Backtab)
            shift |= ssShift;
    } else if (const auto* pointer = dynamic_cast<const QSinglePointEvent*>(&event)) {
        const auto buttons = pointer->buttons();
        if (buttons & Qt::LeftButton)
            shift |= ssLeft;
        if (buttons & Qt::RightButton)
            shift |= ssRight;
        if (buttons & Qt::MiddleButton)
            shift |= ssMiddle;
    }
    return shift;
}
