#pragma once
// Object classes and file layouts for the loading tests, and the environment that starts the
// object model and the persistent manager.

#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/TransferPPtr.h"
#include "Serialization/Tests/StoredGameObjectForms.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum
{
    kClassIDSerializeTestObject = 321,
    kClassIDSerializeTestComponent = 322
};

// What happened to loaded objects, in order: "awake <id> <class>" and "threaded <id>".
struct AwakeRecord
{
    int instanceID;
    int classID;
    int mode;
    std::thread::id thread;
};
std::vector<AwakeRecord> TakeAwakeRecords();
void RecordAwake(Object& object, int mode);

// A named object with a value, a text and references.
class SerializeTestObject : public NamedObject
{
    DECLARE_OBJECT_CLASS_ID(SerializeTestObject, kClassIDSerializeTestObject, NamedObject)
public:
    SerializeTestObject(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override { RecordAwake(*this, mode); }
    void Reset() override
    {
        m_Value = -1;
        m_Text = "reset";
    }

    int32_t m_Value = 0;
    QorvaStr m_Text;
    PPtr<Object> m_Ref;
    std::vector<PPtr<Object> > m_Refs;
    // When set, a reading Transfer dereferences m_Ref (which a load must refuse).
    static bool s_DereferenceWhileReading;
    Object* m_DereferencedWhileReading = NULL;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Value);
        TRANSFER(m_Text);
        transfer.Transfer(m_Ref, "m_Ref", kMetaFollowReference);
        transfer.Transfer(m_Refs, "m_Refs", kMetaFollowReference);
        if (transfer.IsReading() && s_DereferenceWhileReading)
            m_DereferencedWhileReading = m_Ref.Dereference();
    }
};

class SerializeTestComponent : public Qorva::Component
{
    DECLARE_OBJECT_CLASS_ID(SerializeTestComponent, kClassIDSerializeTestComponent, Qorva::Component)
public:
    SerializeTestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Qorva::Component(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override { RecordAwake(*this, mode); }
    int32_t m_Payload = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Payload);
    }
};

// Stand-ins for the scripting classes, under their class ids (script behaviour and script
// asset), which the persistent manager treats specially when it produces objects: a behaviour
// is bound to its script before its fields are read.
class SerializeTestScript : public NamedObject
{
    DECLARE_OBJECT_CLASS_ID(SerializeTestScript, kClassIDMonoScript, NamedObject)
public:
    SerializeTestScript(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
};

class SerializeTestBehaviour : public NamedObject
{
    DECLARE_OBJECT_CLASS_ID(SerializeTestBehaviour, kClassIDMonoBehaviour, NamedObject)
public:
    SerializeTestBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int32_t m_Value = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Value);
    }
};

// The stored layout of SerializeTestBehaviour (and, without the value, of SerializeTestScript).
struct FileTestBehaviour
{
    static const char* GetTypeString() { return "SerializeTestBehaviour"; }
    QorvaStr m_Name;
    int32_t m_Value = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(m_Value);
    }
};

struct FileTestScript
{
    static const char* GetTypeString() { return "SerializeTestScript"; }
    QorvaStr m_Name;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Name);
    }
};

// The stored layout of SerializeTestObject.
struct FileTestObject
{
    static const char* GetTypeString() { return "SerializeTestObject"; }
    QorvaStr m_Name;
    int32_t m_Value = 0;
    QorvaStr m_Text;
    FilePPtr<Object> m_Ref;
    std::vector<FilePPtr<Object> > m_Refs;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(m_Value);
        TRANSFER(m_Text);
        TRANSFER(m_Ref);
        TRANSFER(m_Refs);
    }
};

// An older layout of SerializeTestObject: no text, an extra field.
struct OldFileTestObject
{
    static const char* GetTypeString() { return "SerializeTestObject"; }
    QorvaStr m_Name;
    int16_t m_Value = 0;
    int32_t m_Removed = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(m_Value);
        TRANSFER(m_Removed);
    }
};

struct FileTestComponent
{
    static const char* GetTypeString() { return "SerializeTestComponent"; }
    FilePPtr<GameObject> m_GameObject;
    int32_t m_Payload = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject", 0x10041);
        TRANSFER(m_Payload);
    }
};

// Destroys every object whose id is listed (ids without an object are skipped).
void DestroyObjects(const std::vector<int>& instanceIDs);
