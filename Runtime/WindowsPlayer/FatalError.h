#pragma once
// Fatal start-up errors, the collected error details and the Windows helpers the shell shares.

#include "Platform/Windows/WinTypes.h"

#include "Foundation/Strings/QorvaString.h"
#include "Platform/Windows/SystemErrorMessage.h"

#include <vector>

// Formats (at most 2,047 bytes), prints the text with a line feed and appends it to the details,
// "\r\n" between entries.
void AppendFatalErrorDetails(const char* format, ...) __attribute__((format(printf, 1, 2)));
const QorvaStr& GetFatalErrorDetails();
void ClearFatalErrorDetails();

void SetDialogsSuppressed(bool suppressed);
bool AreDialogsSuppressed();

// Shows the text: in the "Error" dialog with the details when there are any, else in a message box
// captioned "Fatal error". Nothing when dialogs are suppressed.
void ShowErrorMessage(const char* text);
// Shows the text, flushes the log and ends the process with status 1. The process ends without
// running static destructors, which would otherwise run while worker threads still use them.
[[noreturn]] void FatalError(const char* text);
// Tests replace the process exit (the hook must not return).
typedef void (*FatalExitFunc)(int status);
void SetFatalExitFunc(FatalExitFunc func);

// The "Error" dialog (resource 105): the error icon, the message, and the details in their box.
enum
{
    kErrorDialog = 105,
    kErrorDialogMessage = 1011,
    kErrorDialogDetails = 1014,
    kErrorDialogIcon = 1015,
    kPlayerIconResource = 103,
};
INT_PTR ErrorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The dialog's texts as one, as standard error gets them when no dialog can be shown.
QorvaStr FormatErrorDialogText(const char* message, const QorvaStr& details);

// Registers a window class of the player with its instance; logs the failure and answers 0.
ATOM RegisterPlayerWindowClass(LPCWSTR className, WNDPROC windowProc, UINT classStyle);
void SetPlayerInstance(HINSTANCE instance);
HINSTANCE GetPlayerInstance();

// The machine field of a program file's PE header; 0 (with the error logged when the file is not a
// PE file) when it cannot be read.
uint16_t GetPEMachineType(const char* path);
// UTF-8 to UTF-16 (zero-terminated); a null text gives the empty text.
std::vector<WCHAR> ToWideSystemCodePage(const char* text);
QorvaStr WideToUtf8(LPCWSTR text);
