// The stored form of a system: the field order of class 198 version 4, a file written by the
// engine's writer passes the independent reader and reads back byte for byte, and the old-data
// conversions and load-time clamps of the main parameters and the modules.
#include "Particles/ParticleSystem.h"
#include "Particles/Tests/ParticleTestSupport.h"

#include "Serialization/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The tests create several systems, up to one per table row, and TearDown removes them so that
// none carries over into the next test.
class ParticleStoredForm : public ::testing::Test
{
protected:
    void TearDown() override { DestroyParticleSystemObjects(); }
};

// Old layouts, as files of older versions hold them. Only the fields a case needs are stored;
// the reader keeps the others as they are.
struct StoredInitialV1
{
    bool enabled = true;
    float inheritVelocity = 0.0f;
    // Must be the type name of the real module, since this struct stands in for it in the written
    // type tree.
    static const char* GetTypeString() { return "InitialModule"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // The version is set before the fields and goes with the data, so the reader can tell
        // which conversion applies.
        transfer.SetVersion(1);
        transfer.Transfer(enabled, "enabled");
        // The bool takes one byte. Align pads it to four, so that the float after it starts where
        // the layout expects it.
        transfer.Align();
        transfer.Transfer(inheritVelocity, "inheritVelocity");
    }
};

// Versions 1 and 2 share this layout and differ in the number alone, so a difference after reading
// comes from the version conversion.
struct StoredShape
{
    int version = 1;
    bool enabled = true;
    int type = kShapeCone;
    // Stored as false, so a true value after reading must have been set by the conversion.
    bool randomDirection = false;
    static const char* GetTypeString() { return "ShapeModule"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(randomDirection, "randomDirection");
        transfer.Align();
    }
};

// Version 1 has no maximum counts; from version 2 on they follow the minimum counts.
struct StoredEmission
{
    int version = 1;
    bool enabled = true;
    // Four different values, so that a check of the first and last slot would notice a shifted or
    // repeated one.
    int cnt[4] = {5, 6, 7, 8};
    int cntmax[4] = {0, 0, 0, 0};
    int burstCount = 2;
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        // The stored form has no array here: each slot is a field with its own numbered name.
        static const char* const kCnt[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        static const char* const kCntMax[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(cnt[i], kCnt[i]);
        if (version >= 2)
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(cntmax[i], kCntMax[i]);
        transfer.Transfer(burstCount, "m_BurstCount");
    }
};

// One struct for several versions of the main layout: the version number decides which fields are
// written and in which type. The nested modules carry version numbers of their own, so a case can
// age the system and a module separately.
struct StoredSystem
{
    int version = 1;
    float lengthInSec = 5.0f;
    float startDelayFloat = 1.5f;
    MinMaxCurve startDelay;
    float speed = 1.0f;
    bool looping = false;
    bool prewarm = false;
    int scalingMode = 0;
    int randomSeed = 0;
    StoredInitialV1 initial;
    StoredShape shape;
    StoredEmission emission;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(lengthInSec, "lengthInSec");
        // The name stays the same while the type changes from a float to a curve after version 1,
        // so the reader cannot go by the name alone.
        if (version <= 1)
            transfer.Transfer(startDelayFloat, "startDelay");
        else
            transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        // The two bools above take two bytes, and the padding brings the next integer to a
        // multiple of four.
        transfer.Align();
        // Left out for version 1, where the reader has to supply the value itself.
        if (version >= 2)
            transfer.Transfer(scalingMode, "scalingMode");
        transfer.Transfer(randomSeed, "randomSeed");
        // Written for version 1 alone, for the inherited velocity it holds. In later versions the
        // target keeps its own initial module.
        if (version <= 1)
            transfer.Transfer(initial, "InitialModule");
        transfer.Transfer(shape, "ShapeModule");
        transfer.Transfer(emission, "EmissionModule");
    }
};

// Values a damaged or hand-made file may hold (written raw, past the writer's own clamps).
struct StoredInitialRaw
{
    bool enabled = true;
    MinMaxCurve startLifetime;
    int maxNumParticles = -5;
    static const char* GetTypeString() { return "InitialModule"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(startLifetime, "startLifetime");
        transfer.Transfer(maxNumParticles, "maxNumParticles");
    }
};

// Lists the direct children in stored order and does not descend into them, so a module counts as
// one name.
std::vector<std::string> ChildNames(const TypeTreeIterator& node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    return names;
}
}  // namespace

TEST_F(ParticleStoredForm, FieldsComeInTheStoredOrder)
{
    ParticleSystem& system = CreateParticleSystemObject("order");
    TypeTree tree;
    GenerateTypeTreeOf(system, tree, 0);
    EXPECT_EQ(4, tree.Root().GetNode()->m_Version);
    const std::vector<std::string> expected = {
        "m_GameObject", "lengthInSec", "startDelay", "speed", "looping", "prewarm", "playOnAwake", "moveWithTransform", "autoRandomSeed",
        "scalingMode", "randomSeed", "InitialModule", "ShapeModule", "EmissionModule", "SizeModule", "RotationModule", "ColorModule",
        "UVModule", "VelocityModule", "InheritVelocityModule", "ForceModule", "ExternalForcesModule", "ClampVelocityModule",
        "SizeBySpeedModule", "RotationBySpeedModule", "ColorBySpeedModule", "CollisionModule", "TriggerModule", "SubModule"};
    // Comparing the whole list catches a field that is missing, added or moved, and the failure
    // prints both lists.
    EXPECT_EQ(expected, ChildNames(tree.Root()));
    // Every module starts with its enabled byte.
    for (int i = 0; i < kParticleModuleCount; ++i)
    {
        // The table's name serves twice: as the field name in the system and as the type name of
        // the module, and both are checked.
        const char* name = GetParticleModuleTable()[i].typeName;
        const TypeTreeIterator module = tree.Root().FindChildByPath(name);
        // Has to stop here, because the next lines read from the iterator.
        ASSERT_FALSE(module.IsNull()) << name;
        EXPECT_STREQ(name, module.Type());
        EXPECT_STREQ("enabled", module.FirstChild().Name()) << name;
    }
}

TEST_F(ParticleStoredForm, AWrittenFilePassesTheIndependentReaderAndReadsBackByteForByte)
{
    ParticleSystem& system = CreateParticleSystemObject("stored");
    system.GetParameters().lengthInSec = 3.5f;
    system.GetParameters().randomSeed = 777;
    system.GetInitialModule().startLifetime.SetConstant(2.25f);
    // Two bursts with a marked count in slot 1, the last one in use, which is looked up again at
    // the end.
    system.GetEmissionModule().burstCount = 2;
    system.GetEmissionModule().cnt[1] = 12;
    system.GetShapeModule().type = kShapeBox;
    system.GetColorModule().enabled = true;
    system.GetCollisionModule().quality = 2;

    // The extra parentheses are needed: without them C++ would read the line as the declaration of
    // a function named writer.
    SerializedFileWriter writer((SerializedFileWriteOptions()));
    writer.AddObject(1, kClassIDParticleSystem, system);
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / ("qorva_stored_" + std::to_string(getpid()) + ".assets");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));
    const std::string output = RunParticleModel("../../../../Tools/DemoGame/Tests/read_serialized_file.py", path.string());
    std::filesystem::remove(path);
    EXPECT_NE(std::string::npos, output.find("type 198 script -1")) << output;
    EXPECT_NE(std::string::npos, output.find("class 198 script -1")) << output;
    // The two checks work as a pair. One good object is enough for " ok" to be found, so the
    // absence of "MISMATCH" must be checked as well.
    EXPECT_NE(std::string::npos, output.find(" ok")) << output;
    EXPECT_EQ(std::string::npos, output.find("MISMATCH")) << output;

    // Streamed bytes read into a fresh system write the same bytes again, by both readers.
    const dynamic_array<uint8_t> bytes = WriteValueBytes(system);
    ParticleSystem& copy = CreateParticleSystemObject("copy");
    // The reader must consume exactly what was written; a smaller number would mean that bytes
    // were left over.
    EXPECT_EQ(bytes.size(), ReadValueBytes(copy, bytes));
    const dynamic_array<uint8_t> again = WriteValueBytes(copy);
    // std::equal takes its length from the first range, so equal sizes must be certain before it
    // reads the second.
    ASSERT_EQ(bytes.size(), again.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), again.begin()));
    ParticleSystem& safe = CreateParticleSystemObject("safe");
    // The second route: the fields are matched through the type tree rather than read straight
    // from the stream, and the outcome must be the same bytes.
    ReadThroughTypeTree(system, safe);
    const dynamic_array<uint8_t> third = WriteValueBytes(safe);
    ASSERT_EQ(bytes.size(), third.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), third.begin()));
    // Equal bytes show that two systems agree; these lines show that they agree on the values set
    // above.
    EXPECT_EQ(12, safe.GetEmissionModule().cnt[1]);
    EXPECT_TRUE(safe.GetColorModule().enabled);
}

TEST_F(ParticleStoredForm, OldDataIsConverted)
{
    // One table row per conversion: prepare changes the default version 1 data, and check looks at
    // the system read from it. The members are plain function pointers, so the lambdas cannot
    // capture anything.
    struct Case
    {
        const char* name;
        void (*prepare)(StoredSystem&);
        void (*check)(ParticleSystem&);
    };
    const Case cases[] = {
        {"version 1 start delay is a float", [](StoredSystem&) {},
         [](ParticleSystem& s) {
             // The stored float 1.5 becomes a constant curve with that value.
             EXPECT_EQ(1.5f, s.GetParameters().startDelay.scalar);
             EXPECT_EQ(kMinMaxConstant, s.GetParameters().startDelay.minMaxState);
         }},
        {"version 1 has no scaling mode", [](StoredSystem&) {}, [](ParticleSystem& s) { EXPECT_EQ(2, s.GetParameters().scalingMode); }},
        {"version 3 seed 0 draws its seeds", [](StoredSystem& o) { o.version = 3; },
         [](ParticleSystem& s) { EXPECT_TRUE(s.GetParameters().autoRandomSeed); }},
        {"version 3 seed 1234 keeps it",
         [](StoredSystem& o) {
             // The stored data has no autoRandomSeed field, so the reader derives it from the
             // seed: 0 turns it on, and any other seed such as 1234 is kept with it off.
             o.version = 3;
             o.randomSeed = 1234;
         },
         [](ParticleSystem& s) {
             EXPECT_FALSE(s.GetParameters().autoRandomSeed);
             EXPECT_EQ(1234, s.GetParameters().randomSeed);
         }},
        {"version 1 inherited velocity enables the module", [](StoredSystem& o) { o.initial.inheritVelocity = 0.5f; },
         [](ParticleSystem& s) {
             // The value moves from the old initial module into a module of its own, which is
             // switched on for it. The next case shows that 0 leaves that module off.
             EXPECT_TRUE(s.GetInheritVelocityModule().enabled);
             EXPECT_EQ(kMinMaxConstant, s.GetInheritVelocityModule().m_Curve.minMaxState);
             EXPECT_EQ(0.5f, s.GetInheritVelocityModule().m_Curve.scalar);
         }},
        {"version 1 inherited velocity 0 leaves the module", [](StoredSystem&) {},
         [](ParticleSystem& s) { EXPECT_FALSE(s.GetInheritVelocityModule().enabled); }},
        {"version 1 emission copies the minimum counts", [](StoredSystem&) {},
         [](ParticleSystem& s) {
             // The minimum counts 5 to 8 must appear as maximum counts too, which makes each burst
             // a fixed number.
             EXPECT_EQ(5, s.GetEmissionModule().cntmax[0]);
             EXPECT_EQ(8, s.GetEmissionModule().cntmax[3]);
         }},
        {"version 1 cone gets random directions", [](StoredSystem&) {}, [](ParticleSystem& s) { EXPECT_TRUE(s.GetShapeModule().randomDirection); }},
        {"version 2 cone keeps its directions", [](StoredSystem& o) { o.shape.version = 2; },
         [](ParticleSystem& s) { EXPECT_FALSE(s.GetShapeModule().randomDirection); }},
        {"a burst count above four reads as four",
         [](StoredSystem& o) {
             // Emission version 2 stores its maximum counts, so this case tests the limit on the
             // count without the version 1 conversion.
             o.emission.version = 2;
             o.emission.burstCount = 9;
         },
         [](ParticleSystem& s) { EXPECT_EQ(4, s.GetEmissionModule().burstCount); }},
        {"a negative burst count reads as none",
         [](StoredSystem& o) {
             o.emission.version = 2;
             o.emission.burstCount = -3;
         },
         [](ParticleSystem& s) { EXPECT_EQ(0, s.GetEmissionModule().burstCount); }},
        {"durations and speed are clamped",
         [](StoredSystem& o) {
             // Both values lie below their range: the duration rises to 0.1 and the speed to 0.
             // The next case covers the duration's upper end, 100000.
             o.lengthInSec = 0.0f;
             o.speed = -2.0f;
         },
         [](ParticleSystem& s) {
             EXPECT_EQ(0.1f, s.GetParameters().lengthInSec);
             EXPECT_EQ(0.0f, s.GetParameters().speed);
         }},
        {"a long duration is clamped", [](StoredSystem& o) { o.lengthInSec = 250000.0f; },
         [](ParticleSystem& s) { EXPECT_EQ(100000.0f, s.GetParameters().lengthInSec); }},
        {"a looping prewarmed system loses its start delay",
         [](StoredSystem& o) {
             // Version 4 stores the delay as a curve, so the case can start from a random mode
             // with a scalar of 2 and show that both are reset.
             o.version = 4;
             o.looping = o.prewarm = true;
             o.startDelay.minMaxState = kMinMaxRandomConstants;
             o.startDelay.scalar = 2.0f;
         },
         [](ParticleSystem& s) {
             EXPECT_EQ(kMinMaxConstant, s.GetParameters().startDelay.minMaxState);
             EXPECT_EQ(0.0f, s.GetParameters().startDelay.scalar);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that one case's changes don't reach the next.
        StoredSystem stored;
        c.prepare(stored);
        ParticleSystem& system = CreateParticleSystemObject(c.name);
        // Writes the old layout with its own type tree and reads it into a current system, so the
        // conversions run as they would for an old file.
        ReadThroughTypeTree(stored, system);
        c.check(system);
    }
}

TEST_F(ParticleStoredForm, ModuleClampsAfterReading)
{
    ParticleSystem& source = CreateParticleSystemObject("source");
    // Holds a maximum particle count of -5 by default; the lifetime of 0 is set below.
    StoredInitialRaw stored;
    stored.startLifetime.SetConstant(0.0f);
    InitialModule& initial = source.GetInitialModule();
    // Reads the module alone, without the system around it, and so the consistency check is called
    // by hand on the next line.
    ReadThroughTypeTree(stored, initial);
    initial.CheckConsistency();
    // The negative limit becomes 0, while the lifetime rises to a small positive minimum of 0.05.
    EXPECT_EQ(0, initial.maxNumParticles);
    EXPECT_EQ(0.05f, initial.startLifetime.scalar);
}
