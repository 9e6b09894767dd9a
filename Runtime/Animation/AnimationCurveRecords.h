/*
 * Defines the plain records that AnimationClip keeps in arrays and serializes. Each Transfer
 * template hands its fields by name to the given transfer object, so the same function serves
 * reading, writing and the type declaration. AnimationClip::Transfer reaches the curve records
 * first, then the binding table after the runtime clip data, and the events last. The records
 * check nothing themselves; sorting and consistency are left to the clip.
 */
#pragma once
// The curve records of an animation clip (rotation curves are Math's QuaternionCurve), the event
// record and the binding table of the runtime clip data (GenericBinding is the bindings' record).

#include "Foundation/Strings/QorvaString.h"
#include "Math/AnimationCurve.h"
#include "Math/CompressedAnimationCurve.h"
#include "Math/Vector3.h"
#include "Mono/MonoScript.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/Modules/AnimationBinding.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferPPtr.h"

#include <cstdint>

struct Vector3Curve
{
    QorvaStr path;
    AnimationCurveTpl<Vector3f> curve;
    uint32_t hash = 0;  // the legacy binder's key hash, 0 until computed; not serialized

    static const char* GetTypeString() { return "Vector3Curve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The curve goes before the path, the reverse of the member order. A sequential binary
        // stream depends on this call order, so reordering the members is harmless to stored data
        // but reordering these calls is not.
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

// One animated float: path, classID, script and attribute together say what the curve drives, so
// two curves may share a path and differ only in attribute.
struct FloatCurve
{
    AnimationCurve curve;
    QorvaStr attribute;
    QorvaStr path;
    int32_t classID = 0;
    PPtr<MonoScript> script;
    // Left out of Transfer like the hash of Vector3Curve, so reading into a used record keeps its
    // former value.
    uint32_t hash = 0;

    static const char* GetTypeString() { return "FloatCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

// Counterpart of FloatCurve for object references: the target fields are the same, but the keys
// are a plain array of time and reference pairs and there is no cached hash.
struct PPtrCurve
{
    dynamic_array<PPtrKeyframe> curve{kMemAnimation};
    QorvaStr attribute;
    QorvaStr path;
    int32_t classID = 0;
    PPtr<MonoScript> script;

    static const char* GetTypeString() { return "PPtrCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

// An event of a clip; the clip keeps its events sorted by time.
struct AnimationEvent
{
    float time = 0.0f;
    QorvaStr functionName;
    QorvaStr data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The time is taken as stored; nothing here restores the sorted order of the clip's
        // events.
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

// Belongs with the clip's runtime data: AnimationClip::ClearMuscleClip empties both tables when it
// drops that data, and after a tolerant read ConvertClipBindings may append to genericBindings.
struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};
