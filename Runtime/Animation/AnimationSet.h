#pragma once
// The value side that the clips of a controller share: the animation set (per clip index arrays
// into the shared value slots, the value layout, the parameter map, one value mask per layer),
// value arrays shaped by a layout, and the few controller fields these read. The animator's own
// module builds on these; here they hold what the clip set and value bindings need.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Animation/ClipMuscleConstant.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Objects/BaseClasses/ImmediatePtr.h"

#include <cstdint>

class AnimationClip;
class Object;

// m_Type values of a value layout.
enum ValueKind : uint32_t
{
    kValueFloat = 1,
    kValueInt = 3,
    kValueBool = 4,
    kValuePosition = 6,
    kValueRotation = 7,
    kValueScale = 8,
    kValueTrigger = 9,
    kValueNone = 10
};

// Values addressed by kind and index.
struct ValueArray
{
    dynamic_array<float> floats = dynamic_array<float>(kMemAnimation);
    dynamic_array<int32_t> ints = dynamic_array<int32_t>(kMemAnimation);
    dynamic_array<uint8_t> bools = dynamic_array<uint8_t>(kMemAnimation);
    dynamic_array<float3> positions = dynamic_array<float3>(kMemAnimation);
    dynamic_array<float4> rotations = dynamic_array<float4>(kMemAnimation);
    dynamic_array<float3> scales = dynamic_array<float3>(kMemAnimation);
};

// One flag per slot of each kind.
struct ValueArrayMask
{
    dynamic_array<uint8_t> floats = dynamic_array<uint8_t>(kMemAnimation);
    dynamic_array<uint8_t> ints = dynamic_array<uint8_t>(kMemAnimation);
    dynamic_array<uint8_t> bools = dynamic_array<uint8_t>(kMemAnimation);
    dynamic_array<uint8_t> positions = dynamic_array<uint8_t>(kMemAnimation);
    dynamic_array<uint8_t> rotations = dynamic_array<uint8_t>(kMemAnimation);
    dynamic_array<uint8_t> scales = dynamic_array<uint8_t>(kMemAnimation);
};

// A value layout with its own memory (the blob record refers into it).
struct OwnedValueLayout
{
    BlobBlockMemory memory{1024};
    ValueArrayConstant* layout = nullptr;
};

// A layout of `count` zeroed records; a copy of the first `count` records of another.
OwnedValueLayout* CreateValueArrayConstant(uint32_t count);
OwnedValueLayout* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count);
void DestroyValueArrayConstant(OwnedValueLayout* layout);
// The first value index whose m_ID is `id`, -1 when none (or no layout).
int FindValueIndexByID(const ValueArrayConstant* layout, uint32_t id);

// Slots counted per kind from the layout's m_Type values, zeroed (rotations the identity).
ValueArray* CreateValueArray(const ValueArrayConstant& layout);
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& layout);
void DestroyValueArray(ValueArray* values);
void DestroyValueArrayMask(ValueArrayMask* mask);

// The few controller fields the bindings read: per layer the skeleton mask, the parameter layout
// and its default values.
struct SkeletonMaskElement
{
    uint32_t m_PathHash;
    float m_Weight;
};
struct ControllerLayer
{
    const SkeletonMaskElement* m_SkeletonMask = nullptr;
    uint32_t m_SkeletonMaskCount = 0;
};
struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    const ControllerLayer* m_LayerArray = nullptr;
    const ValueArrayConstant* m_Values = nullptr;
    const ValueArray* m_DefaultValues = nullptr;
};

// Copies the controller's default parameter values into `values` through the parameter map
// (parameter i to float slot parameterMap[i]; -1 entries are skipped).
void CopyControllerDefaults(const ControllerConstant& controller, const int32_t* parameterMap, ValueArray& values);

// One clip of an animation set: where its curves land in the shared slots.
struct AnimationSetClip
{
    AnimationClip* clip = nullptr;
    uint32_t curveCount = 0;
    bool hasIndexArrays = false;
    dynamic_array<int16_t> positions = dynamic_array<int16_t>(kMemAnimation);
    dynamic_array<int16_t> rotations = dynamic_array<int16_t>(kMemAnimation);
    dynamic_array<int16_t> eulerRotations = dynamic_array<int16_t>(kMemAnimation);
    dynamic_array<int16_t> eulerRotationOrders = dynamic_array<int16_t>(kMemAnimation);
    dynamic_array<int16_t> scales = dynamic_array<int16_t>(kMemAnimation);
    dynamic_array<int16_t> floats = dynamic_array<int16_t>(kMemAnimation);
    dynamic_array<int16_t> objectReferences = dynamic_array<int16_t>(kMemAnimation);
    const PPtr<Object>* objectReferenceMapping = nullptr;
    uint32_t objectReferenceMappingCount = 0;
};

struct AnimationSet
{
    uint32_t clipCount = 0;
    AnimationSetClip* clips = nullptr;
    uint32_t layerCount = 0;
    ValueArrayMask** layerMasks = nullptr;
    uint32_t parameterCount = 0;
    int32_t* parameterMap = nullptr;
    OwnedValueLayout* valueLayout = nullptr;
    int32_t gravityWeightIndex = -1;
    uint32_t objectReferenceMappingStride = 0;
    bool rootMotion = false;
    // Slot counts per kind.
    uint32_t positionCount = 0;
    uint32_t rotationCount = 0;
    uint32_t scaleCount = 0;
    uint32_t floatCount = 0;
    uint32_t objectReferenceCount = 0;
};

AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount);
void DestroyAnimationSet(AnimationSet* set);
