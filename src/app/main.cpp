// SPDX-License-Identifier: MIT
// Start-up: the application, its title, the main window and the message loop.
#include "app/MainForm.h"

int main(int argc, char** argv)
{
    TApplication application;
    Application->Initialize(argc, argv);
    Application->Title = "Vorlo";
    Application->CreateForm(Form1);
    return Application->Run();
}
