/*
 * Builds and tears down the index tables through which clips, layers and parameters reach shared
 * value slots, and seeds float slots with parameter defaults. CreateAnimationSet leaves every
 * table in a neutral state (no mask, every parameter at -1), and CopyControllerDefaults skips such
 * unmapped parameters.
 */
#include "Animation/AnimationSet.h"

#include "Foundation/Memory/MemoryManager.h"

void CopyControllerDefaults(const ControllerConstant& controller, const int32_t* parameterMap, ValueArray& values)
{
    if (controller.m_Values.IsNull() || controller.m_DefaultValues.IsNull() || parameterMap == nullptr)
        return;
    const ValueArrayConstant& parameters = *controller.m_Values;
    for (uint32_t i = 0; i < parameters.m_ValueArray.size(); ++i)
    {
        // For example, a float parameter with map entry 5 and m_Index 1 copies default float 1 to
        // float slot 5. Parameters of another type are passed over, as are indices outside either
        // array.
        const int32_t slot = parameterMap[i];
        const uint32_t index = parameters.m_ValueArray[i].m_Index;
        if (slot < 0 || uint32_t(slot) >= values.m_FloatValues.size() || parameters.m_ValueArray[i].m_Type != kValueFloat ||
            index >= controller.m_DefaultValues->m_FloatValues.size())
            continue;
        values.m_FloatValues[slot] = controller.m_DefaultValues->m_FloatValues[index];
    }
}

AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount)
{
    AnimationSet* set = QORVA_NEW(AnimationSet, kMemAnimation)();
    set->clipCount = clipCount;
    if (clipCount != 0)
    {
        // The memory is raw, so each entry is constructed in place, and DestroyAnimationSet has to
        // run the destructors itself.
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

// Takes the masks and the value layout along with the set. The AnimationClip pointers and object
// reference mappings in the entries are only borrowed and are not released here.
void DestroyAnimationSet(AnimationSet* set)
{
    if (set == nullptr)
        return;
    // The destructors free the index arrays each entry holds; freeing the block alone would leak
    // them.
    for (uint32_t i = 0; i < set->clipCount; ++i)
        set->clips[i].~AnimationSetClip();
    QORVA_FREE(kMemAnimation, set->clips);
    for (uint32_t i = 0; i < set->layerCount; ++i)
        DestroyValueArrayMask(set->layerMasks[i], GetAnimationRuntimeAllocator());
    QORVA_FREE(kMemAnimation, set->layerMasks);
    QORVA_FREE(kMemAnimation, set->parameterMap);
    DestroyValueArrayConstant(set->valueLayout, GetAnimationRuntimeAllocator());
    QORVA_DELETE(set, kMemAnimation);
}
