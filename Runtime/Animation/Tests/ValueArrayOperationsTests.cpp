// Value-array operations: creation, copies, masks, the mixer blend, the layer blend, the additive
// subtraction and the loop-blend delta; expected values worked out by hand beside each case.
#include "Animation/Evaluation/ValueArrayOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Every array here is created and destroyed through this one allocator, so memory goes back to
// where it came from.
RuntimeAllocator& Heap() { return GetAnimationRuntimeAllocator(); }

// One value of each type: float, int, bool, position, quaternion, scale, then a trigger.
struct Layout
{
    // Created with seven untyped entries; the constructor body then gives each its type. That has
    // to happen before any value array or mask is made from the layout, because their slots are
    // counted from the types.
    ValueArrayConstant* constant = CreateValueArrayConstant(kValueNone, 7, Heap());
    Layout()
    {
        const uint32_t types[] = {kValueFloat, kValueInt, kValueBool, kValuePosition, kValueRotation, kValueScale, kValueTrigger};
        for (uint32_t i = 0; i < 7; ++i)
        {
            // Ids run from 100 to 106 and differ from the entry indices, so a lookup that mixed up
            // the two would show.
            constant->m_ValueArray[i].m_ID = 100 + i;
            constant->m_ValueArray[i].m_Type = types[i];
            // The index counts within the storage of one type. The trigger shares the bool
            // storage, where the bool already holds slot 0, so it takes slot 1; the other entries
            // are each the first of their type.
            constant->m_ValueArray[i].m_Index = i == 6 ? 1 : 0;
        }
    }
    ~Layout() { DestroyValueArrayConstant(constant, Heap()); }
};

struct Values
{
    ValueArray* v;
    explicit Values(const Layout& layout) : v(CreateValueArray(*layout.constant, Heap())) {}
    ~Values() { DestroyValueArray(v, Heap()); }
    ValueArray* operator->() const { return v; }
    ValueArray& operator*() const { return *v; }
};

struct Mask
{
    ValueArrayMask* m;
    // Filled straight after creation, so the flags are known whatever the create call leaves in
    // them.
    explicit Mask(const Layout& layout, bool flag = false) : m(CreateValueArrayMask(*layout.constant, Heap())) { ValueArrayMaskFill(*m, flag); }
    ~Mask() { DestroyValueArrayMask(m, Heap()); }
    ValueArrayMask* operator->() const { return m; }
    ValueArrayMask& operator*() const { return *m; }
};

struct Weights
{
    ValueArrayWeight* w;
    explicit Weights(const Layout& layout) : w(CreateValueArrayWeight(*layout.constant, Heap())) {}
    // Weights are released through the same call name as masks.
    ~Weights() { DestroyValueArrayMask(w, Heap()); }
};

float3 V3(float x, float y, float z)
{
    // float3 also has a fourth component, unused, which this helper does not write and
    // ExpectVector does not compare.
    float3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

float4 Q(float x, float y, float z, float w)
{
    float4 q;
    q.x = x;
    q.y = y;
    q.z = z;
    q.w = w;
    return q;
}

// Rotations by an angle (degrees) about z and about x.
float4 AboutZ(float degrees)
{
    // A quaternion holds the half angle, hence 360 and not 180: 90 degrees gives h = 0.7854 and z
    // = w = 0.7071.
    const float h = degrees * 3.14159265f / 360.0f;
    return Q(0, 0, std::sin(h), std::cos(h));
}
float4 AboutX(float degrees)
{
    const float h = degrees * 3.14159265f / 360.0f;
    return Q(std::sin(h), 0, 0, std::cos(h));
}

// Writes slot 0 of each type except bool; tests that need the bool or the trigger set them by
// hand.
void Set(ValueArray& v, float f, int32_t i, float3 p, float4 q, float3 s)
{
    v.m_FloatValues[0] = f;
    v.m_IntValues[0] = i;
    v.m_PositionValues[0] = p;
    v.m_QuaternionValues[0] = q;
    v.m_ScaleValues[0] = s;
}

void ExpectVector(const float3& expected, const float3& actual, float tolerance = 1e-6f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Same rotation (either sign), to the refined estimate's precision.
void ExpectRotation(const float4& expected, const float4& actual, float tolerance = 2e-6f)
{
    // q and -q are the same rotation, so a negative dot product flips the actual value first.
    // Expected (0, 0, 0, 1) against actual (0, 0, 0, -1) gives a dot of -1, and after the flip all
    // four components agree.
    const float sign = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(expected.x, sign * actual.x, tolerance);
    EXPECT_NEAR(expected.y, sign * actual.y, tolerance);
    EXPECT_NEAR(expected.z, sign * actual.z, tolerance);
    EXPECT_NEAR(expected.w, sign * actual.w, tolerance);
}

TEST(ValueArray, CreationCountsSlotsPerTypeWithTheirStartingValues)
{
    Layout layout;
    Values values(layout);
    EXPECT_EQ(2u, values->m_BoolValues.size());  // the bool and the trigger
    EXPECT_EQ(1u, values->m_IntValues.size());
    EXPECT_EQ(1u, values->m_PositionValues.size());
    // Rotations start as the identity, so a slot nobody writes is still a valid rotation.
    EXPECT_EQ(1.0f, values->m_QuaternionValues[0].w);
    EXPECT_EQ(1.0f, values->m_ScaleValues[0].unused);
    // Position storage has to begin on a 16-byte boundary.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(values->m_PositionValues.data()) % 16);
    Mask mask(layout);
    // The value array has two bool slots, but the mask made from the same layout has none. Masked
    // operations therefore have no flag to go by for bools, which the masked copy test relies on.
    EXPECT_TRUE(mask->m_BoolValues.empty());
    EXPECT_EQ(1u, mask->m_ScaleValues.size());
    // Only bool parameters: a mask of five empty groups, unchanged by inverting.
    ValueArrayConstant* bools = CreateValueArrayConstant(kValueBool, 3, Heap());
    ValueArrayMask* boolMask = CreateValueArrayMask(*bools, Heap());
    ValueArrayMaskInvert(*boolMask);
    for (const BlobArray<bool>* group : {&boolMask->m_BoolValues, &boolMask->m_IntValues, &boolMask->m_FloatValues,
                                         &boolMask->m_PositionValues, &boolMask->m_QuaternionValues, &boolMask->m_ScaleValues})
    {
        EXPECT_TRUE(group->empty());
        // An empty group has no storage at all, so code that walks a group must go by its size
        // before touching the data.
        EXPECT_EQ(nullptr, group->data());
    }
    DestroyValueArrayMask(boolMask, Heap());
    DestroyValueArrayConstant(bools, Heap());
    // Destroying null has to be accepted for arrays and masks alike. The cast below gives the mask
    // call a pointer type, which a bare nullptr would not.
    DestroyValueArray(nullptr, Heap());
    DestroyValueArrayMask(static_cast<ValueArrayMask*>(nullptr), Heap());
}

TEST(ValueArray, FindAndCloneLayouts)
{
    Layout layout;
    // Entries 2 and 4 now share an id, and the search must return the lower index. An unknown id
    // and a null layout both give -1.
    layout.constant->m_ValueArray[4].m_ID = 102;  // a second entry of id 102
    EXPECT_EQ(2, FindValueIndex(layout.constant, 102));
    EXPECT_EQ(-1, FindValueIndex(layout.constant, 99));
    EXPECT_EQ(-1, FindValueIndex(nullptr, 102));
    // A count below the size keeps the leading entries, here 0 to 2, so the last one left is the
    // bool.
    ValueArrayConstant* clone = CloneValueArrayConstant(*layout.constant, 3, Heap());
    ASSERT_EQ(3u, clone->m_ValueArray.size());
    EXPECT_EQ(uint32_t(kValueBool), clone->m_ValueArray[2].m_Type);
    DestroyValueArrayConstant(clone, Heap());
    // A count above the size is cut to the seven entries that exist.
    clone = CloneValueArrayConstant(*layout.constant, 50, Heap());
    EXPECT_EQ(7u, clone->m_ValueArray.size());
    DestroyValueArrayConstant(clone, Heap());
}

TEST(ValueArray, CopiesByIndexSkipUnmappedAndMismatchedEntries)
{
    Layout source, destination;
    // Destination entry 1 (an int) is mapped to source entry 0 (a float): nothing moves.
    Values from(source), to(destination);
    Set(*from, 1.5f, 4, V3(1, 2, 3), AboutZ(90), V3(2, 2, 2));
    // Only the trigger's slot is set, so a true value in the destination can come from entry 6
    // alone.
    from->m_BoolValues[1] = true;
    Set(*to, -1.0f, -2, V3(-1, -1, -1), Q(0, 0, 0, 1), V3(1, 1, 1));
    // Position in the map is the destination entry, the number there is the source entry, and -1
    // skips. Entries 0, 3, 5 and 6 are copied, 2 and 4 are unmapped, and 1 is refused because its
    // source has another type; its int therefore stays at -2.
    const int32_t map[] = {0, 0, -1, 3, -1, 5, 6};
    ValueArrayCopyByIndex(*source.constant, *from, *destination.constant, *to, map);
    EXPECT_EQ(1.5f, to->m_FloatValues[0]);
    EXPECT_EQ(-2, to->m_IntValues[0]);
    EXPECT_EQ(3.0f, to->m_PositionValues[0].z);
    EXPECT_EQ(1.0f, to->m_QuaternionValues[0].w);  // unmapped
    EXPECT_EQ(2.0f, to->m_ScaleValues[0].y);
    EXPECT_TRUE(to->m_BoolValues[1]);  // the trigger
    // Indexed by source entry: source 1 (int) into destination 1.
    const int32_t fromSource[] = {-1, 1, -1, -1, 4, -1, -1};
    ValueArrayCopyByIndexFromSource(*source.constant, *from, *destination.constant, *to, fromSource);
    EXPECT_EQ(4, to->m_IntValues[0]);
    ExpectRotation(AboutZ(90), to->m_QuaternionValues[0]);
}

TEST(ValueArray, MaskedCopyCopiesNoBoolsThroughALayoutMask)
{
    Layout layout;
    Values from(layout), to(layout);
    Set(*from, 7.0f, 7, V3(7, 7, 7), AboutX(90), V3(7, 7, 7));
    from->m_BoolValues[0] = true;
    from->m_BoolValues[1] = true;
    // All flags are on except the scale, whose destination must keep its starting value of 1.
    Mask mask(layout, true);
    mask->m_ScaleValues[0] = false;
    ValueArrayCopyMasked(*from, *to, *mask);
    EXPECT_EQ(7.0f, to->m_FloatValues[0]);
    EXPECT_EQ(7, to->m_IntValues[0]);
    EXPECT_EQ(7.0f, to->m_PositionValues[0].x);
    EXPECT_EQ(1.0f, to->m_ScaleValues[0].x);
    // Both source bools are true, so false here shows that they were not copied even with every
    // other flag on.
    EXPECT_FALSE(to->m_BoolValues[0]);
    EXPECT_FALSE(to->m_BoolValues[1]);
    // Flags combine without touching values.
    Mask other(layout, true);
    other->m_FloatValues[0] = false;
    // The result goes into the first mask. The float flag becomes true and false = false, and the
    // scale flag stays false.
    ValueArrayMaskAnd(*mask, *other);
    EXPECT_FALSE(mask->m_FloatValues[0]);
    // Inverting swaps the outcome: float and scale turn true, while the int flag, still true after
    // the combination, turns false.
    ValueArrayMaskInvert(*mask);
    EXPECT_TRUE(mask->m_FloatValues[0]);
    EXPECT_TRUE(mask->m_ScaleValues[0]);
    EXPECT_FALSE(mask->m_IntValues[0]);
}

// One weighted input of a blend. It carries no scale, since the test gives every input a scale of
// 1 and does not check the result.
struct Input
{
    float weight;
    float f;
    int32_t i;
    float3 p;
    float4 q;
};

struct BlendCase
{
    const char* name;
    std::vector<Input> inputs;
    bool defaults;  // defaults f 10, p (0, 0, 10), q 90° about x
    float f;
    int32_t i;
    float3 p;
    // May be left unnormalised; the test normalises it before comparing.
    float4 q;
};

TEST(ValueArray, MixerBlendCases)
{
    const float4 identity = Q(0, 0, 0, 1);
    // Sine and cosine of 45 degrees, so 90 degrees about x is (s, 0, 0, s).
    const float s = std::sqrt(0.5f);
    // With defaults, the share missing from a total weight of 1 goes to them: two inputs of 0.3
    // leave 0.4. Without defaults, floats and positions simply shrink, yet a rotation is
    // normalised and keeps its full 60 degrees at half weight. The halfway case sums to (0, 0,
    // 0.354, 0.854), whose half angle is 22.5 degrees, hence 45 about z.
    const BlendCase cases[] = {
        // 0.3 × 1 + 0.3 × 2 + 0.4 × 10; the first of the equally heavy ints.
        // Rotations: 0.6 × identity, then 0.4 × the default; normalised when compared.
        {"0.3 and 0.3 with defaults", {{0.3f, 1, 5, V3(1, 0, 0), identity}, {0.3f, 2, 7, V3(0, 1, 0), identity}}, true, 4.9f, 5,
         V3(0.3f, 0.3f, 4.0f), Q(0.4f * s, 0, 0, 0.6f + 0.4f * s)},
        // Not divided by the weight: half the size.
        {"half weight without defaults", {{0.5f, 2, 3, V3(2, 4, 6), AboutZ(60)}}, false, 1.0f, 3, V3(1, 2, 3), AboutZ(60)},
        // The heaviest int wins, the first among equals.
        {"heaviest int", {{0.2f, 0, 3, V3(0, 0, 0), identity}, {0.7f, 0, 9, V3(0, 0, 0), identity}, {0.7f, 0, 11, V3(0, 0, 0), identity}},
         false, 0.0f, 9, V3(0, 0, 0), identity},
        // Weights above one: the plain weighted sum, no defaults.
        {"weights above one", {{0.8f, 1, 1, V3(1, 1, 1), identity}, {0.8f, 1, 2, V3(1, 1, 1), identity}}, true, 1.6f, 1, V3(1.6f, 1.6f, 1.6f),
         identity},
        // Opposite signs of one rotation add up instead of cancelling.
        {"sign aligned", {{0.5f, 0, 0, V3(0, 0, 0), identity}, {0.5f, 0, 0, V3(0, 0, 0), Q(0, 0, 0, -1)}}, false, 0, 0, V3(0, 0, 0),
         identity},
        {"halfway rotation", {{0.5f, 0, 0, V3(0, 0, 0), identity}, {0.5f, 0, 0, V3(0, 0, 0), AboutZ(90)}}, false, 0, 0, V3(0, 0, 0),
         AboutZ(45)},
    };
    Layout layout;
    // Each case both ways: accumulate then finish, and one pass per input (first starts, last finishes).
    for (const BlendCase& c : cases)
        for (bool onePass : {false, true})
    {
        SCOPED_TRACE(std::string(c.name) + (onePass ? " (one pass per input)" : ""));
        Values accumulator(layout), defaults(layout), input(layout);
        // The default int 99 is expected by no case. In the first one the defaults' share of 0.4
        // outweighs both inputs, yet the int stays 5, so default ints do not compete with those of
        // the inputs.
        Set(*defaults, 10.0f, 99, V3(0, 0, 10), AboutX(90), V3(1, 1, 1));
        Weights weights(layout);
        // All false means that nothing has been accumulated yet, the state the accumulate route
        // starts from.
        Mask ready(layout), inputMask(layout, true);
        if (onePass)
            ValueArrayMaskFill(*ready, true);  // left from an earlier frame: the first input replaces it
        // With a single input, as in the half weight case, the first and last conditions hold in
        // the same call, so one pass both starts and finishes the blend.
        for (size_t k = 0; k < c.inputs.size(); ++k)
        {
            const Input& in = c.inputs[k];
            Set(*input, in.f, in.i, in.p, in.q, V3(1, 1, 1));
            if (onePass)
                ValueArrayBlendInput(*accumulator, *weights.w, *ready, *input, *inputMask, in.weight, k == 0, k + 1 == c.inputs.size(),
                                     c.defaults ? defaults.v : nullptr);
            else
                ValueArrayBlendAccumulate(*accumulator, *weights.w, *ready, *input, *inputMask, in.weight);
        }
        // The one-pass route has already finished on its last input; finishing again would apply
        // the defaults twice.
        if (!onePass)
            ValueArrayBlendFinish(*accumulator, *ready, *weights.w, c.defaults ? defaults.v : nullptr);
        EXPECT_NEAR(c.f, accumulator->m_FloatValues[0], 1e-6f);
        EXPECT_EQ(c.i, accumulator->m_IntValues[0]);
        ExpectVector(c.p, accumulator->m_PositionValues[0]);
        const float4& e = c.q;
        // Scales the expected rotation to unit length. The first case gives (0.283, 0, 0, 0.883)
        // with n = 0.927, so (0.305, 0, 0, 0.952) is compared.
        const float n = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z + e.w * e.w);
        ExpectRotation(Q(e.x / n, e.y / n, e.z / n, e.w / n), accumulator->m_QuaternionValues[0]);
    }
}

// The one-pass blend against accumulate-then-finish on random values, weights and partial masks:
// the same values provided, the same results.
TEST(ValueArray, OnePassBlendMatchesAccumulateThenFinish)
{
    // Nine is no multiple of four or eight, so a loop that handles several values at once is left
    // with a remainder.
    const uint32_t perType = 9;
    // Bools are left out because masks have no flags for them.
    const uint32_t types[] = {kValueFloat, kValueInt, kValuePosition, kValueRotation, kValueScale};
    ValueArrayConstant* constant = CreateValueArrayConstant(kValueNone, perType * 5, Heap());
    for (uint32_t t = 0; t < 5; ++t)
        for (uint32_t i = 0; i < perType; ++i)
        {
            // Entries are grouped by type: t = 2 and i = 4 give entry 22 with id 522, the fifth
            // position.
            ValueConstant& v = constant->m_ValueArray[t * perType + i];
            v.m_ID = 500 + t * perType + i;
            v.m_Type = types[t];
            v.m_Index = i;
        }
    // A fixed seed makes every run draw the same sequence, so a failing trial can be repeated.
    uint32_t state = 12345;
    auto random = [&state]() {
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, which a float holds exactly, so the result lies in [0, 1) and
        // never rounds up to 1.
        return float(state >> 8) / float(1u << 24);
    };
    auto fill = [&](ValueArray& v, ValueArrayMask& m) {
        for (uint32_t i = 0; i < perType; ++i)
        {
            v.m_FloatValues[i] = random() * 4 - 2;
            v.m_IntValues[i] = int32_t(random() * 100);
            v.m_PositionValues[i] = V3(random() * 2 - 1, random() * 2 - 1, random() * 2 - 1);
            v.m_ScaleValues[i] = V3(random() + 0.5f, random() + 0.5f, random() + 0.5f);
            // Not normalised, so both routes must also agree on inputs that are not unit length.
            v.m_QuaternionValues[i] = Q(random() * 2 - 1, random() * 2 - 1, random() * 2 - 1, random() * 2 - 1);
            // About seven flags in ten are on, so some slots get fewer inputs than others and some
            // get none.
            m.m_FloatValues[i] = random() < 0.7f;
            m.m_IntValues[i] = random() < 0.7f;
            m.m_PositionValues[i] = random() < 0.7f;
            m.m_ScaleValues[i] = random() < 0.7f;
            m.m_QuaternionValues[i] = random() < 0.7f;
        }
    };
    int compared = 0;
    for (int trial = 0; trial < 40; ++trial)
    {
        // One to four inputs, with every third trial run without defaults; the two cycles together
        // go through all combinations in twelve trials.
        const int inputs = 1 + trial % 4;
        const bool withDefaults = trial % 3 != 0;
        ValueArray* defaults = CreateValueArray(*constant, Heap());
        // Only there because fill writes a mask as well; defaults are passed to the blends without
        // one.
        ValueArrayMask* unused = CreateValueArrayMask(*constant, Heap());
        fill(*defaults, *unused);
        ValueArray* expected = CreateValueArray(*constant, Heap());
        ValueArray* actual = CreateValueArray(*constant, Heap());
        ValueArrayMask* expectedReady = CreateValueArrayMask(*constant, Heap());
        ValueArrayMask* actualReady = CreateValueArrayMask(*constant, Heap());
        ValueArrayWeight* expectedWeights = CreateValueArrayWeight(*constant, Heap());
        ValueArrayWeight* actualWeights = CreateValueArrayWeight(*constant, Heap());
        // The two routes start from opposite flags: accumulating needs them cleared, while the
        // first one-pass input has to overwrite whatever it finds.
        ValueArrayMaskFill(*expectedReady, false);
        ValueArrayMaskFill(*actualReady, true);
        for (int k = 0; k < inputs; ++k)
        {
            ValueArray* input = CreateValueArray(*constant, Heap());
            ValueArrayMask* mask = CreateValueArrayMask(*constant, Heap());
            fill(*input, *mask);
            // Weights lie between 0.1 and 0.7. A single input stays below 1 and leaves a share for
            // the defaults, while three or four can go past 1 and leave none.
            const float w = 0.1f + random() * 0.6f;
            ValueArrayBlendAccumulate(*expected, *expectedWeights, *expectedReady, *input, *mask, w);
            ValueArrayBlendInput(*actual, *actualWeights, *actualReady, *input, *mask, w, k == 0, k + 1 == inputs, withDefaults ? defaults : nullptr);
            DestroyValueArray(input, Heap());
            DestroyValueArrayMask(mask, Heap());
        }
        ValueArrayBlendFinish(*expected, *expectedReady, *expectedWeights, withDefaults ? defaults : nullptr);
        for (uint32_t i = 0; i < perType; ++i)
        {
            SCOPED_TRACE("trial " + std::to_string(trial) + " value " + std::to_string(i));
            // The flags must match before any value is looked at, since values are compared only
            // where a slot was provided.
            ASSERT_EQ(expectedReady->m_FloatValues[i], actualReady->m_FloatValues[i]);
            ASSERT_EQ(expectedReady->m_IntValues[i], actualReady->m_IntValues[i]);
            ASSERT_EQ(expectedReady->m_PositionValues[i], actualReady->m_PositionValues[i]);
            ASSERT_EQ(expectedReady->m_ScaleValues[i], actualReady->m_ScaleValues[i]);
            ASSERT_EQ(expectedReady->m_QuaternionValues[i], actualReady->m_QuaternionValues[i]);
            if (expectedReady->m_FloatValues[i])
            {
                EXPECT_NEAR(expected->m_FloatValues[i], actual->m_FloatValues[i], 1e-5f);
            }
            if (expectedReady->m_IntValues[i])
            {
                // Ints are picked, not summed, so they must match exactly.
                EXPECT_EQ(expected->m_IntValues[i], actual->m_IntValues[i]);
            }
            if (expectedReady->m_PositionValues[i])
                ExpectVector(expected->m_PositionValues[i], actual->m_PositionValues[i], 1e-5f);
            if (expectedReady->m_ScaleValues[i])
                ExpectVector(expected->m_ScaleValues[i], actual->m_ScaleValues[i], 1e-5f);
            if (expectedReady->m_QuaternionValues[i])
            {
                const float4& e = expected->m_QuaternionValues[i];
                const float4& a = actual->m_QuaternionValues[i];
                // Compared component by component without aligning signs: both routes must return
                // the same quaternion, not just the same rotation.
                EXPECT_NEAR(e.x, a.x, 1e-5f);
                EXPECT_NEAR(e.y, a.y, 1e-5f);
                EXPECT_NEAR(e.z, a.z, 1e-5f);
                EXPECT_NEAR(e.w, a.w, 1e-5f);
                ++compared;
            }
        }
        DestroyValueArray(defaults, Heap());
        DestroyValueArrayMask(unused, Heap());
        DestroyValueArray(expected, Heap());
        DestroyValueArray(actual, Heap());
        DestroyValueArrayMask(expectedReady, Heap());
        DestroyValueArrayMask(actualReady, Heap());
        DestroyValueArrayMask(expectedWeights, Heap());
        DestroyValueArrayMask(actualWeights, Heap());
    }
    // At most 40 trials × 9 slots = 360 rotations can be counted. The lower bound keeps the test
    // from passing when the masks leave almost nothing to compare.
    EXPECT_GT(compared, 200);
    DestroyValueArrayConstant(constant, Heap());
}

struct LayerCase
{
    const char* name;
    bool unset;  // the output holds no earlier layer: the base is the default
    float weight;
    bool additive;
    float f;
    int32_t i;
    float3 p;
    float3 s;
    float4 q;
};

TEST(ValueArray, LayerBlendCases)
{
    // Output (earlier layers): f 2, i 1, p (1, 1, 1), s (2, 2, 2), q 90° about z.
    // Default: f 10, i 5, p (0, 0, 10), s (1, 1, 1), q identity. Layer: f 4, i 8, p (3, 0, 0), s (1, 2, 3), q 90° about x.
    const float4 zx = Q(0.5f, 0.5f, 0.5f, 0.5f);  // 90° about z after 90° about x
    // An override mixes base and layer: at 0.25 the float is 0.75 × 2 + 0.25 × 4 = 2.5. An
    // additive layer adds its weighted value: 2 + 0.5 × 4 = 4, and the scale 2 + 0.5 × 1 = 2.5.
    // Ints are never mixed or added; the layer's 8 replaces the base only above a weight of one
    // half, in additive mode too.
    const LayerCase cases[] = {
        {"override full weight", false, 1.0f, false, 4, 8, V3(3, 0, 0), V3(1, 2, 3), AboutX(90)},
        {"override quarter weight", false, 0.25f, false, 2.5f, 1, V3(1.5f, 0.75f, 0.75f), V3(1.75f, 2, 2.25f),
         Q(0.25f * 0.7071068f, 0, 0.75f * 0.7071068f, 0.7071068f)},
        {"int at one half keeps the base", false, 0.5f, false, 3, 1, V3(2, 0.5f, 0.5f), V3(1.5f, 2, 2.5f),
         Q(0.5f * 0.7071068f, 0, 0.5f * 0.7071068f, 0.7071068f)},
        {"int above one half takes the layer", false, 0.51f, false, 3.02f, 8, V3(2.02f, 0.49f, 0.49f), V3(1.49f, 2, 2.51f),
         Q(0.51f * 0.7071068f, 0, 0.49f * 0.7071068f, 0.7071068f)},
        {"additive full weight: product and sums", false, 1.0f, true, 6, 8, V3(4, 1, 1), V3(3, 4, 5), zx},
        {"additive half weight", false, 0.5f, true, 4, 1, V3(2.5f, 1, 1), V3(2.5f, 3, 3.5f), Q(0, 0, 0, 1) /* below */},
        {"unset: from the defaults", true, 0.25f, false, 8.5f, 5, V3(0.75f, 0, 7.5f), V3(1, 1.25f, 1.5f), Q(0.25f * 0.7071068f, 0, 0, 0.75f + 0.25f * 0.7071068f)},
    };
    Layout layout;
    for (const LayerCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Values output(layout), defaults(layout), layer(layout);
        Set(*output, 2, 1, V3(1, 1, 1), AboutZ(90), V3(2, 2, 2));
        Set(*defaults, 10, 5, V3(0, 0, 10), Q(0, 0, 0, 1), V3(1, 1, 1));
        Set(*layer, 4, 8, V3(3, 0, 0), AboutX(90), V3(1, 2, 3));
        // The layer provides every value; only the unset flags vary between cases.
        Mask layerMask(layout, true), unset(layout, c.unset);
        ValueArrayBlendLayer(*defaults, *layer, *layerMask, c.weight, c.additive, *output, *unset);
        EXPECT_NEAR(c.f, output->m_FloatValues[0], 1e-5f);
        EXPECT_EQ(c.i, output->m_IntValues[0]);
        ExpectVector(c.p, output->m_PositionValues[0], 1e-5f);
        ExpectVector(c.s, output->m_ScaleValues[0], 1e-5f);
        float4 e = c.q;
        // The table holds a placeholder for this one case, replaced here by the worked-out
        // product.
        if (c.additive && c.weight == 0.5f)
        {
            // 90° about z ⊗ normalise(0.5 × the vector part of 90° about x, its w) = (s r.x, s r.x, s r.w, s r.w).
            const float s = 0.7071068f, n = std::sqrt(0.25f * s * s + s * s), rx = 0.5f * s / n, rw = s / n;
            e = Q(s * rx, s * rx, s * rw, s * rw);
        }
        const float n = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z + e.w * e.w);
        ExpectRotation(Q(e.x / n, e.y / n, e.z / n, e.w / n), output->m_QuaternionValues[0], 1e-5f);
        // The blend clears the flag once it has written a value, so the next layer builds on the
        // output and no longer on the defaults. The last case is the one that starts with it set.
        EXPECT_FALSE(unset->m_FloatValues[0]);
    }
}

TEST(ValueArray, SubtractionUndoneByTheAdditiveLayerAndTheLoopDelta)
{
    Layout layout;
    Values values(layout), reference(layout), original(layout);
    Set(*values, 3, 2, V3(1, 2, 3), Q(0.5f, 0.5f, 0.5f, 0.5f), V3(2, 3, 4));
    Set(*reference, 1, 9, V3(0.5f, 0.5f, 0.5f), AboutZ(90), V3(1, 1, 1));
    // The subtraction works in place, so the starting values are kept for the comparison at the
    // end.
    ValueArrayCopy(*values, *original);
    Mask all(layout, true);
    // The first argument is taken away from the second: 3 - 1 = 2 for the float.
    ValueArraySub(*reference, *values, *all);
    EXPECT_EQ(2.0f, values->m_FloatValues[0]);
    EXPECT_EQ(2, values->m_IntValues[0]);  // ints untouched
    ExpectVector(V3(0.5f, 1.5f, 2.5f), values->m_PositionValues[0]);
    ExpectRotation(AboutX(90), values->m_QuaternionValues[0]);  // conj(z90) ⊗ (z90 ⊗ x90)
    Values output(layout);
    // The additive layer needs the reference as its base. With the unset flags off, the blend
    // reads that base from the output: 1 + 2 = 3 for the float and 0.5 + 0.5 = 1 for the
    // position's x.
    ValueArrayCopy(*reference, *output);
    Mask unset(layout, false);
    ValueArrayBlendLayer(*reference, *values, *all, 1.0f, true, *output, *unset);
    ExpectVector(original->m_PositionValues[0], output->m_PositionValues[0]);
    ExpectRotation(original->m_QuaternionValues[0], output->m_QuaternionValues[0]);
    EXPECT_EQ(3.0f, output->m_FloatValues[0]);

    // The loop delta: a quarter turn about z between start and stop, at weight 1 and 1/2.
    Values start(layout), stop(layout), looped(layout);
    Set(*start, 1, 0, V3(0, 0, 0), Q(0, 0, 0, 1), V3(1, 1, 1));
    Set(*stop, 3, 0, V3(2, 0, 0), AboutZ(90), V3(1, 1, 1));
    for (float w : {1.0f, 0.5f})
    {
        // Reset for each weight, because the delta is added in place and the second round would
        // otherwise start from the first result.
        Set(*looped, 0, 0, V3(1, 1, 1), Q(0, 0, 0, 1), V3(1, 1, 1));
        // The delta is the first argument minus the second, the other way round from
        // ValueArraySub: 3 - 1 = 2 for the float, then times w.
        ValueArrayAddDelta(*stop, *start, *looped, w, *all);
        EXPECT_EQ(2.0f * w, looped->m_FloatValues[0]);
        ExpectVector(V3(1 + 2 * w, 1, 1), looped->m_PositionValues[0]);
        // Half the vector part, the w kept: the angle 2 atan(0.5 tan 45°) about z.
        const float angle = w == 1.0f ? 90.0f : 2.0f * std::atan2(0.5f * std::sin(0.7853982f), std::cos(0.7853982f)) * 57.2957795f;
        ExpectRotation(AboutZ(angle), looped->m_QuaternionValues[0]);
    }
}
}  // namespace
