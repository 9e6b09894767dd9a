#pragma once
// EditorExtension: the base of most serialized classes. NamedObject: an EditorExtension with a
// serialized name.

#include "Objects/BaseClasses/ConstantString.h"
#include "Objects/BaseClasses/Object.h"

class EditorExtension : public Object
{
    DECLARE_OBJECT_CLASS(EditorExtension, Object)
public:
    EditorExtension(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

class NamedObject : public EditorExtension
{
    DECLARE_OBJECT_CLASS(NamedObject, EditorExtension)
public:
    NamedObject(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    const char* GetName() const override { return m_Name.c_str(); }
    // An equal text changes nothing (the stored text and its sharing stay).
    void SetName(const char* name) override;

    // "m_Name" is a "string" field held as a ConstantString.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Name, "m_Name");
    }

protected:
    ConstantString m_Name;
};
