#pragma once
// Operations on value arrays: creating and releasing value arrays, their masks and weights and
// layouts through a run-time allocator; copies between layouts; masked copies; the weighted blend
// of a mixer (accumulate per input, then finish with the defaults); the layer blend (override and
// additive); the additive subtraction and the loop-blend correction. Nothing but the create
// functions allocates; loops are bounded by every array they touch.

#include "Animation/Constants/RuntimeAllocator.h"
#include "Animation/Constants/ValueArrayConstant.h"

#include <cstdint>

// One flag per value of the int, float, position, quaternion and scale groups (the bool group is
// empty in masks this file makes).
struct ValueArrayMask
{
    BlobArray<bool> m_BoolValues;
    BlobArray<bool> m_IntValues;
    BlobArray<bool> m_FloatValues;
    BlobArray<bool> m_PositionValues;
    BlobArray<bool> m_QuaternionValues;
    BlobArray<bool> m_ScaleValues;
};

// One weight per value of the same five groups.
struct ValueArrayWeight
{
    BlobArray<float> m_BoolValues;
    BlobArray<float> m_IntValues;
    BlobArray<float> m_FloatValues;
    BlobArray<float> m_PositionValues;
    BlobArray<float> m_QuaternionValues;
    BlobArray<float> m_ScaleValues;
};

// Slots per group of a layout (bool and trigger values share the bool group).
struct ValueArrayCounts
{
    uint32_t bools = 0, ints = 0, floats = 0, positions = 0, quaternions = 0, scales = 0;
};
ValueArrayCounts CountValueArraySlots(const ValueArrayConstant& constant);

// Bools false, ints and floats 0, positions (0, 0, 0, 0), quaternions the identity, scales
// (1, 1, 1, 1). Null when memory is refused.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, RuntimeAllocator& allocator);
void DestroyValueArray(ValueArray* values, RuntimeAllocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, RuntimeAllocator& allocator);
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, RuntimeAllocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, RuntimeAllocator& allocator);
void DestroyValueArrayMask(ValueArrayWeight* weights, RuntimeAllocator& allocator);

// n entries {0, 0, type, i}; a copy of the first n entries of `source` (at most its count).
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t n, RuntimeAllocator& allocator);
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& source, uint32_t n, RuntimeAllocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, RuntimeAllocator& allocator);

// The first entry whose id is `id`; -1 when none, for a null or empty layout.
int FindValueIndex(const ValueArrayConstant* constant, uint32_t id);
inline int FindValueIndexByID(const ValueArrayConstant* constant, uint32_t id) { return FindValueIndex(constant, id); }

void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
// For each destination entry i, the source entry map[i] (skipped for -1 or another type).
void ValueArrayCopyByIndex(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
                           ValueArray& destination, const int32_t* map);
// For each source entry i, the destination entry map[i].
void ValueArrayCopyByIndexFromSource(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                                     const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
// Values whose flag is set; bools only where the mask has bool flags for them.
void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);

void ValueArrayMaskFill(ValueArrayMask& mask, bool flag);
void ValueArrayMaskCopy(ValueArrayMask& destination, const ValueArrayMask& source);
void ValueArrayMaskAnd(ValueArrayMask& destination, const ValueArrayMask& source);
void ValueArrayMaskInvert(ValueArrayMask& mask);
void ValueArrayWeightFill(ValueArrayWeight& weights, float weight);

void ValueArrayBlendAccumulate(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& ready, const ValueArray& input,
                               const ValueArrayMask& inputMask, float weight);
void ValueArrayBlendFinish(ValueArray& accumulator, const ValueArrayMask& ready, const ValueArrayWeight& weights, const ValueArray* defaults);
// The same blend one input at a time in one pass: with `first` the accumulator, weights and ready
// flags start from this input (no fill before), with `last` every ready value is finished as
// ValueArrayBlendFinish does (with `defaults` when given). The bool flags of `ready` are left alone.
void ValueArrayBlendInput(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& ready, const ValueArray& input,
                          const ValueArrayMask& inputMask, float weight, bool first, bool last, const ValueArray* defaults);
// A clip's sampled curves as a mixer input: value i of a kind reads the curves from its index
// (-1: unbound) when they lie inside `curveCount`, else, when `unboundProvided`, the source's value.
struct ValueArrayCurveIndices
{
    const int16_t* data = nullptr;
    uint32_t count = 0;
    // When not -1: data[i] is denseFirst + i × the kind's width for every i (the clip's curves of
    // the kind lie in value order), so a blend may read them without looking each index up.
    int32_t denseFirst = -1;
};
// The denseFirst of `count` indices of values `width` curves wide (-1 when they are not dense).
int32_t ValueArrayDenseFirst(const int16_t* indices, uint32_t count, uint32_t width);
struct ValueArrayClipInput
{
    const float* curves = nullptr;
    uint32_t curveCount = 0;
    ValueArrayCurveIndices positions, rotations, scales, floats;
    const ValueArray* source = nullptr;
    bool unboundProvided = false;
};
// ValueArrayBlendInput of the values a clip playable would map from its samples (integers take only
// the source's values), without mapping them first.
void ValueArrayBlendClipInput(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& ready, const ValueArrayClipInput& input,
                              float weight, bool first, bool last, const ValueArray* defaults);
// A mixer of two weighted clip inputs: ValueArrayBlendClipInput of `a` as the first input and then of
// `b` as the last, to the bit, in one pass over the values.
void ValueArrayBlendTwoClipInputs(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& ready, const ValueArrayClipInput& a,
                                  float wa, const ValueArrayClipInput& b, float wb, const ValueArray* defaults);
// The rotations 0 to count - 1 of two such clips whose rotation curves are in value order (`a`
// and `b`: four curves per rotation) blended as that one pass blends them, weights and ready flags
// set and every rotation normalised; `defaults` (or null) fill the rest of a weight below 1. With
// `wide`, eight rotations at a time on a CPU with 256-bit vectors, to the same bits as four.
void ValueArrayBlendDenseRotations(const float* a, float wa, const float* b, float wb, const float4* defaults, float4* accumulator,
                                   float* weights, bool* ready, uint32_t count, bool wide);
// The positions (or scales) 0 to count - 1 of two such clips (three curves per value) blended as
// that one pass blends them, weights and ready flags set; with `blocks`, four values at a time, to
// the same bits as one at a time.
void ValueArrayBlendDenseVectors(const float* a, float wa, const float* b, float wb, const float3* defaults, float3* accumulator,
                                 float* weights, bool* ready, uint32_t count, bool blocks);
// Whether this CPU blends eight rotations at a time.
bool ValueArrayHasWideVectors();
void ValueArrayBlendLayer(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask, float weight, bool additive,
                          ValueArray& output, ValueArrayMask& unset);
void ValueArraySub(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
void ValueArrayAddDelta(const ValueArray& stop, const ValueArray& start, ValueArray& values, float weight, const ValueArrayMask& mask);
