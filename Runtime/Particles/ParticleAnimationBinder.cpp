#include "Particles/ParticleAnimationBinder.h"

#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Particles/ParticleSystem.h"
#include "Particles/ParticleSystemManager.h"

#include <algorithm>

namespace
{
ParticleAnimationBinder* gBinder = nullptr;

void SetScalarSynced(MinMaxCurve& curve, float value)
{
    curve.scalar = value;
    curve.Rebuild();
}

uint8_t ChannelByte(float value) { return uint8_t(int32_t(value) & 0xFF); }

// The initial module's properties, with the two of the main parameters.
class InitialModuleProperties : public ModulePropertyProvider
{
public:
    void RegisterProperties(std::vector<AnimatedPropertyEntry>& entries) override
    {
        static const char* const kNames[20] = {
            "looping", "startDelay", "InitialModule.startLifetime.scalar", "InitialModule.startSpeed.scalar",
            "InitialModule.startSize.scalar", "InitialModule.startSizeY.scalar", "InitialModule.startSizeZ.scalar",
            "InitialModule.startRotationX.scalar", "InitialModule.startRotationY.scalar", "InitialModule.startRotation.scalar",
            "InitialModule.startColor.minColor.r", "InitialModule.startColor.minColor.g", "InitialModule.startColor.minColor.b",
            "InitialModule.startColor.minColor.a", "InitialModule.startColor.maxColor.r", "InitialModule.startColor.maxColor.g",
            "InitialModule.startColor.maxColor.b", "InitialModule.startColor.maxColor.a", "InitialModule.randomizeRotationDirection",
            "InitialModule.gravityModifier"};
        for (int i = 0; i < 20; ++i)
            entries.push_back({int32_t(ComputeStringCRC32(kNames[i])), this, i == 0 ? kBindBoolValue : kBindFloatValue, i});
    }

    float GetValue(ParticleSystem& system, int index) const override
    {
        const ParticleSystemParameters& main = system.GetParameters();
        const InitialModule& m = system.GetInitialModule();
        if (index == 0)
            return main.looping ? 1.0f : 0.0f;
        if (index == 1)
            return main.startDelay.scalar;
        if (const MinMaxCurve* curve = Curve(const_cast<InitialModule&>(m), index))
            return curve->scalar;
        if (index >= 10 && index < 18)
            return float(Channel(const_cast<InitialModule&>(m), index));
        if (index == 18)
            return m.randomizeRotationDirection;
        if (index == 19)
            return m.gravityModifier;
        return 0.0f;
    }

    void SetValue(ParticleSystem& system, int index, float value) const override
    {
        ParticleSystemParameters& main = system.GetParameters();
        if (index == 0)
        {
            main.looping = value != 0.0f;  // NaN counts as set
            return;
        }
        if (index == 1)
        {
            SetScalarSynced(main.startDelay, value);
            return;
        }
        if (index < 0 || index > 19)
            return;
        // Writes to the modules wait for the running particle jobs.
        SyncParticleJobs(true);
        InitialModule& m = system.GetInitialModule();
        if (MinMaxCurve* curve = Curve(m, index))
            SetScalarSynced(*curve, value);
        else if (index >= 10 && index < 18)
            Channel(m, index) = ChannelByte(value);
        else if (index == 18)
            m.randomizeRotationDirection = value;
        else if (index == 19)
            m.gravityModifier = value;
    }

private:
    static MinMaxCurve* Curve(InitialModule& m, int index)
    {
        MinMaxCurve* curves[8] = {&m.startLifetime, &m.startSpeed, &m.startSize, &m.startSizeY,
                                  &m.startSizeZ, &m.startRotationX, &m.startRotationY, &m.startRotation};
        return index >= 2 && index < 10 ? curves[index - 2] : nullptr;
    }
    static uint8_t& Channel(InitialModule& m, int index)
    {
        ColorRGBA32& c = index < 14 ? m.startColor.minColor : m.startColor.maxColor;
        uint8_t* channels[4] = {&c.r, &c.g, &c.b, &c.a};
        return *channels[(index - 10) & 3];
    }
};
}  // namespace

ParticleAnimationBinder::ParticleAnimationBinder()
{
    m_Providers.push_back(QORVA_NEW(InitialModuleProperties, kMemParticles)());
    for (ModulePropertyProvider* provider : m_Providers)
        provider->RegisterProperties(m_Entries);
    std::sort(m_Entries.begin(), m_Entries.end(),
              [](const AnimatedPropertyEntry& a, const AnimatedPropertyEntry& b) { return a.nameHash < b.nameHash; });
}

ParticleAnimationBinder::~ParticleAnimationBinder()
{
    for (ModulePropertyProvider* provider : m_Providers)
        QORVA_DELETE(provider, kMemParticles);
}

const AnimatedPropertyEntry* ParticleAnimationBinder::Find(uint32_t hash) const
{
    const int32_t key = int32_t(hash);
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                               [](const AnimatedPropertyEntry& e, int32_t k) { return e.nameHash < k; });
    return it != m_Entries.end() && it->nameHash == key ? &*it : nullptr;
}

float ParticleAnimationBinder::GetFloatValue(const CurveTarget& target) const
{
    const AnimatedPropertyEntry* entry = static_cast<const AnimatedPropertyEntry*>(target.address);
    if (entry == nullptr || target.targetObject == nullptr)
        return 0.0f;
    return entry->provider->GetValue(*static_cast<ParticleSystem*>(target.targetObject), entry->index);
}

void ParticleAnimationBinder::SetFloatValue(const CurveTarget& target, float value) const
{
    const AnimatedPropertyEntry* entry = static_cast<const AnimatedPropertyEntry*>(target.address);
    if (entry == nullptr || target.targetObject == nullptr)
        return;
    entry->provider->SetValue(*static_cast<ParticleSystem*>(target.targetObject), entry->index, value);
}

bool ParticleAnimationBinder::GenerateBinding(const char* attribute, bool, GenericBinding& binding) const
{
    const uint32_t hash = ComputeStringCRC32(attribute);
    binding.attribute = hash;
    return Find(hash) != nullptr;
}

int ParticleAnimationBinder::BindValue(Object& target, const GenericBinding& binding, CurveTarget& out) const
{
    if (binding.isPPtrCurve != 0)
        return kBindNothing;
    const AnimatedPropertyEntry* entry = Find(binding.attribute);
    if (entry == nullptr || target.GetClassID() != kClassIDParticleSystem)
        return kBindNothing;
    out.address = const_cast<AnimatedPropertyEntry*>(entry);
    out.kind = kBindingParticleSystem;
    out.handler = const_cast<ParticleAnimationBinder*>(this);
    out.targetObject = &target;
    return entry->valueKind;
}

void CreateParticleAnimationBinder()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || gBinder != nullptr)
        return;
    gBinder = QORVA_NEW_ALIGNED(ParticleAnimationBinder, kMemParticles, 16)();
    animation->RegisterCustomBinding(kClassIDParticleSystem, kBindingParticleSystem, gBinder);
}

void DestroyParticleAnimationBinder()
{
    if (gBinder == nullptr)
        return;
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterCustomBinding(kClassIDParticleSystem, kBindingParticleSystem, nullptr);
    QORVA_DELETE(gBinder, kMemParticles);
    gBinder = nullptr;
}

ParticleAnimationBinder* GetParticleAnimationBinder() { return gBinder; }
