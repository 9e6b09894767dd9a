/*
 * Converts a UTF-8 URL to UTF-16 and has rundll32 pass it to the URL protocol handler in url.dll.
 */
#include "WindowsPlayer/OpenURL.h"

#include "WindowsPlayer/TextConversion.h"

#include "Platform/Windows/Shell.h"

#include "Foundation/Log/Log.h"

void OpenURL(const QorvaStr& url)
{
    QorvaWideStr wideUrl;
    ConvertUTF8ToWide(url.c_str(), static_cast<int>(url.size()), wideUrl);
    QorvaWideStr parameters = u"url.dll,FileProtocolHandler ";
    parameters += wideUrl;
    HINSTANCE result = ShellExecuteW(nullptr, u"open", u"rundll32.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
    const intptr_t code = reinterpret_cast<intptr_t>(result);
    // ShellExecuteW returns no real instance handle: values above 32 mean success, the rest are
    // error codes.
    if (code <= 32)
        printf_console("OpenURL failed with error %i\n", static_cast<int>(code));
}
