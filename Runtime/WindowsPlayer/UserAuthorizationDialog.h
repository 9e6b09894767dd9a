#pragma once
// The player's answer to web-cam and microphone permission requests of scripts. While a request is
// pending the player keeps the request's hidden game object and shows a small dialog over the main
// window with "Allow" and "Deny"; the user's button replies to the request, and the next update
// takes the game object and the window away. Where nobody can be asked (no display and no scripted
// user, or batch mode) the request is refused at its first update.

#include "Platform/Windows/WinTypes.h"

enum
{
    kUserAuthorizationDialog = 110,
    kUserAuthorizationDialogMessage = 1020,
};

// Installs the dialog hooks of the authorization state; called once at the player's start.
void ConnectUserAuthorizationDialog();
// The dialog's window while it is shown, else null.
HWND GetUserAuthorizationDialogWindow();
// The sentence the dialog shows for a requested mode ("... your web cam and your microphone.").
const char* UserAuthorizationDialogText(unsigned mode);
