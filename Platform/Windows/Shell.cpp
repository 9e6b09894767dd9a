#include "Platform/Windows/Shell.h"

#include "Platform/Windows/CodePages.h"

#include "Foundation/Strings/QorvaString.h"
#include "Foundation/Threads/ThreadStart.h"

#include <cstring>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
const char16_t kProtocolHandler[] = u"url.dll,FileProtocolHandler ";

QorvaStr Utf8(LPCWSTR text)
{
    QorvaStr out;
    if (text == nullptr || text[0] == 0)
        return out;
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return out;
    out.resize(static_cast<size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back(); // the terminator
    return out;
}

bool EqualsNoCase(LPCWSTR a, const char* b)
{
    return a != nullptr && strcasecmp(Utf8(a).c_str(), b) == 0;
}

bool HasAllowedScheme(const QorvaStr& url)
{
    static const char* const kSchemes[] = {"http:", "https:", "ftp:", "mailto:", "file:"};
    for (const char* scheme : kSchemes)
        if (strncasecmp(url.c_str(), scheme, std::strlen(scheme)) == 0)
            return true;
    return false;
}

HINSTANCE Result(intptr_t code)
{
    return reinterpret_cast<HINSTANCE>(code);
}
} // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, int)
{
    if (!EqualsNoCase(file, "rundll32.exe") || (verb != nullptr && !EqualsNoCase(verb, "open")) || parameters == nullptr)
        return Result(SE_ERR_NOASSOC);
    const size_t prefix = std::char_traits<char16_t>::length(kProtocolHandler);
    if (std::char_traits<char16_t>::length(parameters) < prefix ||
        std::char_traits<char16_t>::compare(parameters, kProtocolHandler, prefix) != 0)
        return Result(SE_ERR_NOASSOC);
    QorvaStr url = Utf8(parameters + prefix);
    // The scheme check also keeps a URL from reaching the handler as an option ("-..." never has one).
    if (!HasAllowedScheme(url))
        return Result(SE_ERR_NOASSOC);
    char program[] = "xdg-open";
    char* argv[] = {program, url.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return Result(SE_ERR_FNF);
    // Nobody waits for the handler; a detached waiter keeps it from lingering as a zombie.
    StartEngineThread("Child Process Reaper", [pid] { waitpid(pid, nullptr, 0); }).detach();
    return Result(42);
}
