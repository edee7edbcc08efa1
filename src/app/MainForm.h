// SPDX-License-Identifier: MIT
// The main window: its layout of cells and backdrops, its menu and its event handlers.
#pragma once

#include "platform/Controls.h"

// Holds the main window's images and menu as plain pointers and gathers its event handlers as
// methods with fixed signatures. Keyboard, click and mouse-button events arrive through separate
// handlers, so state they share has to live outside their parameters. The constructor takes the
// window's own pointer by reference; start-up passes the global declared below for it.
class TForm1 : public TForm {
public:
    // No pointer here has an initial value in its declaration, so none may be followed until the
    // constructor has assigned it; this matters for handlers that run during construction.
    TImage* pim;
    TImage* cim;
    TImage* c1;
    TImage* c2;
    TImage* c3;
    TImage* c4;
    TImage* c5;
    TImage* c6;
    TImage* c7;
    TImage* c8;
    TImage* c9;
    TImage* p1;
    TImage* p2;
    TImage* p3;
    TImage* p4;
    TImage* p5;
    TImage* p6;
    TImage* p7;
    TImage* p8;
    TImage* p9;
    TMainMenu* MainMenu1;
    TMenuItem* N1;

    void FormCreate(TObject* Sender);
    // Key comes by reference, so a handler can change what its caller sees afterwards; Shift is a
    // copy.
    void FormKeyDown(TObject* Sender, TKey& Key, TShiftState Shift);
    void c1Click(TObject* Sender);
    void c2Click(TObject* Sender);
    void c3Click(TObject* Sender);
    void c4Click(TObject* Sender);
    void c5Click(TObject* Sender);
    void c6Click(TObject* Sender);
    void c7Click(TObject* Sender);
    void c8Click(TObject* Sender);
    void c9Click(TObject* Sender);
    void p1Click(TObject* Sender);
    void p2Click(TObject* Sender);
    void p3Click(TObject* Sender);
    void p4Click(TObject* Sender);
    void p5Click(TObject* Sender);
    void p6Click(TObject* Sender);
    void p7Click(TObject* Sender);
    void p8Click(TObject* Sender);
    void p9Click(TObject* Sender);
    // Unlike the click handlers, these are told the button and the position, so anything that
    // depends on which button was pressed has to be decided here.
    void p1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void p2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void p3MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void p4MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void p5MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void p6MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void p7MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void p8MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void p9MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void c1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void c2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void c3MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void c4MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void c5MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void c6MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void c7MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void c8MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void c9MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void N1Click(TObject* Sender);

    // `self` is set before any component exists, so handlers may reach the
    // window through it while it is still being built.
    TForm1(TComponent* Owner, TForm1*& self);
};

// Start-up hands this to CreateForm just before Run; nothing earlier may use it.
extern TForm1* Form1;
// A const pointer is local to its source file by default; extern gives it the linkage other files
// need.
extern const char* const HelpText;
