// SpeedTree wind: the stored record against an independent Python writer (both byte orders, the
// defaults), the simulation against an independent Python model (Tests/Data/speedtree_wind_model.py),
// and the wind manager's shared and local winds, per-tree clocks and shader properties.
#include "Terrain/SpeedTreeWind.h"
#include "Terrain/SpeedTreeWindManager.h"
#include "Terrain/Tests/TerrainTestSupport.h"
#include "Terrain/WindZone.h"

#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace terraintest;

namespace
{
// Reads the whole file as raw bytes: binary mode stops newline translation, and the stream-buffer
// iterators skip no whitespace. A file that cannot be opened gives an empty array, not an error,
// so a caller that depends on the content has to check the size.
dynamic_array<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(reinterpret_cast<const uint8_t*>(data.data()), reinterpret_cast<const uint8_t*>(data.data()) + data.size());
    return bytes;
}

// Runs the Python writer and returns the path prefix to which callers add ".le", ".be" or
// ".defaults". The tag keeps tests of one process apart, and the process id keeps processes
// running at the same time apart. A failed run is recorded by EXPECT, but the prefix is still
// returned. The caller removes the files.
std::string WriterPrefix(const char* tag)
{
    const std::string prefix = std::string(testing::TempDir()) + "/qorva_speedtree_" + tag + "_" + std::to_string(getpid());
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_TERRAIN_TEST_DATA + "/speedtree_wind_writer.py " + prefix;
    EXPECT_EQ(std::system(command.c_str()), 0);
    return prefix;
}

// Float i of the writer's record (stream order) is 0.01 i + 0.5; flag k is set when k % 3 == 1.
float WriterValue(int i) { return float(0.01 * i + 0.5); }

TEST(SpeedTreeWind, StoredRecordEqualsTheIndependentWriter)
{
    const std::string prefix = WriterPrefix("record");
    const dynamic_array<uint8_t> le = ReadBytes(prefix + ".le"), be = ReadBytes(prefix + ".be"), defaults = ReadBytes(prefix + ".defaults");
    // The sizes are asserted before reading, so an empty or short file ends the test here and does
    // not go through the readers.
    ASSERT_EQ(le.size(), 1376u);
    ASSERT_EQ(be.size(), 1376u);
    SpeedTreeWind native, swapped;
    Read(native, le);
    Read<true>(swapped, be);
    // One spot check: a member as read, and the place of its float in the stream. The value alone
    // identifies the place, since WriterValue differs for each index.
    struct Field
    {
        const char* name;
        float value;
        int index;  // in stream order
    };
    const SParams& p = native.m_sParams;
    // An index is the start of the group plus the offset within it. Oscillation rows hold 10
    // floats and begin after the first 4, so [3][7] is 4 + 3 * 10 + 7 = 41 and must read as 0.91.
    // The branch groups start at 126 and 159, 33 floats apart, and the leaf groups at 192 and 248,
    // 56 apart. A member added, dropped or moved in the record shifts the later indices.
    const Field fields[] = {
        {"m_fStrengthResponse", p.m_fStrengthResponse, 0},
        {"Oscillation3_7", p.m_afOscillation[3][7], 4 + 37},
        {"m_fGlobalHeightExponent", p.m_fGlobalHeightExponent, 105},
        {"m_afGlobalDirectionAdherence_9", p.m_afGlobalDirectionAdherence[9], 125},
        {"BranchLevel1.m_afWhip_0", p.m_sBranchLevel1.m_afWhip[0], 126 + 20},
        {"BranchLevel2.m_fTwitch", p.m_sBranchLevel2.m_fTwitch, 159 + 31},
        {"LeafGroup1.m_afTwitchThrow_4", p.m_sLeafGroup1.m_afTwitchThrow[4], 192 + 44},
        {"LeafGroup2.m_fLeewardScalar", p.m_sLeafGroup2.m_fLeewardScalar, 248 + 55},
        {"m_afFrondRippleDistance_0", p.m_afFrondRippleDistance[0], 304},
        {"m_fGustFallScalar", p.m_fGustFallScalar, 332},
        {"BranchWindAnchor1", native.m_afBranchWindAnchor[1], 334},
        {"m_fMaxBranchLevel1Length", native.m_fMaxBranchLevel1Length, 336},
    };
    // These fields are samples spread over the record; the byte comparison further down covers the
    // members not listed here.
    for (const Field& f : fields)
        EXPECT_FLOAT_EQ(f.value, WriterValue(f.index)) << f.name;
    // Flags 1, 4, 7 and so on must be set and the others clear, which shows a shift by one or two
    // places as well as a flag that was lost.
    for (int k = 0; k < SpeedTreeWind::kOptionCount; ++k)
        EXPECT_EQ(native.m_abOptions[k], k % 3 == 1) << SpeedTreeOptionName(k);
    // The swapped reader gives the same record; the writer gives the little-endian bytes back.
    const dynamic_array<uint8_t> fromNative = Write(native), fromSwapped = Write(swapped);
    // The size must match before memcmp, which would otherwise read past the end of a shorter
    // result.
    ASSERT_EQ(fromNative.size(), le.size());
    EXPECT_EQ(std::memcmp(fromNative.data(), le.data(), le.size()), 0);
    EXPECT_EQ(std::memcmp(fromSwapped.data(), le.data(), le.size()), 0);
    // A fresh record writes the defaults.
    SpeedTreeWind fresh;
    const dynamic_array<uint8_t> written = Write(fresh);
    ASSERT_EQ(written.size(), defaults.size());
    EXPECT_EQ(std::memcmp(written.data(), defaults.data(), defaults.size()), 0);
    // A record that has not been advanced reports -1 as its last time, which cannot be confused
    // with an advance to time 0, and it points along +x.
    EXPECT_EQ(fresh.GetLastTime(), -1.0);
    EXPECT_EQ(fresh.GetCurrentDirection(), Vector3f(1, 0, 0));
    for (const char* suffix : {".le", ".be", ".defaults"})
        std::remove((prefix + suffix).c_str());
}

// Sets, advances (some disabled) and the model's tables after every advance.
TEST(SpeedTreeWind, SimulationEqualsTheIndependentModel)
{
    // The same record and the same list of operations drive both the C++ wind and the Python
    // model, so a difference in a table comes from the simulation and not from its input.
    const std::string prefix = WriterPrefix("simulation");
    SpeedTreeWind wind;
    Read(wind, ReadBytes(prefix + ".le"));
    // "advance" takes a time and an enabled flag, "vector" the three components of a wind vector.
    // The script changes the vector in the middle of a run, advances once while disabled (2.125),
    // sets a zero vector, and ends with long steps such as 9 to 30. Times must rise, as both sides
    // carry state from one advance to the next.
    const char* const operations[] = {
        "advance 0 1",           "vector 0 0 0.3",   "advance 0.25 1", "advance 0.5 1",     "vector 0.8 0.4 0.2", "advance 0.75 1",
        "advance 1.5 1",         "vector -1.3 0 0",  "advance 2 1",    "advance 2.125 0",   "advance 2.5 1",      "vector 0 0 0",
        "advance 3 1",           "advance 4.5 1",    "vector 0 2 0",   "advance 5 1",       "advance 9 1",        "advance 30 1",
    };
    const std::string opsPath = prefix + ".ops", outPath = prefix + ".out";
    {
        // The inner scope closes the stream, which flushes the operations to disk before the
        // Python process opens the file.
        std::ofstream ops(opsPath);
        for (const char* op : operations)
            ops << op << "\n";
    }
    // The arguments are the record, the operations and the output path, in that order. The model
    // writes all its tables in one run, and the loop below reads them back one per advance.
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_TERRAIN_TEST_DATA + "/speedtree_wind_model.py " + prefix +
                                ".le " + opsPath + " " + outPath;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream expected(outPath);
    int advances = 0;
    bool sawTransition = false, sawSettled = false;
    for (const char* op : operations)
    {
        std::istringstream fields(op);
        std::string verb;
        fields >> verb;
        // A vector operation yields no table in the model's output, so nothing is read from the
        // expected stream before going on.
        if (verb == "vector")
        {
            float x, y, z;
            fields >> x >> y >> z;
            wind.SetWindVector(Vector3f(x, y, z));
            continue;
        }
        double t;
        int enabled;
        fields >> t >> enabled;
        wind.Advance(enabled != 0, t);
        ++advances;
        std::string tag;
        // The tag opens each table. Asserting it stops the test when the output ends early or the
        // two sides lose step, before unrelated numbers are compared.
        expected >> tag;
        ASSERT_EQ(tag, "table");
        // 71 values: 15 vectors of 4 components (0 to 59), 10 frame increments (60 to 69) and the
        // transition flag (70).
        std::vector<double> values(71);
        for (double& v : values)
            expected >> v;
        SCOPED_TRACE(op);
        const Vector4f* table = wind.GetShaderTable();
        for (int i = 0; i < 15; ++i)
            for (int k = 0; k < 4; ++k)
            {
                const double e = values[size_t(i * 4 + k)];
                // The tolerance is absolute up to a magnitude of 1 and relative above it: 2e-5 for
                // an expected 0.5, 6e-4 for an expected 30. Growing phases would otherwise fail on
                // single-precision rounding alone.
                ASSERT_NEAR(table[i][k], e, 2e-5 * std::max(1.0, std::fabs(e))) << "vector " << i << " component " << k;
            }
        for (int r = 0; r < 10; ++r)
            ASSERT_NEAR(wind.GetFrameIncrements()[r], values[size_t(60 + r)], 2e-5 * std::max(1.0, std::fabs(values[size_t(60 + r)])));
        EXPECT_EQ(wind.IsInTransition(), values[70] != 0.0);
        // These two flags record that the script has passed through both a transition and a
        // settled wind of non-zero strength. Without them, an edit to the script could leave one
        // phase untested while the test still passed.
        sawTransition |= wind.IsInTransition();
        sawSettled |= !wind.IsInTransition() && wind.GetCurrentStrength() > 0.0f;
    }
    // The count has to follow the script: 13 of its 18 operations are advances.
    EXPECT_EQ(advances, 13);
    EXPECT_TRUE(sawTransition);
    EXPECT_TRUE(sawSettled);
    for (const char* suffix : {".le", ".be", ".defaults", ".ops", ".out"})
        std::remove((prefix + suffix).c_str());
}

// Plain pointers to one zone built by MakeZone. Both are stale once DestroyZone has run, because
// it does not clear them.
struct Zone
{
    GameObject* go;
    WindZone* zone;
};

// Builds a game object with a transform and a wind zone by hand. In these tests mode 0 stands for
// a directional zone and mode 1 for a spherical one. The position, mode, strength and radius are
// all set before AddToManager, so the zone is complete when it is registered. Each zone needs a
// matching DestroyZone, or it would still be registered in later tests.
Zone MakeZone(int mode, const Vector3f& position, float main, float radius)
{
    Zone z;
    z.go = NewObject<GameObject>();
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*z.go, transform);
    transform->SetLocalPosition(position);
    z.zone = NewObject<WindZone>();
    GameObject::AddComponentInternal(*z.go, z.zone);
    z.zone->SetMode(mode);
    z.zone->SetWindMain(main);
    z.zone->SetRadius(radius);
    z.zone->AddToManager();
    return z;
}

// Undoes MakeZone in reverse: the zone leaves the manager first, while it still exists, and then
// its game object is destroyed.
void DestroyZone(Zone& z)
{
    z.zone->RemoveFromManager();
    DestroyObjectHighLevel(z.go);
}

TEST(SpeedTreeWindManager, SharedWindsFollowTheDirectionalZones)
{
    SpeedTreeWindManager manager;
    SpeedTreeWindAsset* a = NewObject<SpeedTreeWindAsset>();
    SpeedTreeWindAsset* b = NewObject<SpeedTreeWindAsset>();
    // Moves the manager's clock off zero before anything is registered, so that the check on the
    // last time can tell the manager's time from a default.
    manager.Update(2.0f);
    manager.RegisterWind(a->GetWind());
    manager.RegisterWind(b->GetWind());
    // Registering the same wind twice must not add a second entry; the list stays at two, in the
    // order of registration.
    manager.RegisterWind(a->GetWind());
    ASSERT_EQ(manager.GetRegisteredWinds().size(), 2u);
    EXPECT_EQ(manager.GetRegisteredWinds()[0].wind, &a->GetWind());
    // Registered in its calm form at the manager's time.
    EXPECT_EQ(a->GetWind().GetLastTime(), 2.0);
    EXPECT_EQ(a->GetWind().GetShaderTable()[0], Vector4f(1, 0, 0, 0));
    EXPECT_EQ(a->GetWind().GetShaderTable()[14], Vector4f(0, 0, 0, 1));

    // One directional zone along +z: the tree using a asks for it; b stays unused.
    Zone zone = MakeZone(0, Vector3f(0, 0, 0), 1.0f, 20.0f);
    SpeedTreeLocalWind* slot = nullptr;
    SpeedTreeWindInstance instance;
    const AABB box(Vector3f(5, 0, 5), Vector3f(1, 2, 1));
    // With only a directional zone present the tree shares the asset's wind and its slot stays
    // null. The call also marks the wind as in use, which is why the next Update gives a target to
    // a and not to b.
    EXPECT_EQ(manager.GetWindForInstance(box, slot, *a), &a->GetWind());
    EXPECT_EQ(slot, nullptr);
    manager.Update(3.0f);
    // The zone's transform has no rotation, so its direction is +z, and its main value of 1
    // becomes the target strength.
    EXPECT_EQ(a->GetWind().GetTargetDirection(), Vector3f(0, 0, 1));
    EXPECT_FLOAT_EQ(a->GetWind().GetTargetStrength(), 1.0f);
    EXPECT_EQ(b->GetWind().GetTargetStrength(), 0.0f);
    EXPECT_EQ(b->GetWind().GetLastTime(), 3.0);  // only its time moved
    // From strength 0 the target is reached the strength response (5 s) after the wind's last
    // time when the target was set (2).
    manager.GetWindForInstance(box, slot, *a);
    // The wind is asked for again before each Update, as a renderer would do each frame. At 6.9,
    // 4.9 of the 5 seconds have passed and the strength is still short of 1; at 7.0 the full 5
    // have passed and it is reached.
    manager.Update(6.9f);
    EXPECT_LT(a->GetWind().GetCurrentStrength(), 1.0f);
    EXPECT_TRUE(a->GetWind().IsInTransition());
    manager.GetWindForInstance(box, slot, *a);
    manager.Update(7.0f);
    EXPECT_FLOAT_EQ(a->GetWind().GetCurrentStrength(), 1.0f);

    // The second call finds nothing to remove and must leave b's entry alone.
    manager.UnregisterWind(a->GetWind());
    manager.UnregisterWind(a->GetWind());
    ASSERT_EQ(manager.GetRegisteredWinds().size(), 1u);
    EXPECT_EQ(manager.GetRegisteredWinds()[0].wind, &b->GetWind());
    DestroyZone(zone);
    DestroySingleObject(a);
    DestroySingleObject(b);
}

TEST(SpeedTreeWindManager, LocalWindsClocksAndShaderProperties)
{
    SpeedTreeWindManager manager;
    SpeedTreeWindAsset* asset = NewObject<SpeedTreeWindAsset>();
    // Non-zero entries at both ends of oscillation 0 give the first clock something to advance by;
    // the check below that it rises above 0 rests on them.
    asset->GetWind().m_sParams.m_afOscillation[0][0] = 2.0f;
    asset->GetWind().m_sParams.m_afOscillation[0][9] = 2.0f;
    manager.RegisterWind(asset->GetWind());
    SpeedTreeLocalWind* slot = nullptr;
    SpeedTreeWindInstance instance;
    // A value that cannot come from the calm wind, so that reading 0 afterwards proves the clocks
    // were cleared and not just left alone.
    instance.clocks[3] = 7.0f;
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

    // No zone at all: the calm shared wind is not used; the instance and the sheet are zeroed.
    EXPECT_EQ(manager.UpdateWindInstance(instance, slot, box, *asset), nullptr);
    EXPECT_EQ(instance.clocks[3], 0.0f);
    ShaderPropertySheet sheet(kMemTempAlloc), billboard(kMemTempAlloc);
    SetupWindPropertyLayout(sheet, false);
    sheet.ComputeHash();
    // The hash of the sheet as laid out, before any wind is written. Writing a null wind has to
    // give the same hash, so it must leave the same zero values.
    const uint32_t zeroHash = sheet.GetHash();
    SetWindShaderProperties(sheet, false, nullptr, instance);
    EXPECT_EQ(sheet.GetHash(), zeroHash);

    // Inside a spherical zone the tree gets a local wind of its own, turning towards the zone.
    Zone sphere = MakeZone(1, Vector3f(0.5f, 0, 0), 2.0f, 30.0f);
    // The slot is passed by reference: the manager puts the tree's own wind in it, and the
    // returned pointer must be the wind inside that slot.
    SpeedTreeWind* local = manager.UpdateWindInstance(instance, slot, box, *asset);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(local, &slot->wind);
    EXPECT_EQ(manager.GetLocalWindCount(), 1u);
    EXPECT_GT(local->GetTargetStrength(), 0.0f);
    // Starts a new frame for the manager, so that the next call is allowed to step the clocks.
    manager.Update(1.0f);
    // Two calls in one frame step the clocks once.
    manager.UpdateWindInstance(instance, slot, box, *asset);
    // Kept after the first call of the frame. The second call has to leave it unchanged, otherwise
    // a tree updated twice in a frame would sway at double speed.
    const float once = instance.clocks[0];
    manager.UpdateWindInstance(instance, slot, box, *asset);
    EXPECT_EQ(instance.clocks[0], once);
    EXPECT_GT(once, 0.0f);
    SetWindShaderProperties(sheet, false, local, instance);
    const int global = sheet.FindProperty(Tinctor::FastPropertyName("_ST_WindGlobal"), kShaderPropVector);
    ASSERT_GE(global, 0);
    EXPECT_EQ(sheet.GetVector(global).r, once);  // the tree's own clock, not the wind's
    const int enabled = sheet.FindProperty(Tinctor::FastPropertyName("_WindEnabled"), kShaderPropFloat);
    EXPECT_EQ(sheet.GetFloat(enabled), 1.0f);
    CopyBillboardWindProperties(billboard, sheet);
    const int billboardGlobal = billboard.FindProperty(Tinctor::FastPropertyName("_ST_WindGlobal"), kShaderPropVector);
    ASSERT_GE(billboardGlobal, 0);
    // The copy for billboards takes the vector from the tree's sheet but has 0 in the first
    // component, where the tree's sheet holds its clock.
    EXPECT_EQ(billboard.GetVector(billboardGlobal).r, 0.0f);
    EXPECT_EQ(billboard.GetVector(billboardGlobal).g, sheet.GetVector(global).g);

    // Out of the zone the local wind turns back; settled on the (zero) global wind it is released.
    DestroyZone(sphere);
    float t = 1.0f;
    // Each pass is one frame of 0.1 s, and the loop ends as soon as the slot becomes null. The
    // limit of 400 frames, about 40 s, keeps a wind that is not released from looping forever; the
    // check after the loop then fails.
    for (int frame = 0; frame < 400 && slot != nullptr; ++frame)
    {
        manager.UpdateWindInstance(instance, slot, box, *asset);
        t += 0.1f;
        manager.Update(t);
    }
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(manager.GetLocalWindCount(), 0u);
    manager.UnregisterWind(asset->GetWind());
    DestroySingleObject(asset);
}
}  // namespace

// A laid-out sheet gets its wind values as one block; a sheet of any other layout gets them by
// name. Both must hold the same values, field by field, and the same hash, for every tree.
TEST(SpeedTreeWindManager, PreparedSheetGetsTheSameValuesAsNamedWrites)
{
    // The order is that of the shader table: names[i] belongs to table vector i. The indices used
    // below (1 for the clock of the whole tree, 6 for the adherences) depend on it.
    const char* const names[SpeedTreeWind::kShaderVectorCount] = {
        "_ST_WindVector",       "_ST_WindGlobal",      "_ST_WindBranch",         "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
        "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",
        "_ST_WindLeaf1Twitch",  "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble",    "_ST_WindLeaf2Twitch",  "_ST_WindFrondRipple",
    };
    struct Tree
    {
        Vector3f direction;
        float strength;
        double time;
        float clockBase;
        bool billboard;
    };
    // The time falls from 12 back to 0.25 at the fifth tree, on the same wind object. This does no
    // harm here, because the expected values are taken from that wind's table after the advance
    // and not from a model.
    const Tree trees[] = {
        {Vector3f(1, 0, 0), 0.5f, 0.25, 0.0f, false},     {Vector3f(0, 0, 1), 1.0f, 2.0, 3.5f, false},
        {Vector3f(-0.6f, 0, 0.8f), 2.5f, 7.5, -1.25f, false}, {Vector3f(0, 1, 0), 0.75f, 12.0, 100.0f, false},
        {Vector3f(1, 0, 0), 0.5f, 0.25, 0.0f, true},      {Vector3f(0.8f, 0, -0.6f), 1.5f, 4.0, 9.0f, true},
    };
    SpeedTreeWind wind;
    // Fills the table with a different value in each entry, from 0.25 up to 5.2, so that the ten
    // oscillations do not behave alike.
    for (int r = 0; r < 10; ++r)
        for (int i = 0; i < 10; ++i)
            wind.m_sParams.m_afOscillation[r][i] = 0.25f + 0.05f * float(r * 10 + i);
    // One sheet of each form kept from tree to tree, as a tree's renderer keeps its sheet: after
    // the first write its layout is not checked again while it carries the layout's tag.
    ShaderPropertySheet kept[2] = {ShaderPropertySheet(kMemTempAlloc), ShaderPropertySheet(kMemTempAlloc)};
    // Index 0 is the tree form and index 1 the billboard form; the loop below picks between them
    // by tree.billboard.
    SetupWindPropertyLayout(kept[0], false);
    SetupWindPropertyLayout(kept[1], true);
    for (const Tree& tree : trees)
    {
        SCOPED_TRACE(tree.time);
        wind.SetDirectionAndStrength(tree.direction, tree.strength);
        wind.Advance(true, tree.time);
        SpeedTreeWindInstance instance;
        // Ten different clocks per tree. With a base of 3.5 they are 3.875, 4.25, 4.625 and so on,
        // so a clock written to the wrong place does not match.
        for (int c = 0; c < SpeedTreeWind::kOscillationCount; ++c)
            instance.clocks[c] = tree.clockBase + 0.375f * float(c + 1);

        // What the sheet must hold: the wind's table with the tree's clocks in the time components.
        std::vector<int> vectors;
        std::vector<Vector4f> expected;
        const Vector4f* table = wind.GetShaderTable();
        if (tree.billboard)
        {
            // A billboard holds three vectors only, and the clock component of the second is zero
            // whatever the instance's clocks are.
            vectors = {0, 1, 6};
            expected = {table[0], Vector4f(0, table[1].y, table[1].z, table[1].w), table[6]};
        }
        else
        {
            const float* c = instance.clocks;
            expected.assign(table, table + SpeedTreeWind::kShaderVectorCount);
            // Entry k gives the table vector and the component that take clock k. Clocks 1 and 2
            // both go into vector 2, as x and z; clock 5 goes into the z of vector 10.
            const std::pair<int, int> slots[10] = {{1, 0}, {2, 0}, {2, 2}, {8, 0}, {9, 0}, {10, 2}, {11, 0}, {12, 0}, {13, 2}, {14, 0}};
            // The pointer step from x relies on the four components of a Vector4f lying next to
            // each other.
            for (int k = 0; k < 10; ++k)
                (&expected[size_t(slots[k].first)].x)[slots[k].second] = c[k];
            for (int i = 0; i < SpeedTreeWind::kShaderVectorCount; ++i)
                vectors.push_back(i);
        }

        // Three sheets are made anew for each tree: one with the prepared layout, one empty, and
        // one whose layout is broken by an extra property. The kept sheet joins them as the
        // fourth.
        ShaderPropertySheet prepared(kMemTempAlloc), fresh(kMemTempAlloc), other(kMemTempAlloc);
        SetupWindPropertyLayout(prepared, tree.billboard);
        prepared.ComputeHash();
        SetupWindPropertyLayout(other, tree.billboard);
        other.SetFloat(Tinctor::FastPropertyName("_OtherValue"), 4.0f);
        ShaderPropertySheet& reused = kept[tree.billboard ? 1 : 0];
        for (ShaderPropertySheet* sheet : {&prepared, &fresh, &other, &reused})
            SetWindShaderProperties(*sheet, tree.billboard, &wind, instance);
        // A non-null checked layout shows that the block write was taken, and a null one that the
        // values went in by name. Equal values alone could not tell the two ways apart.
        EXPECT_NE(reused.GetCheckedLayout(), nullptr);
        EXPECT_EQ(other.GetCheckedLayout(), nullptr) << "not the prepared layout";

        for (ShaderPropertySheet* sheet : {&prepared, &fresh, &other, &reused})
        {
            const int enabled = sheet->FindProperty(Tinctor::FastPropertyName("_WindEnabled"), kShaderPropFloat);
            ASSERT_GE(enabled, 0);
            EXPECT_EQ(sheet->GetFloat(enabled), 1.0f);
            for (size_t k = 0; k < vectors.size(); ++k)
            {
                const int at = sheet->FindProperty(Tinctor::FastPropertyName(names[vectors[k]]), kShaderPropVector);
                ASSERT_GE(at, 0) << names[vectors[k]];
                const ColorRGBAf v = sheet->GetVector(at);
                // The sheet returns a vector as a colour, so r, g, b and a stand for x, y, z and
                // w. The comparison is exact because the values are copied and not computed again.
                EXPECT_EQ(v.r, expected[k].x) << names[vectors[k]];
                EXPECT_EQ(v.g, expected[k].y) << names[vectors[k]];
                EXPECT_EQ(v.b, expected[k].z) << names[vectors[k]];
                EXPECT_EQ(v.a, expected[k].w) << names[vectors[k]];
            }
        }
        // The named writes into an empty sheet lay it out in the same order: the same bytes, the same hash.
        EXPECT_EQ(prepared.GetPropertyCount(), int(vectors.size()) + 1);
        // A tree's sheet has 16 properties, the 15 vectors and _WindEnabled; a billboard's has 4.
        EXPECT_EQ(fresh.GetPropertyCount(), prepared.GetPropertyCount());
        ASSERT_EQ(fresh.GetDataSize(), prepared.GetDataSize());
        EXPECT_EQ(std::memcmp(fresh.GetValueData(0), prepared.GetValueData(0), size_t(prepared.GetDataSize())), 0);
        EXPECT_EQ(fresh.GetHash(), prepared.GetHash());
        EXPECT_NE(prepared.GetHash(), 0u);
        EXPECT_EQ(other.GetPropertyCount(), prepared.GetPropertyCount() + 1);
        ASSERT_EQ(reused.GetDataSize(), prepared.GetDataSize());
        EXPECT_EQ(std::memcmp(reused.GetValueData(0), prepared.GetValueData(0), size_t(prepared.GetDataSize())), 0);
        EXPECT_EQ(reused.GetHash(), prepared.GetHash());
    }

    // A kept sheet whose layout changed after its tag was given is written by name again.
    kept[0].SetFloat(Tinctor::FastPropertyName("_OtherValue"), 4.0f);
    SpeedTreeWindInstance instance;
    SetWindShaderProperties(kept[0], false, &wind, instance);
    EXPECT_EQ(kept[0].GetCheckedLayout(), nullptr);
    // _WindEnabled, the 15 vectors and the added value make 17: writing by name must reuse the
    // existing properties and not append second copies.
    EXPECT_EQ(kept[0].GetPropertyCount(), 1 + SpeedTreeWind::kShaderVectorCount + 1);
    const int extra = kept[0].FindProperty(Tinctor::FastPropertyName("_OtherValue"), kShaderPropFloat);
    ASSERT_GE(extra, 0);
    EXPECT_EQ(kept[0].GetFloat(extra), 4.0f);
    const int global = kept[0].FindProperty(Tinctor::FastPropertyName("_ST_WindGlobal"), kShaderPropVector);
    ASSERT_GE(global, 0);
    EXPECT_EQ(kept[0].GetVector(global).r, 0.0f) << "the fresh instance's first clock";
    EXPECT_EQ(kept[0].GetVector(global).g, wind.GetShaderTable()[1].y);
}
