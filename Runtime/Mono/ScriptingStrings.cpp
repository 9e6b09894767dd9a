/*
 * Converts managed strings to engine strings. Null gives an empty result, and the buffers that the
 * runtime allocates are copied and then released here, so callers own just the returned string.
 */
#include "Mono/ScriptingStrings.h"

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"

namespace
{
const int32_t kLocalBufferLength = 256;
}

QorvaStr scripting_cpp_string_for(MonoString* string)
{
    if (string == nullptr)
        return QorvaStr();
    int32_t length = scripting_string_length(string);
    const uint16_t* units = scripting_string_chars(string);
    // Exactly 256 units still fit, since no terminator is stored; the length goes along with the
    // bytes.
    if (length <= kLocalBufferLength)
    {
        char buffer[kLocalBufferLength];
        if (CopyAsciiUtf16ToBytes(buffer, units, static_cast<size_t>(length)))
            return QorvaStr(buffer, static_cast<size_t>(length));
    }
    char* utf8 = mono_string_to_utf8(string);
    QorvaStr result(utf8 ? utf8 : "");
    // The result holds its own copy by now, so the runtime's buffer can go; g_free accepts null.
    g_free(utf8);
    return result;
}

QorvaWStr scripting_cpp_wstring_for(MonoString* string)
{
    if (string == nullptr)
        return QorvaWStr();
    gunichar2* units = mono_string_to_utf16(string);
    QorvaWStr result;
    if (units != nullptr)
        for (const gunichar2* u = units; *u != 0; ++u)
            result.push_back(*u);
    g_free(units);
    return result;
}

MonoString* scripting_string_new_empty_out(MonoString** out)
{
    *out = scripting_string_new("");
    return *out;
}

uint16_t* ICallString::Utf16Chars() const { return scripting_string_chars(str); }
