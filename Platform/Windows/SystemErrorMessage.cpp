#include "Platform/Windows/SystemErrorMessage.h"

#include "Platform/Windows/WinKernel.h"

#include <cstdio>
#include <vector>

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
    std::vector<char> out((length < 511 ? length : 511) * 3 + 1);
    PlatformUtf16ToUtf8(buffer, out.data(), out.size());
    return QorvaStr(out.data());
}
