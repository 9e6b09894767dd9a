// A mixer blending a clip's samples in place: the blend of the values the clip would map from its
// curves (bound values take their curves, unbound ones the source's value when they count as
// provided, integers only the source's) equals mapping them first and blending the mapped values,
// over random curves, curve indices (unbound, inside and past the sampled curves), sources, weights
// and mixes of in-place and mapped inputs.
#include "Animation/Evaluation/ValueArrayOperations.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace inplaceblend
{
RuntimeAllocator& Heap() { return GetAnimationRuntimeAllocator(); }

struct Random
{
    uint32_t state = 2024;
    float operator()()
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    }
};

// The mapping the reference applies: index c of a value of `width` curves is bound when
// 0 <= c and c + width <= curveCount.
bool Bound(int16_t c, uint32_t width, uint32_t curveCount) { return c >= 0 && uint32_t(c) + width <= curveCount; }

void Map(const ValueArrayClipInput& clip, const std::vector<int16_t> (&indices)[4], ValueArray& values, ValueArrayMask& mask)
{
    const float* f = clip.curves;
    const ValueArray& s = *clip.source;
    for (uint32_t i = 0; i < values.m_PositionValues.size(); ++i)
    {
        const int16_t c = indices[0][i];
        mask.m_PositionValues[i] = Bound(c, 3, clip.curveCount) || clip.unboundProvided;
        values.m_PositionValues[i] = Bound(c, 3, clip.curveCount) ? float3{f[c], f[c + 1], f[c + 2]} : s.m_PositionValues[i];
    }
    for (uint32_t i = 0; i < values.m_QuaternionValues.size(); ++i)
    {
        const int16_t c = indices[1][i];
        mask.m_QuaternionValues[i] = Bound(c, 4, clip.curveCount) || clip.unboundProvided;
        values.m_QuaternionValues[i] = Bound(c, 4, clip.curveCount) ? float4{f[c], f[c + 1], f[c + 2], f[c + 3]} : s.m_QuaternionValues[i];
    }
    for (uint32_t i = 0; i < values.m_ScaleValues.size(); ++i)
    {
        const int16_t c = indices[2][i];
        mask.m_ScaleValues[i] = Bound(c, 3, clip.curveCount) || clip.unboundProvided;
        values.m_ScaleValues[i] = Bound(c, 3, clip.curveCount) ? float3{f[c], f[c + 1], f[c + 2]} : s.m_ScaleValues[i];
    }
    for (uint32_t i = 0; i < values.m_FloatValues.size(); ++i)
    {
        const int16_t c = indices[3][i];
        mask.m_FloatValues[i] = Bound(c, 1, clip.curveCount) || clip.unboundProvided;
        values.m_FloatValues[i] = Bound(c, 1, clip.curveCount) ? f[c] : s.m_FloatValues[i];
    }
    for (uint32_t i = 0; i < values.m_IntValues.size(); ++i)
    {
        mask.m_IntValues[i] = clip.unboundProvided;
        values.m_IntValues[i] = s.m_IntValues[i];
    }
}
// perType values of each of the five kinds, ids from firstID.
ValueArrayConstant* MakeLayout(uint32_t perType, uint32_t firstID)
{
    const uint32_t types[] = {kValueFloat, kValueInt, kValuePosition, kValueRotation, kValueScale};
    ValueArrayConstant* layout = CreateValueArrayConstant(kValueNone, perType * 5, Heap());
    for (uint32_t t = 0; t < 5; ++t)
        for (uint32_t i = 0; i < perType; ++i)
        {
            ValueConstant& v = layout->m_ValueArray[t * perType + i];
            v.m_ID = firstID + t * perType + i;
            v.m_Type = types[t];
            v.m_Index = i;
        }
    return layout;
}

void Fill(Random& random, uint32_t perType, ValueArray& v)
{
    for (uint32_t i = 0; i < perType; ++i)
    {
        v.m_FloatValues[i] = random() * 4 - 2;
        v.m_IntValues[i] = int32_t(random() * 100);
        v.m_PositionValues[i] = float3{random() * 2 - 1, random() * 2 - 1, random() * 2 - 1};
        v.m_ScaleValues[i] = float3{random() + 0.5f, random() + 0.5f, random() + 0.5f};
        v.m_QuaternionValues[i] = float4{random() * 2 - 1, random() * 2 - 1, random() * 2 - 1, random() * 2 - 1};
    }
}
}  // namespace inplaceblend

TEST(AnimatorInPlaceBlend, BlendingSamplesInPlaceEqualsMappingThenBlending)
{
    using namespace inplaceblend;
    const uint32_t perType = 7;
    ValueArrayConstant* layout = MakeLayout(perType, 700);
    Random random;
    auto fill = [&](ValueArray& v) { Fill(random, perType, v); };
    int inPlaceInputs = 0, compared = 0;
    for (int trial = 0; trial < 48; ++trial)
    {
        const int inputs = 1 + trial % 3;
        const ValueArray* defaults = nullptr;
        ValueArray* defaultValues = CreateValueArray(*layout, Heap());
        fill(*defaultValues);
        if (trial % 4 != 0)
            defaults = defaultValues;
        ValueArray* results[2] = {CreateValueArray(*layout, Heap()), CreateValueArray(*layout, Heap())};
        ValueArrayMask* ready[2] = {CreateValueArrayMask(*layout, Heap()), CreateValueArrayMask(*layout, Heap())};
        ValueArrayWeight* weights[2] = {CreateValueArrayWeight(*layout, Heap()), CreateValueArrayWeight(*layout, Heap())};
        for (int k = 0; k < inputs; ++k)
        {
            const float w = 0.1f + random() * 0.8f;
            const bool first = k == 0, last = k + 1 == inputs;
            ValueArray* mapped = CreateValueArray(*layout, Heap());
            ValueArrayMask* mask = CreateValueArrayMask(*layout, Heap());
            ValueArray* source = CreateValueArray(*layout, Heap());
            fill(*source);
            // Every other input of a trial is a mapped one (an evaluated input) on both sides.
            if ((trial + k) % 2 == 1)
            {
                fill(*mapped);
                for (bool* group : {mask->m_FloatValues.data(), mask->m_IntValues.data(), mask->m_PositionValues.data(),
                                    mask->m_ScaleValues.data(), mask->m_QuaternionValues.data()})
                    for (uint32_t i = 0; i < perType; ++i)
                        group[i] = random() < 0.7f;
                for (int side = 0; side < 2; ++side)
                    ValueArrayBlendInput(*results[side], *weights[side], *ready[side], *mapped, *mask, w, first, last, defaults);
            }
            else
            {
                // Curves: 40 of them, sampled up to curveCount; indices unbound (-1), bound, or
                // reaching past the sampled curves.
                std::vector<float> curves(40);
                for (float& c : curves)
                    c = random() * 2 - 1;
                std::vector<int16_t> indices[4];
                const uint32_t widths[4] = {3, 4, 3, 1};
                for (int g = 0; g < 4; ++g)
                    for (uint32_t i = 0; i < perType; ++i)
                    {
                        const float pick = random();
                        indices[g].push_back(pick < 0.25f ? int16_t(-1) : int16_t(random() * float(40 - widths[g])));
                    }
                ValueArrayClipInput clip;
                clip.curves = curves.data();
                clip.curveCount = 20 + uint32_t(random() * 20);
                clip.positions = ValueArrayCurveIndices{indices[0].data(), perType};
                clip.rotations = ValueArrayCurveIndices{indices[1].data(), perType};
                clip.scales = ValueArrayCurveIndices{indices[2].data(), perType};
                clip.floats = ValueArrayCurveIndices{indices[3].data(), perType};
                clip.source = source;
                clip.unboundProvided = random() < 0.5f;
                Map(clip, indices, *mapped, *mask);
                ValueArrayBlendInput(*results[0], *weights[0], *ready[0], *mapped, *mask, w, first, last, defaults);
                ValueArrayBlendClipInput(*results[1], *weights[1], *ready[1], clip, w, first, last, defaults);
                ++inPlaceInputs;
            }
            DestroyValueArray(mapped, Heap());
            DestroyValueArrayMask(mask, Heap());
            DestroyValueArray(source, Heap());
        }
        const ValueArray& e = *results[0];
        const ValueArray& a = *results[1];
        const ValueArrayMask& er = *ready[0];
        const ValueArrayMask& ar = *ready[1];
        for (uint32_t i = 0; i < perType; ++i)
        {
            SCOPED_TRACE("trial " + std::to_string(trial) + " value " + std::to_string(i));
            ASSERT_EQ(er.m_FloatValues[i], ar.m_FloatValues[i]);
            ASSERT_EQ(er.m_IntValues[i], ar.m_IntValues[i]);
            ASSERT_EQ(er.m_PositionValues[i], ar.m_PositionValues[i]);
            ASSERT_EQ(er.m_ScaleValues[i], ar.m_ScaleValues[i]);
            ASSERT_EQ(er.m_QuaternionValues[i], ar.m_QuaternionValues[i]);
            // The same arithmetic on the same numbers: equal to the bit.
            if (er.m_FloatValues[i])
            {
                EXPECT_EQ(e.m_FloatValues[i], a.m_FloatValues[i]);
            }
            if (er.m_IntValues[i])
            {
                EXPECT_EQ(e.m_IntValues[i], a.m_IntValues[i]);
            }
            if (er.m_PositionValues[i])
            {
                EXPECT_EQ(std::memcmp(&e.m_PositionValues[i], &a.m_PositionValues[i], 12), 0);
            }
            if (er.m_ScaleValues[i])
            {
                EXPECT_EQ(std::memcmp(&e.m_ScaleValues[i], &a.m_ScaleValues[i], 12), 0);
            }
            if (er.m_QuaternionValues[i])
            {
                EXPECT_EQ(std::memcmp(&e.m_QuaternionValues[i], &a.m_QuaternionValues[i], 16), 0);
                ++compared;
            }
        }
        for (int side = 0; side < 2; ++side)
        {
            DestroyValueArray(results[side], Heap());
            DestroyValueArrayMask(ready[side], Heap());
            DestroyValueArrayMask(weights[side], Heap());
        }
        DestroyValueArray(defaultValues, Heap());
    }
    DestroyValueArrayConstant(layout, Heap());
    EXPECT_GT(inPlaceInputs, 40);
    EXPECT_GT(compared, 150);
}

namespace inplaceblend
{
// A clip input over its own random curves: indices unbound, bound, or past the sampled curves;
// or, dense, each kind's curves in value order from a random first curve (all of them sampled,
// or some past the sampled curves).
struct RandomClip
{
    std::vector<float> curves = std::vector<float>(80);
    std::vector<int16_t> indices[4];
    ValueArrayClipInput input;

    RandomClip(Random& random, uint32_t perType, const ValueArray* source, bool dense)
    {
        for (float& c : curves)
            c = random() * 2 - 1;
        const uint32_t widths[4] = {3, 4, 3, 1};
        for (int g = 0; g < 4; ++g)
        {
            const int16_t first = int16_t(random() * float(80 - widths[g] * perType));
            for (uint32_t i = 0; i < perType; ++i)
                indices[g].push_back(dense ? int16_t(first + i * widths[g])
                                           : random() < 0.25f ? int16_t(-1) : int16_t(random() * float(40 - widths[g])));
        }
        input.curves = curves.data();
        input.curveCount = dense ? (random() < 0.75f ? 80 : 60) : 20 + uint32_t(random() * 20);
        ValueArrayCurveIndices* groups[4] = {&input.positions, &input.rotations, &input.scales, &input.floats};
        for (int g = 0; g < 4; ++g)
            *groups[g] = ValueArrayCurveIndices{indices[g].data(), perType, ValueArrayDenseFirst(indices[g].data(), perType, widths[g])};
        input.source = source;
        input.unboundProvided = random() < 0.5f;
    }
};
}  // namespace inplaceblend

// Two clip inputs blended in one pass give every value, weight and flag the two passes give (the
// first input's, then the last one's), to the bit, over stale state from an earlier blend, weights
// summing below, at and above 1, with and without defaults, dense curves (nine values of a kind:
// two groups of four and one more), and a source that is the accumulator.
TEST(AnimatorInPlaceBlend, TwoClipInputsInOnePassEqualTheFirstThenTheLastInput)
{
    using namespace inplaceblend;
    const uint32_t perType = 9;
    ValueArrayConstant* layout = MakeLayout(perType, 900);
    Random random;
    auto fill = [&](ValueArray& v) { Fill(random, perType, v); };
    auto fillFlags = [&](ValueArrayMask& m, float chance) {
        for (bool* group : {m.m_FloatValues.data(), m.m_IntValues.data(), m.m_PositionValues.data(), m.m_ScaleValues.data(),
                            m.m_QuaternionValues.data()})
            for (uint32_t i = 0; i < perType; ++i)
                group[i] = random() < chance;
    };
    const float weightPairs[][2] = {{0.25f, 0.75f}, {0.3f, 0.2f}, {0.9f, 0.6f}, {1.0f, 1.0f}, {0.5f, 0.5f}, {0.05f, 0.15f}};
    int ready = 0, dense = 0;
    for (int trial = 0; trial < 48; ++trial)
    {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const float wa = weightPairs[trial % 6][0], wb = weightPairs[trial % 6][1];
        const bool aliased = trial % 9 == 4;  // a clip whose source is the values being blended
        ValueArray* defaultValues = CreateValueArray(*layout, Heap());
        fill(*defaultValues);
        const ValueArray* defaults = trial % 3 == 2 ? nullptr : defaultValues;
        ValueArray* sources[2] = {CreateValueArray(*layout, Heap()), CreateValueArray(*layout, Heap())};
        fill(*sources[0]);
        fill(*sources[1]);
        // Both sides start from the same stale state (an earlier frame's blend).
        ValueArray* results[2] = {CreateValueArray(*layout, Heap()), CreateValueArray(*layout, Heap())};
        ValueArrayMask* flags[2] = {CreateValueArrayMask(*layout, Heap()), CreateValueArrayMask(*layout, Heap())};
        ValueArrayWeight* weights[2] = {CreateValueArrayWeight(*layout, Heap()), CreateValueArrayWeight(*layout, Heap())};
        fill(*results[0]);
        fillFlags(*flags[0], 0.5f);
        for (float* group : {weights[0]->m_FloatValues.data(), weights[0]->m_IntValues.data(), weights[0]->m_PositionValues.data(),
                             weights[0]->m_ScaleValues.data(), weights[0]->m_QuaternionValues.data()})
            for (uint32_t i = 0; i < perType; ++i)
                group[i] = random();
        ValueArrayCopy(*results[0], *results[1]);
        ValueArrayMaskCopy(*flags[1], *flags[0]);
        for (auto group : {&ValueArrayWeight::m_FloatValues, &ValueArrayWeight::m_IntValues, &ValueArrayWeight::m_PositionValues,
                           &ValueArrayWeight::m_ScaleValues, &ValueArrayWeight::m_QuaternionValues})
            std::memcpy((weights[1]->*group).data(), (weights[0]->*group).data(), perType * sizeof(float));

        // Dense curves in both inputs (the pass that reads them in order), in one, or in neither.
        RandomClip a(random, perType, sources[0], trial % 4 != 3), b(random, perType, sources[1], trial % 4 < 2);
        dense += a.input.rotations.denseFirst >= 0 && b.input.rotations.denseFirst >= 0 ? 1 : 0;
        ValueArrayClipInput sideA[2] = {a.input, a.input}, sideB[2] = {b.input, b.input};
        if (aliased)
            for (int side = 0; side < 2; ++side)
                sideB[side].source = results[side];
        ValueArrayBlendClipInput(*results[0], *weights[0], *flags[0], sideA[0], wa, true, false, defaults);
        ValueArrayBlendClipInput(*results[0], *weights[0], *flags[0], sideB[0], wb, false, true, defaults);
        ValueArrayBlendTwoClipInputs(*results[1], *weights[1], *flags[1], sideA[1], wa, sideB[1], wb, defaults);

        auto same = [](const auto& x, const auto& y, size_t bytes) { return x.size() == y.size() && std::memcmp(x.data(), y.data(), bytes) == 0; };
        const ValueArray& e = *results[0];
        const ValueArray& r = *results[1];
        EXPECT_TRUE(same(e.m_PositionValues, r.m_PositionValues, perType * 12));
        EXPECT_TRUE(same(e.m_ScaleValues, r.m_ScaleValues, perType * 12));
        EXPECT_TRUE(same(e.m_QuaternionValues, r.m_QuaternionValues, perType * 16));
        EXPECT_TRUE(same(e.m_FloatValues, r.m_FloatValues, perType * 4));
        EXPECT_TRUE(same(e.m_IntValues, r.m_IntValues, perType * 4));
        // The flags and the weights of every group, stale ones included.
        auto sameGroups = [&](const auto& x, const auto& y, size_t element) {
            EXPECT_TRUE(same(x.m_PositionValues, y.m_PositionValues, perType * element));
            EXPECT_TRUE(same(x.m_ScaleValues, y.m_ScaleValues, perType * element));
            EXPECT_TRUE(same(x.m_QuaternionValues, y.m_QuaternionValues, perType * element));
            EXPECT_TRUE(same(x.m_FloatValues, y.m_FloatValues, perType * element));
            EXPECT_TRUE(same(x.m_IntValues, y.m_IntValues, perType * element));
        };
        sameGroups(*flags[0], *flags[1], sizeof(bool));
        sameGroups(*weights[0], *weights[1], sizeof(float));
        for (uint32_t i = 0; i < perType; ++i)
            ready += flags[0]->m_QuaternionValues[i] ? 1 : 0;
        for (int side = 0; side < 2; ++side)
        {
            DestroyValueArray(results[side], Heap());
            DestroyValueArrayMask(flags[side], Heap());
            DestroyValueArrayMask(weights[side], Heap());
            DestroyValueArray(sources[side], Heap());
        }
        DestroyValueArray(defaultValues, Heap());
    }
    DestroyValueArrayConstant(layout, Heap());
    EXPECT_GT(ready, 200) << "most rotations blended";
    EXPECT_GE(dense, 20) << "trials with both inputs dense";
}

namespace inplaceblend
{
// One dense rotation as the blend takes it alone, in plain floats: a weighted, the weighted b on
// a's side, the defaults' rest on the sum's side, then the clamped reciprocal square root estimate
// refined once (minps: a NaN estimate gives the bound).
float4 ReferenceRotation(const float* a, float wa, const float* b, float wb, const float4* d)
{
    float s[4], q[4];
    for (int k = 0; k < 4; ++k)
        s[k] = a[k] * wa;
    const float dotB = (b[0] * s[0] + b[1] * s[1]) + (b[2] * s[2] + b[3] * s[3]);
    const float signedB = dotB < 0.0f ? -wb : wb;
    for (int k = 0; k < 4; ++k)
        s[k] = s[k] + b[k] * signedB;
    const float weight = wa + wb;
    if (d != nullptr && weight < 1.0f)
    {
        const float rest[4] = {d->x * (1.0f - weight), d->y * (1.0f - weight), d->z * (1.0f - weight), d->w * (1.0f - weight)};
        const float toward = (rest[0] * s[0] + rest[1] * s[1]) + (rest[2] * s[2] + rest[3] * s[3]);
        for (int k = 0; k < 4; ++k)
            s[k] = s[k] + (toward < 0.0f ? -rest[k] : rest[k]);
    }
    const float length = (s[0] * s[0] + s[1] * s[1]) + (s[2] * s[2] + s[3] * s[3]);
    const float raw = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(length))) * 0.9999998f;
    const float estimate = raw < FLT_MAX ? raw : FLT_MAX;
    const float k = (3.0000002f - length * estimate * estimate) * (0.5f * estimate);
    for (int i = 0; i < 4; ++i)
        q[i] = s[i] * k;
    return float4{q[0], q[1], q[2], q[3]};
}
}  // namespace inplaceblend

// The dense positions blended four at a time give the bits of one at a time and of a plain-float
// reference (each lane (a wa + b wb), plus the default times 1 - (wa + wb) below a weight of 1;
// the fourth lane +0, or the default's fourth lane times 0 with the defaults), with their weights
// and ready flags, over counts that leave blocks of four and single values, weights below, at and
// above 1 (an infinite one too), with and without defaults (one with a NaN fourth lane); no value
// past the count is written.
TEST(AnimatorInPlaceBlend, DenseVectorsFourAtATimeEqualOneAtATimeToTheBit)
{
    using namespace inplaceblend;
    Random random;
    const uint32_t counts[] = {1, 2, 4, 5, 6, 8, 9, 12, 13, 40};
    const float weightPairs[][2] = {{0.3f, 0.7f}, {0.25f, 0.25f}, {0.5f, 0.2f}, {1.0f, 0.0f}, {0.9f, 0.6f}, {0.4f, INFINITY}};
    const uint32_t most = 40, guard = 4;
    for (uint32_t count : counts)
        for (const auto& pair : weightPairs)
            for (bool withDefaults : {false, true})
            {
                SCOPED_TRACE("count " + std::to_string(count) + " weights " + std::to_string(pair[0]) + ", " + std::to_string(pair[1]) +
                             (withDefaults ? " with defaults" : ""));
                std::vector<float> a(3 * most), b(3 * most);
                for (uint32_t i = 0; i < 3 * most; ++i)
                {
                    a[i] = 200.0f * random() - 100.0f;
                    b[i] = 200.0f * random() - 100.0f;
                }
                a[4] = -0.0f, b[4] = 0.0f, a[7] = 3e38f, b[7] = 3e38f;
                std::vector<float3> d(most);
                for (float3& v : d)
                    v.x = 2.0f * random() - 1.0f, v.y = 2.0f * random() - 1.0f, v.z = 2.0f * random() - 1.0f, v.unused = random();
                d[1].unused = NAN;
                const float3* defaults = withDefaults ? d.data() : nullptr;
                float3 untouched;
                untouched.x = untouched.y = untouched.z = untouched.unused = 7.0f;
                std::vector<float3> out[2];
                std::vector<float> weights[2];
                std::vector<uint8_t> ready[2];
                for (int path = 0; path < 2; ++path)
                {
                    out[path].assign(most + guard, untouched);
                    weights[path].assign(most + guard, 5.0f);
                    ready[path].assign(most + guard, 0);
                    ValueArrayBlendDenseVectors(a.data(), pair[0], b.data(), pair[1], defaults, out[path].data(), weights[path].data(),
                                                reinterpret_cast<bool*>(ready[path].data()), count, path == 1);
                }
                EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float3)), 0);
                EXPECT_EQ(std::memcmp(weights[0].data(), weights[1].data(), weights[0].size() * sizeof(float)), 0);
                EXPECT_EQ(ready[0], ready[1]);
                const float weight = pair[0] + pair[1];
                const bool rest = withDefaults && weight < 1.0f;
                for (uint32_t i = 0; i < most + guard; ++i)
                {
                    float3 expected = untouched;
                    if (i < count)
                    {
                        float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                        const float restLanes[4] = {1.0f - weight, 1.0f - weight, 1.0f - weight, 0.0f};
                        const float dl[4] = {d[i].x, d[i].y, d[i].z, d[i].unused};
                        for (int k = 0; k < 3; ++k)
                            lanes[k] = a[3 * i + k] * pair[0] + b[3 * i + k] * pair[1];
                        if (rest)
                            for (int k = 0; k < 4; ++k)
                                lanes[k] = lanes[k] + dl[k] * restLanes[k];
                        std::memcpy(&expected, lanes, sizeof(lanes));
                    }
                    EXPECT_EQ(std::memcmp(&expected, &out[1][i], sizeof(float3)), 0) << "value " << i;
                    EXPECT_EQ(std::memcmp(&weights[1][i], i < count ? &weight : &weights[0][most + guard - 1], sizeof(float)), 0) << "value " << i;
                    EXPECT_EQ(ready[1][i], i < count ? 1 : 0) << "value " << i;
                }
            }
}

// The dense rotations blended eight at a time give the bits of four at a time and of one rotation
// alone (a plain-float reference), with their weights and ready flags, over counts that leave
// blocks of eight, of four and single rotations, weights below, at and above 1 (negative ones
// too), with and without defaults, rotations on both sides of each other, zero and huge ones; no
// value past the count is written.
TEST(AnimatorInPlaceBlend, DenseRotationsEightAtATimeEqualFourAtATimeToTheBit)
{
    using namespace inplaceblend;
    Random random;
    const uint32_t counts[] = {1, 3, 4, 7, 8, 12, 13, 40};
    const float weightPairs[][2] = {{0.3f, 0.7f}, {0.25f, 0.25f}, {0.5f, 0.2f}, {1.0f, 0.0f}, {0.0f, 0.0f}, {-0.3f, 0.6f}, {0.9f, 0.6f}};
    const uint32_t most = 40, guard = 8;
    for (uint32_t count : counts)
        for (const auto& pair : weightPairs)
            for (bool withDefaults : {false, true})
            {
                SCOPED_TRACE("count " + std::to_string(count) + " weights " + std::to_string(pair[0]) + ", " + std::to_string(pair[1]) +
                             (withDefaults ? " with defaults" : ""));
                std::vector<float> a(4 * most), b(4 * most);
                std::vector<float4> d(most);
                for (uint32_t i = 0; i < 4 * most; ++i)
                {
                    a[i] = 2.0f * random() - 1.0f;
                    b[i] = 2.0f * random() - 1.0f;
                }
                for (float4& q : d)
                    q = float4{2.0f * random() - 1.0f, 2.0f * random() - 1.0f, 2.0f * random() - 1.0f, 2.0f * random() - 1.0f};
                // A zero rotation in both inputs, a huge one and a tiny one.
                for (int k = 0; k < 4; ++k)
                {
                    a[4 * 2 + k] = b[4 * 2 + k] = 0.0f;
                    a[4 * 5 + k] = 3e19f;
                    b[4 * 6 + k] = 1e-30f;
                }
                const float4* defaults = withDefaults ? d.data() : nullptr;
                std::vector<float4> out[2];
                std::vector<float> weights[2];
                std::vector<uint8_t> ready[2];
                for (int path = 0; path < 2; ++path)
                {
                    out[path].assign(most + guard, float4{7.0f, 7.0f, 7.0f, 7.0f});
                    weights[path].assign(most + guard, 5.0f);
                    ready[path].assign(most + guard, 0);
                    ValueArrayBlendDenseRotations(a.data(), pair[0], b.data(), pair[1], defaults, out[path].data(), weights[path].data(),
                                                  reinterpret_cast<bool*>(ready[path].data()), count, path == 1);
                }
                EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float4)), 0);
                EXPECT_EQ(std::memcmp(weights[0].data(), weights[1].data(), weights[0].size() * sizeof(float)), 0);
                EXPECT_EQ(ready[0], ready[1]);
                for (uint32_t i = 0; i < most + guard; ++i)
                {
                    const float4 expected = i < count ? ReferenceRotation(&a[4 * i], pair[0], &b[4 * i], pair[1], defaults ? &d[i] : nullptr)
                                                      : float4{7.0f, 7.0f, 7.0f, 7.0f};
                    EXPECT_EQ(std::memcmp(&expected, &out[1][i], sizeof(float4)), 0) << "rotation " << i;
                    EXPECT_EQ(weights[1][i], i < count ? pair[0] + pair[1] : 5.0f) << "rotation " << i;
                    EXPECT_EQ(ready[1][i], i < count ? 1 : 0) << "rotation " << i;
                }
            }
}
