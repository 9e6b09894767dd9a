#pragma once
// The value side that the clips of a controller share: the animation set (per clip index arrays
// into the shared value slots, the value layout, the parameter map, one value mask per layer).
// Its records are made through the animation run-time allocator.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Animation/ClipMuscleConstant.h"
#include "Animation/Constants/ControllerConstant.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Objects/BaseClasses/ImmediatePtr.h"

#include <cstdint>

class AnimationClip;
class Object;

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
    ValueArrayConstant* valueLayout = nullptr;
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
