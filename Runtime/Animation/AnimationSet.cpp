#include "Animation/AnimationSet.h"

#include "Foundation/Memory/MemoryManager.h"

OwnedValueLayout* CreateValueArrayConstant(uint32_t count)
{
    OwnedValueLayout* owned = QORVA_NEW(OwnedValueLayout, kMemAnimation)();
    owned->layout = owned->memory.Construct<ValueArrayConstant>();
    if (count != 0)
    {
        dynamic_array<ValueConstant> zeroed(count, kMemTempAlloc);
        owned->layout->m_ValueArray.Assign(zeroed.data(), count, owned->memory);
    }
    return owned;
}

OwnedValueLayout* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count)
{
    if (count > source.m_ValueArray.size())
        count = source.m_ValueArray.size();
    OwnedValueLayout* owned = QORVA_NEW(OwnedValueLayout, kMemAnimation)();
    owned->layout = owned->memory.Construct<ValueArrayConstant>();
    owned->layout->m_ValueArray.Assign(source.m_ValueArray.data(), count, owned->memory);
    return owned;
}

void DestroyValueArrayConstant(OwnedValueLayout* layout)
{
    if (layout != nullptr)
        QORVA_DELETE(layout, kMemAnimation);
}

int FindValueIndexByID(const ValueArrayConstant* layout, uint32_t id)
{
    if (layout == nullptr)
        return -1;
    for (uint32_t i = 0; i < layout->m_ValueArray.size(); ++i)
        if (layout->m_ValueArray[i].m_ID == id)
            return int(i);
    return -1;
}

namespace
{
struct KindCounts
{
    uint32_t floats = 0, ints = 0, bools = 0, positions = 0, rotations = 0, scales = 0;
};

KindCounts CountKinds(const ValueArrayConstant& layout)
{
    KindCounts counts;
    for (const ValueConstant& value : layout.m_ValueArray)
        switch (value.m_Type)
        {
            case kValueFloat: ++counts.floats; break;
            case kValueInt: ++counts.ints; break;
            case kValueBool:
            case kValueTrigger: ++counts.bools; break;
            case kValuePosition: ++counts.positions; break;
            case kValueRotation: ++counts.rotations; break;
            case kValueScale: ++counts.scales; break;
            default: break;
        }
    return counts;
}
}  // namespace

ValueArray* CreateValueArray(const ValueArrayConstant& layout)
{
    const KindCounts counts = CountKinds(layout);
    ValueArray* values = QORVA_NEW(ValueArray, kMemAnimation)();
    values->floats.resize_initialized(counts.floats, 0.0f);
    values->ints.resize_initialized(counts.ints, 0);
    values->bools.resize_initialized(counts.bools, 0);
    values->positions.resize_initialized(counts.positions, float3());
    float4 identity;
    identity.w = 1.0f;
    values->rotations.resize_initialized(counts.rotations, identity);
    float3 one;
    one.x = one.y = one.z = 1.0f;
    values->scales.resize_initialized(counts.scales, one);
    return values;
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& layout)
{
    const KindCounts counts = CountKinds(layout);
    ValueArrayMask* mask = QORVA_NEW(ValueArrayMask, kMemAnimation)();
    mask->floats.resize_initialized(counts.floats, 0);
    mask->ints.resize_initialized(counts.ints, 0);
    mask->bools.resize_initialized(counts.bools, 0);
    mask->positions.resize_initialized(counts.positions, 0);
    mask->rotations.resize_initialized(counts.rotations, 0);
    mask->scales.resize_initialized(counts.scales, 0);
    return mask;
}

void DestroyValueArray(ValueArray* values)
{
    if (values != nullptr)
        QORVA_DELETE(values, kMemAnimation);
}

void DestroyValueArrayMask(ValueArrayMask* mask)
{
    if (mask != nullptr)
        QORVA_DELETE(mask, kMemAnimation);
}

void CopyControllerDefaults(const ControllerConstant& controller, const int32_t* parameterMap, ValueArray& values)
{
    if (controller.m_Values == nullptr || controller.m_DefaultValues == nullptr || parameterMap == nullptr)
        return;
    const ValueArrayConstant& parameters = *controller.m_Values;
    for (uint32_t i = 0; i < parameters.m_ValueArray.size(); ++i)
    {
        const int32_t slot = parameterMap[i];
        const uint32_t index = parameters.m_ValueArray[i].m_Index;
        if (slot < 0 || uint32_t(slot) >= values.floats.size() || parameters.m_ValueArray[i].m_Type != kValueFloat ||
            index >= controller.m_DefaultValues->floats.size())
            continue;
        values.floats[slot] = controller.m_DefaultValues->floats[index];
    }
}

AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount)
{
    AnimationSet* set = QORVA_NEW(AnimationSet, kMemAnimation)();
    set->clipCount = clipCount;
    if (clipCount != 0)
    {
        set->clips = static_cast<AnimationSetClip*>(QORVA_MALLOC(kMemAnimation, sizeof(AnimationSetClip) * clipCount));
        for (uint32_t i = 0; i < clipCount; ++i)
            new (&set->clips[i]) AnimationSetClip();
    }
    set->layerCount = layerCount;
    if (layerCount != 0)
    {
        set->layerMasks = static_cast<ValueArrayMask**>(QORVA_MALLOC(kMemAnimation, sizeof(ValueArrayMask*) * layerCount));
        for (uint32_t i = 0; i < layerCount; ++i)
            set->layerMasks[i] = nullptr;
    }
    set->parameterCount = parameterCount;
    if (parameterCount != 0)
    {
        set->parameterMap = static_cast<int32_t*>(QORVA_MALLOC(kMemAnimation, sizeof(int32_t) * parameterCount));
        for (uint32_t i = 0; i < parameterCount; ++i)
            set->parameterMap[i] = -1;
    }
    return set;
}

void DestroyAnimationSet(AnimationSet* set)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->clipCount; ++i)
        set->clips[i].~AnimationSetClip();
    QORVA_FREE(kMemAnimation, set->clips);
    for (uint32_t i = 0; i < set->layerCount; ++i)
        DestroyValueArrayMask(set->layerMasks[i]);
    QORVA_FREE(kMemAnimation, set->layerMasks);
    QORVA_FREE(kMemAnimation, set->parameterMap);
    DestroyValueArrayConstant(set->valueLayout);
    QORVA_DELETE(set, kMemAnimation);
}
