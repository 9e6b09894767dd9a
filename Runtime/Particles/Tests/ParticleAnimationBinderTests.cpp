// The animation binder of the particle modules, registered with a fake animation module: names
// hash as zlib's CRC-32, bindings resolve by hash (exact case), and values read and write through
// the modules' providers.
#include "Particles/ParticleAnimationBinder.h"
#include "Particles/ParticleSystem.h"
#include "Particles/Tests/ParticleTestSupport.h"

#include "Foundation/Hashes/CRC32.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
// The fixture swaps the global animation interface for a fake that remembers its last
// registration, then creates the binder so that it registers with the fake. One test checks that
// registration, compares the name hashes with a Python model and checks the order of the entries.
// The other takes properties from name to GenericBinding to CurveTarget, then writes and reads
// through the target and looks at the modules directly.
class FakeAnimation : public IAnimation
{
public:
    void RegisterCustomBinding(int classID, int customType, CustomBindingHandler* handler) override
    {
        lastClassID = classID;
        lastType = customType;
        lastHandler = handler;
    }
    int lastClassID = 0;
    int lastType = 0;
    CustomBindingHandler* lastHandler = nullptr;
};

class ParticleBinder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before it is replaced, so that TearDown can put it back. The fake is a member of
        // the fixture and must not stay installed after the fixture is gone.
        previous = GetIAnimation();
        SetIAnimation(&animation);
        // A binder left from earlier would have registered with another interface, so it is
        // removed and a new one is made with the fake in place.
        DestroyParticleAnimationBinder();
        CreateParticleAnimationBinder();
    }
    void TearDown() override
    {
        // The binder goes first, while the fake it registered with is still installed.
        DestroyParticleAnimationBinder();
        SetIAnimation(previous);
        DestroyParticleSystemObjects();
    }
    FakeAnimation animation;
    IAnimation* previous = nullptr;
};
}  // namespace

TEST_F(ParticleBinder, RegistersForItsClassAndHashesNamesAsZlib)
{
    ParticleAnimationBinder* binder = GetParticleAnimationBinder();
    ASSERT_NE(nullptr, binder);
    EXPECT_EQ(198, animation.lastClassID);
    EXPECT_EQ(27, animation.lastType);
    EXPECT_EQ(binder, animation.lastHandler);
    const char* names[] = {"InitialModule.gravityModifier", "looping", "InitialModule.startColor.maxColor.a", ""};
    // The model's values are read back by position, so the names in this argument must match the
    // array above in content and order.
    std::istringstream golden(RunParticleModel("crc_names.py", "InitialModule.gravityModifier looping InitialModule.startColor.maxColor.a ''"));
    for (const char* name : names)
    {
        // Reading past the end of the stream leaves the variable as it was, so missing output is
        // compared as 1 and does not pass for a zero hash.
        uint32_t expected = 1;
        golden >> expected;
        EXPECT_EQ(expected, ComputeStringCRC32(name)) << name;
    }
    // Entries ascend by hash as signed values.
    const std::vector<AnimatedPropertyEntry>& entries = binder->GetEntries();
    // Adding or removing an animated property changes this count.
    EXPECT_EQ(75u, entries.size());
    // The comparison is strict, so it also proves that no two property names share a hash.
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries[i - 1].nameHash, entries[i].nameHash);
}

TEST_F(ParticleBinder, BindsReadsAndWritesTheModulesValues)
{
    ParticleAnimationBinder& binder = *GetParticleAnimationBinder();
    ParticleSystem& system = CreateParticleSystemObject("animated");
    struct Case
    {
        const char* name;
        int kind;
        float write;
        // Differs from the written value where the property converts it: a colour channel turns
        // 255.9 into 255, and a boolean turns 2 into 1.
        float readBack;
    } cases[] = {
        {"InitialModule.startLifetime.scalar", kBindFloatValue, 3.5f, 3.5f},
        {"InitialModule.startColor.maxColor.g", kBindFloatValue, 300.0f, 44.0f},  // low 8 bits of 300
        {"InitialModule.gravityModifier", kBindFloatValue, -2.0f, -2.0f},
        {"looping", kBindBoolValue, 0.0f, 0.0f},
        {"startDelay", kBindFloatValue, 0.25f, 0.25f},
        {"ClampVelocityModule.dampen", kBindFloatValue, 0.5f, 0.5f},
        {"CollisionModule.collidesWithDynamic", kBindFloatValue, 0.0f, 0.0f},
        {"CollisionModule.interiorCollisions", kBindBoolValue, 2.0f, 1.0f},
        {"ColorBySpeedModule.range.y", kBindFloatValue, 7.0f, 7.0f},
        {"ColorModule.gradient.minColor.a", kBindFloatValue, 255.9f, 255.0f},
        {"ExternalForcesModule.multiplier", kBindFloatValue, 3.0f, 3.0f},
        {"ForceModule.randomizePerFrame", kBindBoolValue, 1.0f, 1.0f},
        {"InheritVelocityModule.m_Curve.scalar", kBindFloatValue, 0.75f, 0.75f},
        {"RotationBySpeedModule.curve.scalar", kBindFloatValue, 1.5f, 1.5f},
        {"RotationModule.x.scalar", kBindFloatValue, -1.0f, -1.0f},
        {"SizeBySpeedModule.range.x", kBindFloatValue, 0.125f, 0.125f},
        {"SizeModule.z.scalar", kBindFloatValue, 2.0f, 2.0f},
        {"VelocityModule.y.scalar", kBindFloatValue, 4.0f, 4.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GenericBinding binding;
        ASSERT_TRUE(binder.GenerateBinding(c.name, false, binding));
        EXPECT_EQ(ComputeStringCRC32(c.name), binding.attribute);
        CurveTarget target;
        // The kind belongs to the binding, not to the field's own type: collidesWithDynamic is
        // checked as a flag below, yet it binds as a float.
        EXPECT_EQ(c.kind, binder.BindValue(system, binding, target));
        binder.SetFloatValue(target, c.write);
        // Exact comparison works because the expected values, such as 3.5 and 0.125, have exact
        // float forms.
        EXPECT_EQ(c.readBack, binder.GetFloatValue(target));
    }
    // Looking at the modules directly catches a binder that writes and reads the same wrong place,
    // which the round trip above would miss.
    EXPECT_EQ(3.5f, system.GetInitialModule().startLifetime.scalar);
    EXPECT_EQ(44, system.GetInitialModule().startColor.maxColor.g);
    EXPECT_FALSE(system.GetParameters().looping);
    EXPECT_EQ(4.0f, system.GetVelocityModule().y.scalar);
    EXPECT_FALSE(system.GetCollisionModule().collidesWithDynamic);
    // A name differing in case is not found; an object-reference curve binds nothing.
    GenericBinding other;
    EXPECT_FALSE(binder.GenerateBinding("initialmodule.gravitymodifier", false, other));
    CurveTarget target;
    EXPECT_EQ(kBindNothing, binder.BindValue(system, other, target));
    GenericBinding pptr;
    binder.GenerateBinding("looping", true, pptr);
    // The name is a valid one, so this flag is the reason that nothing binds. Setting it by hand
    // keeps the check independent of what GenerateBinding stores.
    pptr.isPPtrCurve = 1;
    EXPECT_EQ(kBindNothing, binder.BindValue(system, pptr, target));
}
