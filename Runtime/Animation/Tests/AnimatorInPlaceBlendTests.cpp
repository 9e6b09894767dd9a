// A mixer blending a clip's samples in place: the blend of the values the clip would map from its
// curves (bound values take their curves, unbound ones the source's value when they count as
// provided, integers only the source's) equals mapping them first and blending the mapped values,
// over random curves, curve indices (unbound, inside and past the sampled curves), sources, weights
// and mixes of in-place and mapped inputs.
#include "Animation/Evaluation/ValueArrayOperations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
}  // namespace inplaceblend

TEST(AnimatorInPlaceBlend, BlendingSamplesInPlaceEqualsMappingThenBlending)
{
    using namespace inplaceblend;
    const uint32_t perType = 7;
    const uint32_t types[] = {kValueFloat, kValueInt, kValuePosition, kValueRotation, kValueScale};
    ValueArrayConstant* layout = CreateValueArrayConstant(kValueNone, perType * 5, Heap());
    for (uint32_t t = 0; t < 5; ++t)
        for (uint32_t i = 0; i < perType; ++i)
        {
            ValueConstant& v = layout->m_ValueArray[t * perType + i];
            v.m_ID = 700 + t * perType + i;
            v.m_Type = types[t];
            v.m_Index = i;
        }
    Random random;
    auto fill = [&](ValueArray& v) {
        for (uint32_t i = 0; i < perType; ++i)
        {
            v.m_FloatValues[i] = random() * 4 - 2;
            v.m_IntValues[i] = int32_t(random() * 100);
            v.m_PositionValues[i] = float3{random() * 2 - 1, random() * 2 - 1, random() * 2 - 1};
            v.m_ScaleValues[i] = float3{random() + 0.5f, random() + 0.5f, random() + 0.5f};
            v.m_QuaternionValues[i] = float4{random() * 2 - 1, random() * 2 - 1, random() * 2 - 1, random() * 2 - 1};
        }
    };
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
