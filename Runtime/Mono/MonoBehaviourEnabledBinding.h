#pragma once
// The animation binding through which clips animate whether a script component is enabled
// ("m_Enabled"): registered with the animation module for class 114 when the class is initialised.

#include "Objects/Modules/ModuleInterfaces.h"

class MonoBehaviourEnabledBinding : public IAnimationBinding
{
public:
    bool BindByName(const char* propertyName, uint32_t& identifier) const override;
    int GetValueType(uint32_t identifier) const override;
    // 1 when enabled, else 0.
    float GetFloatValue(Object& object, uint32_t identifier) const override;
    // Enables when the magnitude is above 0.001.
    void SetFloatValue(Object& object, uint32_t identifier, float value) const override;
};

// Without the animation module nothing is created.
void RegisterMonoBehaviourEnabledBinding();
void ReleaseMonoBehaviourEnabledBinding();
