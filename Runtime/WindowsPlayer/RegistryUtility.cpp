/*
 * Wraps the Windows registry calls behind functions that open a key, use it and close it again
 * within one call. Reads go through OpenRegistryKeyForRead and try the user's root before the
 * machine's; the UTF-8 functions convert their arguments and call the wide ones.
 * InstallPlayerRegistryAccess hands a table of these functions to the foundation code, which
 * thereby reaches the registry.
 */
#include "WindowsPlayer/RegistryUtility.h"

#include "Platform/Windows/Environment.h"
#include "WindowsPlayer/ProcessIntegrity.h"

#include "Foundation/Utilities/PlayerRegistry.h"

#include <cstring>

namespace
{
// A null text becomes an empty one, so callers of the UTF-8 functions may pass null.
QorvaWideStr Wide(const char* text)
{
    QorvaWideStr out;
    if (text != nullptr)
        ConvertUTF8ToWide(text, static_cast<int>(std::strlen(text)), out);
    return out;
}

QorvaStr Utf8(const QorvaWideStr& text)
{
    QorvaStr out;
    ConvertWideToMultiByte(text.data(), static_cast<int>(text.size()), out, 65001);
    return out;
}

bool WriteForFoundation(const char* keyPath, const char* valueName, const char* text)
{
    return WriteRegistryStringUTF8(keyPath, valueName, text, false);
}

QorvaStr ReadForFoundation(const char* keyPath, const char* valueName, const char* defaultValue)
{
    return ReadRegistryStringUTF8(keyPath, valueName, defaultValue, false);
}

// The table must outlive its installation, since only its address is passed on; as a
// namespace-scope constant it does.
const PlayerRegistryAccess kPlayerRegistryAccess = {WriteForFoundation, ReadForFoundation, IsLowIntegrityProcess};
} // namespace

HKEY OpenRegistryKeyForRead(HKEY root, LPCWSTR subKey, bool view32)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE | (view32 ? static_cast<REGSAM>(KEY_WOW64_32KEY) : 0u), &key) == ERROR_SUCCESS)
        return key;
    // If the default view has no such key, the 64-bit view is tried too. A caller that asked for
    // the 32-bit view gets no second try.
    if (!view32 && RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS)
        return key;
    return nullptr;
}

DWORD ReadRegistryDword(LPCWSTR subKey, LPCWSTR valueName, DWORD defaultValue, bool view32)
{
    const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    for (HKEY root : roots)
    {
        HKEY key = OpenRegistryKeyForRead(root, subKey, view32);
        if (key == nullptr)
            continue;
        DWORD value = 0, type = 0, size = sizeof(value);
        LSTATUS status = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        // Type and size are both checked, so a value of another kind under the user's root does
        // not end the search: the machine's root is tried next.
        if (status == ERROR_SUCCESS && (type == REG_BINARY || type == REG_DWORD) && size == sizeof(value))
            return value;
    }
    return defaultValue;
}

bool ReadRegistryString(HKEY root, LPCWSTR subKey, LPCWSTR valueName, QorvaWideStr& out, bool view32)
{
    HKEY key = OpenRegistryKeyForRead(root, subKey, view32);
    if (key == nullptr)
        return false;
    // Holds 2048 units, 4096 bytes. Longer data makes the query fail with ERROR_MORE_DATA, and the
    // function returns false.
    WCHAR buffer[2048];
    DWORD type = 0, size = sizeof(buffer);
    LSTATUS status = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return false;
    // The data without its last unit, the terminator; a REG_MULTI_SZ keeps its inner separators.
    const size_t units = size / sizeof(WCHAR);
    // At least one whole unit is required, or units - 1 would wrap around. "abc" is stored as 8
    // bytes, 4 units, of which 3 are kept.
    if ((type == REG_SZ || type == REG_MULTI_SZ) && size >= 2)
    {
        out.assign(buffer, units - 1);
        return true;
    }
    if (type == REG_EXPAND_SZ && size >= 2)
    {
        WCHAR expanded[2047];
        QorvaWideStr source(buffer, units);
        source.push_back(0); // a value stored without its terminator still expands safely
        // The returned count includes the terminator, and exceeds the buffer's size when the
        // result does not fit. In that case, or on failure (0), the text is kept with its
        // variables unexpanded.
        DWORD needed = ExpandEnvironmentStringsW(source.c_str(), expanded, 2047);
        if (needed != 0 && needed <= 2047)
            out.assign(expanded, needed - 1);
        else
            out.assign(buffer, units - 1);
        return true;
    }
    return false;
}

QorvaWideStr ReadRegistryStringAnyRoot(LPCWSTR subKey, LPCWSTR valueName, LPCWSTR defaultValue, bool view32)
{
    const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT};
    QorvaWideStr out;
    // A value that exists but is empty counts as found and stops the search, so the default is not
    // used for it.
    for (HKEY root : roots)
        if (ReadRegistryString(root, subKey, valueName, out, view32))
            return out;
    out.clear();
    if (defaultValue != nullptr)
        out = defaultValue;
    return out;
}

bool WriteRegistryString(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPCWSTR text, bool view32)
{
    HKEY key = nullptr;
    // Creates the key if it is missing, with write access only.
    if (RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | (view32 ? static_cast<REGSAM>(KEY_WOW64_32KEY) : 0u),
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The size passed on counts the terminator: "abc" gives (3 + 1) * 2 = 8 bytes. A null text is
    // written as an empty string, one unit long.
    const size_t length = text != nullptr ? std::char_traits<WCHAR>::length(text) : 0;
    const WCHAR empty = 0;
    LSTATUS status = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text != nullptr ? text : &empty),
                                    static_cast<DWORD>((length + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

DWORD ReadRegistryDwordUTF8(const char* subKey, const char* valueName, DWORD defaultValue, bool view32)
{
    return ReadRegistryDword(Wide(subKey).c_str(), Wide(valueName).c_str(), defaultValue, view32);
}

QorvaStr ReadRegistryStringUTF8(const char* subKey, const char* valueName, const char* defaultValue, bool view32)
{
    QorvaWideStr fallback = Wide(defaultValue);
    // The temporary wide strings live until the whole call has finished, so their pointers stay
    // valid inside it.
    return Utf8(ReadRegistryStringAnyRoot(Wide(subKey).c_str(), Wide(valueName).c_str(),
                                          defaultValue != nullptr ? fallback.c_str() : nullptr, view32));
}

bool WriteRegistryStringUTF8(const char* subKey, const char* valueName, const char* text, bool view32)
{
    return WriteRegistryString(HKEY_CURRENT_USER, Wide(subKey).c_str(), Wide(valueName).c_str(), Wide(text).c_str(), view32);
}

void InstallPlayerRegistryAccess()
{
    SetPlayerRegistryAccess(&kPlayerRegistryAccess);
}
