#pragma once
// The animation system's access to the particle modules' animatable numbers by name: every entry is
// the CRC-32 of a full property name ("InitialModule.startLifetime.scalar", "looping", ...), the
// provider that owns it, its value kind and its index there; entries are sorted by hash (signed).

#include "Objects/Modules/AnimationBinding.h"

#include <cstdint>
#include <vector>

class ParticleSystem;
class ModulePropertyProvider;

struct AnimatedPropertyEntry
{
    int32_t nameHash;
    ModulePropertyProvider* provider;
    int32_t valueKind;
    int32_t index;
};

class ModulePropertyProvider
{
public:
    virtual ~ModulePropertyProvider() {}
    virtual void RegisterProperties(std::vector<AnimatedPropertyEntry>& entries) = 0;
    virtual float GetValue(ParticleSystem& system, int index) const = 0;
    virtual void SetValue(ParticleSystem& system, int index, float value) const = 0;
};

class ParticleAnimationBinder : public CustomBindingHandler
{
public:
    ParticleAnimationBinder();
    ~ParticleAnimationBinder() override;

    float GetFloatValue(const CurveTarget& target) const override;
    void SetFloatValue(const CurveTarget& target, float value) const override;
    bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& binding) const override;
    int BindValue(Object& target, const GenericBinding& binding, CurveTarget& out) const override;

    // The entry of a hash, or null.
    const AnimatedPropertyEntry* Find(uint32_t hash) const;
    const std::vector<AnimatedPropertyEntry>& GetEntries() const { return m_Entries; }

private:
    std::vector<AnimatedPropertyEntry> m_Entries;
    std::vector<ModulePropertyProvider*> m_Providers;
};

// Made by the class initialisation when the animation module is present, registered with it for
// class 198 and binding kind 27; released at class clean-up.
void CreateParticleAnimationBinder();
void DestroyParticleAnimationBinder();
ParticleAnimationBinder* GetParticleAnimationBinder();
