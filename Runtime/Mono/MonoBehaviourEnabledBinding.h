#pragma once
// The custom animation binding through which clips animate whether a script component is enabled
// ("m_Enabled"): registered with the animation module for class 114, custom type 24, when the
// class is initialised.

#include "Objects/Modules/AnimationBinding.h"
#include "Objects/Modules/ModuleInterfaces.h"

class MonoBehaviourEnabledBinding : public CustomBindingHandler
{
public:
    // 1 when enabled, else 0.
    float GetFloatValue(const CurveTarget& target) const override;
    // Enables when the magnitude is above 0.001.
    void SetFloatValue(const CurveTarget& target, float value) const override;
    // Takes "m_Enabled" (exactly) of float curves; the attribute becomes its CRC-32.
    bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& binding) const override;
    // A bool value (100001) for that attribute, else -1.
    int BindValue(Object& target, const GenericBinding& binding, CurveTarget& out) const override;
};

// Without the animation module nothing is created.
void RegisterMonoBehaviourEnabledBinding();
void ReleaseMonoBehaviourEnabledBinding();
