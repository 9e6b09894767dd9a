#pragma once
// TextAsset: a block of text or raw bytes loaded with the game's data, readable from scripts as a
// string or a byte array. Base of the script asset MonoScript.

#include "Objects/BaseClasses/EditorExtension.h"

class TextAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(TextAsset, NamedObject)
public:
    TextAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    virtual void SetText(const QorvaStr& text) { SetScriptText(text, false); }
    // Text that the runtime refuses as UTF-8 keeps only its bytes below 127 unless raw.
    virtual bool SetScriptText(const QorvaStr& text, bool raw);
    virtual const QorvaStr& GetScriptClassName() const;

    void SetScriptDirect(const QorvaStr& text) { m_Script = text; }
    const QorvaStr& GetScript() const { return m_Script; }
    const QorvaStr& GetPathName() const { return m_PathName; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Script, "m_Script", 0x4000001);
        transfer.Align();
        transfer.Transfer(m_PathName, "m_PathName", 1);
        transfer.Align();
    }

protected:
    QorvaStr m_Script;
    QorvaStr m_PathName;
};
