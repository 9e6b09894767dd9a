#pragma once
// What modules need to give animation curves custom bindings: the bound-curve record (CurveTarget),
// the generic binding record a curve is resolved from, and the handler interface a module
// implements and registers for a class and custom type through IAnimation::RegisterCustomBinding.

#include "Foundation/Strings/QorvaString.h"
#include "Objects/BaseClasses/ImmediatePtr.h"

#include <cstdint>

class Object;
class CustomBindingHandler;

// Kinds of bound value; custom handlers keep their custom type as the kind.
enum CurveTargetKind : uint32_t
{
    kUnbound = 0,
    kTargetPosition = 1,
    kTargetRotation = 2,
    kTargetScale = 3,
    kTargetEulerAngles = 4,
    kTargetFloat = 5,
    kTargetBool = 6,
    kTargetGameObjectActive = 7,
    kTargetMaterialReference = 8,
    kTargetObjectReference = 9,
    kTargetMaterialFloat = 10,
    kTargetMaterialColorComponent = 11,
    kTargetMaterialScaleOffsetComponent = 12
};

// Value class ids a resolution gives besides engine class ids.
enum : int
{
    kBindFloatValue = 100002,
    kBindBoolValue = 100001,
    kBindNothing = -1
};

// A curve bound to one value: the address (what the handler stored, for custom targets), the
// kind, the handler and the object that owns the value. Kind 0 is unbound.
struct CurveTarget
{
    void* address = nullptr;
    uint32_t kind = kUnbound;
    CustomBindingHandler* handler = nullptr;
    Object* targetObject = nullptr;
};

// One group of curves bound to a property: the path hash, the attribute (a transform attribute
// code on class 4, a built-in value index with custom type 8 on class 95, else the CRC-32 of the
// property name), the script, class id, custom type and object-reference flag.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    PPtr<Object> script;
    uint16_t classID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    }
};

// A module's binding of special properties of its classes, in slot order.
class CustomBindingHandler
{
public:
    virtual ~CustomBindingHandler() {}
    virtual float GetFloatValue(const CurveTarget& target) const = 0;                                    // 0
    virtual void SetFloatValue(const CurveTarget& target, float value) const = 0;                        // 1
    virtual void SetObjectReferenceValue(const CurveTarget&, int) const {}                               // 2
    virtual int GetObjectReferenceValue(const CurveTarget&) const { return 0; }                          // 3
    // True when the handler takes the attribute; it may rewrite the binding's attribute field.
    virtual bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& binding) const = 0; // 4
    // Fills the target (address, kind) and gives the value class id or -1.
    virtual int BindValue(Object& target, const GenericBinding& binding, CurveTarget& out) const = 0;  // 5
    virtual QorvaStr SerializedPropertyPathToCurveAttribute(Object&, const char*) const { return QorvaStr(); } // 6
    virtual QorvaStr CurveAttributeToSerializedPath(Object&, const GenericBinding&) const { return QorvaStr(); } // 7
};

// The custom types modules register (the handler table has kCustomBindingSlots slots).
enum CustomBindingType
{
    kBindingBuiltinAnimatorCurve = 8,
    kBindingBlendShape = 20,
    kBindingRendererMaterialReference = 21,
    kBindingRendererMaterialProperty = 22,
    kBindingSpriteRendererSprite = 23,
    kBindingMonoBehaviourEnabled = 24,
    kBindingLight = 25,
    kBindingRendererProperty = 26,
    kBindingParticleSystem = 27,
    kBindingRectTransformPositionZ = 28,
    kCustomBindingSlots = 29
};
