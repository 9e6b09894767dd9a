#pragma once
// The custom animation binding of lights (class 108, custom type 25): thirteen named properties
// (colour components, cookie size, halo, intensity, range, shadow parameters, spot angle), read
// and written through the light's own setters. A bound curve keeps its property's hash in the
// target's address.
#include "Objects/Modules/AnimationBinding.h"

class LightAnimationBinding : public CustomBindingHandler
{
public:
    enum { kPropertyCount = 13 };
    LightAnimationBinding();
    float GetFloatValue(const CurveTarget& target) const override;
    void SetFloatValue(const CurveTarget& target, float value) const override;
    // Stores the path's CRC-32 in the attribute whatever it is; true for the thirteen.
    bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& binding) const override;
    // 100001 for "m_DrawHalo", 100002 for the others, -1 for object-reference curves and other hashes.
    int BindValue(Object& target, const GenericBinding& binding, CurveTarget& out) const override;
    static const char* GetPropertyName(int index);

private:
    int FindProperty(uint32_t hash) const;
    uint32_t m_Hashes[kPropertyCount];
};

// The handler made by the light class initialisation, or null.
LightAnimationBinding* GetLightAnimationBinding();
