#pragma once
// The custom animation binding of blend-shape weights (class 137, custom type 20): float curves on
// "blendShape.<channel name>" keep the CRC-32 of the name and bind to the channel of that name in
// the renderer's current mesh; a bound curve keeps the channel index in the target's address.
#include "Objects/Modules/AnimationBinding.h"

class BlendShapeAnimationBinding : public CustomBindingHandler
{
public:
    enum : int { kKind = 20 };
    float GetFloatValue(const CurveTarget& target) const override;
    void SetFloatValue(const CurveTarget& target, float value) const override;
    bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& binding) const override;
    // 100002 for a channel of the current mesh with the name hash, -1 without a mesh or channel.
    int BindValue(Object& target, const GenericBinding& binding, CurveTarget& out) const override;
    // "m_BlendShapeWeights.Array.data[N]" → "blendShape." + channel N's name ("" when there is none).
    QorvaStr SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const override;
    // A binding's channel → "m_BlendShapeWeights.Array.data[N]" ("" when there is none).
    QorvaStr CurveAttributeToSerializedPath(Object& target, const GenericBinding& binding) const override;
};

BlendShapeAnimationBinding* GetBlendShapeAnimationBinding();
// Part of the skinned mesh renderer's class initialisation and clean-up.
void RegisterBlendShapeAnimationBinding();
void CleanupBlendShapeAnimationBinding();
