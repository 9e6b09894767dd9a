#pragma once
// Finding another running copy of the same executable on the same desktop.
//
// Copies share an identity made from the last 30 bytes of the executable's path (every byte that is
// not an ASCII letter or digit becomes "-"). A copy creates the named mutex identity +
// "-SingleInstanceMutex-" + desktop name; when it already exists, every top-level window is asked the
// identity message (identity + "IdentityMessage") with a 200 ms time-out, and the window that answers
// with the message's id belongs to the running copy.

#include "Platform/Windows/WinTypes.h"

#include "Foundation/Strings/QorvaString.h"

struct SingleInstance
{
    QorvaStr identity;
    HANDLE mutex = nullptr;
    HWND otherWindow = nullptr;
    UINT identityMessage = 0;
};

// The process's object, built on the first call from the application path.
SingleInstance* GetSingleInstance();
// The object exists (GetSingleInstance was called); the window procedure only answers then.
SingleInstance* GetSingleInstanceIfCreated();
// The identity for an application path.
QorvaStr MakeSingleInstanceIdentity(const QorvaStr& applicationPath);
// Builds an object for an identity (tests use several).
SingleInstance* CreateSingleInstance(const QorvaStr& identity);
void DestroySingleInstance(SingleInstance* instance);

// True when another instance's window answered; creates the mutex again on every call.
bool IsAnotherInstanceRunning(SingleInstance* instance);
// Restores the found window when minimised and brings it forward; false when none was found.
bool ActivateOtherInstance(SingleInstance* instance);
// The identity message's id when message is that id, else 0.
UINT AnswerIdentityMessage(SingleInstance* instance, UINT message);
// Lets copies started later reach this window (Linux: windows of other processes are not visible
// unless shared). The player shares its main window.
void ShareSingleInstanceWindow(HWND window);
// How long a running copy's window has to answer the identity message (200 ms). Tests whose other
// copy runs on a loaded machine wait longer.
void SetSingleInstanceAnswerTimeout(UINT milliseconds);
