/*
 * Lets animation curves switch a behaviour on and off through float values. GenerateBinding turns
 * the property name into a hash, BindValue accepts only that hash, and the two value methods then
 * read or write the bound object. A single handler instance, held in gBinding, lives from
 * registration until release.
 */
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

bool MonoBehaviourEnabledBinding::GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& binding) const
{
    if (pptrCurve || attribute == nullptr || std::strcmp(attribute, kEnabledProperty) != 0)
        return false;
    binding.attribute = EnabledIdentifier();
    return true;
}

int MonoBehaviourEnabledBinding::BindValue(Object&, const GenericBinding& binding, CurveTarget&) const
{
    return binding.attribute == EnabledIdentifier() && binding.isPPtrCurve == 0 ? kClassIDOutOfHierarchyBool : -1;
}

float MonoBehaviourEnabledBinding::GetFloatValue(const CurveTarget& target) const
{
    // A null target or one that isn't a Behaviour reads as 0. The type test has to come before the
    // static_cast, which checks nothing itself.
    Object* object = target.targetObject;
    if (object == nullptr || !object->IsDerivedFrom(kClassIDBehaviour))
        return 0.0f;
    return static_cast<Behaviour*>(object)->GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourEnabledBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    Object* object = target.targetObject;
    // For example, a blended value of 0.0005 disables the behaviour and -0.5 enables it.
    if (object != nullptr && object->IsDerivedFrom(kClassIDBehaviour))
        static_cast<Behaviour*>(object)->SetEnabled(std::fabs(value) > 0.001f);
}

void RegisterMonoBehaviourEnabledBinding()
{
    IAnimation* animation = GetIAnimation();
    // Returning while a handler exists keeps a repeated call from overwriting, and so leaking, the
    // first one.
    if (animation == nullptr || gBinding != nullptr)
        return;
    gBinding = QORVA_NEW(MonoBehaviourEnabledBinding, kMemAnimation)();
    animation->RegisterCustomBinding(kClassIDMonoBehaviour, kCustomBindingKind, gBinding);
}

void ReleaseMonoBehaviourEnabledBinding()
{
    QORVA_DELETE(gBinding, kMemAnimation);
    gBinding = nullptr;
}
