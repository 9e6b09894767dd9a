/*
 * Reads the user's blink rate as text from the registry and converts it to a number, with one
 * default for a failed open, read or parse.
 */
#include "Platform/Windows/WinCaret.h"

#include "Platform/Windows/Registry.h"

#include <cerrno>
#include <cstdlib>

UINT GetCaretBlinkTime()
{
    const UINT kDefault = 530;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return kDefault;
    char buffer[32] = {};
    DWORD type = 0, size = sizeof(buffer) - 1;
    const LSTATUS status = RegQueryValueExA(key, "CursorBlinkRate", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return kDefault;
    // String data need not be stored with a terminator; the query was offered one byte less than
    // the buffer, which leaves room for this one.
    buffer[size < sizeof(buffer) ? size : sizeof(buffer) - 1] = 0;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(buffer, &end, 10);
    // An empty string or "abc" leaves end at the buffer's start and gives the default; "500" gives
    // 500.
    if (end == buffer || errno != 0 || value < -1 || value > 0x7FFFFFFFL)
        return kDefault;
    return value == -1 ? 0xFFFFFFFFu : static_cast<UINT>(value);
}
