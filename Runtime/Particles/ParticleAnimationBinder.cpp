/*
 * Lets animation curves read and write particle system properties by the hash of their names. On
 * construction, providers for the individual modules register their properties in one list, which
 * is then sorted by hash. Binding looks up a hash and stores the address of the entry in the curve
 * target; later reads and writes go from that entry straight to its provider and index, without
 * another search. Bound targets therefore depend on the entry list staying unchanged and on the
 * binder staying alive. One global binder is registered with the animation interface on creation
 * and unregistered before it is destroyed.
 */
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
// Null means that no binder is registered; creation and destruction both test it, so repeated
// calls do nothing.
ParticleAnimationBinder* gBinder = nullptr;

// The scalar is stored first so that Rebuild works from the new value. Writing the scalar alone
// would skip that step.
void SetScalarSynced(MinMaxCurve& curve, float value)
{
    curve.scalar = value;
    curve.Rebuild();
}

// Drops the fraction and keeps the low eight bits, so values wrap instead of clamping: 127.9 gives
// 127, 256 gives 0 and -1 gives 255.
uint8_t ChannelByte(float value) { return uint8_t(int32_t(value) & 0xFF); }

// The initial module's properties, with the two of the main parameters.
class InitialModuleProperties : public ModulePropertyProvider
{
public:
    void RegisterProperties(std::vector<AnimatedPropertyEntry>& entries) override
    {
        // The position of a name is the index that GetValue, SetValue, Curve and Channel decode: 0
        // and 1 are main parameters, 2 to 9 curves, 10 to 17 colour bytes, 18 and 19 plain floats.
        // Moving a name without changing those ranges would bind it to another field, and changing
        // its spelling changes the hash that bindings look up.
        static const char* const kNames[20] = {
            "looping", "startDelay", "InitialModule.startLifetime.scalar", "InitialModule.startSpeed.scalar",
            "InitialModule.startSize.scalar", "InitialModule.startSizeY.scalar", "InitialModule.startSizeZ.scalar",
            "InitialModule.startRotationX.scalar", "InitialModule.startRotationY.scalar", "InitialModule.startRotation.scalar",
            "InitialModule.startColor.minColor.r", "InitialModule.startColor.minColor.g", "InitialModule.startColor.minColor.b",
            "InitialModule.startColor.minColor.a", "InitialModule.startColor.maxColor.r", "InitialModule.startColor.maxColor.g",
            "InitialModule.startColor.maxColor.b", "InitialModule.startColor.maxColor.a", "InitialModule.randomizeRotationDirection",
            "InitialModule.gravityModifier"};
        // Only looping, at index 0, is announced as a bool; the remaining 19 are floats.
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
        // Curve and Channel hand out mutable access for SetValue as well, hence the const_cast;
        // nothing is written here. Curve returns null outside 2 to 9, which lets the other indices
        // fall through.
        if (const MinMaxCurve* curve = Curve(const_cast<InitialModule&>(m), index))
            return curve->scalar;
        // Colour channels are exchanged as 0..255, not 0..1: a byte of 128 reads as 128.0.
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
        // Unknown indices leave before the wait below, so they do not stall on the jobs.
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
        // The order must match names 2 to 9. Index 9, for example, is curves[7], the startRotation
        // curve.
        MinMaxCurve* curves[8] = {&m.startLifetime, &m.startSpeed, &m.startSize, &m.startSizeY,
                                  &m.startSizeZ, &m.startRotationX, &m.startRotationY, &m.startRotation};
        return index >= 2 && index < 10 ? curves[index - 2] : nullptr;
    }
    // Valid only for indices 10 to 17, which both callers check first.
    static uint8_t& Channel(InitialModule& m, int index)
    {
        ColorRGBA32& c = index < 14 ? m.startColor.minColor : m.startColor.maxColor;
        uint8_t* channels[4] = {&c.r, &c.g, &c.b, &c.a};
        // Four channels per colour: index 15 selects maxColor, and (15 - 10) & 3 = 1 picks its g.
        return *channels[(index - 10) & 3];
    }
};

// A module's properties as a table: each names a scalar of a curve, a float, a flag or a colour
// channel of the module, reached from the system.
enum PropertyType { kPropertyScalar, kPropertyFloat, kPropertyFlag, kPropertyColorByte };
// valueKind is what binding reports to the animation side, while type decides how the untyped
// pointer from field is cast. The cast is unchecked, so type must agree with the member that field
// returns: a curve, a float, a bool or a byte.
struct TableProperty
{
    const char* name;
    int32_t valueKind;
    PropertyType type;
    void* (*field)(ParticleSystem&);
};

class TableProperties : public ModulePropertyProvider
{
public:
    // Keeps the pointer without copying the rows, so the table has to outlive the provider. The
    // tables below have static storage, and destroying a provider leaves them alone.
    TableProperties(const TableProperty* properties, int count) : m_Properties(properties), m_Count(count) {}

    void RegisterProperties(std::vector<AnimatedPropertyEntry>& entries) override
    {
        for (int i = 0; i < m_Count; ++i)
            entries.push_back({int32_t(ComputeStringCRC32(m_Properties[i].name)), this, m_Properties[i].valueKind, i});
    }
    float GetValue(ParticleSystem& system, int index) const override
    {
        if (index < 0 || index >= m_Count)
            return 0.0f;
        // The field is resolved from the system on each access, so one provider serves all
        // particle systems and stores no state for any of them.
        void* field = m_Properties[index].field(system);
        switch (m_Properties[index].type)
        {
        case kPropertyScalar: return static_cast<MinMaxCurve*>(field)->scalar;
        case kPropertyFloat: return *static_cast<float*>(field);
        case kPropertyFlag: return *static_cast<bool*>(field) ? 1.0f : 0.0f;
        // The remaining type is the colour byte, returned as 0..255 like the initial module's
        // channels.
        default: return float(*static_cast<uint8_t*>(field));
        }
    }
    void SetValue(ParticleSystem& system, int index, float value) const override
    {
        if (index < 0 || index >= m_Count)
            return;
        // Writes to the modules wait for the running particle jobs.
        SyncParticleJobs(true);
        // Resolved after the wait, so neither the getter nor the write runs ahead of it.
        void* field = m_Properties[index].field(system);
        switch (m_Properties[index].type)
        {
        case kPropertyScalar: SetScalarSynced(*static_cast<MinMaxCurve*>(field), value); break;
        case kPropertyFloat: *static_cast<float*>(field) = value; break;
        case kPropertyFlag: *static_cast<bool*>(field) = value != 0.0f; break;  // NaN counts as set
        default: *static_cast<uint8_t*>(field) = ChannelByte(value); break;
        }
    }

private:
    const TableProperty* m_Properties;
    int m_Count;
};

// The lambda captures nothing, which is what allows it to convert to the plain function pointer in
// TableProperty. The expression refers to the module as m and must name a member, since its
// address is returned.
#define QORVA_FIELD(Module, expression) [](ParticleSystem& s) -> void* { Module& m = s.Get##Module(); return &(expression); }
// Expands to eight rows. The name is turned into a string and joined to the suffix, so ColorModule
// yields "ColorModule.gradient.minColor.r" and so on.
#define QORVA_COLOR_CHANNELS(Module, Name)                                                                                  \
    {#Name ".gradient.minColor.r", kBindFloatValue, kPropertyColorByte, QORVA_FIELD(Module, m.gradient.minColor.r)},       \
    {#Name ".gradient.minColor.g", kBindFloatValue, kPropertyColorByte, QORVA_FIELD(Module, m.gradient.minColor.g)},       \
    {#Name ".gradient.minColor.b", kBindFloatValue, kPropertyColorByte, QORVA_FIELD(Module, m.gradient.minColor.b)},       \
    {#Name ".gradient.minColor.a", kBindFloatValue, kPropertyColorByte, QORVA_FIELD(Module, m.gradient.minColor.a)},       \
    {#Name ".gradient.maxColor.r", kBindFloatValue, kPropertyColorByte, QORVA_FIELD(Module, m.gradient.maxColor.r)},       \
    {#Name ".gradient.maxColor.g", kBindFloatValue, kPropertyColorByte, QORVA_FIELD(Module, m.gradient.maxColor.g)},       \
    {#Name ".gradient.maxColor.b", kBindFloatValue, kPropertyColorByte, QORVA_FIELD(Module, m.gradient.maxColor.b)},       \
    {#Name ".gradient.maxColor.a", kBindFloatValue, kPropertyColorByte, QORVA_FIELD(Module, m.gradient.maxColor.a)}

// The magnitude row is a curve like x, y and z although its name has no scalar suffix; the type
// column, not the name, selects the access.
const TableProperty kClampVelocityProperties[] = {
    {"ClampVelocityModule.x.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(ClampVelocityModule, m.x)},
    {"ClampVelocityModule.y.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(ClampVelocityModule, m.y)},
    {"ClampVelocityModule.z.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(ClampVelocityModule, m.z)},
    {"ClampVelocityModule.magnitude", kBindFloatValue, kPropertyScalar, QORVA_FIELD(ClampVelocityModule, m.magnitude)},
    {"ClampVelocityModule.dampen", kBindFloatValue, kPropertyFloat, QORVA_FIELD(ClampVelocityModule, m.dampen)}};
// The m_ prefixes belong to the bound names and are hashed with them, so renaming a member must
// not change its string.
const TableProperty kCollisionProperties[] = {
    {"CollisionModule.m_Dampen.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(CollisionModule, m.m_Dampen)},
    {"CollisionModule.m_Bounce.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(CollisionModule, m.m_Bounce)},
    {"CollisionModule.m_EnergyLossOnCollision.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(CollisionModule, m.m_EnergyLossOnCollision)},
    {"CollisionModule.minKillSpeed", kBindFloatValue, kPropertyFloat, QORVA_FIELD(CollisionModule, m.minKillSpeed)},
    // Registered as a float although it is a flag.
    {"CollisionModule.collidesWithDynamic", kBindFloatValue, kPropertyFlag, QORVA_FIELD(CollisionModule, m.collidesWithDynamic)},
    {"CollisionModule.interiorCollisions", kBindBoolValue, kPropertyFlag, QORVA_FIELD(CollisionModule, m.interiorCollisions)},
    {"CollisionModule.radiusScale", kBindFloatValue, kPropertyFloat, QORVA_FIELD(CollisionModule, m.radiusScale)}};
// The colour rows come from the macro, and the two ends of the speed range are added as plain
// floats.
const TableProperty kColorBySpeedProperties[] = {
    QORVA_COLOR_CHANNELS(ColorBySpeedModule, ColorBySpeedModule),
    {"ColorBySpeedModule.range.x", kBindFloatValue, kPropertyFloat, QORVA_FIELD(ColorBySpeedModule, m.range.x)},
    {"ColorBySpeedModule.range.y", kBindFloatValue, kPropertyFloat, QORVA_FIELD(ColorBySpeedModule, m.range.y)}};
const TableProperty kColorProperties[] = {QORVA_COLOR_CHANNELS(ColorModule, ColorModule)};
const TableProperty kExternalForcesProperties[] = {
    {"ExternalForcesModule.multiplier", kBindFloatValue, kPropertyFloat, QORVA_FIELD(ExternalForcesModule, m.multiplier)}};
// Setting randomizePerFrame switches ForceModule::Update between its own generator and the
// particles' seeds.
const TableProperty kForceProperties[] = {
    {"ForceModule.x.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(ForceModule, m.x)},
    {"ForceModule.y.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(ForceModule, m.y)},
    {"ForceModule.z.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(ForceModule, m.z)},
    {"ForceModule.randomizePerFrame", kBindBoolValue, kPropertyFlag, QORVA_FIELD(ForceModule, m.randomizePerFrame)}};
const TableProperty kInheritVelocityProperties[] = {
    {"InheritVelocityModule.m_Curve.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(InheritVelocityModule, m.m_Curve)}};
// There is no z row: the third curve of this module is bound under the name curve.
const TableProperty kRotationBySpeedProperties[] = {
    {"RotationBySpeedModule.x.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(RotationBySpeedModule, m.x)},
    {"RotationBySpeedModule.y.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(RotationBySpeedModule, m.y)},
    {"RotationBySpeedModule.curve.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(RotationBySpeedModule, m.curve)},
    {"RotationBySpeedModule.range.x", kBindFloatValue, kPropertyFloat, QORVA_FIELD(RotationBySpeedModule, m.range.x)},
    {"RotationBySpeedModule.range.y", kBindFloatValue, kPropertyFloat, QORVA_FIELD(RotationBySpeedModule, m.range.y)}};
const TableProperty kRotationProperties[] = {
    {"RotationModule.x.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(RotationModule, m.x)},
    {"RotationModule.y.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(RotationModule, m.y)},
    {"RotationModule.curve.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(RotationModule, m.curve)}};
// Here curve is the x axis, and it also drives y and z while separateAxes is off. Animating y or z
// then has no effect on the sizes.
const TableProperty kSizeBySpeedProperties[] = {
    {"SizeBySpeedModule.curve.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(SizeBySpeedModule, m.curve)},
    {"SizeBySpeedModule.y.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(SizeBySpeedModule, m.y)},
    {"SizeBySpeedModule.z.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(SizeBySpeedModule, m.z)},
    {"SizeBySpeedModule.range.x", kBindFloatValue, kPropertyFloat, QORVA_FIELD(SizeBySpeedModule, m.range.x)},
    {"SizeBySpeedModule.range.y", kBindFloatValue, kPropertyFloat, QORVA_FIELD(SizeBySpeedModule, m.range.y)}};
const TableProperty kSizeProperties[] = {
    {"SizeModule.curve.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(SizeModule, m.curve)},
    {"SizeModule.y.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(SizeModule, m.y)},
    {"SizeModule.z.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(SizeModule, m.z)}};
// These scalars are the values VelocityModule::Update uses directly for constant axes, and the
// multiplier of the blend for two constants.
const TableProperty kVelocityProperties[] = {
    {"VelocityModule.x.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(VelocityModule, m.x)},
    {"VelocityModule.y.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(VelocityModule, m.y)},
    {"VelocityModule.z.scalar", kBindFloatValue, kPropertyScalar, QORVA_FIELD(VelocityModule, m.z)}};
#undef QORVA_COLOR_CHANNELS
#undef QORVA_FIELD

// The row count is deduced from the array, so adding a row to a table needs no other change.
template<size_t N>
ModulePropertyProvider* Table(const TableProperty (&properties)[N])
{
    // The caller takes ownership; the binder's destructor deletes it under the same memory label.
    return QORVA_NEW(TableProperties, kMemParticles)(properties, int(N));
}
}  // namespace

ParticleAnimationBinder::ParticleAnimationBinder()
{
    // The providers in their order: limit velocity, collision, colour by speed, colour, external
    // forces, force, inherit velocity, initial, rotation by speed, rotation, size by speed, size, velocity.
    m_Providers = {Table(kClampVelocityProperties), Table(kCollisionProperties), Table(kColorBySpeedProperties), Table(kColorProperties),
                   Table(kExternalForcesProperties), Table(kForceProperties), Table(kInheritVelocityProperties),
                   QORVA_NEW(InitialModuleProperties, kMemParticles)(), Table(kRotationBySpeedProperties), Table(kRotationProperties),
                   Table(kSizeBySpeedProperties), Table(kSizeProperties), Table(kVelocityProperties)};
    // All providers must register before the sort below, because Find searches the whole list as
    // one sorted range.
    for (ModulePropertyProvider* provider : m_Providers)
        provider->RegisterProperties(m_Entries);
    // Hashes are ordered as signed numbers, and Find has to compare them the same way.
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
    // The cast matches the signed order of the list: 0xFFFFFFFF becomes -1 and sorts before 0. An
    // unsigned comparison would miss entries whose top bit is set.
    const int32_t key = int32_t(hash);
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                               [](const AnimatedPropertyEntry& e, int32_t k) { return e.nameHash < k; });
    // lower_bound stops at the first hash not less than the key, which may be the end or a larger
    // hash, so equality is tested before the entry is returned. The result points into m_Entries.
    return it != m_Entries.end() && it->nameHash == key ? &*it : nullptr;
}

float ParticleAnimationBinder::GetFloatValue(const CurveTarget& target) const
{
    // The address is the entry that BindValue stored. A target without an entry or object reads as
    // 0, and writes to it are ignored.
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
    // The hash is stored in the binding even when no property matches; only the return value tells
    // whether the name is known.
    const uint32_t hash = ComputeStringCRC32(attribute);
    binding.attribute = hash;
    return Find(hash) != nullptr;
}

int ParticleAnimationBinder::BindValue(Object& target, const GenericBinding& binding, CurveTarget& out) const
{
    // Curves of object references have no float to drive, so they are refused before the lookup. A
    // refused binding leaves out untouched.
    if (binding.isPPtrCurve != 0)
        return kBindNothing;
    const AnimatedPropertyEntry* entry = Find(binding.attribute);
    // This class check is what makes the casts to ParticleSystem in GetFloatValue and
    // SetFloatValue valid.
    if (entry == nullptr || target.GetClassID() != kClassIDParticleSystem)
        return kBindNothing;
    // The target's fields are not const, so constness is cast away here; the binder itself only
    // reads the entry through this address.
    out.address = const_cast<AnimatedPropertyEntry*>(entry);
    out.kind = kBindingParticleSystem;
    out.handler = const_cast<ParticleAnimationBinder*>(this);
    out.targetObject = &target;
    return entry->valueKind;
}

void CreateParticleAnimationBinder()
{
    IAnimation* animation = GetIAnimation();
    // Without an animation interface nothing is created and gBinder stays null, so a later call
    // can still succeed.
    if (animation == nullptr || gBinder != nullptr)
        return;
    gBinder = QORVA_NEW_ALIGNED(ParticleAnimationBinder, kMemParticles, 16)();
    animation->RegisterCustomBinding(kClassIDParticleSystem, kBindingParticleSystem, gBinder);
}

void DestroyParticleAnimationBinder()
{
    if (gBinder == nullptr)
        return;
    // Unregisters before deleting, so the animation side is not left holding a freed handler. If
    // the interface is already gone, the binder is just freed.
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterCustomBinding(kClassIDParticleSystem, kBindingParticleSystem, nullptr);
    QORVA_DELETE(gBinder, kMemParticles);
    // Cleared so that the binder can be created again.
    gBinder = nullptr;
}

// Null before creation and after destruction, so callers have to check the result.
ParticleAnimationBinder* GetParticleAnimationBinder() { return gBinder; }
