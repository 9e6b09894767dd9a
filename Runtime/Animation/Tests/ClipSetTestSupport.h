#pragma once
// Clips with runtime data made from a short description: the curve part sizes, the constant
// values, index array entries and the bindings in curve order.
#include "Animation/AnimationClip.h"
#include "Animation/TransformBinding.h"

#include <utility>
#include <vector>

struct ClipDescription
{
    uint32_t streamed = 0, dense = 0;
    std::vector<std::pair<int, int>> index;
    std::vector<float> constants;
    std::vector<GenericBinding> bindings;
};

// Gives the clip runtime data with the curve part sizes, constants, index entries and bindings.
inline void FillRuntimeClip(AnimationClip& clip, const ClipDescription& d)
{
    ClipMuscleConstant& muscle = clip.EnsureMuscleClip();
    BlobBlockMemory& memory = clip.GetClipMemory();
    Clip* runtime = memory.Construct<Clip>();
    muscle.m_Clip.Set(runtime);
    runtime->m_StreamedClip.curveCount = d.streamed;
    runtime->m_DenseClip.m_CurveCount = d.dense;
    runtime->m_ConstantClip.data.Assign(d.constants.data(), d.constants.size(), memory);
    for (const auto& entry : d.index)
        muscle.m_IndexArray[entry.first] = entry.second;
    clip.GetBindingConstant().genericBindings.assign(d.bindings.begin(), d.bindings.end());
}

inline GenericBinding Binding(uint32_t path, uint32_t attribute, uint16_t classID, uint8_t custom = 0, uint8_t pptr = 0)
{
    GenericBinding b;
    b.path = path;
    b.attribute = attribute;
    b.classID = classID;
    b.customType = custom;
    b.isPPtrCurve = pptr;
    return b;
}

