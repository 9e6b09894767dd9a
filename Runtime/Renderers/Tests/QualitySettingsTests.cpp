// QualitySettings: the built-in levels against a hand transcription of the levels table
// (Data/quality_levels.json), the limits, the choice of level with its preference, what each change
// pushes out, and the stored forms against bytes written by Data/make_quality_goldens.py, including
// the older forms the type-tree reader upgrades.
#include "Renderers/QualitySettings.h"

#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "Textures/Texture.h"
#include "Renderers/Tests/MemoryPlayerPrefsStore.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <rapidjson/document.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
const char kPreference[] = "QorvaGraphicsQuality";

// A file that is missing or empty fails the test under its name, but the caller still gets an
// empty vector and runs on. Binary mode keeps the bytes unchanged on every platform.
std::vector<char> ReadData(const char* name)
{
    std::ifstream in(std::string(QORVA_SOURCE_DIR) + "/Runtime/Renderers/Tests/Data/" + name, std::ios::binary);
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(data.empty()) << name;
    return data;
}

dynamic_array<uint8_t> Golden(const char* name)
{
    const std::vector<char> data = ReadData(name);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.begin(), data.end());
    return bytes;
}

// Standard vectors can be compared and printed by the test macros.
std::vector<uint8_t> Plain(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// What the pushes reach, counted.
struct Pushes
{
    int reapplied = 0;
    int lodCalls = 0;
    // Pushed biases are clamped to zero or more, so -1 can only mean that no push has arrived.
    float lodBias = -1.0f;
    int maximumLOD = -1;
};
// Global because the targets are plain functions without a context argument. SetUp resets it, and
// tests reset it again just before the step they measure.
Pushes gPushes;
void CountReapply() { ++gPushes.reapplied; }
void CountLOD(float bias, int maximum)
{
    ++gPushes.lodCalls;
    gPushes.lodBias = bias;
    gPushes.maximumLOD = maximum;
}
// The address of this table is registered for the length of a test, so it needs static lifetime.
// The order of the entries matters: reapply first, then level of detail.
const QualitySettingsTargets kCountingTargets = {CountReapply, CountLOD};

// A manager outside the context with counting targets and a preference store; the preference is
// gone before and after.
class QualityTest : public ::testing::Test
{
protected:
    // The store is installed before the key is deleted, because a delete without a store would not
    // reach it. The manager is created last, when targets and store are both in place.
    void SetUp() override
    {
        gPushes = Pushes();
        memoryprefs::Install();
        SetQualitySettingsTargets(&kCountingTargets);
        PlayerPrefsStore::DeleteKey(kPreference);
        quality = NewObject<QualitySettings>();
        // Gives each test the same start: the six built-in levels with index 5 selected.
        quality->Reset();
    }
    // The key is deleted while the store is still installed. The memory store keeps its contents
    // when uninstalled, so a key left behind would show up in the next test.
    void TearDown() override
    {
        DestroySingleObject(quality);
        SetQualitySettingsTargets(nullptr);
        PlayerPrefsStore::DeleteKey(kPreference);
        PlayerPrefsStore::Install(nullptr);
    }
    QualitySettings* quality = nullptr;
};

// Checks a level field by field against a table row. A field absent from the row is expected to
// have the value from defaults, so rows need to list only what differs.
void ExpectLevelEquals(const rapidjson::Value& defaults, const rapidjson::Value& row, const QualitySetting& level)
{
    // Returns references into the parsed table, so the document must outlive the call.
    auto value = [&](const char* name) -> const rapidjson::Value& { return row.HasMember(name) ? row[name] : defaults[name]; };
    // Puts the level's name into every failure message below, which would otherwise not tell which
    // row was compared.
    SCOPED_TRACE(value("name").GetString());
    EXPECT_EQ(QorvaStr(value("name").GetString()), level.name);
    EXPECT_EQ(value("pixelLightCount").GetInt(), level.pixelLightCount);
    EXPECT_EQ(value("shadows").GetInt(), level.shadows);
    EXPECT_EQ(value("shadowResolution").GetInt(), level.shadowResolution);
    EXPECT_EQ(value("shadowProjection").GetInt(), level.shadowProjection);
    EXPECT_EQ(value("shadowCascades").GetInt(), level.shadowCascades);
    // Floats are compared exactly: no arithmetic separates the table value from the level's field,
    // so no tolerance is called for.
    EXPECT_EQ(value("shadowDistance").GetFloat(), level.shadowDistance);
    EXPECT_EQ(value("shadowNearPlaneOffset").GetFloat(), level.shadowNearPlaneOffset);
    EXPECT_EQ(value("shadowCascade2Split").GetFloat(), level.shadowCascade2Split);
    const rapidjson::Value& splits = value("shadowCascade4Split");
    EXPECT_EQ(splits[0].GetFloat(), level.shadowCascade4Split.x);
    EXPECT_EQ(splits[1].GetFloat(), level.shadowCascade4Split.y);
    EXPECT_EQ(splits[2].GetFloat(), level.shadowCascade4Split.z);
    EXPECT_EQ(value("blendWeights").GetInt(), level.blendWeights);
    EXPECT_EQ(value("textureQuality").GetInt(), level.textureQuality);
    EXPECT_EQ(value("anisotropicTextures").GetInt(), level.anisotropicTextures);
    EXPECT_EQ(value("antiAliasing").GetInt(), level.antiAliasing);
    EXPECT_EQ(value("softParticles").GetBool(), level.softParticles);
    EXPECT_EQ(value("softVegetation").GetBool(), level.softVegetation);
    EXPECT_EQ(value("realtimeReflectionProbes").GetBool(), level.realtimeReflectionProbes);
    EXPECT_EQ(value("billboardsFaceCameraPosition").GetBool(), level.billboardsFaceCameraPosition);
    EXPECT_EQ(value("vSyncCount").GetInt(), level.vSyncCount);
    EXPECT_EQ(value("lodBias").GetFloat(), level.lodBias);
    EXPECT_EQ(value("maximumLODLevel").GetInt(), level.maximumLODLevel);
    EXPECT_EQ(value("particleRaycastBudget").GetInt(), level.particleRaycastBudget);
    EXPECT_EQ(value("asyncUploadTimeSlice").GetInt(), level.asyncUploadTimeSlice);
    EXPECT_EQ(value("asyncUploadBufferSize").GetInt(), level.asyncUploadBufferSize);
}

rapidjson::Document LevelsTable()
{
    std::vector<char> text = ReadData("quality_levels.json");
    // Parse takes a null-terminated string, and the bytes read from the file carry no terminator.
    text.push_back('\0');
    rapidjson::Document table;
    table.Parse(text.data());
    EXPECT_FALSE(table.HasParseError());
    return table;
}

// The result is the number of bytes consumed, which callers compare with the input size to prove
// that nothing was left over.
template<class Reader>
size_t ReadStreamed(const dynamic_array<uint8_t>& bytes, QualitySettings& quality)
{
    return storedobject::ReadStreamed<Reader>(bytes, quality);
}

// Reads data through the type tree stored beside it: "quality" selects quality_typetree.bin and
// quality_le.bin. The result is the data size when everything was consumed and 0 otherwise, so a
// partial read looks like a failed one.
size_t ReadWithTree(const char* baseName, QualitySettings& quality)
{
    const dynamic_array<uint8_t> treeBytes = Golden((std::string(baseName) + "_typetree.bin").c_str());
    const dynamic_array<uint8_t> data = Golden((std::string(baseName) + "_le.bin").c_str());
    return storedobject::ReadWithStoredTree(treeBytes, data, quality, false) == data.size() ? data.size() : 0;
}

dynamic_array<uint8_t> Write(QualitySettings& quality) { return storedobject::WriteStreamed(quality); }
}  // namespace

TEST_F(QualityTest, ResetHoldsTheSixBuiltinLevelsOfTheTableAndAFreshLevelIsFastest)
{
    const rapidjson::Document table = LevelsTable();
    const rapidjson::Value& rows = table["levels"];
    // Stops the test on a mismatch, since the loop below uses the table's row count to index the
    // manager's levels.
    ASSERT_EQ(rows.Size(), static_cast<rapidjson::SizeType>(quality->GetQualitySettingsCount()));
    for (rapidjson::SizeType i = 0; i < rows.Size(); ++i)
        ExpectLevelEquals(table["defaults"], rows[i], quality->GetQualityForIndex(static_cast<int>(i)));
    // The last of the six levels is the one selected after a reset.
    EXPECT_EQ(5, quality->GetCurrentIndex());
    EXPECT_EQ(0, quality->GetStrippedMaximumLODLevel());
    // With defaults passed as the row too, every lookup ends there, so a default-constructed level
    // must equal the table's defaults, name included.
    ExpectLevelEquals(table["defaults"], table["defaults"], QualitySetting());
    EXPECT_EQ((std::vector<QorvaStr>{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}),
              quality->GetQualityLevelNames());
}

TEST_F(QualityTest, ConsistencyBringsEveryFieldIntoItsLimits)
{
    // Each case puts one field out of range with set and checks the outcome with holds, so a
    // failure points to a single rule.
    struct Case
    {
        const char* what;
        std::function<void(QualitySetting&)> set;
        std::function<bool(const QualitySetting&)> holds;
    };
    // Every ordered comparison with NaN is false, so a plain "less than zero" test would let it
    // through; it needs its own case.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two kinds of limit appear. Cascades, anti-aliasing and blend weights accept only certain
    // values and go down to the nearest lower one, so 3 cascades give 2 and 6 samples give 4,
    // while values below the lowest go up to it. The other limited fields are clamped to a range.
    const std::vector<Case> cases = {
        {"cascades 3 -> 2", [](QualitySetting& l) { l.shadowCascades = 3; }, [](const QualitySetting& l) { return l.shadowCascades == 2; }},
        {"cascades 0 -> 1", [](QualitySetting& l) { l.shadowCascades = 0; }, [](const QualitySetting& l) { return l.shadowCascades == 1; }},
        {"cascades 9 -> 4", [](QualitySetting& l) { l.shadowCascades = 9; }, [](const QualitySetting& l) { return l.shadowCascades == 4; }},
        {"aa 1 -> 0", [](QualitySetting& l) { l.antiAliasing = 1; }, [](const QualitySetting& l) { return l.antiAliasing == 0; }},
        {"aa 3 -> 2", [](QualitySetting& l) { l.antiAliasing = 3; }, [](const QualitySetting& l) { return l.antiAliasing == 2; }},
        {"aa 6 -> 4", [](QualitySetting& l) { l.antiAliasing = 6; }, [](const QualitySetting& l) { return l.antiAliasing == 4; }},
        {"aa 16 -> 8", [](QualitySetting& l) { l.antiAliasing = 16; }, [](const QualitySetting& l) { return l.antiAliasing == 8; }},
        {"blend 0 -> 1", [](QualitySetting& l) { l.blendWeights = 0; }, [](const QualitySetting& l) { return l.blendWeights == 1; }},
        {"blend 3 -> 2", [](QualitySetting& l) { l.blendWeights = 3; }, [](const QualitySetting& l) { return l.blendWeights == 2; }},
        {"pixel lights -2 -> 0", [](QualitySetting& l) { l.pixelLightCount = -2; }, [](const QualitySetting& l) { return l.pixelLightCount == 0; }},
        {"shadows 5 -> 2", [](QualitySetting& l) { l.shadows = 5; }, [](const QualitySetting& l) { return l.shadows == 2; }},
        {"resolution -1 -> 0", [](QualitySetting& l) { l.shadowResolution = -1; }, [](const QualitySetting& l) { return l.shadowResolution == 0; }},
        {"projection 2 -> 1", [](QualitySetting& l) { l.shadowProjection = 2; }, [](const QualitySetting& l) { return l.shadowProjection == 1; }},
        {"distance -1 -> 0", [](QualitySetting& l) { l.shadowDistance = -1.0f; }, [](const QualitySetting& l) { return l.shadowDistance == 0.0f; }},
        {"near offset -3 -> 0", [](QualitySetting& l) { l.shadowNearPlaneOffset = -3.0f; }, [](const QualitySetting& l) { return l.shadowNearPlaneOffset == 0.0f; }},
        {"texture 11 -> 10", [](QualitySetting& l) { l.textureQuality = 11; }, [](const QualitySetting& l) { return l.textureQuality == 10; }},
        {"aniso 3 -> 2", [](QualitySetting& l) { l.anisotropicTextures = 3; }, [](const QualitySetting& l) { return l.anisotropicTextures == 2; }},
        {"vsync 5 -> 2", [](QualitySetting& l) { l.vSyncCount = 5; }, [](const QualitySetting& l) { return l.vSyncCount == 2; }},
        {"lod bias 0 -> 0", [](QualitySetting& l) { l.lodBias = 0.0f; }, [](const QualitySetting& l) { return l.lodBias == 0.0f; }},
        {"lod bias -1 -> 0", [](QualitySetting& l) { l.lodBias = -1.0f; }, [](const QualitySetting& l) { return l.lodBias == 0.0f; }},
        {"lod bias NaN -> 0", [nan](QualitySetting& l) { l.lodBias = nan; }, [](const QualitySetting& l) { return l.lodBias == 0.0f; }},
        {"max LOD 9 -> 7", [](QualitySetting& l) { l.maximumLODLevel = 9; }, [](const QualitySetting& l) { return l.maximumLODLevel == 7; }},
        // Left alone by the consistency pass.
        {"splits kept", [](QualitySetting& l) { l.shadowCascade2Split = 3.0f; }, [](const QualitySetting& l) { return l.shadowCascade2Split == 3.0f; }},
        {"budget kept", [](QualitySetting& l) { l.particleRaycastBudget = -7; }, [](const QualitySetting& l) { return l.particleRaycastBudget == -7; }},
        {"upload kept", [](QualitySetting& l) { l.asyncUploadTimeSlice = 99; }, [](const QualitySetting& l) { return l.asyncUploadTimeSlice == 99; }},
    };
    for (const Case& c : cases)
    {
        // Starts from fresh levels, so the value broken by one case does not carry over to the
        // next.
        std::vector<QualitySetting> levels = QualitySettings::CreateBuiltinLevels();
        c.set(levels[1]);
        // Replacing the list runs the consistency pass; no separate call is needed.
        quality->SetQualitySettings(levels);
        EXPECT_TRUE(c.holds(quality->GetQualityForIndex(1))) << c.what;
    }
}

TEST_F(QualityTest, AnEmptyListBecomesTheGoodLevelAndTheIndexIsClamped)
{
    // There must be at least one level for the index to name. The replacement is the table's row
    // 3, and the index falls from 5, set by the reset, to 0.
    quality->SetQualitySettings({});
    ASSERT_EQ(1, quality->GetQualitySettingsCount());
    const rapidjson::Document table = LevelsTable();
    ExpectLevelEquals(table["defaults"], table["levels"][3], quality->GetQualityForIndex(0));
    EXPECT_EQ(0, quality->GetCurrentIndex());
}

TEST_F(QualityTest, SetQualityLevelClampsWritesThePreferenceAndApplies)
{
    struct Case
    {
        int asked;
        int selected;
    };
    // One index below the range, one above it and one inside: -3 gives 0, 99 gives 5 and 2 stays
    // 2.
    for (const Case c : {Case{-3, 0}, Case{99, 5}, Case{2, 2}})
    {
        gPushes = Pushes();
        quality->SetQualityLevel(c.asked, false);
        EXPECT_EQ(c.selected, quality->GetCurrentIndex()) << c.asked;
        // The preference holds the clamped index, not the one asked for. The fallback -1 is no
        // valid index, so it would reveal a missing write.
        EXPECT_EQ(c.selected, PlayerPrefsStore::GetInt(kPreference, -1)) << c.asked;
        EXPECT_EQ(1, gPushes.lodCalls) << c.asked;
        EXPECT_EQ(quality->GetLODBias(), gPushes.lodBias) << c.asked;
        // The texture limits are static state of Texture rather than counted pushes, so they are
        // read back from there.
        EXPECT_EQ(quality->GetAnisotropicTextures(), Texture::GetAnisoLimit()) << c.asked;
        EXPECT_EQ(quality->GetMasterTextureLimit(), Texture::GetMasterTextureLimit()) << c.asked;
    }
    // Increasing past the last level keeps it, and still writes and applies.
    quality->SetQualityLevel(5, false);
    // The index is already 5, so only a deleted key and fresh counters can show that the next call
    // writes and applies although nothing changes.
    PlayerPrefsStore::DeleteKey(kPreference);
    gPushes = Pushes();
    // Asks for 6, which is clamped to 5.
    quality->SetQualityLevel(quality->GetCurrentIndex() + 1, false);
    EXPECT_EQ(5, quality->GetCurrentIndex());
    EXPECT_EQ(5, PlayerPrefsStore::GetInt(kPreference, -1));
    EXPECT_EQ(1, gPushes.lodCalls);
    // This limit is static and outlives the fixture, which does not restore it. Tests that apply a
    // level therefore set it back to 0 themselves.
    Texture::SetMasterTextureLimit(0, false);
}

TEST_F(QualityTest, ExpensiveApplyOnlyWhenAskedAndAntiAliasingOrVSyncChange)
{
    struct Case
    {
        int from, to;
        bool expensive;
        // Expected number of presentation reapplies, counted for the second level change only.
        int reapplied;
    };
    // Simple (aa 0, vsync 1) -> Beautiful (aa 2, vsync 1); Good -> Simple share aa 0 and vsync 1;
    // Fast (vsync 0) -> Good (vsync 1).
    for (const Case c : {Case{2, 4, false, 0}, Case{2, 4, true, 1}, Case{3, 2, true, 0}, Case{1, 3, true, 1}})
    {
        // Moves to the starting level cheaply, then clears the counters, so whatever this step
        // pushes is not counted.
        quality->SetQualityLevel(c.from, false);
        gPushes = Pushes();
        // From 2 to 4 anti-aliasing goes from 0 to 2, which reapplies once if expensive changes
        // are allowed and not at all if they are not. From 3 to 2 neither field differs, so even
        // the expensive call reapplies nothing.
        quality->SetQualityLevel(c.to, c.expensive);
        EXPECT_EQ(c.reapplied, gPushes.reapplied) << c.from << " -> " << c.to << " expensive " << c.expensive;
    }
    Texture::SetMasterTextureLimit(0, false);
}

TEST_F(QualityTest, TheStrippedMaximumLODLevelIsAFloorWhilePlaying)
{
    // The floor holds only while the world plays, so the checks below depend on this.
    ASSERT_TRUE(IsWorldPlaying());  // the player always plays
    std::vector<QualitySetting> levels = QualitySettings::CreateBuiltinLevels();
    // With a floor of 2, one level lies below it and the other above, which covers both outcomes.
    levels[0].maximumLODLevel = 1;
    levels[1].maximumLODLevel = 3;
    quality->SetQualitySettings(levels);
    quality->SetStrippedMaximumLODLevel(2);
    // Selecting a level after the floor is set makes the push use it: level 0 asks for 1 and gets
    // 2, while level 1 asks for 3 and keeps it.
    quality->SetQualityLevel(0, false);
    EXPECT_EQ(2, gPushes.maximumLOD);
    quality->SetQualityLevel(1, false);
    EXPECT_EQ(3, gPushes.maximumLOD);
    Texture::SetMasterTextureLimit(0, false);
}

TEST_F(QualityTest, LoadPicksThePreferenceClampedOrElseTheStoredIndex)
{
    // The preference value counts only when hasPreference is set; otherwise the key is deleted and
    // the stored index decides.
    struct Case
    {
        bool hasPreference;
        int preference;
        int stored;
        int selected;
    };
    // With four levels a preference of 7 becomes 3 and -2 becomes 0, both winning over the stored
    // 1. Without a preference the stored 2 is used as it is and 9 becomes 3.
    for (const Case c : {Case{true, 7, 1, 3}, Case{true, -2, 1, 0}, Case{false, 0, 2, 2}, Case{false, 0, 9, 3}})
    {
        std::vector<QualitySetting> levels = QualitySettings::CreateBuiltinLevels();
        // Four levels make 3 the highest index, so a clamp to the six built-in levels would be
        // noticed.
        levels.resize(4);
        quality->SetQualitySettings(levels);
        // Has to follow SetQualitySettings, which clamps the index. The value is taken unclamped
        // here, and 9 is brought into range only by AwakeFromLoad.
        quality->SetStoredQualityLevel(c.stored);  // the index as it was stored
        if (c.hasPreference)
            PlayerPrefsStore::SetInt(kPreference, c.preference);
        else
            PlayerPrefsStore::DeleteKey(kPreference);
        gPushes = Pushes();
        quality->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(c.selected, quality->GetCurrentIndex()) << c.preference << " " << c.stored;
        // The cheap settings are pushed, the presentation is left alone.
        EXPECT_EQ(1, gPushes.lodCalls);
        EXPECT_EQ(0, gPushes.reapplied);
    }
    Texture::SetMasterTextureLimit(0, false);
}

TEST_F(QualityTest, WithoutAPreferenceStoreTheStoredIndexIsUsedAndNothingIsKept)
{
    // This 0 differs from the stored index 4, so the test would notice if the preference were
    // still read after the store is gone.
    PlayerPrefsStore::SetInt(kPreference, 0);
    PlayerPrefsStore::Install(nullptr);
    EXPECT_FALSE(PlayerPrefsStore::IsInstalled());
    quality->SetStoredQualityLevel(4);
    quality->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(4, quality->GetCurrentIndex());
    // The level still changes without a store; only the preference write has nowhere to go.
    quality->SetQualityLevel(2, false);
    EXPECT_EQ(2, quality->GetCurrentIndex());
    EXPECT_FALSE(PlayerPrefsStore::HasKey(kPreference));
    // With no store installed, reading gives back the caller's fallback.
    EXPECT_EQ(-1, PlayerPrefsStore::GetInt(kPreference, -1));
    // The store the player installs afterwards still holds only what was written to it.
    memoryprefs::Install();
    // Neither the 4 that was loaded nor the 2 that was selected has reached the store.
    EXPECT_EQ(0, PlayerPrefsStore::GetInt(kPreference, -1));
    Texture::SetMasterTextureLimit(0, false);
}

TEST_F(QualityTest, SettersClampAndPushOnlyOnChange)
{
    // The "own value" cases below rely on this level: LOD bias 1, two blend weights, anti-aliasing
    // 0 and one vertical sync.
    quality->SetQualityLevel(3, false);
    // The pixel light count is stored as given, negative too (the forward loop takes no automatic
    // pixel lights for it, as for 0) ...
    quality->SetPixelLightCount(-5);
    EXPECT_EQ(-5, quality->GetPixelLightCount());
    // Cascades follow the same rule as in the consistency pass: 3 goes down to 2, and 0 comes up
    // to 1.
    quality->SetShadowCascades(3);
    EXPECT_EQ(2, quality->GetShadowCascades());
    quality->SetShadowCascades(0);
    EXPECT_EQ(1, quality->GetShadowCascades());
    quality->SetShadowResolution(7);
    EXPECT_EQ(3, quality->GetShadowResolution());
    quality->SetShadowProjection(-1);
    EXPECT_EQ(0, quality->GetShadowProjection());
    quality->SetShadowDistance(-4.0f);
    EXPECT_EQ(0.0f, quality->GetShadowDistance());
    // The setter clamps splits to 0 to 1, unlike the consistency pass, which leaves a split of 3
    // alone.
    quality->SetShadowCascade2Split(1.5f);
    EXPECT_EQ(1.0f, quality->GetShadowCascade2Split());
    // Each component is clamped by itself, so the valid 0.5 in the middle survives.
    quality->SetShadowCascade4Split(Vector3f(-1.0f, 0.5f, 2.0f));
    EXPECT_EQ(Vector3f(0.0f, 0.5f, 1.0f), quality->GetShadowCascade4Split());
    // The time slice is kept within 1 to 33 and the buffer size below within 2 to 512; each end is
    // tried once.
    quality->SetAsyncUploadTimeSlice(0);
    EXPECT_EQ(1, quality->GetAsyncUploadTimeSlice());
    quality->SetAsyncUploadTimeSlice(50);
    EXPECT_EQ(33, quality->GetAsyncUploadTimeSlice());
    quality->SetAsyncUploadBufferSize(1);
    EXPECT_EQ(2, quality->GetAsyncUploadBufferSize());
    quality->SetAsyncUploadBufferSize(1000);
    EXPECT_EQ(512, quality->GetAsyncUploadBufferSize());

    // Counting starts here, so pushes from selecting the level and from the setters above are left
    // out.
    gPushes = Pushes();
    quality->SetLODBias(1.0f);  // Good's own value: nothing happens
    EXPECT_EQ(0, gPushes.lodCalls);
    // Clamped to 0, which differs from the current 1, so there is one push and it carries the
    // clamped value.
    quality->SetLODBias(-2.0f);
    EXPECT_EQ(1, gPushes.lodCalls);
    EXPECT_EQ(0.0f, gPushes.lodBias);
    quality->SetBlendWeights(2);  // Good's own value: nothing happens
    EXPECT_EQ(1, gPushes.lodCalls);
    // The consistency pass it triggers covers the whole level, not just this field, which is why
    // the pixel light count of -5 has become 0 afterwards.
    quality->SetBlendWeights(3);  // differs: stored, made consistent (3 gives 2), pushed
    EXPECT_EQ(2, quality->GetBlendWeights());
    EXPECT_EQ(2, gPushes.lodCalls);
    // ... until the next consistency check brings every field into its limits.
    EXPECT_EQ(0, quality->GetPixelLightCount());

    // Anti-aliasing is already 0 here, so nothing is reapplied.
    quality->SetAntiAliasing(0);
    EXPECT_EQ(0, gPushes.reapplied);
    // Stored as 4. The field changes from 0, which reapplies the presentation once; the vertical
    // sync change below makes it two.
    quality->SetAntiAliasing(6);
    EXPECT_EQ(4, quality->GetAntiAliasing());
    EXPECT_EQ(1, gPushes.reapplied);
    quality->SetVSyncCount(2);
    EXPECT_EQ(2, gPushes.reapplied);
    EXPECT_EQ(2, gPushes.lodCalls);  // the presentation fields push nothing else
    Texture::SetMasterTextureLimit(0, false);
}

TEST_F(QualityTest, StoredFormMatchesTheIndependentWriterInEveryReader)
{
    const dynamic_array<uint8_t> golden = Golden("quality_le.bin");
    const rapidjson::Document table = LevelsTable();
    // As a lambda returning void it may use ASSERT_EQ, but a failed assertion leaves only the
    // lambda, and the calling test goes on.
    auto expectGolden = [&](QualitySettings& read) {
        // Index 2 and stripped level 1 differ from the 5 and 0 of a reset manager, so they must
        // come from the stored bytes.
        EXPECT_EQ(2, read.GetCurrentIndex());
        EXPECT_EQ(1, read.GetStrippedMaximumLODLevel());
        ASSERT_EQ(6, read.GetQualitySettingsCount());
        for (int i = 0; i < 6; ++i)
            ExpectLevelEquals(table["defaults"], table["levels"][static_cast<rapidjson::SizeType>(i)], read.GetQualityForIndex(i));
    };
    {
        QualitySettings* read = NewObject<QualitySettings>();
        EXPECT_EQ(golden.size(), ReadStreamed<StreamedBinaryRead<false> >(golden, *read));
        expectGolden(*read);
        // Writing the object back must give the same bytes, which checks the writer as well as the
        // reader.
        EXPECT_EQ(Plain(golden), Plain(Write(*read)));
        DestroySingleObject(read);
    }
    {
        QualitySettings* read = NewObject<QualitySettings>();
        // The same data read through its stored type tree must lead to the same object as the
        // direct read.
        EXPECT_EQ(golden.size(), ReadWithTree("quality", *read));
        expectGolden(*read);
        DestroySingleObject(read);
    }
    TypeTree tree;
    // The tree built from the live class must match the script's byte for byte, so a renamed,
    // reordered or retyped field shows up here.
    GenerateTypeTree(*quality, tree, 0);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    tree.WriteStored(stored, 9, false);
    // Compared into a bool so that a mismatch does not print both byte arrays in full.
    const bool equal = Plain(Golden("quality_typetree.bin")) == Plain(stored);
    EXPECT_TRUE(equal);
    if (!equal)
    {
        // Kept for comparison with the script's tree.
        std::ofstream out(std::string(QORVA_BINARY_DIR) + "/quality_typetree_actual.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(stored.data()), (std::streamsize)stored.size());
    }
}

TEST_F(QualityTest, OlderStoredFormsAreUpgraded)
{
    const std::vector<QualitySetting> builtin = QualitySettings::CreateBuiltinLevels();
    {
        SCOPED_TRACE("version 4, six levels");
        QualitySettings* read = NewObject<QualitySettings>();
        // ReadWithTree gives 0 for an incomplete read, so stopping here avoids checking a
        // half-filled object.
        ASSERT_NE(0u, ReadWithTree("quality_v4", *read));
        EXPECT_EQ(1, read->GetCurrentIndex());  // the standalone default, not the editor's level 4
        // The fixture's manager was reset, so it supplies the built-in names that a six-level list
        // must end up with.
        EXPECT_EQ(read->GetQualityLevelNames(), quality->GetQualityLevelNames());
        EXPECT_EQ(7, read->GetQualityForIndex(2).pixelLightCount);
        DestroySingleObject(read);
    }
    {
        SCOPED_TRACE("version 4, three levels keep their names");
        QualitySettings* read = NewObject<QualitySettings>();
        ASSERT_NE(0u, ReadWithTree("quality_v4_three", *read));
        EXPECT_EQ(2, read->GetCurrentIndex());
        // Three levels do not match the built-in set, so the stored names are expected unchanged.
        EXPECT_EQ((std::vector<QorvaStr>{"A", "B", "C"}), read->GetQualityLevelNames());
        DestroySingleObject(read);
    }
    // Both versions share their expectations apart from the shadow projection checked at the end
    // of the loop.
    for (int version : {3, 2})
    {
        SCOPED_TRACE(version);
        QualitySettings* read = NewObject<QualitySettings>();
        ASSERT_NE(0u, ReadWithTree(version == 3 ? "quality_v3" : "quality_v2", *read));
        EXPECT_EQ(4, read->GetCurrentIndex());
        ASSERT_EQ(6, read->GetQualitySettingsCount());
        EXPECT_EQ(read->GetQualityLevelNames(), quality->GetQualityLevelNames());
        for (int i = 0; i < 6; ++i)
        {
            // Stored levels carry a pixel light count of 10 plus their index, so level 0 has 10
            // and level 5 has 15. A level put in the wrong slot would show the wrong number.
            const QualitySetting& level = read->GetQualityForIndex(i);
            // "Good" was not stored: it keeps the built-in values.
            EXPECT_EQ(i == 3 ? builtin[3].pixelLightCount : 10 + i, level.pixelLightCount) << i;
            // The LOD bias is expected from the built-in level at the same index, for the stored
            // levels too.
            EXPECT_EQ(builtin[static_cast<size_t>(i)].lodBias, level.lodBias) << i;
            // Version 2 data ends up with projection 0 and version 3 data with 1.
            EXPECT_EQ(version == 2 ? 0 : 1, level.shadowProjection) << i;
        }
        DestroySingleObject(read);
    }
    {
        SCOPED_TRACE("version-1 levels");
        QualitySettings* read = NewObject<QualitySettings>();
        ASSERT_NE(0u, ReadWithTree("quality_level_v1", *read));
        ASSERT_EQ(2, read->GetQualitySettingsCount());
        EXPECT_EQ(QorvaStr("Synced"), read->GetQualityForIndex(0).name);
        // The two levels end up with different sync counts, 1 and 0, so the upgrade has to treat
        // each level by its own stored data.
        EXPECT_EQ(1, read->GetQualityForIndex(0).vSyncCount);
        EXPECT_EQ(0, read->GetQualityForIndex(1).vSyncCount);
        // The expected bias is that of built-in level 3, "Good", although this level sits at index
        // 1.
        EXPECT_EQ(builtin[3].lodBias, read->GetQualityForIndex(1).lodBias);
        DestroySingleObject(read);
    }
}
