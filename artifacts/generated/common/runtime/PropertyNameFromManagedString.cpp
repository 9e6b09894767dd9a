/*
 * Turns a managed string into an interned property name, through a stack buffer for short ASCII
 * text and a runtime conversion otherwise.
 */
#include "PropertyNameFromManagedString.h"

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"

Tinctor::FastPropertyName FastPropertyNameFromManagedString(MonoString* text)
{
    Tinctor::FastPropertyName name;
    if (text == nullptr)
        return name;
    const int32_t length = scripting_string_length(text);
    // At most 255 characters pass, so the terminator lands on index 255 at the latest, the
    // buffer's last.
    if (length < 256)
    {
        char buffer[256];
        if (CopyAsciiUtf16ToBytes(buffer, scripting_string_chars(text), static_cast<size_t>(length)))
        {
            buffer[length] = '\0';
            name.Init(buffer);
            return name;
        }
    }
    char* utf8 = mono_string_to_utf8(text);
    name.Init(utf8 != nullptr ? utf8 : "");
    // g_free accepts null, so a failed conversion needs no branch.
    g_free(utf8);
    return name;
}
