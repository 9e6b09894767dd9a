#include "Mono/MonoBehaviourEnabledBinding.h"

#include "Foundation/Hashes/CRC32.h"
#include "Mono/ScriptingManager.h"
#include "Objects/GameObjects/Behaviour.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const kEnabledProperty = "m_Enabled";
const int kCustomBindingKind = 24;
MonoBehaviourEnabledBinding* gBinding = nullptr;

uint32_t EnabledIdentifier() { return ComputeCRC32(kEnabledProperty, std::strlen(kEnabledProperty)); }
} // namespace

bool MonoBehaviourEnabledBinding::BindByName(const char* propertyName, uint32_t& identifier) const
{
    if (propertyName == nullptr || std::strcmp(propertyName, kEnabledProperty) != 0)
        return false;
    identifier = EnabledIdentifier();
    return true;
}

int MonoBehaviourEnabledBinding::GetValueType(uint32_t identifier) const
{
    return identifier == EnabledIdentifier() ? kClassIDOutOfHierarchyBool : -1;
}

float MonoBehaviourEnabledBinding::GetFloatValue(Object& object, uint32_t) const
{
    return static_cast<Behaviour&>(object).GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourEnabledBinding::SetFloatValue(Object& object, uint32_t, float value) const
{
    static_cast<Behaviour&>(object).SetEnabled(std::fabs(value) > 0.001f);
}

void RegisterMonoBehaviourEnabledBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || gBinding != nullptr)
        return;
    gBinding = QORVA_NEW(MonoBehaviourEnabledBinding, kMemAnimation)();
    animation->RegisterAnimationBinding(kClassIDMonoBehaviour, kCustomBindingKind, gBinding);
}

void ReleaseMonoBehaviourEnabledBinding()
{
    QORVA_DELETE(gBinding, kMemAnimation);
    gBinding = nullptr;
}
