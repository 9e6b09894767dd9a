/*
 * Stores an asset's text and, unless it is raw, tries it on the managed runtime first.
 */
#include "Mono/TextAsset.h"

#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"

IMPLEMENT_OBJECT_CLASS(TextAsset, "TextAsset", false, false)

bool TextAsset::SetScriptText(const QorvaStr& text, bool raw)
{
    m_Script = text;
    // The manager is checked before the string call, which needs a running runtime.
    if (!raw && GetMonoManagerPtr() != nullptr && mono_string_new_wrapper(text.c_str()) == nullptr)
    {
        QorvaStr kept;
        for (char c : text)
            if (static_cast<unsigned char>(c) < 127)
                kept += c;
        m_Script = kept;
    }
    return true;
}

const QorvaStr& TextAsset::GetScriptClassName() const
{
    // Static, so the returned reference stays valid.
    static const QorvaStr kEmpty;
    return kEmpty;
}
