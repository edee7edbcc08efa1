// SPDX-License-Identifier: MIT
// Start-up: the application, its title, identity and icon, the main window and the message loop.
#include "app/AppInfo.h"
#include "app/MainForm.h"
#include "artwork/Icon.h"

int main(int argc, char** argv)
{
    TApplication application;
    Application->Initialize(argc, argv);
    Application->Title = "Vorlo";
    Application->DesktopFileName = AppId;
    Application->Version = AppVersion;
    for (const int size : WindowIconSizes) {
        TBitmap icon;
        DrawIcon(icon, size);
        Application->AddIcon(icon);
    }
    Application->CreateForm(Form1);
    return Application->Run();
}
