#pragma once

// CGProgram: a shader program text asset. The player creates, loads, keeps and destroys such
// objects; nothing in the shader system reads them. Its stored form is exactly the text asset's.

#include "Mono/TextAsset.h"

class CGProgram : public TextAsset
{
    DECLARE_OBJECT_CLASS(CGProgram, TextAsset)
public:
    CGProgram(MemLabelIdentifier label, ObjectCreationMode mode) : TextAsset(label, mode) {}
    ~CGProgram() override = default;

    // The program's own text (never stored).
    const QorvaStr& GetScriptClassName() const override { return m_ProgramText; }
    const QorvaStr& GetSourceText() const { return m_SourceText; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TextAsset::Transfer(transfer);
    }

private:
    QorvaStr m_SourceText;
    QorvaStr m_ProgramText;
};

// Enters CGProgram (class 109) into the class registration with the text asset's stored form.
void RegisterCGProgramClass();
