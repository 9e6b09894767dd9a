/*
 * Blends typed arrays of animated values: inputs are summed by weight into an accumulator, and
 * layers are then composed over an output. A layout assigns values to typed groups, and the value,
 * mask and weight records built from it run parallel to those groups. Inputs can be accumulated
 * one by one and then finished, or go through passes that take first and last flags and do both in
 * one walk, reading evaluated arrays or a clip's curves in place. The weights record how much a
 * ready value has received, so the last step can fill the remainder from defaults. Blend loops
 * stop at the shortest group involved.
 */
#include "Animation/Evaluation/ValueArrayOperations.h"

#include "Math/Simd4f.h"

#include <algorithm>
#include <cstring>
#include <cfloat>
#include <new>
#include <type_traits>
#include <xmmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The per-value helpers are forced inline: the blend loops call them for every value, and an
// out-of-line call per value costs more than the arithmetic it does.
#define VALUE_INLINE inline __attribute__((always_inline))

namespace
{
// The record is built in place in the allocator's memory, so it must go back through the same
// allocator and not through delete. A refused allocation gives null, which the callers test before
// they touch any group.
template<class Record>
Record* NewRecord(RuntimeAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Record), 8);
    return memory != nullptr ? new (memory) Record() : nullptr;
}

// A group that was never allocated has null data and is not handed to the allocator. This lets the
// creation functions release a half-built record without tracking which groups they reached.
template<class T>
void ReleaseGroup(BlobArray<T>& group, RuntimeAllocator& allocator)
{
    if (group.data() != nullptr)
        allocator.Deallocate(group.data());
    group.Clear();
}

// Works for value arrays, masks and weights alike because the three name their six groups the same
// way. The groups are separate allocations, so they must be released before the record that holds
// them.
template<class Record>
void ReleaseGroups(Record& record, RuntimeAllocator& allocator)
{
    ReleaseGroup(record.m_BoolValues, allocator);
    ReleaseGroup(record.m_IntValues, allocator);
    ReleaseGroup(record.m_FloatValues, allocator);
    ReleaseGroup(record.m_PositionValues, allocator);
    ReleaseGroup(record.m_QuaternionValues, allocator);
    ReleaseGroup(record.m_ScaleValues, allocator);
}

// The elements are written only after the allocation has succeeded. On false the caller still owns
// whatever it created earlier and has to release it.
template<class T>
bool CreateGroup(BlobArray<T>& group, uint32_t count, const T& value, RuntimeAllocator& allocator)
{
    if (!group.Create(count, allocator))
        return false;
    std::fill(group.begin(), group.end(), value);
    return true;
}

// The record with each group sized as counted; null (and nothing kept) when memory is refused.
template<class Record, class T>
Record* CreateFlagOrWeightRecord(const ValueArrayConstant& constant, T zero, RuntimeAllocator& allocator)
{
    const ValueArrayCounts counts = CountValueArraySlots(constant);
    Record* record = NewRecord<Record>(allocator);
    if (record == nullptr)
        return nullptr;
    // The chain stops at the first refusal, leaving the later groups as the constructor made them.
    // The bool group is not created here at all, so masks and weights made for a layout carry no
    // bool entries.
    if (CreateGroup(record->m_IntValues, counts.ints, zero, allocator) && CreateGroup(record->m_FloatValues, counts.floats, zero, allocator) &&
        CreateGroup(record->m_PositionValues, counts.positions, zero, allocator) &&
        CreateGroup(record->m_QuaternionValues, counts.quaternions, zero, allocator) &&
        CreateGroup(record->m_ScaleValues, counts.scales, zero, allocator))
        return record;
    // Groups created before the refusal are freed first and the record last, because the record is
    // what refers to them.
    ReleaseGroups(*record, allocator);
    allocator.Deallocate(record);
    return nullptr;
}

template<class T>
VALUE_INLINE uint32_t Common(const BlobArray<T>& a) { return a.size(); }
// Takes the smallest size by peeling off one group per step: sizes 5, 3 and 4 give min(5, min(3,
// 4)) = 3. Loops bounded this way stay inside all the groups they index, even when the records
// were made for different layouts.
template<class T, class... Rest>
VALUE_INLINE uint32_t Common(const BlobArray<T>& a, const Rest&... rest) { return std::min(a.size(), Common(rest...)); }

// Values are matched by position. When the destination is longer, its values past the source's
// size keep what they had: 3 source values into 5 leaves the last two alone.
template<class T>
VALUE_INLINE void CopyGroup(const BlobArray<T>& source, BlobArray<T>& destination)
{
    const uint32_t n = Common(source, destination);
    if (n != 0)
        std::copy(source.begin(), source.begin() + n, destination.begin());
}

// The mask also bounds the copy, so a mask shorter than the two groups leaves the values it does
// not reach unchanged. An empty mask copies nothing.
template<class T>
void CopyGroupMasked(const BlobArray<T>& source, BlobArray<T>& destination, const BlobArray<bool>& mask)
{
    const uint32_t n = Common(source, destination, mask);
    for (uint32_t i = 0; i < n; ++i)
        if (mask[i])
            destination[i] = source[i];
}

VALUE_INLINE float4 Quaternion(float x, float y, float z, float w)
{
    float4 q;
    q.x = x;
    q.y = y;
    q.z = z;
    q.w = w;
    return q;
}

// q ⊗ r: the rotation r, then q.
VALUE_INLINE float4 Multiply(const float4& q, const float4& r)
{
    return Quaternion(q.w * r.x + q.x * r.w + q.y * r.z - q.z * r.y, q.w * r.y + q.y * r.w + q.z * r.x - q.x * r.z,
                      q.w * r.z + q.z * r.w + q.x * r.y - q.y * r.x, q.w * r.w - q.x * r.x - q.y * r.y - q.z * r.z);
}

// Equals the inverse only for a quaternion of unit length. The subtraction and delta functions
// below rely on that to get a relative rotation without a division.
VALUE_INLINE float4 Conjugate(const float4& q) { return Quaternion(-q.x, -q.y, -q.z, q.w); }
VALUE_INLINE float Dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
VALUE_INLINE float4 Scale(const float4& q, float s) { return Quaternion(q.x * s, q.y * s, q.z * s, q.w * s); }
VALUE_INLINE float4 Add(const float4& a, const float4& b) { return Quaternion(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }

// The fast normalisation: the reciprocal square root estimate, clamped and refined once.
VALUE_INLINE float4 Normalise(const float4& q)
{
    const float d = Dot(q, q);
    const float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(d)));
    const float r = std::min(estimate * 0.9999998f, FLT_MAX);
    // One Newton step on the estimate r of 1/√d, r(3 − d·r²)/2. For a quaternion of length 2, d is
    // 4 and r about 0.5, so the factor is (3 − 1) × 0.25 = 0.5 and the result has length 1. The
    // result is close to unit length, not exact.
    return Scale(q, (3.0000002f - d * r * r) * (0.5f * r));
}

// Four floats are read or written for a float3 too, the `unused` member included. Code that stores
// lanes back therefore decides what `unused` holds; the blend passes multiply by a weight vector
// whose fourth lane is 0 to keep it at zero.
VALUE_INLINE simd4f LoadLanes(const float3& v) { return Load4Unaligned(&v.x); }
VALUE_INLINE simd4f LoadLanes(const float4& v) { return Load4Unaligned(&v.x); }
VALUE_INLINE void StoreLanes(float3& v, simd4f lanes) { Store4Unaligned(&v.x, lanes); }
VALUE_INLINE void StoreLanes(float4& v, simd4f lanes) { Store4Unaligned(&v.x, lanes); }

// q and −q are the same rotation, but summing two that lie on opposite sides makes them cancel.
// Flipping q to the reference's side avoids that; a dot product of exactly 0 keeps q as it is.
VALUE_INLINE float4 AlignedTo(const float4& q, const float4& reference) { return Dot(q, reference) < 0.0f ? Scale(q, -1.0f) : q; }

// x, y and z of a position or scale; the fourth lane stays.
VALUE_INLINE void AddScaled3(float3& to, const float3& v, float s)
{
    to.x += v.x * s;
    to.y += v.y * s;
    to.z += v.z * s;
}

// Unlike AddScaled3 this blends `unused` as well, so the layer functions treat all four members
// alike. From 2 to 6 with t = 0.25 it gives 2 + 0.25 × 4 = 3.
VALUE_INLINE float3 Lerp4(const float3& a, const float3& b, float t)
{
    float3 r = a;
    r.x = a.x + t * (b.x - a.x);
    r.y = a.y + t * (b.y - a.y);
    r.z = a.z + t * (b.z - a.z);
    r.unused = a.unused + t * (b.unused - a.unused);
    return r;
}

VALUE_INLINE float3 AddScaled4(const float3& a, const float3& b, float s)
{
    float3 r = a;
    r.x = a.x + s * b.x;
    r.y = a.y + s * b.y;
    r.z = a.z + s * b.z;
    r.unused = a.unused + s * b.unused;
    return r;
}

// Copies the value of source entry s into destination entry d when both have the same type.
void CopySlot(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
              ValueArray& destination, uint32_t s, uint32_t d)
{
    // The entries s and d are read without a bounds check, so the caller must pass positions
    // inside both layouts. The two ByIndex copies test the mapped position before calling and take
    // the other from their own loop.
    const ValueConstant& from = sourceConstant.m_ValueArray[s];
    const ValueConstant& to = destinationConstant.m_ValueArray[d];
    // The comparison is on the exact type: a bool entry is not copied into a trigger entry,
    // although both are stored in the bool group.
    if (from.m_Type != to.m_Type)
        return;
    const uint32_t a = from.m_Index;
    const uint32_t b = to.m_Index;
    // m_Index is a position inside the typed group, not in the layout. Both positions are checked,
    // since an array may be smaller than its layout says; a position outside its group leaves the
    // destination unchanged.
    auto copy = [a, b](const auto& sourceGroup, auto& destinationGroup) {
        if (a < sourceGroup.size() && b < destinationGroup.size())
            destinationGroup[b] = sourceGroup[a];
    };
    switch (from.m_Type)
    {
        case kValueFloat: copy(source.m_FloatValues, destination.m_FloatValues); break;
        case kValueInt: copy(source.m_IntValues, destination.m_IntValues); break;
        case kValueBool:
        case kValueTrigger: copy(source.m_BoolValues, destination.m_BoolValues); break;
        case kValuePosition: copy(source.m_PositionValues, destination.m_PositionValues); break;
        case kValueRotation: copy(source.m_QuaternionValues, destination.m_QuaternionValues); break;
        case kValueScale: copy(source.m_ScaleValues, destination.m_ScaleValues); break;
        default: break;
    }
}
}  // namespace

// Bools and triggers share one group, so they are counted together: a layout of float, trigger,
// bool, float gives 2 floats and 2 bools. Entries of other types get no storage, in line with
// CopySlot, which ignores them.
ValueArrayCounts CountValueArraySlots(const ValueArrayConstant& constant)
{
    ValueArrayCounts counts;
    for (const ValueConstant& value : constant.m_ValueArray)
        switch (value.m_Type)
        {
            case kValueFloat: ++counts.floats; break;
            case kValueInt: ++counts.ints; break;
            case kValueBool:
            case kValueTrigger: ++counts.bools; break;
            case kValuePosition: ++counts.positions; break;
            case kValueRotation: ++counts.quaternions; break;
            case kValueScale: ++counts.scales; break;
            default: break;
        }
    return counts;
}

// Values start neutral: zero numbers and positions, false flags, identity rotations and unit
// scales. A freshly made array is thus a usable pose before anything is written to it. Returns
// null when any allocation is refused.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, RuntimeAllocator& allocator)
{
    const ValueArrayCounts counts = CountValueArraySlots(constant);
    ValueArray* values = NewRecord<ValueArray>(allocator);
    if (values == nullptr)
        return nullptr;
    float3 one;
    // The fourth member is set too, as the lane loads and the layer blend read it along with the
    // other three.
    one.x = one.y = one.z = one.unused = 1.0f;
    if (CreateGroup(values->m_BoolValues, counts.bools, false, allocator) && CreateGroup(values->m_IntValues, counts.ints, 0, allocator) &&
        CreateGroup(values->m_FloatValues, counts.floats, 0.0f, allocator) &&
        CreateGroup(values->m_PositionValues, counts.positions, float3(), allocator) &&
        CreateGroup(values->m_QuaternionValues, counts.quaternions, Quaternion(0.0f, 0.0f, 0.0f, 1.0f), allocator) &&
        CreateGroup(values->m_ScaleValues, counts.scales, one, allocator))
        return values;
    // Also right for a partly built array, because groups that were not reached hold no memory and
    // are skipped.
    DestroyValueArray(values, allocator);
    return nullptr;
}

void DestroyValueArray(ValueArray* values, RuntimeAllocator& allocator)
{
    if (values == nullptr)
        return;
    ReleaseGroups(*values, allocator);
    allocator.Deallocate(values);
}

// A new mask has every flag it holds at false, so as a ready mask it says that nothing has been
// accumulated yet. Returns null when memory is refused.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, RuntimeAllocator& allocator)
{
    return CreateFlagOrWeightRecord<ValueArrayMask>(constant, false, allocator);
}

// The weights hold one float per value, for integers as well: there the number is the weight of
// the input that won, not a sum.
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, RuntimeAllocator& allocator)
{
    return CreateFlagOrWeightRecord<ValueArrayWeight>(constant, 0.0f, allocator);
}

void DestroyValueArrayMask(ValueArrayMask* mask, RuntimeAllocator& allocator)
{
    if (mask == nullptr)
        return;
    ReleaseGroups(*mask, allocator);
    allocator.Deallocate(mask);
}

// The overload for weight records goes by the same name as the one for masks; the argument type
// selects it. Null is accepted.
void DestroyValueArrayMask(ValueArrayWeight* weights, RuntimeAllocator& allocator)
{
    if (weights == nullptr)
        return;
    ReleaseGroups(*weights, allocator);
    allocator.Deallocate(weights);
}

// Builds a layout of one type, where entry i maps to position i of that type's group. The ids are
// not set here, so a caller that wants FindValueIndex to work on the layout has to assign them.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t n, RuntimeAllocator& allocator)
{
    ValueArrayConstant* constant = NewRecord<ValueArrayConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    if (!constant->m_ValueArray.Create(n, allocator))
    {
        // The entry array was refused, so the record is the only allocation to give back.
        allocator.Deallocate(constant);
        return nullptr;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        constant->m_ValueArray[i].m_Type = type;
        constant->m_ValueArray[i].m_Index = i;
    }
    return constant;
}

// Takes the first n entries of the source, clamped to what it has: asking for 8 of 5 gives 5. The
// entries come over with their m_Index, so arrays laid out for the source can still be addressed
// through the clone.
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& source, uint32_t n, RuntimeAllocator& allocator)
{
    n = std::min(n, source.m_ValueArray.size());
    ValueArrayConstant* constant = NewRecord<ValueArrayConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    if (!constant->m_ValueArray.Assign(source.m_ValueArray.data(), n, allocator))
    {
        allocator.Deallocate(constant);
        return nullptr;
    }
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, RuntimeAllocator& allocator)
{
    if (constant == nullptr)
        return;
    ReleaseGroup(constant->m_ValueArray, allocator);
    allocator.Deallocate(constant);
}

// A linear search, so it costs time in proportion to the layout's size. With duplicate ids the
// first entry is found; a null layout and an unknown id both answer -1.
int FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    for (uint32_t i = 0; i < constant->m_ValueArray.size(); ++i)
        if (constant->m_ValueArray[i].m_ID == id)
            return int(i);
    return -1;
}

// Copies by position within each group and never consults a layout. Both arrays should therefore
// come from the same layout, or one must be a prefix of the other in every group; otherwise values
// land in unrelated entries.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    CopyGroup(source.m_BoolValues, destination.m_BoolValues);
    CopyGroup(source.m_IntValues, destination.m_IntValues);
    CopyGroup(source.m_FloatValues, destination.m_FloatValues);
    CopyGroup(source.m_PositionValues, destination.m_PositionValues);
    CopyGroup(source.m_QuaternionValues, destination.m_QuaternionValues);
    CopyGroup(source.m_ScaleValues, destination.m_ScaleValues);
}

// The map has one entry per destination value, holding the source entry to read. With map {2, -1},
// destination 0 takes source 2 and destination 1 keeps its value. A source entry may feed several
// destinations.
void ValueArrayCopyByIndex(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
                           ValueArray& destination, const int32_t* map)
{
    const uint32_t sourceCount = sourceConstant.m_ValueArray.size();
    for (uint32_t i = 0; i < destinationConstant.m_ValueArray.size(); ++i)
        if (map[i] >= 0 && uint32_t(map[i]) < sourceCount)
            CopySlot(sourceConstant, source, destinationConstant, destination, uint32_t(map[i]), i);
}

// The map runs the other way here: one entry per source value, naming the destination to write.
// With map {2, -1}, source 0 goes to destination 2 and source 1 is dropped. If two sources name
// one destination, the later one wins.
void ValueArrayCopyByIndexFromSource(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                                     const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    const uint32_t destinationCount = destinationConstant.m_ValueArray.size();
    for (uint32_t i = 0; i < sourceConstant.m_ValueArray.size(); ++i)
        if (map[i] >= 0 && uint32_t(map[i]) < destinationCount)
            CopySlot(sourceConstant, source, destinationConstant, destination, i, uint32_t(map[i]));
}

void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyGroupMasked(source.m_PositionValues, destination.m_PositionValues, mask.m_PositionValues);
    CopyGroupMasked(source.m_QuaternionValues, destination.m_QuaternionValues, mask.m_QuaternionValues);
    CopyGroupMasked(source.m_ScaleValues, destination.m_ScaleValues, mask.m_ScaleValues);
    CopyGroupMasked(source.m_FloatValues, destination.m_FloatValues, mask.m_FloatValues);
    CopyGroupMasked(source.m_IntValues, destination.m_IntValues, mask.m_IntValues);
    // Masks made for a layout have no bool flags: no bools are copied through them.
    CopyGroupMasked(source.m_BoolValues, destination.m_BoolValues, mask.m_BoolValues);
}

namespace
{
// Visits the five groups that a mask made for a layout has. The bool group is left out, so filling
// or inverting a mask does not alter bool flags it may hold.
template<class Visit>
void ForEachFlagGroup(ValueArrayMask& mask, Visit visit)
{
    visit(mask.m_IntValues);
    visit(mask.m_FloatValues);
    visit(mask.m_PositionValues);
    visit(mask.m_QuaternionValues);
    visit(mask.m_ScaleValues);
}

// Flags past the shorter mask keep their value; a flag the source does not cover is not taken as
// false.
void AndGroup(BlobArray<bool>& destination, const BlobArray<bool>& source)
{
    const uint32_t n = Common(destination, source);
    for (uint32_t i = 0; i < n; ++i)
        destination[i] = destination[i] && source[i];
}
}  // namespace

void ValueArrayMaskFill(ValueArrayMask& mask, bool flag)
{
    ForEachFlagGroup(mask, [flag](BlobArray<bool>& group) {
        // Writes bytes, which works because a bool takes one byte here and 1 and 0 are the
        // representations of true and false.
        if (group.size() != 0)
            std::memset(group.data(), flag ? 1 : 0, group.size());
    });
}

// The bool group is not copied, in step with the other mask functions. Flags beyond the source's
// size keep their earlier state.
void ValueArrayMaskCopy(ValueArrayMask& destination, const ValueArrayMask& source)
{
    CopyGroup(source.m_IntValues, destination.m_IntValues);
    CopyGroup(source.m_FloatValues, destination.m_FloatValues);
    CopyGroup(source.m_PositionValues, destination.m_PositionValues);
    CopyGroup(source.m_QuaternionValues, destination.m_QuaternionValues);
    CopyGroup(source.m_ScaleValues, destination.m_ScaleValues);
}

void ValueArrayMaskAnd(ValueArrayMask& destination, const ValueArrayMask& source)
{
    AndGroup(destination.m_IntValues, source.m_IntValues);
    AndGroup(destination.m_FloatValues, source.m_FloatValues);
    AndGroup(destination.m_PositionValues, source.m_PositionValues);
    AndGroup(destination.m_QuaternionValues, source.m_QuaternionValues);
    AndGroup(destination.m_ScaleValues, source.m_ScaleValues);
}

void ValueArrayMaskInvert(ValueArrayMask& mask)
{
    ForEachFlagGroup(mask, [](BlobArray<bool>& group) {
        for (bool& flag : group)
            flag = !flag;
    });
}

// Sets the weight without regard to the ready flags. Both the accumulate function and the passes
// reset a value's weight when its first input arrives, so the number matters only to code that
// reads weights of untouched values.
void ValueArrayWeightFill(ValueArrayWeight& weights, float weight)
{
    for (BlobArray<float>* group : {&weights.m_IntValues, &weights.m_FloatValues, &weights.m_PositionValues, &weights.m_QuaternionValues,
                                    &weights.m_ScaleValues})
        std::fill(group->begin(), group->end(), weight);
}

// Adds one input at the given weight. Inputs of 4 at 0.25 and 8 at 0.75 leave 1 + 6 = 7 with a
// recorded weight of 1. Call it once per input after clearing the ready mask, then call
// ValueArrayBlendFinish: until then rotations are unnormalised sums and missing weight is not
// filled in.
void ValueArrayBlendAccumulate(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& ready, const ValueArray& input,
                               const ValueArrayMask& inputMask, float weight)
{
    auto vectors = [weight](BlobArray<float3>& acc, BlobArray<float>& w, BlobArray<bool>& r, const BlobArray<float3>& in,
                            const BlobArray<bool>& mask) {
        const uint32_t n = Common(acc, w, r, in, mask);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!mask[i])
                continue;
            // The first input to provide a value wipes what an earlier evaluation left there.
            // Clearing the ready flags is therefore enough to start a new blend; the accumulator
            // and the weights need no clearing.
            if (!r[i])
            {
                w[i] = 0.0f;
                acc[i] = float3();
                r[i] = true;
            }
            w[i] += weight;
            AddScaled3(acc[i], in[i], weight);
        }
    };
    vectors(accumulator.m_PositionValues, weights.m_PositionValues, ready.m_PositionValues, input.m_PositionValues, inputMask.m_PositionValues);
    vectors(accumulator.m_ScaleValues, weights.m_ScaleValues, ready.m_ScaleValues, input.m_ScaleValues, inputMask.m_ScaleValues);

    {
        BlobArray<float4>& acc = accumulator.m_QuaternionValues;
        const uint32_t n = Common(acc, weights.m_QuaternionValues, ready.m_QuaternionValues, input.m_QuaternionValues,
                                  inputMask.m_QuaternionValues);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!inputMask.m_QuaternionValues[i])
                continue;
            if (!ready.m_QuaternionValues[i])
            {
                weights.m_QuaternionValues[i] = 0.0f;
                // The start is all zeros, not the identity, so that it adds nothing to the sum.
                // Its dot product with the first input is 0, which is not below 0, so that input
                // goes in with its own sign.
                acc[i] = Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
                ready.m_QuaternionValues[i] = true;
            }
            weights.m_QuaternionValues[i] += weight;
            // The sign of the weighted input follows the input's own side of the accumulated rotation.
            const float4& q = input.m_QuaternionValues[i];
            acc[i] = Add(acc[i], Scale(q, Dot(q, acc[i]) < 0.0f ? -weight : weight));
        }
    }
    {
        const uint32_t n = Common(accumulator.m_FloatValues, weights.m_FloatValues, ready.m_FloatValues, input.m_FloatValues,
                                  inputMask.m_FloatValues);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!inputMask.m_FloatValues[i])
                continue;
            if (!ready.m_FloatValues[i])
            {
                weights.m_FloatValues[i] = 0.0f;
                accumulator.m_FloatValues[i] = 0.0f;
                ready.m_FloatValues[i] = true;
            }
            weights.m_FloatValues[i] += weight;
            accumulator.m_FloatValues[i] += weight * input.m_FloatValues[i];
        }
    }
    {
        const uint32_t n = Common(accumulator.m_IntValues, weights.m_IntValues, ready.m_IntValues, input.m_IntValues, inputMask.m_IntValues);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!inputMask.m_IntValues[i])
                continue;
            if (!ready.m_IntValues[i])
            {
                // Below any weight from 0 up, so an input of weight 0 can still claim a value that
                // nothing else has provided.
                weights.m_IntValues[i] = -1.0f;
                accumulator.m_IntValues[i] = 0;
                ready.m_IntValues[i] = true;
            }
            // Integers are not averaged: the input with the largest weight supplies the value. The
            // comparison is strict, so among equal weights the earliest input stays, and the order
            // of the calls decides ties.
            if (weight > weights.m_IntValues[i])
            {
                weights.m_IntValues[i] = weight;
                accumulator.m_IntValues[i] = input.m_IntValues[i];
            }
        }
    }
}

// Completes an accumulated blend. A float summed to 6 at weight 0.75 with a default of 4 becomes 6
// + 0.25 × 4 = 7. Weights of 1 or more get no default share, and sums above 1 are not scaled back.
// Integers keep the winner chosen while accumulating. Must run once per blend, since a second run
// would add the defaults again.
void ValueArrayBlendFinish(ValueArray& accumulator, const ValueArrayMask& ready, const ValueArrayWeight& weights, const ValueArray* defaults)
{
    if (defaults != nullptr)
    {
        auto vectors = [](BlobArray<float3>& acc, const BlobArray<bool>& r, const BlobArray<float>& w, const BlobArray<float3>& d) {
            const uint32_t n = Common(acc, r, w, d);
            for (uint32_t i = 0; i < n; ++i)
                if (r[i] && w[i] < 1.0f)
                    AddScaled3(acc[i], d[i], 1.0f - w[i]);
        };
        vectors(accumulator.m_PositionValues, ready.m_PositionValues, weights.m_PositionValues, defaults->m_PositionValues);
        vectors(accumulator.m_ScaleValues, ready.m_ScaleValues, weights.m_ScaleValues, defaults->m_ScaleValues);
        uint32_t n = Common(accumulator.m_FloatValues, ready.m_FloatValues, weights.m_FloatValues, defaults->m_FloatValues);
        for (uint32_t i = 0; i < n; ++i)
            if (ready.m_FloatValues[i] && weights.m_FloatValues[i] < 1.0f)
                accumulator.m_FloatValues[i] += (1.0f - weights.m_FloatValues[i]) * defaults->m_FloatValues[i];
        BlobArray<float4>& acc = accumulator.m_QuaternionValues;
        n = Common(acc, ready.m_QuaternionValues, weights.m_QuaternionValues, defaults->m_QuaternionValues);
        // The default's share is flipped to the side of the accumulated rotation before it is
        // added, for the same reason as the inputs were.
        for (uint32_t i = 0; i < n; ++i)
            if (ready.m_QuaternionValues[i] && weights.m_QuaternionValues[i] < 1.0f)
                acc[i] = Add(acc[i], AlignedTo(Scale(defaults->m_QuaternionValues[i], 1.0f - weights.m_QuaternionValues[i]), acc[i]));
    }
    // Runs even without defaults. A rotation summed to less than full weight then still ends at
    // unit length, so the missing weight shows in the weights record but not in the rotation.
    const uint32_t n = Common(accumulator.m_QuaternionValues, ready.m_QuaternionValues);
    for (uint32_t i = 0; i < n; ++i)
        if (ready.m_QuaternionValues[i])
            accumulator.m_QuaternionValues[i] = Normalise(accumulator.m_QuaternionValues[i]);
}

namespace
{
// What one mixer input gives for the values of one group: `Fetch(i, lanes)` answers whether the input
// provides value i and, when it does, loads it. An evaluated input reads its value array and mask.
template<class T>
struct ArrayGroup
{
    // Pointers into an evaluated array and its mask. Fetch does not check i, so callers must stay
    // below `count`, the smaller of the two sizes; the blend passes fold it into their loop
    // bounds.
    const T* in;
    const bool* mask;
    uint32_t count;
    VALUE_INLINE bool Fetch(uint32_t i, simd4f& lanes) const
    {
        if (!mask[i])
            return false;
        lanes = LoadLanes(in[i]);
        return true;
    }
    VALUE_INLINE bool Fetch(uint32_t i, T& value) const
    {
        if (!mask[i])
            return false;
        value = in[i];
        return true;
    }
};

// Holds references only and is built as a temporary around a single blend call. The arrays must
// outlive that call.
struct ArrayInput
{
    const ValueArray& values;
    const ValueArrayMask& mask;
    template<class T>
    static ArrayGroup<T> Group(const BlobArray<T>& in, const BlobArray<bool>& m)
    {
        return ArrayGroup<T>{in.data(), m.data(), std::min(in.size(), m.size())};
    }
    ArrayGroup<float3> Positions() const { return Group(values.m_PositionValues, mask.m_PositionValues); }
    ArrayGroup<float3> Scales() const { return Group(values.m_ScaleValues, mask.m_ScaleValues); }
    ArrayGroup<float4> Rotations() const { return Group(values.m_QuaternionValues, mask.m_QuaternionValues); }
    ArrayGroup<float> Floats() const { return Group(values.m_FloatValues, mask.m_FloatValues); }
    ArrayGroup<int32_t> Ints() const { return Group(values.m_IntValues, mask.m_IntValues); }
};

// A clip's sampled curves read in place: value i takes its curves when the clip binds it, else the
// source's value when unbound values count as provided. Width 3 (positions, scales), 4 (rotations)
// or 1 (floats, and integers, which no clip curve feeds here).
template<class T, int Width>
struct CurveGroup
{
    // The first curve of each value, with a negative number for a value the clip does not bind. A
    // position or scale uses that curve and the next two, a rotation that one and the next three.
    const int16_t* indices;
    uint32_t indexCount;
    const float* curves;
    uint32_t limit;  // the highest first curve a value of this width may have
    // False when there are no curves or fewer than one value needs. `limit` is then 0, so this
    // flag is what keeps curve 0 from passing the limit test.
    bool anyBound;
    const T* source;
    uint32_t sourceCount;
    // Chooses what an unbound value means: taken from `source` when true, not provided by this
    // input when false. In the second case other inputs or the defaults determine the value.
    bool unboundProvided;
    uint32_t count;
    // The first curve when the bindings are consecutive in value order, negative when they are
    // not. ValueArrayDenseFirst works out such a number from an index list.
    int32_t denseFirst;
    // Values 0 to n - 1 all bound, at curves denseFirst + i × Width: the first of them, else null.
    VALUE_INLINE const float* Dense(uint32_t n) const
    {
        // The last value must also fit. With denseFirst 6, width 3 and 4 values, the last one
        // starts at 6 + 9 = 15, which needs a limit of 15 and so 18 curves. The sum is made in 64
        // bits so that a large count cannot wrap around and pass.
        if (denseFirst < 0 || n == 0 || indexCount < n || !anyBound || uint64_t(uint32_t(denseFirst)) + uint64_t(n - 1) * Width > limit)
            return nullptr;
        return curves + denseFirst;
    }
    // Puts the value's first curve in c and tells whether it may be read. A value past the index
    // list counts as unbound, so a clip with a shorter list than the accumulator is accepted. On
    // false, c must not be used as an index.
    VALUE_INLINE bool Bound(uint32_t i, uint32_t& c) const
    {
        // One unsigned compare: -1 (unbound) wraps past every limit.
        c = uint32_t(int32_t(i < indexCount ? indices[i] : int16_t(-1)));
        return anyBound && c <= limit;
    }
    VALUE_INLINE bool Fetch(uint32_t i, simd4f& lanes) const
    {
        uint32_t c;
        if (Bound(i, c))
        {
            // Width 4 can load four floats because the limit leaves four to read. For width 3 the
            // last value may end exactly at the end of the curves, so Load3 is used and nothing
            // past them is touched.
            lanes = Width == 4 ? Load4Unaligned(curves + c) : Load3(curves + c);
            return true;
        }
        if (!unboundProvided || i >= sourceCount)
            return false;
        lanes = LoadLanes(source[i]);
        return true;
    }
    VALUE_INLINE bool Fetch(uint32_t i, T& value) const
    {
        uint32_t c;
        // Curves are looked up for floats alone. The integer instance falls through to the source,
        // so integers are provided only when unbound values count as provided and the source has
        // them.
        if constexpr (Width == 1 && std::is_same_v<T, float>)
            if (Bound(i, c))
            {
                value = curves[c];
                return true;
            }
        if (!unboundProvided || i >= sourceCount)
            return false;
        value = source[i];
        return true;
    }
};

// Presents a clip through the same accessors as ArrayInput, which lets one pass template serve
// both kinds of input. It keeps a reference to the clip description, so that must live through the
// call.
struct CurveInput
{
    const ValueArrayClipInput& clip;
    template<class T, int Width>
    CurveGroup<T, Width> Group(const ValueArrayCurveIndices& indices, const BlobArray<T>* source, uint32_t count) const
    {
        // Requires enough curves for one whole value before the subtraction below: with 2 curves
        // and width 3, 2 − 3 would wrap to a huge limit and let every index through.
        const bool anyBound = clip.curves != nullptr && clip.curveCount >= uint32_t(Width);
        const uint32_t sources = source != nullptr ? source->size() : 0;
        return CurveGroup<T, Width>{indices.data, indices.count, clip.curves, anyBound ? clip.curveCount - Width : 0, anyBound,
                                    source != nullptr ? source->data() : nullptr, sources, clip.unboundProvided, count, indices.denseFirst};
    }
    const ValueArray* Source() const { return clip.source; }
    CurveGroup<float3, 3> Positions() const
    {
        // The count is the largest possible number, so a clip never shortens the loops; the
        // accumulator's groups bound them. Values the clip knows nothing about are settled in
        // Fetch.
        return Group<float3, 3>(clip.positions, Source() ? &Source()->m_PositionValues : nullptr, ~0u);
    }
    CurveGroup<float3, 3> Scales() const { return Group<float3, 3>(clip.scales, Source() ? &Source()->m_ScaleValues : nullptr, ~0u); }
    CurveGroup<float4, 4> Rotations() const
    {
        return Group<float4, 4>(clip.rotations, Source() ? &Source()->m_QuaternionValues : nullptr, ~0u);
    }
    CurveGroup<float, 1> Floats() const { return Group<float, 1>(clip.floats, Source() ? &Source()->m_FloatValues : nullptr, ~0u); }
    CurveGroup<int32_t, 1> Ints() const
    {
        // An empty index list, so that no integer is ever looked up in the curves.
        return Group<int32_t, 1>(ValueArrayCurveIndices{}, Source() ? &Source()->m_IntValues : nullptr, ~0u);
    }
};

// The ready rotations of a group normalised four at a time (one reciprocal square root for four
// lanes), each lane as Normalize4 computes it: the same squared length ((x² + y²) + (z² + w²)) and
// the same refinement, so the results equal Normalize4's to the bit.
void NormalizeReadyRotations(float4* q, const bool* ready, uint32_t n)
{
    const simd4f scale = Splat(0.9999998f), largest = Splat(FLT_MAX), three = Splat(3.0000002f), half = Splat(0.5f);
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // The flags are joined with a bitwise or, which needs one branch for four flags. A block
        // with none ready is skipped as a whole.
        if (!(ready[i] | ready[i + 1] | ready[i + 2] | ready[i + 3]))
            continue;
        __m128 x = _mm_loadu_ps(&q[i].x), y = _mm_loadu_ps(&q[i + 1].x), z = _mm_loadu_ps(&q[i + 2].x), w = _mm_loadu_ps(&q[i + 3].x);
        // Turns four rotations in rows into one register each for x, y, z and w, so that one
        // instruction works on all four. The second transpose below turns the results back into
        // rotations.
        _MM_TRANSPOSE4_PS(x, y, z, w);
        const simd4f sx(x), sy(y), sz(z), sw(w);
        const simd4f d = (sx * sx + sy * sy) + (sz * sz + sw * sw);
        const simd4f r = Min(RsqrtEstimate(d) * scale, largest);
        const simd4f k = (three - d * r * r) * (half * r);
        __m128 ox = (sx * k).v, oy = (sy * k).v, oz = (sz * k).v, ow = (sw * k).v;
        _MM_TRANSPOSE4_PS(ox, oy, oz, ow);
        const __m128 out[4] = {ox, oy, oz, ow};
        // All four lanes were computed, but only the ready ones are written. A rotation that is
        // not ready keeps its bytes, whatever the arithmetic made of its stale contents.
        for (uint32_t k4 = 0; k4 < 4; ++k4)
            if (ready[i + k4])
                _mm_storeu_ps(&q[i + k4].x, out[k4]);
    }
    for (; i < n; ++i)
        if (ready[i])
            StoreLanes(q[i], Normalize4(LoadLanes(q[i])));
}

// `count` weights set to `weight`, four a store.
VALUE_INLINE void FillWeights(float* w, uint32_t count, float weight)
{
    const __m128 all = _mm_set1_ps(weight);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(w + i, all);
    for (; i < count; ++i)
        w[i] = weight;
}

// Positions or scales 0 to count - 1 of two inputs whose curves are in value order (three a value):
// the general loop's arithmetic for that case, with nothing to look up or choose per value. With
// `blocks`, four values at a time while more than four remain: their twelve curves weighted and
// summed as flat floats (each float takes the operations its lane takes one value at a time), then
// moved into four rows whose fourth lane is the +0 that 0 × 0 + 0 × 0 gives there. The other
// values but the last read four curves and clear the fourth (the next value's x), which gives the
// lanes Load3 gives; the last reads three, not to read past the curves.
void BlendDenseVectors(const float* a, float wa, const float* b, float wb, const float3* d, float3* acc, float* w, bool* r, uint32_t count,
                       bool blocks)
{
    // Without this test `last` would be count − 1 wrapped round to the largest unsigned number,
    // and the loops would run far outside the arrays.
    if (count == 0)
        return;
    const float weight = wa + wb;
    const simd4f wa3(wa, wa, wa, 0.0f), wb3(wb, wb, wb, 0.0f), rest3(1.0f - weight, 1.0f - weight, 1.0f - weight, 0.0f);
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    // The loops once with the defaults' share (below a weight of 1) and once without.
    auto run = [&](auto restTag) {
        // The choice is made at compile time, so the loop without a defaults' share has no test
        // per value and never reads d, which may be null in that case.
        constexpr bool kRest = decltype(restTag)::value;
        auto finish = [&](uint32_t i, simd4f sum) {
            if constexpr (kRest)
                sum = sum + LoadLanes(d[i]) * rest3;
            StoreLanes(acc[i], sum);
        };
        auto one = [&](uint32_t i, simd4f va, simd4f vb) { finish(i, va * wa3 + vb * wb3); };
        const uint32_t last = count - 1;
        uint32_t i = 0;
        if (blocks)
        {
            const __m128 waFlat = _mm_set1_ps(wa), wbFlat = _mm_set1_ps(wb);
            auto flat = [&](const float* pa, const float* pb) {
                return _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(pa), waFlat), _mm_mul_ps(_mm_loadu_ps(pb), wbFlat));
            };
            auto shiftDown = [](__m128 v) { return _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 4)); };
            // The comparison is strict so that at least one value is left for the three-float read
            // at the end. For 9 values the blocks start at 0 and 4 and leave value 8; for 8 values
            // there is one block, then 4, 5 and 6 singly and 7 last.
            for (; i + 4 < count; i += 4)
            {
                const float* pa = a + 3 * i;
                const float* pb = b + 3 * i;
                const __m128 s0 = flat(pa, pb);          // x0 y0 z0 x1
                const __m128 s1 = flat(pa + 4, pb + 4);  // y1 z1 x2 y2
                const __m128 s2 = flat(pa + 8, pb + 8);  // z2 x3 y3 z3
                finish(i, simd4f(_mm_and_ps(s0, xyz)));
                // The shuffle gathers x1 x1 y1 z1 from the two sums, and the shift down by one
                // float drops the spare first lane and brings in a zero at the top: x1 y1 z1 0.
                finish(i + 1, simd4f(shiftDown(_mm_shuffle_ps(s0, s1, _MM_SHUFFLE(1, 0, 3, 3)))));
                // Gathers x2 y2 z2 z2, of which the mask clears the repeated fourth lane. The last
                // row, z2 x3 y3 z3, only needs the shift.
                finish(i + 2, simd4f(_mm_and_ps(_mm_shuffle_ps(s1, s2, _MM_SHUFFLE(0, 0, 3, 2)), xyz)));
                finish(i + 3, simd4f(shiftDown(s2)));
            }
        }
        for (; i < last; ++i)
            one(i, simd4f(_mm_and_ps(_mm_loadu_ps(a + 3 * i), xyz)), simd4f(_mm_and_ps(_mm_loadu_ps(b + 3 * i), xyz)));
        one(last, Load3(a + 3 * last), Load3(b + 3 * last));
    };
    if (d != nullptr && weight < 1.0f)
        run(std::true_type{});
    else
        run(std::false_type{});
    // Every value gets the same weight, since both inputs provide all of them. It is the weight
    // before the defaults' share, as in the general loop.
    FillWeights(w, count, weight);
    std::memset(r, true, count);
}

// The dense rotations' blend, four at a time, lane per rotation: each lane takes the operations
// the rotation takes alone (DenseRotationTail; Dot4's sum is (x + y) + (z + w)) and then
// Normalize4's, so the results are the same to the bit. From `start` while four remain; returns
// where it stopped.
uint32_t BlendDenseRotations4(const float* a, float wa, const float* b, float wb, const float4* d, float4* acc, float* w, bool* r,
                              uint32_t start, uint32_t count)
{
    const float weight = wa + wb;
    const bool rest = d != nullptr && weight < 1.0f;
    const simd4f weightA = Splat(wa), weightB = Splat(wb), zero = Zero4(), restWeight = Splat(1.0f - weight);
    const simd4f scale = Splat(0.9999998f), largest = Splat(FLT_MAX), three = Splat(3.0000002f), half = Splat(0.5f);
    auto load4 = [](const float* p, simd4f& x, simd4f& y, simd4f& z, simd4f& w) {
        __m128 q0 = _mm_loadu_ps(p), q1 = _mm_loadu_ps(p + 4), q2 = _mm_loadu_ps(p + 8), q3 = _mm_loadu_ps(p + 12);
        _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
        x = q0, y = q1, z = q2, w = q3;
    };
    // Flips the value in exactly those lanes whose dot product is negative, so each of the four
    // rotations chooses its sign independently.
    auto signed4 = [zero](simd4f dot, simd4f value) { return Select(CmpLt(dot, zero), -value, value); };
    for (; start + 4 <= count; start += 4)
    {
        simd4f ax, ay, az, aw, bx, by, bz, bw;
        load4(a + 4 * start, ax, ay, az, aw);
        load4(b + 4 * start, bx, by, bz, bw);
        simd4f sx = ax * weightA, sy = ay * weightA, sz = az * weightA, sw = aw * weightA;
        // Taken against the first input after weighting. If wa is 0 the dot product is 0, so the
        // second input keeps its own sign and is not flipped towards a rotation that contributes
        // nothing.
        const simd4f dot = (bx * sx + by * sy) + (bz * sz + bw * sw);
        sx = sx + bx * signed4(dot, weightB);
        sy = sy + by * signed4(dot, weightB);
        sz = sz + bz * signed4(dot, weightB);
        sw = sw + bw * signed4(dot, weightB);
        if (rest)
        {
            simd4f dx, dy, dz, dw;
            load4(&d[start].x, dx, dy, dz, dw);
            dx = dx * restWeight, dy = dy * restWeight, dz = dz * restWeight, dw = dw * restWeight;
            // Measured against the sum of both inputs, not against either one. The defaults must
            // therefore be added after the second input; another order could choose another sign.
            const simd4f toward = (dx * sx + dy * sy) + (dz * sz + dw * sw);
            sx = sx + signed4(toward, dx);
            sy = sy + signed4(toward, dy);
            sz = sz + signed4(toward, dz);
            sw = sw + signed4(toward, dw);
        }
        const simd4f length = (sx * sx + sy * sy) + (sz * sz + sw * sw);
        const simd4f estimate = Min(RsqrtEstimate(length) * scale, largest);
        const simd4f k = (three - length * estimate * estimate) * (half * estimate);
        __m128 ox = (sx * k).v, oy = (sy * k).v, oz = (sz * k).v, ow = (sw * k).v;
        _MM_TRANSPOSE4_PS(ox, oy, oz, ow);
        _mm_storeu_ps(&acc[start].x, ox);
        _mm_storeu_ps(&acc[start + 1].x, oy);
        _mm_storeu_ps(&acc[start + 2].x, oz);
        _mm_storeu_ps(&acc[start + 3].x, ow);
        for (uint32_t k4 = 0; k4 < 4; ++k4)
        {
            r[start + k4] = true;
            w[start + k4] = weight;
        }
    }
    // Tells the caller where the remainder begins. From 0 with 11 rotations the blocks cover 0 to
    // 7 and the answer is 8, leaving three for the tail.
    return start;
}

// The rotations past the last block, one at a time, normalised.
void DenseRotationTail(const float* a, float wa, const float* b, float wb, const float4* d, float4* acc, float* w, bool* r, uint32_t start,
                       uint32_t count)
{
    // Steps and order match the block versions: weighted first input, sign-matched second input,
    // sign-matched defaults, normalisation. A change to one of them has to be made in all, or a
    // rotation's result would depend on its position in the array.
    const float weight = wa + wb;
    const bool rest = d != nullptr && weight < 1.0f;
    const simd4f weightA = Splat(wa), weightB = Splat(wb), zero = Zero4(), restWeight = Splat(1.0f - weight);
    for (uint32_t i = start; i < count; ++i)
    {
        const simd4f qb = Load4Unaligned(b + 4 * i);
        simd4f sum = Load4Unaligned(a + 4 * i) * weightA;
        sum = sum + qb * Select(CmpLt(Dot4(qb, sum), zero), -weightB, weightB);
        if (rest)
        {
            const simd4f part = LoadLanes(d[i]) * restWeight;
            sum = sum + Select(CmpLt(Dot4(part, sum), zero), -part, part);
        }
        r[i] = true;
        w[i] = weight;
        StoreLanes(acc[i], Normalize4(sum));
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Defined when the wide functions are compiled in. The public functions further down test it, so
// builds for other processors do not refer to them.
#define QORVA_WIDE_VECTORS 1
// Eight at a time with the 256-bit vectors of CPUs that have them. Each 256-bit row holds two
// rotations; the 4×4 transposes work within each 128-bit half, so each lane of x, y, z and w holds
// one rotation, as in the four-wide blocks. Every lane takes the same operations in the same order
// as there (no fused multiply-add), so the results are the same to the bit.
#define WIDE_INLINE inline __attribute__((target("avx"), always_inline))
// With rotations 0 and 1 in the first row, 2 and 3 in the second and so on, the lanes come out in
// the order 0 2 4 6 1 3 5 7. That does no harm: inputs and defaults are loaded the same way, and a
// second transpose restores the original order.
WIDE_INLINE void Transpose8(__m256& x, __m256& y, __m256& z, __m256& w)
{
    const __m256 t0 = _mm256_unpacklo_ps(x, y), t1 = _mm256_unpacklo_ps(z, w);
    const __m256 t2 = _mm256_unpackhi_ps(x, y), t3 = _mm256_unpackhi_ps(z, w);
    x = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    y = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    z = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    w = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}
WIDE_INLINE void Load8(const float* p, __m256& x, __m256& y, __m256& z, __m256& w)
{
    x = _mm256_loadu_ps(p), y = _mm256_loadu_ps(p + 8), z = _mm256_loadu_ps(p + 16), w = _mm256_loadu_ps(p + 24);
    Transpose8(x, y, z, w);
}
// (ax bx + ay by) + (az bz + aw bw), as the four-wide blocks sum.
WIDE_INLINE __m256 Dot8(__m256 ax, __m256 ay, __m256 az, __m256 aw, __m256 bx, __m256 by, __m256 bz, __m256 bw)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ax, bx), _mm256_mul_ps(ay, by)), _mm256_add_ps(_mm256_mul_ps(az, bz), _mm256_mul_ps(aw, bw)));
}
// Select(CmpLt(dot, 0), -value, value).
WIDE_INLINE __m256 Signed8(__m256 dot, __m256 value)
{
    // Exclusive-or with −0.0 flips just the sign bit, which negates a float. The blend then takes
    // the negated value in the lanes where the comparison held.
    return _mm256_blendv_ps(value, _mm256_xor_ps(value, _mm256_set1_ps(-0.0f)), _mm256_cmp_ps(dot, _mm256_setzero_ps(), _CMP_LT_OS));
}

// Compiled for AVX whatever the rest of the build targets, so it may run only after
// CPUHasWideVectors has answered true; elsewhere it would stop on an illegal instruction. It
// handles whole blocks of eight and returns the first index it did not process.
__attribute__((target("avx"))) uint32_t BlendDenseRotations8(const float* a, float wa, const float* b, float wb, const float4* d,
                                                             float4* acc, float* w, bool* r, uint32_t start, uint32_t count)
{
    const float weight = wa + wb;
    const bool rest = d != nullptr && weight < 1.0f;
    const __m256 weightA = _mm256_set1_ps(wa), weightB = _mm256_set1_ps(wb), restWeight = _mm256_set1_ps(1.0f - weight),
                 all = _mm256_set1_ps(weight);
    const __m256 scale = _mm256_set1_ps(0.9999998f), largest = _mm256_set1_ps(FLT_MAX), three = _mm256_set1_ps(3.0000002f),
                 half = _mm256_set1_ps(0.5f);
    for (; start + 8 <= count; start += 8)
    {
        __m256 ax, ay, az, aw, bx, by, bz, bw;
        Load8(a + 4 * start, ax, ay, az, aw);
        Load8(b + 4 * start, bx, by, bz, bw);
        __m256 sx = _mm256_mul_ps(ax, weightA), sy = _mm256_mul_ps(ay, weightA), sz = _mm256_mul_ps(az, weightA),
               sw = _mm256_mul_ps(aw, weightA);
        // The signed weight is computed once from the sum before the second input is added.
        // Recomputing it between the four additions from a changed sum could give the components
        // different signs.
        const __m256 signedB = Signed8(Dot8(bx, by, bz, bw, sx, sy, sz, sw), weightB);
        sx = _mm256_add_ps(sx, _mm256_mul_ps(bx, signedB));
        sy = _mm256_add_ps(sy, _mm256_mul_ps(by, signedB));
        sz = _mm256_add_ps(sz, _mm256_mul_ps(bz, signedB));
        sw = _mm256_add_ps(sw, _mm256_mul_ps(bw, signedB));
        if (rest)
        {
            __m256 dx, dy, dz, dw;
            Load8(&d[start].x, dx, dy, dz, dw);
            dx = _mm256_mul_ps(dx, restWeight), dy = _mm256_mul_ps(dy, restWeight), dz = _mm256_mul_ps(dz, restWeight),
            dw = _mm256_mul_ps(dw, restWeight);
            const __m256 toward = Dot8(dx, dy, dz, dw, sx, sy, sz, sw);
            sx = _mm256_add_ps(sx, Signed8(toward, dx));
            sy = _mm256_add_ps(sy, Signed8(toward, dy));
            sz = _mm256_add_ps(sz, Signed8(toward, dz));
            sw = _mm256_add_ps(sw, Signed8(toward, dw));
        }
        const __m256 length = Dot8(sx, sy, sz, sw, sx, sy, sz, sw);
        const __m256 estimate = _mm256_min_ps(_mm256_mul_ps(_mm256_rsqrt_ps(length), scale), largest);
        const __m256 k = _mm256_mul_ps(_mm256_sub_ps(three, _mm256_mul_ps(_mm256_mul_ps(length, estimate), estimate)),
                                       _mm256_mul_ps(half, estimate));
        __m256 ox = _mm256_mul_ps(sx, k), oy = _mm256_mul_ps(sy, k), oz = _mm256_mul_ps(sz, k), ow = _mm256_mul_ps(sw, k);
        Transpose8(ox, oy, oz, ow);
        // Each row holds two whole rotations again, hence the steps of two through the
        // accumulator.
        _mm256_storeu_ps(&acc[start].x, ox);
        _mm256_storeu_ps(&acc[start + 2].x, oy);
        _mm256_storeu_ps(&acc[start + 4].x, oz);
        _mm256_storeu_ps(&acc[start + 6].x, ow);
        _mm256_storeu_ps(w + start, all);
        std::memset(r + start, true, 8);
    }
    return start;
}

bool CPUHasWideVectors()
{
    // The processor is asked once, at the first call; later calls read the stored answer.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}
#endif

// One mixer input in one pass over each group. First: the accumulator, weights and ready flags
// start from this input (no earlier fill needed). Last: every ready value is finished as
// ValueArrayBlendFinish does. The groups are read through plain pointers taken once per group
// (an offset pointer read per value would be reloaded after every store).
template<bool First, bool Last, class Input>
void BlendInputPass(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& ready, const Input& input, float weight,
                    const ValueArray* defaults)
{
    // Positions and scales four lanes at a time; the fourth lane is kept at zero.
    const simd4f weight3(weight, weight, weight, 0.0f);
    // Used for positions and scales. First and Last are template constants, so the branches that
    // do not apply to a pass drop out of the compiled loop.
    auto vectors = [weight, weight3](BlobArray<float3>& accGroup, BlobArray<float>& wGroup, BlobArray<bool>& rGroup, const auto& in,
                                     const BlobArray<float3>* dGroup) {
        // When defaults take part, their size bounds the loop as well. Values beyond the defaults
        // are then left out of this pass altogether, this input's contribution included.
        const uint32_t n = std::min(dGroup != nullptr ? Common(accGroup, wGroup, rGroup, *dGroup) : Common(accGroup, wGroup, rGroup), in.count);
        float3* acc = accGroup.data();
        float* w = wGroup.data();
        bool* r = rGroup.data();
        const float3* d = dGroup != nullptr ? dGroup->data() : nullptr;
        for (uint32_t i = 0; i < n; ++i)
        {
            simd4f v;
            if (First)
            {
                // The flag is assigned either way, so a value the first input lacks becomes not
                // ready and cannot carry over a stale result from the previous evaluation.
                r[i] = in.Fetch(i, v);
                if (!r[i])
                    continue;
                w[i] = weight;
                StoreLanes(acc[i], v * weight3);
            }
            else if (in.Fetch(i, v))
            {
                const simd4f sum = v * weight3;
                // An earlier input did not provide this value, so its stored contents are stale.
                // They are replaced, not added to.
                if (!r[i])
                {
                    w[i] = weight;
                    StoreLanes(acc[i], sum);
                    r[i] = true;
                }
                else
                {
                    w[i] += weight;
                    StoreLanes(acc[i], LoadLanes(acc[i]) + sum);
                }
            }
            // Tested whether or not the last input provides the value, since an earlier input may
            // have made it ready with a weight below 1 that still needs the defaults.
            if (Last && d != nullptr && r[i] && w[i] < 1.0f)
            {
                const float rest = 1.0f - w[i];
                StoreLanes(acc[i], LoadLanes(acc[i]) + LoadLanes(d[i]) * simd4f(rest, rest, rest, 0.0f));
            }
        }
    };
    vectors(accumulator.m_PositionValues, weights.m_PositionValues, ready.m_PositionValues, input.Positions(),
            Last && defaults != nullptr ? &defaults->m_PositionValues : nullptr);
    vectors(accumulator.m_ScaleValues, weights.m_ScaleValues, ready.m_ScaleValues, input.Scales(),
            Last && defaults != nullptr ? &defaults->m_ScaleValues : nullptr);
    {
        const BlobArray<float4>* dGroup = Last && defaults != nullptr ? &defaults->m_QuaternionValues : nullptr;
        const auto in = input.Rotations();
        const uint32_t n = std::min(dGroup != nullptr ? Common(accumulator.m_QuaternionValues, weights.m_QuaternionValues, ready.m_QuaternionValues, *dGroup)
                                                      : Common(accumulator.m_QuaternionValues, weights.m_QuaternionValues, ready.m_QuaternionValues),
                                    in.count);
        float4* acc = accumulator.m_QuaternionValues.data();
        float* w = weights.m_QuaternionValues.data();
        bool* r = ready.m_QuaternionValues.data();
        const float4* d = dGroup != nullptr ? dGroup->data() : nullptr;
        const simd4f weight4 = Splat(weight), zero = Zero4();
        for (uint32_t i = 0; i < n; ++i)
        {
            simd4f a, q;
            if (First)
            {
                r[i] = in.Fetch(i, q);
                if (!r[i])
                    continue;
                // The first contribution has nothing to be aligned with, so it goes in with its
                // own sign and sets the side for those that follow.
                w[i] = weight;
                a = q * weight4;
            }
            else if (in.Fetch(i, q))
            {
                // The sign of the weighted input follows the input's own side of the accumulated rotation.
                if (!r[i])
                {
                    w[i] = weight;
                    a = q * weight4;
                    r[i] = true;
                }
                else
                {
                    w[i] += weight;
                    a = LoadLanes(acc[i]);
                    a = a + q * Select(CmpLt(Dot4(q, a), zero), -weight4, weight4);
                }
            }
            else if (Last && r[i])
                a = LoadLanes(acc[i]);
            else
                continue;
            // Reached for values from earlier inputs too, which the branch above reloaded. The
            // share is sign-matched against the complete sum, so it has to wait for the last
            // input.
            if (Last && r[i] && d != nullptr && w[i] < 1.0f)
            {
                const simd4f rest = LoadLanes(d[i]) * Splat(1.0f - w[i]);
                a = a + Select(CmpLt(Dot4(rest, a), zero), -rest, rest);
            }
            StoreLanes(acc[i], a);
        }
        // Kept out of the loop because it works on blocks of four. Normalising in an earlier pass
        // would change the relative weights of the inputs already summed.
        if (Last)
            NormalizeReadyRotations(acc, r, n);
    }
    {
        const BlobArray<float>* dGroup = Last && defaults != nullptr ? &defaults->m_FloatValues : nullptr;
        const auto in = input.Floats();
        const uint32_t n = std::min(dGroup != nullptr ? Common(accumulator.m_FloatValues, weights.m_FloatValues, ready.m_FloatValues, *dGroup)
                                                      : Common(accumulator.m_FloatValues, weights.m_FloatValues, ready.m_FloatValues),
                                    in.count);
        float* acc = accumulator.m_FloatValues.data();
        float* w = weights.m_FloatValues.data();
        bool* r = ready.m_FloatValues.data();
        const float* d = dGroup != nullptr ? dGroup->data() : nullptr;
        for (uint32_t i = 0; i < n; ++i)
        {
            float v;
            if (First)
            {
                r[i] = in.Fetch(i, v);
                if (!r[i])
                    continue;
                w[i] = weight;
                acc[i] = weight * v;
            }
            else if (in.Fetch(i, v))
            {
                if (!r[i])
                {
                    w[i] = 0.0f;
                    acc[i] = 0.0f;
                    r[i] = true;
                }
                w[i] += weight;
                acc[i] += weight * v;
            }
            if (Last && d != nullptr && r[i] && w[i] < 1.0f)
                acc[i] += (1.0f - w[i]) * d[i];
        }
    }
    {
        const auto in = input.Ints();
        const uint32_t n = std::min(Common(accumulator.m_IntValues, weights.m_IntValues, ready.m_IntValues), in.count);
        int32_t* acc = accumulator.m_IntValues.data();
        float* w = weights.m_IntValues.data();
        bool* r = ready.m_IntValues.data();
        for (uint32_t i = 0; i < n; ++i)
        {
            int32_t v;
            if (!in.Fetch(i, v))
            {
                // Only the first pass may clear the flag. In later passes a value this input lacks
                // keeps the winner found so far.
                if (First)
                    r[i] = false;
                continue;
            }
            if (First || !r[i])
            {
                // The start of -1 lets a weight of 0 win an unclaimed integer. No default is mixed
                // in afterwards: the winner is kept even when its weight is small.
                w[i] = -1.0f;
                acc[i] = 0;
                r[i] = true;
            }
            if (weight > w[i])
            {
                w[i] = weight;
                acc[i] = v;
            }
        }
    }
}

// Turns the two run-time flags into one of four compiled passes. Over one blend, exactly one call
// should have `first` set and one `last`; a mixer with a single input sets both. Without the first
// the ready flags are not reset, and without the last neither defaults nor normalisation are
// applied.
template<class Input>
void BlendInput(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& ready, const Input& input, float weight, bool first,
                bool last, const ValueArray* defaults)
{
    if (first && last)
        BlendInputPass<true, true>(accumulator, weights, ready, input, weight, defaults);
    else if (first)
        BlendInputPass<true, false>(accumulator, weights, ready, input, weight, defaults);
    else if (last)
        BlendInputPass<false, true>(accumulator, weights, ready, input, weight, defaults);
    else
        BlendInputPass<false, false>(accumulator, weights, ready, input, weight, defaults);
}
// The first and the last input of a mixer in one pass: each value takes exactly the operations
// BlendInputPass<true, false>(a) and then BlendInputPass<false, true>(b) give it, in the same order,
// without storing and reloading it in between. Neither input may read the accumulator.
template<class Input>
void BlendTwoInputsPass(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& ready, const Input& inputA, float wa,
                        const Input& inputB, float wb, const ValueArray* defaults)
{
    const simd4f wa3(wa, wa, wa, 0.0f), wb3(wb, wb, wb, 0.0f);
    auto vectors = [wa, wb, wa3, wb3](BlobArray<float3>& accGroup, BlobArray<float>& wGroup, BlobArray<bool>& rGroup, const auto& a,
                                      const auto& b, const BlobArray<float3>* dGroup) {
        // The first pass runs over na values, the last over nb (it also reads the defaults).
        const uint32_t na = std::min(Common(accGroup, wGroup, rGroup), a.count);
        const uint32_t nb = std::min(dGroup != nullptr ? Common(accGroup, wGroup, rGroup, *dGroup) : Common(accGroup, wGroup, rGroup), b.count);
        float3* acc = accGroup.data();
        float* w = wGroup.data();
        bool* r = rGroup.data();
        const float3* d = dGroup != nullptr ? dGroup->data() : nullptr;
        // Up to here both passes apply and can be merged. At most one of the two loops further
        // down has anything to do: with na = 10 and nb = 8, values 8 and 9 get the first input
        // alone.
        const uint32_t both = std::min(na, nb);
        const float* denseA = a.Dense(both);
        const float* denseB = b.Dense(both);
        // Both inputs must qualify, because the dense routine looks up no bindings. If one has a
        // single unbound value among these, the whole range goes through the general loop.
        if (denseA != nullptr && denseB != nullptr)
        {
            // Every value bound in both inputs, their curves in value order: the general loop's
            // arithmetic for that case, with nothing to look up or choose per value.
            BlendDenseVectors(denseA, wa, denseB, wb, d, acc, w, r, both, true);
        }
        // Starts at the end of the range when the dense routine has done the work, so nothing is
        // blended twice.
        for (uint32_t i = denseA != nullptr && denseB != nullptr ? both : 0; i < both; ++i)
        {
            simd4f va, vb, sum;
            const bool ra = a.Fetch(i, va);
            const bool rb = b.Fetch(i, vb);
            float weight;
            if (ra && rb)
            {
                weight = wa + wb;
                sum = va * wa3 + vb * wb3;
            }
            else if (ra)
            {
                weight = wa;
                sum = va * wa3;
            }
            else if (rb)
            {
                weight = wb;
                sum = vb * wb3;
            }
            else
            {
                r[i] = false;
                continue;
            }
            // Acts on the combined weight. Inputs of 0.5 and 0.25 leave 0.25 for the defaults,
            // while a value provided by the second input alone leaves 0.75.
            if (d != nullptr && weight < 1.0f)
            {
                const float rest = 1.0f - weight;
                sum = sum + LoadLanes(d[i]) * simd4f(rest, rest, rest, 0.0f);
            }
            r[i] = true;
            w[i] = weight;
            StoreLanes(acc[i], sum);
        }
        // No defaults' share here: these values lie beyond the last pass's range, which may have
        // ended because the defaults are shorter.
        for (uint32_t i = both; i < na; ++i)
        {
            simd4f va;
            r[i] = a.Fetch(i, va);
            if (!r[i])
                continue;
            w[i] = wa;
            StoreLanes(acc[i], va * wa3);
        }
        for (uint32_t i = both; i < nb; ++i)  // values past the first pass keep their earlier state
        {
            simd4f vb;
            if (b.Fetch(i, vb))
            {
                const simd4f sum = vb * wb3;
                if (!r[i])
                {
                    w[i] = wb;
                    StoreLanes(acc[i], sum);
                    r[i] = true;
                }
                else
                {
                    w[i] += wb;
                    StoreLanes(acc[i], LoadLanes(acc[i]) + sum);
                }
            }
            if (d != nullptr && r[i] && w[i] < 1.0f)
            {
                const float rest = 1.0f - w[i];
                StoreLanes(acc[i], LoadLanes(acc[i]) + LoadLanes(d[i]) * simd4f(rest, rest, rest, 0.0f));
            }
        }
    };
    // (A kind the accumulator has no values of is skipped: its loops would run over none.)
    if (!accumulator.m_PositionValues.empty())
        vectors(accumulator.m_PositionValues, weights.m_PositionValues, ready.m_PositionValues, inputA.Positions(), inputB.Positions(),
                defaults != nullptr ? &defaults->m_PositionValues : nullptr);
    if (!accumulator.m_ScaleValues.empty())
        vectors(accumulator.m_ScaleValues, weights.m_ScaleValues, ready.m_ScaleValues, inputA.Scales(), inputB.Scales(),
                defaults != nullptr ? &defaults->m_ScaleValues : nullptr);
    if (!accumulator.m_QuaternionValues.empty())
    {
        const BlobArray<float4>* dGroup = defaults != nullptr ? &defaults->m_QuaternionValues : nullptr;
        const auto a = inputA.Rotations();
        const auto b = inputB.Rotations();
        BlobArray<float4>& accGroup = accumulator.m_QuaternionValues;
        const uint32_t na = std::min(Common(accGroup, weights.m_QuaternionValues, ready.m_QuaternionValues), a.count);
        const uint32_t nb = std::min(dGroup != nullptr ? Common(accGroup, weights.m_QuaternionValues, ready.m_QuaternionValues, *dGroup)
                                                       : Common(accGroup, weights.m_QuaternionValues, ready.m_QuaternionValues),
                                     b.count);
        float4* acc = accGroup.data();
        float* w = weights.m_QuaternionValues.data();
        bool* r = ready.m_QuaternionValues.data();
        const float4* d = dGroup != nullptr ? dGroup->data() : nullptr;
        const simd4f weightA = Splat(wa), weightB = Splat(wb), zero = Zero4();
        const uint32_t both = std::min(na, nb);
        // Values past the last pass's count get the first pass only (and no normalisation).
        for (uint32_t i = both; i < na; ++i)
        {
            simd4f q;
            r[i] = a.Fetch(i, q);
            if (!r[i])
                continue;
            w[i] = wa;
            StoreLanes(acc[i], q * weightA);
        }
        const float* denseA = a.Dense(both);
        const float* denseB = b.Dense(both);
        uint32_t start = 0, normalized = 0;
        if (denseA != nullptr && denseB != nullptr)
        {
            // Every value bound in both inputs, their curves in value order (see the vectors).
            ValueArrayBlendDenseRotations(denseA, wa, denseB, wb, d, acc, w, r, both, true);
            // The dense routine has already normalised its results. Moving both marks keeps the
            // loop from blending them again and the closing call from normalising them a second
            // time, which could change their last bits.
            start = normalized = both;
        }
        for (uint32_t i = start; i < nb; ++i)
        {
            simd4f qa, qb, sum;
            // Past the first pass's range the flag from before this call decides, just as the
            // separate last pass would have seen it.
            const bool ra = i < na ? a.Fetch(i, qa) : r[i];
            if (i >= na && ra)
                qa = LoadLanes(acc[i]);  // past the first pass: the earlier accumulated value
            const bool rb = b.Fetch(i, qb);
            float weight;
            if (ra)
            {
                // An earlier accumulated value already contains its weight, so it is neither
                // multiplied by wa nor counted with it; its recorded weight is carried on instead.
                sum = i < na ? qa * weightA : qa;
                weight = i < na ? wa : w[i];
                if (rb)
                {
                    // The sign of the weighted input follows the input's own side of the accumulated rotation.
                    weight += wb;
                    sum = sum + qb * Select(CmpLt(Dot4(qb, sum), zero), -weightB, weightB);
                }
            }
            else if (rb)
            {
                weight = wb;
                sum = qb * weightB;
            }
            else
            {
                r[i] = false;
                continue;
            }
            if (d != nullptr && weight < 1.0f)
            {
                const simd4f rest = LoadLanes(d[i]) * Splat(1.0f - weight);
                sum = sum + Select(CmpLt(Dot4(rest, sum), zero), -rest, rest);
            }
            r[i] = true;
            w[i] = weight;
            StoreLanes(acc[i], sum);
        }
        // Covers just what the general loop handled. The test also keeps nb − normalized from
        // wrapping below zero.
        if (nb > normalized)
            NormalizeReadyRotations(acc + normalized, r + normalized, nb - normalized);
    }
    if (!accumulator.m_FloatValues.empty())
    {
        const BlobArray<float>* dGroup = defaults != nullptr ? &defaults->m_FloatValues : nullptr;
        const auto a = inputA.Floats();
        const auto b = inputB.Floats();
        const uint32_t na = std::min(Common(accumulator.m_FloatValues, weights.m_FloatValues, ready.m_FloatValues), a.count);
        const uint32_t nb = std::min(dGroup != nullptr ? Common(accumulator.m_FloatValues, weights.m_FloatValues, ready.m_FloatValues, *dGroup)
                                                       : Common(accumulator.m_FloatValues, weights.m_FloatValues, ready.m_FloatValues),
                                     b.count);
        float* acc = accumulator.m_FloatValues.data();
        float* w = weights.m_FloatValues.data();
        bool* r = ready.m_FloatValues.data();
        const float* d = dGroup != nullptr ? dGroup->data() : nullptr;
        for (uint32_t i = 0, n = std::max(na, nb); i < n; ++i)
        {
            // Few floats: the two passes' steps one after the other, on registers.
            bool ri = r[i];
            // Working on local copies, both steps see the state the separate passes would leave in
            // the arrays, without storing it between them.
            float wi = w[i], ai = acc[i], v;
            if (i < na)
            {
                ri = a.Fetch(i, v);
                if (ri)
                {
                    wi = wa;
                    ai = wa * v;
                }
            }
            if (i < nb)
            {
                if (b.Fetch(i, v))
                {
                    if (!ri)
                    {
                        wi = 0.0f;
                        ai = 0.0f;
                        ri = true;
                    }
                    wi += wb;
                    ai += wb * v;
                }
                // Stays inside the last pass's range, which is cut to the defaults' size, so d is
                // not read past its end.
                if (d != nullptr && ri && wi < 1.0f)
                    ai += (1.0f - wi) * d[i];
            }
            r[i] = ri;
            // A value that is not ready gets its flag written, but its old weight and contents
            // stay untouched.
            if (ri)
            {
                w[i] = wi;
                acc[i] = ai;
            }
        }
    }
    if (!accumulator.m_IntValues.empty())
    {
        const auto a = inputA.Ints();
        const auto b = inputB.Ints();
        const uint32_t na = std::min(Common(accumulator.m_IntValues, weights.m_IntValues, ready.m_IntValues), a.count);
        const uint32_t nb = std::min(Common(accumulator.m_IntValues, weights.m_IntValues, ready.m_IntValues), b.count);
        int32_t* acc = accumulator.m_IntValues.data();
        float* w = weights.m_IntValues.data();
        bool* r = ready.m_IntValues.data();
        // The first input is handled before the second for each value, and the second must be
        // strictly heavier to replace it. At 0.5 each the first input's integer stays.
        for (uint32_t i = 0, n = std::max(na, nb); i < n; ++i)
        {
            int32_t v;
            if (i < na)
            {
                if (a.Fetch(i, v))
                {
                    w[i] = -1.0f;
                    acc[i] = 0;
                    r[i] = true;
                    if (wa > w[i])
                    {
                        w[i] = wa;
                        acc[i] = v;
                    }
                }
                else
                    r[i] = false;
            }
            if (i < nb && b.Fetch(i, v))
            {
                if (!r[i])
                {
                    w[i] = -1.0f;
                    acc[i] = 0;
                    r[i] = true;
                }
                if (wb > w[i])
                {
                    w[i] = wb;
                    acc[i] = v;
                }
            }
        }
    }
}
}  // namespace

// Runs the widest blocks first and passes on where each stage stopped. With 15 rotations the
// eight-wide stage does 0 to 7, the four-wide one 8 to 11 and the tail 12 to 14. Curves must hold
// four floats per rotation. `wide` only permits the first stage; the processor must support it as
// well.
void ValueArrayBlendDenseRotations(const float* a, float wa, const float* b, float wb, const float4* defaults, float4* accumulator,
                                   float* weights, bool* ready, uint32_t count, bool wide)
{
    uint32_t done = 0;
#ifdef QORVA_WIDE_VECTORS
    if (wide && CPUHasWideVectors())
        done = BlendDenseRotations8(a, wa, b, wb, defaults, accumulator, weights, ready, done, count);
#else
    (void)wide;
#endif
    // Starts where the wide stage ended, or at 0 if that did not run.
    done = BlendDenseRotations4(a, wa, b, wb, defaults, accumulator, weights, ready, done, count);
    DenseRotationTail(a, wa, b, wb, defaults, accumulator, weights, ready, done, count);
}

// Curves must hold three consecutive floats per value, and no binding is checked, so the caller
// has to know that all are present. `blocks` changes the speed and not the results. A count of 0
// writes nothing.
void ValueArrayBlendDenseVectors(const float* a, float wa, const float* b, float wb, const float3* defaults, float3* accumulator,
                                 float* weights, bool* ready, uint32_t count, bool blocks)
{
    BlendDenseVectors(a, wa, b, wb, defaults, accumulator, weights, ready, count, blocks);
}

// Tells whether asking for the wide rotations can have an effect in this build on this processor.
// False does not rule out the blend itself, which then uses the narrower blocks.
bool ValueArrayHasWideVectors()
{
#ifdef QORVA_WIDE_VECTORS
    return CPUHasWideVectors();
#else
    return false;
#endif
}

// Blends an evaluated input, whose mask says which values it provides. With `first` set the
// accumulator, weights and flags need no preparation; with `last` set no call to
// ValueArrayBlendFinish may follow, as it would add the defaults' share again.
void ValueArrayBlendInput(
ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& ready, const ValueArray& input,
                          const ValueArrayMask& inputMask, float weight, bool first, bool last, const ValueArray* defaults)
{
    BlendInput(accumulator, weights, ready, ArrayInput{input, inputMask}, weight, first, last, defaults);
}

// Follows the same protocol as ValueArrayBlendInput, but reads the sampled curves directly, so the
// clip need not be copied into a value array first. Calls of both kinds can be mixed within one
// blend.
void ValueArrayBlendClipInput(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& ready, const ValueArrayClipInput& input,
                              float weight, bool first, bool last, const ValueArray* defaults)
{
    BlendInput(accumulator, weights, ready, CurveInput{input}, weight, first, last, defaults);
}

// Looks for values whose curves follow one another without gaps. With width 3, indices 6, 9, 12
// give 6, while 6, 9, 13 give -1. A single bound index counts as dense; an empty or null list does
// not.
int32_t ValueArrayDenseFirst(const int16_t* indices, uint32_t count, uint32_t width)
{
    if (indices == nullptr || count == 0 || indices[0] < 0)
        return -1;
    // Compared in 32 bits, so the expected index cannot overflow the 16-bit type for long lists.
    // One unbound value, being negative, fails the comparison and makes the whole list not dense.
    for (uint32_t i = 1; i < count; ++i)
        if (int32_t(indices[i]) != int32_t(indices[0]) + int32_t(i * width))
            return -1;
    return indices[0];
}

// For a mixer with exactly two inputs: a acts as the first and b as the last, so this call is the
// complete blend, defaults and normalisation included. Results equal those of the two single
// passes.
void ValueArrayBlendTwoClipInputs(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& ready, const ValueArrayClipInput& a,
                                  float wa, const ValueArrayClipInput& b, float wb, const ValueArray* defaults)
{
    if (a.source == &accumulator || b.source == &accumulator)
    {
        // The last input would read what the first one wrote: the passes one after the other.
        BlendInput(accumulator, weights, ready, CurveInput{a}, wa, true, false, defaults);
        BlendInput(accumulator, weights, ready, CurveInput{b}, wb, false, true, defaults);
        return;
    }
    BlendTwoInputsPass(accumulator, weights, ready, CurveInput{a}, wa, CurveInput{b}, wb, defaults);
}

// Lays one finished layer over the output. `unset` marks output values no layer has written yet:
// the first layer to provide one builds on the default, later ones on the output so far. It must
// start at true and be passed on through the layers in order, since each layer's result is the
// next one's base.
void ValueArrayBlendLayer(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask, float weight, bool additive,
                          ValueArray& output, ValueArrayMask& unset)
{
    auto vectors = [weight, additive](const BlobArray<float3>& d, const BlobArray<float3>& l, const BlobArray<bool>& mask, BlobArray<float3>& out,
                                      BlobArray<bool>& u) {
        const uint32_t n = Common(d, l, mask, out, u);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!mask[i])
                continue;
            const float3 base = u[i] ? d[i] : out[i];
            // Cleared even for a weight of 0, because the output then holds a valid value: the
            // default itself.
            u[i] = false;
            // With base 2, layer 6 and weight 0.25, an override gives 2 + 0.25 × 4 = 3 and an
            // additive layer 2 + 0.25 × 6 = 3.5. An override at full weight is copied, which
            // avoids rounding and ignores the base. Additive weights are not limited to 1.
            out[i] = additive ? AddScaled4(base, l[i], weight) : weight < 1.0f ? Lerp4(base, l[i], weight) : l[i];
        }
    };
    vectors(defaults.m_PositionValues, layer.m_PositionValues, layerMask.m_PositionValues, output.m_PositionValues, unset.m_PositionValues);
    vectors(defaults.m_ScaleValues, layer.m_ScaleValues, layerMask.m_ScaleValues, output.m_ScaleValues, unset.m_ScaleValues);
    {
        const uint32_t n = Common(defaults.m_FloatValues, layer.m_FloatValues, layerMask.m_FloatValues, output.m_FloatValues, unset.m_FloatValues);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!layerMask.m_FloatValues[i])
                continue;
            const float base = unset.m_FloatValues[i] ? defaults.m_FloatValues[i] : output.m_FloatValues[i];
            unset.m_FloatValues[i] = false;
            const float l = layer.m_FloatValues[i];
            output.m_FloatValues[i] = additive ? base + weight * l : weight < 1.0f ? base + weight * (l - base) : l;
        }
    }
    {
        const uint32_t n = Common(defaults.m_QuaternionValues, layer.m_QuaternionValues, layerMask.m_QuaternionValues,
                                  output.m_QuaternionValues, unset.m_QuaternionValues);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!layerMask.m_QuaternionValues[i])
                continue;
            const float4 base = unset.m_QuaternionValues[i] ? defaults.m_QuaternionValues[i] : output.m_QuaternionValues[i];
            unset.m_QuaternionValues[i] = false;
            const float4& l = layer.m_QuaternionValues[i];
            // An additive layer holds a rotation relative to the base, applied on the right.
            // Scaling x, y and z but not w and normalising shrinks its angle; at weight 1 the
            // whole rotation is applied. The result is not normalised again, as the product of two
            // unit quaternions has unit length apart from rounding.
            if (additive)
                output.m_QuaternionValues[i] = Multiply(base, Normalise(Quaternion(weight * l.x, weight * l.y, weight * l.z, l.w)));
            else if (weight < 1.0f)
            {
                // Aligning first makes the straight blend take the shorter way round. The
                // interpolation is linear and then normalised, so the angle does not change quite
                // evenly with the weight.
                const float4 aligned = AlignedTo(l, base);
                output.m_QuaternionValues[i] = Normalise(Add(base, Scale(Add(aligned, Scale(base, -1.0f)), weight)));
            }
            else
                output.m_QuaternionValues[i] = l;
        }
    }
    {
        const uint32_t n = Common(defaults.m_IntValues, layer.m_IntValues, layerMask.m_IntValues, output.m_IntValues, unset.m_IntValues);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!layerMask.m_IntValues[i])
                continue;
            const int32_t base = unset.m_IntValues[i] ? defaults.m_IntValues[i] : output.m_IntValues[i];
            unset.m_IntValues[i] = false;
            // Integers switch instead of blending, for additive layers too. At exactly 0.5 the
            // base stays, and it is written out because the output may still be unset and need the
            // default.
            output.m_IntValues[i] = weight > 0.5f ? layer.m_IntValues[i] : base;
        }
    }
}

// Turns absolute values into differences from a reference, in place: 7 against 5 becomes 2. These
// are the differences an additive layer adds back. Integers and bools are left as they are, and so
// are values outside the mask.
void ValueArraySub(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    auto vectors = [](const BlobArray<float3>& r, BlobArray<float3>& v, const BlobArray<bool>& m) {
        const uint32_t n = Common(r, v, m);
        for (uint32_t i = 0; i < n; ++i)
            if (m[i])
                AddScaled3(v[i], r[i], -1.0f);
    };
    vectors(reference.m_PositionValues, values.m_PositionValues, mask.m_PositionValues);
    vectors(reference.m_ScaleValues, values.m_ScaleValues, mask.m_ScaleValues);
    uint32_t n = Common(reference.m_FloatValues, values.m_FloatValues, mask.m_FloatValues);
    for (uint32_t i = 0; i < n; ++i)
        if (mask.m_FloatValues[i])
            values.m_FloatValues[i] -= reference.m_FloatValues[i];
    n = Common(reference.m_QuaternionValues, values.m_QuaternionValues, mask.m_QuaternionValues);
    // The reference's inverse goes on the left, so reference ⊗ result gives the original rotation
    // again. The additive layer multiplies in that same order; swapping it here would apply the
    // difference in the wrong frame.
    for (uint32_t i = 0; i < n; ++i)
        if (mask.m_QuaternionValues[i])
            values.m_QuaternionValues[i] = Normalise(Multiply(Conjugate(reference.m_QuaternionValues[i]), values.m_QuaternionValues[i]));
}

// Moves the values by weight times the way from start to stop: from 2 to 5 at weight 2 adds 6. The
// weight is not clamped, so it can stand for several repetitions, or undo them when negative. Note
// that `stop` comes before `start` in the parameters. Integers are not changed.
void ValueArrayAddDelta(const ValueArray& stop, const ValueArray& start, ValueArray& values, float weight, const ValueArrayMask& mask)
{
    auto vectors = [weight](const BlobArray<float3>& b, const BlobArray<float3>& a, BlobArray<float3>& v, const BlobArray<bool>& m) {
        const uint32_t n = Common(b, a, v, m);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!m[i])
                continue;
            v[i].x += weight * (b[i].x - a[i].x);
            v[i].y += weight * (b[i].y - a[i].y);
            v[i].z += weight * (b[i].z - a[i].z);
        }
    };
    vectors(stop.m_PositionValues, start.m_PositionValues, values.m_PositionValues, mask.m_PositionValues);
    vectors(stop.m_ScaleValues, start.m_ScaleValues, values.m_ScaleValues, mask.m_ScaleValues);
    uint32_t n = Common(stop.m_FloatValues, start.m_FloatValues, values.m_FloatValues, mask.m_FloatValues);
    for (uint32_t i = 0; i < n; ++i)
        if (mask.m_FloatValues[i])
            values.m_FloatValues[i] += weight * (stop.m_FloatValues[i] - start.m_FloatValues[i]);
    n = Common(stop.m_QuaternionValues, start.m_QuaternionValues, values.m_QuaternionValues, mask.m_QuaternionValues);
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!mask.m_QuaternionValues[i])
            continue;
        // The rotation that leads from start to stop, so that start ⊗ d = stop. This holds for
        // unit rotations, where the conjugate is the inverse.
        const float4 d = Multiply(Conjugate(start.m_QuaternionValues[i]), stop.m_QuaternionValues[i]);
        // The weight scales the vector part only, and normalising makes a rotation of it again.
        // This approximates a multiple of the angle, exact at 0 and 1 up to sign and rounding. The
        // outer normalisation keeps errors from building up when deltas are applied repeatedly.
        values.m_QuaternionValues[i] = Normalise(Multiply(values.m_QuaternionValues[i], Normalise(Quaternion(d.x * weight, d.y * weight, d.z * weight, d.w))));
    }
}
