/*
 * Collects details of a failure as text, shows them with a final message and ends the process.
 * Callers append details first; ShowErrorMessage then picks the dialog, standard error or a plain
 * message box, depending on whether details exist and a dialog can be shown. FatalError does the
 * same and then leaves through a replaceable exit function. The module instance kept here also
 * serves window class registration, and text conversion and PE header helpers follow.
 */
#include "WindowsPlayer/FatalError.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinDialogs.h"
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinUser.h"

#include "Files/FileSystem/File.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Memory/MemoryManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
QorvaStr* gFatalErrorDetails = nullptr;
bool gDialogsSuppressed = false;
HINSTANCE gInstance = nullptr;

[[noreturn]] void ExitAfterFlushing(int status)
{
    // Worker threads may still run: leave without static destructors, after the log is out.
    std::fflush(stdout);
    std::fflush(stderr);
    // Unlike exit, _exit does not flush stdio buffers, so both streams are flushed before it.
    _exit(status);
}

FatalExitFunc gFatalExit = ExitAfterFlushing;

// Creates the string on first use, so callers get a valid reference even before anything was
// appended or after a clear.
QorvaStr& Details()
{
    if (gFatalErrorDetails == nullptr)
        gFatalErrorDetails = QORVA_NEW(QorvaStr, kMemString)();
    return *gFatalErrorDetails;
}
}  // namespace

void AppendFatalErrorDetails(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // The text goes through "%s", so percent signs in the formatted result are not read as a
    // format again.
    printf_console("%s\n", buffer);
    QorvaStr& details = Details();
    if (!details.empty())
        details += "\r\n";
    details += buffer;
}

const QorvaStr& GetFatalErrorDetails() { return Details(); }

// References obtained earlier from GetFatalErrorDetails dangle after this; the next access creates
// a new empty string.
void ClearFatalErrorDetails()
{
    QORVA_DELETE(gFatalErrorDetails, kMemString);
    gFatalErrorDetails = nullptr;
}

void SetDialogsSuppressed(bool suppressed) { gDialogsSuppressed = suppressed; }
bool AreDialogsSuppressed() { return gDialogsSuppressed; }

QorvaStr FormatErrorDialogText(const char* message, const QorvaStr& details)
{
    return QorvaStr(message) + "\r\n\r\nDetails:\r\n" + details;
}

namespace
{
// Hands the message from ShowErrorMessage to ErrorDialogProc; it points into the caller's text and
// is set only while the dialog is being shown.
const char* gDialogMessage = "";

// Positions are x, y, width, height. The right edges meet at 293 (35 + 258, 7 + 286, 243 + 50),
// which leaves a margin of 7 in the dialog's width of 300.
const DialogItemResource kErrorDialogItems[] = {
    {kErrorDialogIcon, "Static", WS_VISIBLE | SS_ICON, "", 7, 7, 21, 20},
    {kErrorDialogMessage, "Static", WS_VISIBLE, "", 35, 7, 258, 24},
    {-1, "Static", WS_VISIBLE, "Details:", 7, 36, 40, 8},
    {kErrorDialogDetails, "Edit", WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, "", 7, 46, 286, 86},
    {IDOK, "Button", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, "OK", 243, 139, 50, 14},
};
const DialogResource kErrorDialogResource = {
    kErrorDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | 0x80 /* DS_MODALFRAME */, 0, "Error", 300, 160,
    kErrorDialogItems, static_cast<int>(sizeof(kErrorDialogItems) / sizeof(kErrorDialogItems[0]))};

// The dialog's top-left corner goes where it is centred over the parent, or over the desktop.
void CenterErrorDialog(HWND dialog)
{
    RECT own{};
    GetWindowRect(dialog, &own);
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (HWND parent = GetParent(dialog))
        GetWindowRect(parent, &area);
    // A dialog 400 wide over a parent 800 wide whose left edge is at 100 goes to 100 + (800 - 400)
    // / 2 = 300.
    const int x = area.left + ((area.right - area.left) - (own.right - own.left)) / 2;
    const int y = area.top + ((area.bottom - area.top) - (own.bottom - own.top)) / 2;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

INT_PTR ErrorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message)
    {
        case WM_INITDIALOG:
            CenterErrorDialog(dialog);
            SendDlgItemMessageW(dialog, kErrorDialogIcon, STM_SETICON,
                                reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_ERROR)), 0);
            SetDlgItemTextA(dialog, kErrorDialogMessage, gDialogMessage);
            // The temporary vector lives until the end of this statement, so its data stays valid
            // during the call.
            SetDlgItemTextW(dialog, kErrorDialogDetails, ToWideSystemCodePage(GetFatalErrorDetails().c_str()).data());
            // TRUE lets the system set the initial focus, which goes to OK, the one item with
            // WS_TABSTOP.
            return TRUE;
        case WM_COMMAND:
            // The low word holds the control's id, the high word a notification code. The template
            // has no Cancel button, but Windows dialogs send IDCANCEL for Escape.
            if ((wParam & 0xFFFF) == IDOK || (wParam & 0xFFFF) == IDCANCEL)
            {
                EndDialog(dialog, static_cast<INT_PTR>(wParam & 0xFFFF));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

void ShowErrorMessage(const char* text)
{
    if (gDialogsSuppressed)
        return;
    const QorvaStr& details = GetFatalErrorDetails();
    if (!details.empty())
    {
        // The "Error" dialog lists the details; where it cannot be shown (no display, or boxes
        // turned off) its texts go to standard error.
        gDialogMessage = text;
        RegisterDialogResource(&kErrorDialogResource);
        // Starts as the value DialogBoxParamA returns on failure, so a dialog that was not tried
        // and one that failed both reach the standard error branch. Closing the dialog gives IDOK
        // or IDCANCEL instead.
        INT_PTR result = -1;
        if (PlatformShowsMessageBoxes() || PlatformHasDialogCreatedHook())
            result = DialogBoxParamA(gInstance, MAKEINTRESOURCEA(kErrorDialog), nullptr, ErrorDialogProc, 0);
        if (result == -1)
            std::fprintf(stderr, "Error: %s\n", FormatErrorDialogText(text, details).c_str());
        // The dialog is modal, so its procedure has finished with the pointer by now.
        gDialogMessage = "";
    }
    else
    {
        std::vector<WCHAR> body = ToWideSystemCodePage(text);
        MessageBoxW(nullptr, body.data(), u"Fatal error", MB_OK | MB_ICONERROR);
    }
}

void FatalError(const char* text)
{
    ShowErrorMessage(text);
    gFatalExit(1);
    ExitAfterFlushing(1);  // a test's exit hook returned
}

// Null restores the default, which keeps gFatalExit callable without a check in FatalError.
void SetFatalExitFunc(FatalExitFunc func) { gFatalExit = func != nullptr ? func : ExitAfterFlushing; }

void SetPlayerInstance(HINSTANCE instance) { gInstance = instance; }
HINSTANCE GetPlayerInstance() { return gInstance; }

// SetPlayerInstance has to run first, as both the class and its icon are tied to gInstance.
ATOM RegisterPlayerWindowClass(LPCWSTR className, WNDPROC windowProc, UINT classStyle)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = classStyle;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = gInstance;
    wc.hIcon = LoadIconW(gInstance, MAKEINTRESOURCEW(kPlayerIconResource));
    wc.lpszClassName = className;
    ATOM atom = RegisterClassExW(&wc);
    if (atom == 0)
    {
        // The error code is read before other calls can replace it.
        QorvaStr error = FormatSystemErrorMessage(GetLastError());
        printf_console("Failed to register window class %s: %s\n", WideToUtf8(className).c_str(), error.c_str());
    }
    return atom;
}

std::vector<WCHAR> ToWideSystemCodePage(const char* text)
{
    if (text == nullptr)
        return std::vector<WCHAR>(1, 0);
    // UTF-16 needs no more units than UTF-8 has bytes: three bytes give one unit, four give a
    // surrogate pair. One more unit holds the terminator, and the vector shrinks to the real count
    // afterwards.
    std::vector<WCHAR> wide(std::strlen(text) + 1);
    size_t count = PlatformUtf8ToUtf16(text, wide.data(), wide.size());
    wide.resize(count + 1);
    wide[count] = 0;
    return wide;
}

QorvaStr WideToUtf8(LPCWSTR text)
{
    if (text == nullptr)
        return QorvaStr();
    size_t length = 0;
    while (text[length] != 0)
        length++;
    // A UTF-16 unit takes at most three UTF-8 bytes, and a surrogate pair four for its two units.
    // Three units reserve 10 bytes with the terminator.
    std::vector<char> out(length * 3 + 1);
    PlatformUtf16ToUtf8(text, out.data(), out.size());
    return QorvaStr(out.data());
}

uint16_t GetPEMachineType(const char* path)
{
    File file;
    if (path == nullptr || !file.Open(path, kFilePermissionRead))
        return 0;
    // The PE header's offset sits at byte 60; there the signature "PE\0\0", then the machine.
    uint8_t offsetBytes[4] = {};
    uint8_t header[6] = {};
    uint16_t machine = 0;
    bool found = false;
    if (file.ReadAt(60, offsetBytes, 4) == 4)
    {
        // The offset is little-endian and is put together byte by byte, whatever the host's byte
        // order: 80 00 00 00 in hexadecimal gives 128. The machine field works the same way, so 64
        // 86 becomes 0x8664.
        const uint32_t offset = static_cast<uint32_t>(offsetBytes[0]) | (static_cast<uint32_t>(offsetBytes[1]) << 8) |
                                (static_cast<uint32_t>(offsetBytes[2]) << 16) | (static_cast<uint32_t>(offsetBytes[3]) << 24);
        if (file.ReadAt(offset, header, 6) == 6 && header[0] == 'P' && header[1] == 'E' && header[2] == 0 && header[3] == 0)
        {
            machine = static_cast<uint16_t>(header[4] | (header[5] << 8));
            found = true;
        }
    }
    if (!found)
        DebugStringToFile(Format("Can't find PE header for %s", path).c_str(), 0, "", 638, kLogModeError);
    file.Close();
    return machine;
}
