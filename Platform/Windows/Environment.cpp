/*
 * Expands %NAME% references in a UTF-16 string from the process environment, which holds bytes. A
 * name goes to UTF-8 for LookUp, and AppendUtf8 brings the value back to UTF-16. The whole result
 * is built in a WideText first, so its full size is known before the destination is touched.
 */
#include "Platform/Windows/Environment.h"

#include "Platform/Windows/CodePages.h"
#include "Platform/Windows/WinKernel.h"

#include "Foundation/Strings/QorvaString.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
typedef std::basic_string<WCHAR, std::char_traits<WCHAR>, stl_allocator<WCHAR, kMemString>> WideText;

// An exact match wins; otherwise the first entry in environ order that differs only in case is
// taken, so PATH can find Path.
bool LookUp(const QorvaStr& name, QorvaStr& value)
{
    if (const char* exact = getenv(name.c_str()))
    {
        value = exact;
        return true;
    }
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    {
        const char* equals = std::strchr(*e, '=');
        if (equals == nullptr || static_cast<size_t>(equals - *e) != name.size())
            continue;
        // The lengths are already equal here, so a name that is just a prefix cannot match.
        if (strncasecmp(*e, name.c_str(), name.size()) == 0)
        {
            value = equals + 1;
            return true;
        }
    }
    return false;
}

void AppendUtf8(WideText& out, const QorvaStr& text)
{
    // MultiByteToWideChar treats length 0 as an error; an empty value simply adds nothing.
    if (text.empty())
        return;
    int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (units <= 0)
        return;
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(units));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data() + at, units);
}
} // namespace

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size)
{
    if (source == nullptr || (destination == nullptr && size != 0))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WideText out;
    for (size_t i = 0; source[i] != 0;)
    {
        if (source[i] == u'%')
        {
            size_t close = i + 1;
            while (source[close] != 0 && source[close] != u'%')
                close++;
            // An empty name, as in %%, is not looked up.
            if (source[close] == u'%' && close > i + 1)
            {
                char name[1024];
                int bytes = WideCharToMultiByte(CP_UTF8, 0, source + i + 1, static_cast<int>(close - i - 1), name,
                                                sizeof(name) - 1, nullptr, nullptr);
                QorvaStr value;
                // A name over 1023 bytes in UTF-8 does not fit, gives 0 and stays in the text as
                // written.
                if (bytes > 0 && LookUp(QorvaStr(name, static_cast<size_t>(bytes)), value))
                {
                    AppendUtf8(out, value);
                    // Continues after the closing %, so percent signs inside the value are not
                    // expanded again.
                    i = close + 1;
                    continue;
                }
            }
        }
        out.push_back(source[i++]);
    }
    const DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (needed <= size)
    {
        std::memcpy(destination, out.data(), out.size() * sizeof(WCHAR));
        destination[out.size()] = 0;
    }
    return needed;
}
