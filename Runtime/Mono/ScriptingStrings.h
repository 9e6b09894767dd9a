#pragma once
// Managed string arguments of bindings and the conversions of managed strings to engine strings.

#include "Foundation/Strings/QorvaString.h"
#include "Mono/MonoTypes.h"

#include <string>

typedef std::basic_string<uint16_t, std::char_traits<uint16_t>, stl_allocator<uint16_t, kMemString> > QorvaWStr;

// UTF-8 of a managed string (empty for null). Short ASCII strings are narrowed without the runtime.
QorvaStr scripting_cpp_string_for(MonoString* string);
// UTF-16 units up to the first NUL (empty for null).
QorvaWStr scripting_cpp_wstring_for(MonoString* string);
MonoString* scripting_string_new_empty_out(MonoString** out);

// A managed string argument of a binding.
struct ICallString
{
    MonoString* str = nullptr;

    bool IsNull() const { return str == nullptr; }
    QorvaStr AsUTF8() const { return scripting_cpp_string_for(str); }
    QorvaStr ToString() const { return AsUTF8(); }
    uint16_t* Utf16Chars() const;
    void SetStr(MonoString* string) { str = string; }
};
