// The light, render-settings and quality-settings bindings called from C# in the hosted runtime
// (the environment of BindingHostedTests.cpp loads the assemblies and registers the bindings).

#include "RenderingBindingChecks.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "GameManagers/PlayerSettings.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Renderers/QualitySettings.h"
#include "Renderers/Tests/MemoryPlayerPrefsStore.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/SphericalHarmonicsL2.h"
#include "Rendering/Lighting/Flare.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "GfxDevice/BuiltinShaderParamNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The managers the scene and the game would have: render settings of an active scene, the quality
// levels; player preferences go to a store in memory.
class LightingBindings : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. A manager is produced only when the context
    // has none, so managers set up elsewhere in the same process are kept and shared.
    static void SetUpTestSuite()
    {
        // The process id in the name keeps test processes running at the same time out of each
        // other's directory.
        s_Config = std::filesystem::temp_directory_path() / ("qorva-lighting-bindings-" + std::to_string(getpid()));
        std::filesystem::create_directories(s_Config);
        // The configuration directory is redirected before the store and the managers are set up,
        // so a path derived from this variable during setup already points into the temporary
        // directory. The 1 replaces a value that is already set.
        setenv("XDG_CONFIG_HOME", s_Config.c_str(), 1);
        // The memory store goes in before the quality settings are produced, because the quality
        // level is kept as a preference.
        memoryprefs::Install();
        // Preferences are kept per company and product.
        if (GetManagerPtrFromContext(kPlayerSettings) == nullptr)
        {
            auto* settings = static_cast<PlayerSettings*>(Object::Produce(kClassIDPlayerSettings, 0, kMemBaseObject, kCreateObjectDefault));
            settings->companyName = "Qorva Tests";
            settings->productName = "Lighting Bindings";
            SetManagerInContext(kPlayerSettings, settings);
            // Remembered only when produced here, so the teardown leaves player settings from
            // elsewhere alone.
            s_OwnPlayerSettings = settings;
        }
        if (GetManagerPtrFromContext(kQualitySettings) == nullptr)
        {
            Object* quality = Object::Produce(kClassIDQualitySettings, 0, kMemBaseObject, kCreateObjectDefault);
            // There is no saved data to load, so Reset supplies the defaults and AwakeFromLoad
            // then runs as after a load. Only the finished object is put into the context.
            quality->Reset();
            quality->AwakeFromLoad(kDefaultAwakeFromLoad);
            SetManagerInContext(kQualitySettings, quality);
        }
        if (GetManagerPtrFromContext(kRenderSettings) == nullptr)
        {
            Object* settings = Object::Produce(kClassIDRenderSettings, 0, kMemBaseObject, kCreateObjectDefault);
            settings->Reset();
            settings->AwakeFromLoad(kDefaultAwakeFromLoad);
            SetManagerInContext(kRenderSettings, settings);
        }
    }
    static void TearDownTestSuite()
    {
        if (s_OwnPlayerSettings != nullptr)
        {
            // The context lets go of the settings before they are destroyed, so a lookup in
            // between finds null and not a dangling pointer.
            SetManagerInContext(kPlayerSettings, nullptr);
            DestroySingleObject(s_OwnPlayerSettings);
            s_OwnPlayerSettings = nullptr;
        }
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(s_Config);
        // The memory store is uninstalled first and its contents are cleared afterwards.
        PlayerPrefsStore::Install(nullptr);
        memoryprefs::Clear();
    }
    static inline std::filesystem::path s_Config;
    // Null means that the player settings were already present and do not belong to this suite.
    static inline Object* s_OwnPlayerSettings = nullptr;
};

// Each line holds the setting, the value given and the value read back. Cascades end up as 1, 2 or
// 4, so 3 becomes 2 and 9 becomes 4. Queued frames stay within -1 to 10, the upload time slice
// within 1 to 33 and the buffer size within 2 to 512. The four-cascade split is clamped per
// component: -1,0.5,2 becomes 0,0.5,1.
TEST_F(LightingBindings, QualitySettersClampAsATable)
{
    const std::vector<std::string> expected = {
        "shadowCascades 3 2",       "shadowCascades 0 1",        "shadowCascades 9 4",       "shadowCascades 1 1",
        "shadowCascades 4 4",       "maxQueuedFrames -5 -1",     "maxQueuedFrames 50 10",    "maxQueuedFrames 3 3",
        "maxQueuedFrames 10 10",    "maxQueuedFrames -1 -1",     "shadowProjection 5 1",     "shadowProjection -1 0",
        "shadowResolution 7 3",     "shadowResolution -2 0",     "shadowResolution 2 2",     "asyncUploadTimeSlice 0 1",
        "asyncUploadTimeSlice 40 33", "asyncUploadTimeSlice 7 7", "asyncUploadBufferSize 1 2", "asyncUploadBufferSize 1000 512",
        "asyncUploadBufferSize 64 64", "shadowDistance -3 0",    "shadowNearPlaneOffset -1 0", "shadowCascade2Split 1.5 1",
        "shadowCascade4Split -1,0.5,2 0,0.5,1"};
    EXPECT_EQ(RenderingLines(RenderingCheck("QualityClamps")), expected);
}

// Six names give the indices 0 to 5, so 99 ends at 5 and -4 at 0, and stepping past either end
// stays there. Each step's line repeats the same index three times, so the answers must agree with
// one another.
TEST_F(LightingBindings, QualityLevelsAreClampedAndSavedAsAPreference)
{
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("QualityLevels"));
    const std::vector<std::string> expected = {
        "names Fastest,Fast,Simple,Good,Beautiful,Fantastic",
        "set 99 5 5 5",
        "increase at last 5 5 5",
        "set -4 0 0 0",
        "decrease at first 0 0 0",
        "current Simple 2 2 2",
        "increase 3 3 3",
        "pixelLightCount 3 3 False",
        "fields 2.5 2 4 1 True Gamma"};
    EXPECT_EQ(lines, expected);
}

// A light's record held by a second owner (a frame's light list): reads and assigning the cookie or
// flare already set keep sharing it; writing the bias separates the light, and the other holder
// keeps the old bias.
TEST_F(LightingBindings, WritingOneHolderOfASharedRecordLeavesTheOther)
{
    // The script hands the light over as its instance id in text form. The cast gives null if the
    // id belongs to no object or to one of another class, and the assertion then ends the test.
    const int id = std::atoi(RenderingCheck("LightSharedCreate").c_str());
    Light* light = dynamic_cast<Light*>(Object::IDToPointer(id));
    ASSERT_NE(light, nullptr);
    // Acquiring adds a reference that this test has to release. The count of 2 below is the
    // light's own plus this one, and the rest of the test depends on that sharing.
    LightData* held = light->AcquireLightData();
    ASSERT_EQ(held->GetRefCount(), 2);

    EXPECT_EQ(RenderingCheck("LightSharedRead"), "Spot 1 0.25 10 30 None Auto -1 1 True True False");
    // Compares addresses, not values: a needless copy would hold equal values and pass a
    // comparison of fields.
    EXPECT_EQ(&light->GetLightData(), held) << "reading or re-assigning the same cookie and flare copied the record";
    EXPECT_EQ(held->GetRefCount(), 2);

    EXPECT_EQ(RenderingCheck("LightSharedWriteBias"), "0.75");
    // The write gives the light a new record with bias 0.75. The held one keeps 0.25, and its
    // count falls from 2 to 1 because the light has given up its reference.
    EXPECT_NE(&light->GetLightData(), held);
    EXPECT_FLOAT_EQ(held->m_Shadows.m_Bias, 0.25f);
    EXPECT_FLOAT_EQ(light->GetLightData().m_Shadows.m_Bias, 0.75f);
    EXPECT_EQ(held->GetRefCount(), 1);
    // Gives back the last reference, so the record must not be read after this.
    held->Release();
}

// Lines pair the strength given with the one read back. 2 and NaN become 1 and -1 becomes 0, each
// with a warning, while 0.5 and 1 are in range and stay silent. The fourth warning comes from
// assigning 3 to the destroyed light.
TEST_F(LightingBindings, ShadowStrengthIsClampedWithAWarning)
{
    LogEntryRecorder log;
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("ShadowStrengths"));
    const std::vector<std::string> expected = {"2 1", "0.5 0.5", "NaN 1", "-1 0", "1 1", "destroyed NullReferenceException: "};
    EXPECT_EQ(lines, expected);
    std::vector<std::string> warnings;
    // Other messages logged during the script call are skipped, so only those about shadow
    // strength are counted and checked for their type.
    for (const auto& [message, type] : log.Entries())
        if (message.find("Shadow strength") != std::string::npos)
        {
            EXPECT_EQ(type, LogTypeFromMode(kLogModeWarning)) << message;
            warnings.push_back(message);
        }
    // One warning for each clamped value, the destroyed light's before its exception.
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_EQ(warnings[0], "Shadow strength 2.000000 was clamped to 0..1 range.");
    // NaN may be printed with or without a minus sign, depending on its sign bit and the C
    // library, so only the rest of the message is compared.
    EXPECT_NE(warnings[1].find("nan was clamped to 0..1 range."), std::string::npos) << warnings[1];
    EXPECT_EQ(warnings[2], "Shadow strength -1.000000 was clamped to 0..1 range.");
    EXPECT_EQ(warnings[3], "Shadow strength 3.000000 was clamped to 0..1 range.");
}

// For shadows and renderMode a line shows the outcome on a live light and then on a destroyed one.
// A bad value gives ArgumentException for both, which proves that the value is checked first; a
// good value reaches the receiver check and raises NullReferenceException only for the destroyed
// light. shadowResolution accepts -1 to 3, and a refused -2 or 4 leaves the earlier -1 in place.
TEST_F(LightingBindings, CheckedSettersRaiseBeforeTheReceiverCheck)
{
    const std::vector<std::string> expected = {
        "shadows 3 ArgumentException: Invalid value for shadows ArgumentException: Invalid value for shadows",
        "shadows -1 ArgumentException: Invalid value for shadows ArgumentException: Invalid value for shadows",
        "shadows 2 returned NullReferenceException: ",
        "shadowResolution -1 returned -1",
        "shadowResolution -2 ArgumentException: Invalid value for shadowResolution -1",
        "shadowResolution 4 ArgumentException: Invalid value for shadowResolution -1",
        "shadowResolution 3 returned 3",
        "renderMode 3 ArgumentException: Invalid value for renderMode ArgumentException: Invalid value for renderMode",
        "renderMode -1 ArgumentException: Invalid value for renderMode ArgumentException: Invalid value for renderMode",
        "renderMode 1 returned NullReferenceException: ",
        "read destroyed NullReferenceException: "};
    EXPECT_EQ(RenderingLines(RenderingCheck("LightValueChecks")), expected);
}

// These setters repair a value silently where others raise: a range of -5 or NaN is stored as 0, a
// spot angle of 200 as 179, and intensity is held within 0 to 8. The shadow bias has no such limit
// here, so 50 stays 50.
TEST_F(LightingBindings, SettersStoreRepairedValues)
{
    const std::vector<std::string> expected = {"range -5 0",
                                               "range NaN 0",
                                               "spotAngle 200 179",
                                               "shadowBias 50 50",
                                               "intensity 9 8",
                                               "intensity -2 0",
                                               "lightmapped true False -1",
                                               "lightmapped false False -2 False",
                                               "bakedIndex 4 True",
                                               "softness 4 1",
                                               "bounce 3.5 color 0.5",
                                               "area range True"};
    EXPECT_EQ(RenderingLines(RenderingCheck("LightValues")), expected);
}

// The number is a layer whose bit index wraps at 32: 35 finds the same light as 3, since 35 - 32 =
// 3. The directional query on layer 3 finds nothing although light A is there, because the type
// has to match as well.
TEST_F(LightingBindings, GetLightsFiltersByTypeAndLayerBitOfRegisteredLights)
{
    const std::vector<std::string> expected = {"point 3 A", "point 35 A", "point 5 B", "spot 12 C", "directional 3 "};
    EXPECT_EQ(RenderingLines(RenderingCheck("LightQueries")), expected);
}

TEST_F(LightingBindings, RenderSettingsOfTheActiveScene)
{
    const std::vector<std::string> expected = {"fog True Exponential 0.25 2 40 0.25",
                                               "ambient Flat 0.3",
                                               "trilight 0.4 0.6 1.5",
                                               "probe 0.5 13.5 26.5",
                                               "others 0.75 0.5 6 0.25 3 Custom 256 True True",
                                               "object True True",
                                               "reset False 1"};
    EXPECT_EQ(RenderingLines(RenderingCheck("RenderSettingsAnswers")), expected);
}
TEST_F(LightingBindings, GizmosAnswerFixedValuesAndGIIsSilentWithoutItsRuntime)
{
    EXPECT_EQ(RenderingLines(RenderingCheck("GizmoAndGIAnswers")), (std::vector<std::string>{"gizmos 1111 11110", "gi False returned"}));
}
}  // namespace

namespace
{
// Looks up a built-in vector by name and returns its current value on the device, or null for an
// unknown name, so callers assert before reading. For the light arrays the name gives slot 0, and
// the caller steps on from there to later slots.
const float* BuiltinVectorOfDevice(const char* name)
{
    int index = -1;
    if (!FindBuiltinVectorParam(name, &index) || index < 0)
        return nullptr;
    return GetGfxDevice()->GetBuiltinParamValues().GetVectorParam(index);
}

// Splits at white space and converts word by word. A word that is not a number becomes 0 and still
// counts, so the size of the result is the number of words.
std::vector<float> ParseFloats(const std::string& line)
{
    std::vector<float> values;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        values.push_back(std::strtof(word.c_str(), nullptr));
    return values;
}
}  // namespace

// A lens flare's values read back; the enabled source's entry in the flare manager follows the
// setters (asset, brightness, fade speed); a destroyed receiver raises.
TEST_F(LightingBindings, LensFlareValuesReachTheFlareManager)
{
    // The asset is created and named before the script runs, since the records checked below must
    // refer to it by its instance id.
    Flare* asset = NewObject<Flare>();
    asset->Reset();
    asset->SetName("BindingFlare");
    EXPECT_EQ(RenderingLines(RenderingCheck("LensFlareAnswers")),
              (std::vector<std::string>{"defaults 1 3 | 1 1 1 0 | True", "set True 2.5 6 | 1 0.5 0.25 1",
                                        "destroyed NullReferenceException NullReferenceException"}));
    int matching = 0;
    // Adds 1 for each record in use that has this asset and the new brightness 2.5 and fade speed
    // 6. An entry still holding the defaults 1 and 3 would not match, and a duplicate would raise
    // the count to 2.
    for (const FlareRecord& record : GetFlareManager().GetRecords())
        matching += record.inUse && record.flare == asset->GetInstanceID() && record.brightness == 2.5f && record.fadeSpeed == 6.0f;
    EXPECT_EQ(matching, 1);
    // The cleanup comes after the records have been read, and the asset is destroyed only after
    // the script has finished with it.
    EXPECT_EQ(RenderingCheck("LensFlareCleanup"), "done");
    DestroySingleObject(asset);
}

// Occlusion areas keep their centre and size; a portal's open state reads back; destroyed
// components raise.
TEST_F(LightingBindings, OcclusionAreaAndPortalValues)
{
    // The area line shows centre and size before and after the assignment: from 0 0 0 and 1 1 1 to
    // 1 2 3 and 4 5 6.
    EXPECT_EQ(RenderingLines(RenderingCheck("OcclusionAnswers")),
              (std::vector<std::string>{"area 0 0 0 | 1 1 1 -> 1 2 3 | 4 5 6", "portal True False True",
                                        "destroyed NullReferenceException NullReferenceException"}));
}

// Probe arithmetic from C#: clearing, ambient light added unscaled to the constant terms, and a
// directional light (colour times intensity) equal to the engine's own sums.
TEST_F(LightingBindings, SphericalHarmonicsArithmeticMatchesTheEngine)
{
    // The three lines are successive states of one sum, so the expected value is built up
    // alongside them and never reset between comparisons.
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("SphericalHarmonicsAnswers"));
    ASSERT_EQ(lines.size(), 3u);
    SphericalHarmonicsL2 expected;
    // A probe has 27 floats, nine coefficients for each of three colour channels. A newly
    // constructed one is the reference for the cleared state.
    EXPECT_EQ(ParseFloats(lines[0]), std::vector<float>(expected.sh, expected.sh + 27));
    // The light is added twice to show that it accumulates: red 0.5 + 0.5 = 1, green 0.5, blue
    // 0.25. The alpha of 9 is there to be ignored; had it scaled the colour, the constant terms
    // would be far larger.
    expected.AddAmbientLight(ColorRGBAf(0.5f, 0.25f, 0.125f, 9.0f));
    expected.AddAmbientLight(ColorRGBAf(0.5f, 0.25f, 0.125f, 9.0f));
    const std::vector<float> ambient = ParseFloats(lines[1]);
    EXPECT_EQ(ambient, std::vector<float>(expected.sh, expected.sh + 27));
    // The comparison above does not stop the test when it fails, so the size is asserted before
    // fixed positions are read. Channels start at 0, 9 and 18.
    ASSERT_EQ(ambient.size(), 27u);
    EXPECT_EQ(ambient[0], 1.0f);
    EXPECT_EQ(ambient[9], 0.5f);
    EXPECT_EQ(ambient[18], 0.25f);
    // The direction has unit length, as 0.36 + 0.64 = 1, and the colour is passed with the
    // intensity already multiplied in.
    expected.AddDirectionalLight(Vector3f(0.6f, 0.8f, 0.0f), ColorRGBAf(2.0f, 1.0f, 0.5f, 2.0f));
    // Floats are compared exactly, without a tolerance, so the script's text must carry enough
    // digits to give back the same value when parsed.
    EXPECT_EQ(ParseFloats(lines[2]), std::vector<float>(expected.sh, expected.sh + 27));
}

// Script vertex lights: the render settings' ambient colour, then the present lights in order
// (null and destroyed entries skipped): the sun's colour times intensity as a direction, the lamp
// as a position with its range; the remaining slots are cleared.
TEST_F(LightingBindings, SetupVertexLightsTakesThePresentLightsInOrder)
{
    // The expected ambient colour is taken from the live settings and not written as a constant,
    // so it holds whatever values an earlier test left in them.
    RenderSettings& settings = *static_cast<RenderSettings*>(GetManagerPtrFromContext(kRenderSettings));
    EXPECT_EQ(RenderingCheck("SetupVertexLightsCall"), "set");
    const ColorRGBAf ambient = settings.GetFFAmbientDeviceColor();
    const float* deviceAmbient = BuiltinVectorOfDevice("glstate_lightmodel_ambient");
    ASSERT_NE(deviceAmbient, nullptr);
    EXPECT_EQ(std::vector<float>(deviceAmbient, deviceAmbient + 4), (std::vector<float>{ambient.r, ambient.g, ambient.b, ambient.a}));
    const float* color0 = BuiltinVectorOfDevice("qorva_LightColor0");
    const float* position0 = BuiltinVectorOfDevice("qorva_LightPosition0");
    const float* atten0 = BuiltinVectorOfDevice("qorva_LightAtten0");
    ASSERT_TRUE(color0 != nullptr && position0 != nullptr && atten0 != nullptr);
    // Consecutive slots of one kind are four floats apart.
    EXPECT_EQ(std::vector<float>(color0, color0 + 3), (std::vector<float>{2.0f, 1.0f, 0.5f}));
    // The fourth component tells the kinds apart: 0 marks the sun's entry as a direction, and 1 in
    // the next slot, at index 4 + 3 = 7, marks the lamp's as a position.
    EXPECT_EQ(position0[3], 0.0f);
    EXPECT_EQ(std::vector<float>(color0 + 4, color0 + 7), (std::vector<float>{0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(position0[7], 1.0f);
    // Index 6 is the third component of slot 1. The lamp's range is 5, so range² is 25 and 25 / 25
    // gives 1.
    EXPECT_EQ(atten0[6], 1.0f);   // 25 / range²
    EXPECT_EQ(atten0[7], 25.0f);  // range²
    // Slot 2 starts at float 8. Only two lights are present, so its colour must be all zero and
    // not left over from an earlier call.
    EXPECT_EQ(std::vector<float>(color0 + 8, color0 + 12), (std::vector<float>{0, 0, 0, 0}));
}
