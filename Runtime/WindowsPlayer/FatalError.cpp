#include "WindowsPlayer/FatalError.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include "Foundation/Log/Log.h"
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
    _exit(status);
}

FatalExitFunc gFatalExit = ExitAfterFlushing;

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
    printf_console("%s\n", buffer);
    QorvaStr& details = Details();
    if (!details.empty())
        details += "\r\n";
    details += buffer;
}

const QorvaStr& GetFatalErrorDetails() { return Details(); }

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

void ShowErrorMessage(const char* text)
{
    if (gDialogsSuppressed)
        return;
    const QorvaStr& details = GetFatalErrorDetails();
    if (!details.empty())
    {
        std::vector<WCHAR> body = ToWideSystemCodePage(FormatErrorDialogText(text, details).c_str());
        MessageBoxW(nullptr, body.data(), u"Error", MB_OK | MB_ICONERROR);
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

void SetFatalExitFunc(FatalExitFunc func) { gFatalExit = func != nullptr ? func : ExitAfterFlushing; }

void SetPlayerInstance(HINSTANCE instance) { gInstance = instance; }
HINSTANCE GetPlayerInstance() { return gInstance; }

ATOM RegisterPlayerWindowClass(LPCWSTR className, WNDPROC windowProc, UINT classStyle)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = classStyle;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = gInstance;
    wc.lpszClassName = className;
    ATOM atom = RegisterClassExW(&wc);
    if (atom == 0)
    {
        QorvaStr error = FormatSystemErrorMessage(GetLastError());
        printf_console("Failed to register window class %s: %s\n", WideToUtf8(className).c_str(), error.c_str());
    }
    return atom;
}

QorvaStr FormatSystemErrorMessage(DWORD code)
{
    WCHAR buffer[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  buffer, sizeof(buffer) / sizeof(buffer[0]), nullptr);
    if (length == 0)
    {
        char text[100];
        snprintf(text, sizeof(text), "Unknown error [%i]", static_cast<int>(code));
        return QorvaStr(text);
    }
    buffer[length < 511 ? length : 511] = 0;
    return WideToUtf8(buffer);
}

std::vector<WCHAR> ToWideSystemCodePage(const char* text)
{
    if (text == nullptr)
        return std::vector<WCHAR>(1, 0);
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
    std::vector<char> out(length * 3 + 1);
    PlatformUtf16ToUtf8(text, out.data(), out.size());
    return QorvaStr(out.data());
}
