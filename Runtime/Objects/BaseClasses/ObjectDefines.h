#pragma once
// Creation modes, awake modes and the class-identity members every registered class carries.

#include "Foundation/Memory/MemoryManager.h"
#include "Objects/BaseClasses/ClassIDs.h"

#include <cstdint>

// How Object::Produce registers a new object.
enum ObjectCreationMode
{
    kCreateObjectDefault = 0,            // registered under the object-creation lock
    kCreateObjectFromNonMainThread = 1,  // a loading thread's object; registered when integrated
    kCreateObjectDefaultNoLock = 2       // the caller already holds the object-creation lock
};

enum AwakeFromLoadMode
{
    kDefaultAwakeFromLoad = 0,
    kDidLoadFromDisk = 1,
    kInstantiateOrCreateFromCodeAwakeFromLoad = 2,
    kDidLoadThreaded = 3,
    kActivateAwakeFromLoad = 8
};

// Passed down to the components' Deactivate.
enum DeactivateOperation
{
    kNormalDeactivate = 0,
    kWillDestroyGameObjectDeactivate = 2  // the game object is about to be destroyed
};

class Object;
typedef Object* (*ObjectFactoryFunction)(MemLabelIdentifier label, ObjectCreationMode mode);

// Identity members of a registered class. Use inside the class body, public section:
//     DECLARE_OBJECT_CLASS(GameObject, EditorExtension)
// and in exactly one source file:
//     IMPLEMENT_OBJECT_CLASS(GameObject, "GameObject", false, false)
// The class id is kClassID<Class> from ClassIDs.h.
#define DECLARE_OBJECT_CLASS_ID(klass, classIDValue, superClass)                           \
public:                                                                                        \
    typedef superClass Super;                                                                  \
    static const char* GetClassStringStatic();                                                 \
    static const char* GetTypeString() { return GetClassStringStatic(); }                      \
    static const char* GetPPtrTypeString();                                                    \
    static int GetClassIDStatic() { return classIDValue; }                            \
    static bool IsAbstract();                                                                  \
    static bool IsSealedClass();                                                               \
    static Object* PRODUCE(MemLabelIdentifier label, ObjectCreationMode mode);                 \
    static void RegisterClassA();                                                              \
    static RTTI* GetRTTIStatic() { return &ms_RTTI; }                                          \
    int GetClassIDVirtualInternal() const override { return classIDValue; }           \
    static RTTI ms_RTTI;

#define DECLARE_OBJECT_CLASS(klass, superClass) DECLARE_OBJECT_CLASS_ID(klass, kClassID##klass, superClass)

// Defines the members declared above. Abstract classes have a factory that yields null.
#define IMPLEMENT_OBJECT_CLASS(klass, nameText, isAbstractClass, isSealed)                         \
    RTTI klass::ms_RTTI;                                                                             \
    const char* klass::GetClassStringStatic() { return nameText; }                                   \
    const char* klass::GetPPtrTypeString() { return "PPtr<" nameText ">"; }                          \
    bool klass::IsAbstract() { return isAbstractClass; }                                             \
    bool klass::IsSealedClass() { return isSealed; }                                                 \
    Object* klass::PRODUCE(MemLabelIdentifier label, ObjectCreationMode mode)                        \
    {                                                                                                \
        return ProduceHelper<klass, isAbstractClass>::Produce(label, mode);                          \
    }                                                                                                \
    void klass::RegisterClassA()                                                                     \
    {                                                                                                \
        if (Object::ClassIDToRTTI(Super::GetClassIDStatic()) == NULL)                                \
            Super::RegisterClassA();                                                                 \
        Object::RegisterClassA(GetClassIDStatic(), &ms_RTTI, Super::GetRTTIStatic(), nameText,       \
                               (int)sizeof(klass), &klass::PRODUCE, isAbstractClass, isSealed);      \
    }

// Allocates a concrete class under the label with 16-byte alignment and constructs it.
template<class T, bool kIsAbstract>
struct ProduceHelper
{
    static Object* Produce(MemLabelIdentifier label, ObjectCreationMode mode)
    {
        void* memory = QORVA_MALLOC_ALIGNED(label, sizeof(T), 16);
        return new (memory) T(label, mode);
    }
};

template<class T>
struct ProduceHelper<T, true>
{
    static Object* Produce(MemLabelIdentifier, ObjectCreationMode) { return NULL; }
};
