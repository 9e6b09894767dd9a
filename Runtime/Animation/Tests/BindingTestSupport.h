/*
 * Declares the test hierarchy helpers and a component whose fields cover the cases the binding
 * code has to tell apart. The component's Transfer names the fields and their flags, which decide
 * whether a curve can bind to them, and two vectors record the awake modes and transform messages
 * it receives.
 */
#pragma once
// Hierarchies and test components of the binding tests.
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferBase.h"

#include <string>
#include <vector>

// The ids have to stay inside the class-id space; the binding tests use 400 as a number beyond it.
enum
{
    kClassIDAnimatedTestComponent = 324,
    kClassIDDerivedTestComponentA = 325,
    kClassIDDerivedTestComponentB = 326
};

struct AnimatedStruct
{
    // A curve reaches this field through its owner, as "m_Nested.inner".
    float inner = 0.0f;
    static const char* GetTypeString() { return "AnimatedStruct"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(inner, "inner");
    }
};

// Fields of every kind the property tables tell apart.
class AnimatedTestComponent : public Qorva::Component
{
    DECLARE_OBJECT_CLASS_ID(AnimatedTestComponent, kClassIDAnimatedTestComponent, Qorva::Component)
public:
    AnimatedTestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Qorva::Component(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Super::AwakeFromLoad(mode);
        awakeModes.push_back(int(mode));
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_On, "m_On");
        // The flag makes this byte bindable as a bool. `m_Plain` has the same type without the
        // flag and is not bindable.
        transfer.Transfer(m_Flag, "m_Flag", 0x100);
        transfer.Transfer(m_Plain, "m_Plain");
        // Three one-byte fields come before this point, and the float that follows starts on a
        // four-byte boundary.
        transfer.Align();
        // This flag keeps an ordinary float from being bound.
        transfer.Transfer(m_Hidden, "m_Hidden", 0x800000);
        transfer.Transfer(m_Nested, "m_Nested");
        transfer.Transfer(m_Count, "m_Count");
    }
    float m_Speed = 1.0f;
    bool m_On = false;
    uint8_t m_Flag = 0;
    uint8_t m_Plain = 0;
    float m_Hidden = 0.0f;
    AnimatedStruct m_Nested;
    int32_t m_Count = 0;
    // Neither vector is passed to Transfer, so they are not stored and no curve can reach them.
    std::vector<int> awakeModes;
    std::vector<int> transformChanges;  // the masks of the transform-changed messages received
};

// Adds no fields of its own; it and its sibling show that a handler registered for the base class
// serves both.
class DerivedTestComponentA : public AnimatedTestComponent
{
    DECLARE_OBJECT_CLASS_ID(DerivedTestComponentA, kClassIDDerivedTestComponentA, AnimatedTestComponent)
public:
    DerivedTestComponentA(MemLabelIdentifier label, ObjectCreationMode mode) : AnimatedTestComponent(label, mode) {}
};

class DerivedTestComponentB : public AnimatedTestComponent
{
    DECLARE_OBJECT_CLASS_ID(DerivedTestComponentB, kClassIDDerivedTestComponentB, AnimatedTestComponent)
public:
    DerivedTestComponentB(MemLabelIdentifier label, ObjectCreationMode mode) : AnimatedTestComponent(label, mode) {}
};

void RegisterBindingTestClasses();

// A game object with a transform, named, under `parent` when given.
GameObject* MakeNode(const char* name, GameObject* parent = nullptr);
Transform& TransformOf(GameObject& go);
// DestroyNode on the game object also destroys the component, and the returned pointer must not be
// used after that.
template<class T>
T* AddComponent(GameObject& go)
{
    T* component = NewObject<T>();
    go.AddComponentInternal(component);
    return component;
}
// Destroys a game object with its components and children.
void DestroyNode(GameObject* go);
