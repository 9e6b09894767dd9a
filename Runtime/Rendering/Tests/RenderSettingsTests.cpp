// Render settings: fog parameters and keywords on the device and the global pass context, the
// fog factor, ambient values, final ambient probes against numpy (Tests/Data/make_ambient_probes.py),
// consistency clamps, the stored form against Tests/Data/make_lighting_golden.py (and version 1),
// the manager slot, and the class start-up's light manager.
#include "RenderingTestSupport.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Rendering/Lighting/LightManager.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "GfxDevice/ShaderKeywords.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace
{
dynamic_array<uint8_t> SettingsGolden(const char* name) { return storedobject::ReadGolden("Runtime/Rendering/Tests/Data/", name); }

// A render settings manager in slot 24, a null device and the global pass context for a test.
struct RenderSettingsScope
{
    NullGfxDevice device;
    RenderSettings* settings;
    // The device and the pass context come first because the fog setters write to both. They must
    // also exist before the settings are created and put in the slot.
    RenderSettingsScope()
    {
        SetGfxDeviceForCurrentThread(&device);
        CreateGlobalPassContext();
        settings = NewObject<RenderSettings>();
        settings->Reset();
        SetManagerInContext(kRenderSettings, settings);
    }
    ~RenderSettingsScope()
    {
        // The slot is cleared before the object is destroyed, so the manager table never points at
        // a dead object. The rest is undone in reverse order of the constructor.
        SetManagerInContext(kRenderSettings, nullptr);
        DestroySingleObject(settings);
        DestroyGlobalPassContext();
        SetGfxDeviceForCurrentThread(nullptr);
    }
    // Returns the value the device holds now, so a test sees what the settings last sent and not
    // what they store.
    const float* Vector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return device.GetBuiltinParamValues().GetVectorParam(index);
    }
    bool Keyword(const char* name) { return GetGlobalPassContextPtr()->keywords.IsEnabled(GetOrCreateShaderKeyword(name)); }
};

// The tolerance is absolute. For the 10000 and 20000 expected when fog is off, neighbouring floats
// lie about 0.001 or more apart, so there 1e-6 demands an exact match.
void ExpectVector(const float* v, float x, float y, float z, float w, float tolerance = 1e-6f)
{
    EXPECT_NEAR(x, v[0], tolerance);
    EXPECT_NEAR(y, v[1], tolerance);
    EXPECT_NEAR(z, v[2], tolerance);
    EXPECT_NEAR(w, v[3], tolerance);
}

// Makes the colour space queries answer linear or gamma for as long as the object lives. The unary
// plus turns each lambda into a plain function pointer, which gives both branches of the
// conditional one type.
struct SettingsColorSpaceScope
{
    explicit SettingsColorSpaceScope(bool linear)
    {
        SetColorSpaceQueries(linear ? +[](int& space) {
            space = kLinearColorSpace;
            return true;
        }
                                    : +[](int& space) {
                                          space = kGammaColorSpace;
                                          return true;
                                      },
                             [] { return true; });
    }
    // Clears the queries instead of restoring earlier ones, so these scopes must not be nested:
    // the end of an inner one would leave the outer one without its queries.
    ~SettingsColorSpaceScope() { SetColorSpaceQueries(nullptr, nullptr); }
};

// Reads the data by the type tree stored beside it rather than by the current layout, which is how
// the version 1 bytes get into today's class.
template<class T>
size_t SafeReadSettings(const char* treeName, const char* dataName, T& object)
{
    const dynamic_array<uint8_t> treeBytes = SettingsGolden(treeName);
    const dynamic_array<uint8_t> data = SettingsGolden(dataName);
    return storedobject::ReadWithStoredTree(treeBytes, data, object);
}
}  // namespace

TEST(RenderSettings, FogParametersAndKeywordsFollowTheMode)
{
    RenderSettingsScope scope;
    RenderSettings& s = *scope.settings;
    // With fog off the device receives fixed values, whatever start, end and density are stored.
    s.SetUseFog(false);
    ExpectVector(scope.Vector("qorva_FogDensity"), 0, 0, 0, 0);
    ExpectVector(scope.Vector("qorva_FogStart"), 10000, 10000, 10000, 10000);
    ExpectVector(scope.Vector("qorva_FogEnd"), 20000, 20000, 20000, 20000);
    ExpectVector(scope.Vector("qorva_FogParams"), 0, 0, 0, 0);
    EXPECT_FALSE(scope.Keyword("FOG_LINEAR") || scope.Keyword("FOG_EXP") || scope.Keyword("FOG_EXP2"));

    s.SetFogDensity(0.5f);
    s.SetLinearFogStart(10.0f);
    s.SetLinearFogEnd(30.0f);
    s.SetFogMode(RenderSettings::kFogLinear);
    s.SetUseFog(true);
    // The last two terms turn a distance d into a linear factor d * z + w. With start 10 and end
    // 30, z is -1/20 and w is 30/20, so the factor is 1 at distance 10 and 0 at distance 30. The
    // first two terms scale with the density alone and are filled in linear mode too.
    ExpectVector(scope.Vector("qorva_FogParams"), 0.5f * 1.2011224f, 0.5f * 1.442695f, -1.0f / 20.0f, 30.0f / 20.0f);
    ExpectVector(scope.Vector("qorva_FogStart"), 10, 10, 10, 10);
    EXPECT_TRUE(scope.Keyword("FOG_LINEAR"));

    // A degenerate linear range gives no linear terms.
    s.SetLinearFogEnd(10.00005f);
    // The range is now only about 0.00005 wide. Dividing by it would give terms near -20000 and
    // 200000, so both are sent as zero while the density terms stay.
    ExpectVector(scope.Vector("qorva_FogParams"), 0.5f * 1.2011224f, 0.5f * 1.442695f, 0, 0);

    s.SetFogMode(RenderSettings::kFogExp2);
    EXPECT_FALSE(scope.Keyword("FOG_LINEAR"));
    EXPECT_TRUE(scope.Keyword("FOG_EXP2"));
    // The range is still degenerate here, so the two zeros do not show what this mode sends for a
    // proper range.
    ExpectVector(scope.Vector("qorva_FogParams"), 0.5f * 1.2011224f, 0.5f * 1.442695f, 0, 0);
    // An unknown mode selects no keyword, although fog itself is still switched on.
    s.SetFogMode(7);
    EXPECT_FALSE(scope.Keyword("FOG_LINEAR") || scope.Keyword("FOG_EXP") || scope.Keyword("FOG_EXP2"));

    {
        SettingsColorSpaceScope linear(true);
        s.SetFogColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
        // Only the colour channels are converted for linear space. Alpha must arrive as the 0.5
        // that was set.
        const ColorRGBAf expected = GammaToLinearSpace(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
        ExpectVector(scope.Vector("qorva_FogColor"), expected.r, expected.g, expected.b, 0.5f);
    }
    s.SetUseFog(false);
}

TEST(RenderSettings, FogFactorIgnoresTheMode)
{
    RenderSettingsScope scope;
    RenderSettings& s = *scope.settings;
    s.SetFogDensity(0.01f);
    // Without fog the factor is 0 at this distance, even though a density is set.
    EXPECT_EQ(0.0f, s.CalcFogFactor(100.0f));
    s.SetUseFog(true);
    for (int mode : {1, 2, 3})
    {
        s.SetFogMode(mode);
        // Density 0.01 times distance 100 is 1, and 1 - e^-1 is 0.63212056. The linear mode has to
        // give this value too, although it has a start and an end of its own.
        EXPECT_NEAR(0.63212056f, s.CalcFogFactor(100.0f), 1e-6f) << mode;
    }
    s.SetUseFog(false);
}

TEST(RenderSettings, FinalAmbientProbesEqualNumpy)
{
    RenderSettingsScope scope;
    RenderSettings& s = *scope.settings;
    std::ifstream in(std::string(QORVA_SOURCE_DIR) + "/Runtime/Rendering/Tests/Data/ambient_probes.txt");
    std::string line;
    int cases = 0;
    // Each line holds one case: the mode, nine floats for the sky, equator and ground colours,
    // then 27 expected coefficients, nine for each colour channel.
    while (std::getline(in, line))
    {
        std::istringstream values(line);
        int mode;
        float c[9];
        double expected[27];
        values >> mode;
        for (float& v : c)
            values >> v;
        for (double& v : expected)
            values >> v;
        s.SetAmbientSkyColor(ColorRGBAf(c[0], c[1], c[2], 1));
        s.SetAmbientEquatorColor(ColorRGBAf(c[3], c[4], c[5], 1));
        s.SetAmbientGroundColor(ColorRGBAf(c[6], c[7], c[8], 1));
        s.SetAmbientMode(mode);
        const SphericalHarmonicsL2& probe = s.GetFinalAmbientProbe();
        for (int i = 0; i < 27; ++i)
            EXPECT_NEAR(expected[i], probe.sh[i], 2e-6) << "case " << cases << " coefficient " << i;
        ++cases;
    }
    // If the data file could not be opened, the loop would run zero times and check nothing. The
    // count turns that into a failure.
    EXPECT_EQ(5, cases);

    // Custom mode takes the stored probe; a change within 1e-5 is no change.
    SphericalHarmonicsL2 custom;
    // The values run from 0 to 0.26 and are all different, so a coefficient copied to the wrong
    // place shows up.
    for (int i = 0; i < 27; ++i)
        custom.sh[i] = 0.01f * (float)i;
    s.SetAmbientMode(RenderSettings::kAmbientCustom);
    s.SetAmbientProbe(custom);
    EXPECT_TRUE(custom == s.GetFinalAmbientProbe());
    SphericalHarmonicsL2 nearly = custom;
    // The step is half the threshold, so the setter must drop the new probe and the getter must
    // still return the old one.
    nearly.sh[5] += 5e-6f;
    s.SetAmbientProbe(nearly);
    EXPECT_TRUE(custom == s.GetAmbientProbe());
}

TEST(RenderSettings, AmbientValuesReachTheDevice)
{
    RenderSettingsScope scope;
    RenderSettings& s = *scope.settings;
    s.SetAmbientSkyColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    s.SetAmbientEquatorColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f));
    s.SetupAmbient();
    // This value is the sky colour halved, alpha included: 0.5, 0.25, 1, 1 becomes 0.25, 0.125,
    // 0.5, 0.5. The separate sky value is sent in full.
    ExpectVector(scope.Vector("glstate_lightmodel_ambient"), 0.25f, 0.125f, 0.5f, 0.5f);
    ExpectVector(scope.Vector("qorva_AmbientSky"), 0.5f, 0.25f, 1.0f, 1.0f);
    ExpectVector(scope.Vector("qorva_AmbientEquator"), 0.1f, 0.2f, 0.3f, 1.0f);
    ExpectVector(scope.Vector("qorva_IndirectSpecColor"), 0, 0, 0, 1);
    SettingsColorSpaceScope linear(true);
    // The values are converted when they are sent, so they have to be sent again after the colour
    // space changes.
    s.SetupAmbient();
    const ColorRGBAf sky = GammaToLinearSpace(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    // The conversion comes before the halving. It is not a linear function, so halving first would
    // give another result.
    ExpectVector(scope.Vector("glstate_lightmodel_ambient"), sky.r * 0.5f, sky.g * 0.5f, sky.b * 0.5f, 0.5f);
    ExpectVector(scope.Vector("qorva_AmbientSky"), sky.r, sky.g, sky.b, 1.0f);
}

TEST(RenderSettings, ConsistencyClampsTheSettings)
{
    RenderSettingsScope scope;
    RenderSettings& s = *scope.settings;
    // Bounces and resolution are clamped in their setters, so the getters show the corrected value
    // without a call to CheckConsistency.
    s.SetReflectionBounces(0);
    EXPECT_EQ(1, s.GetReflectionBounces());
    s.SetReflectionBounces(9);
    EXPECT_EQ(5, s.GetReflectionBounces());
    s.SetDefaultReflectionResolution(-4);
    EXPECT_EQ(2, s.GetDefaultReflectionResolution());
    s.SetLinearFogStart(50.0f);
    s.SetLinearFogEnd(20.0f);
    s.SetFogDensity(3.0f);
    // An end below the start is moved to just behind it: 50 and 20 give 50.01. That keeps the
    // range from being empty or negative. The density of 3 comes down to 1.
    s.CheckConsistency();
    EXPECT_NEAR(50.01f, s.GetLinearFogEnd(), 1e-4f);
    EXPECT_EQ(1.0f, s.GetFogDensity());
    // The default reflection is sent on a change of intensity only.
    SetDefaultReflection(99, 0.0f);
    // The 99 is a marker. Setting the same intensity must leave it alone, while a real change
    // overwrites it with the settings' own texture ID and the new intensity.
    s.SetReflectionIntensity(s.GetReflectionIntensity());
    EXPECT_EQ(99, GetDefaultReflectionState().textureInstanceID);
    s.SetReflectionIntensity(0.5f);
    EXPECT_EQ(0, GetDefaultReflectionState().textureInstanceID);
    EXPECT_EQ(0.5f, GetDefaultReflectionState().intensity);
}

TEST(RenderSettings, StoredFormAndVersionOneUpgrade)
{
    RenderSettingsScope scope;
    RenderSettings& s = *scope.settings;
    TypeTree tree;
    GenerateTypeTree(s, tree, 0);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    tree.WriteStored(stored, 9, false);
    const dynamic_array<uint8_t> goldenTree = SettingsGolden("rendersettings_typetree.bin");
    // The comparison is byte for byte, so a change to the stored layout fails here before any data
    // is read.
    EXPECT_TRUE(std::vector<uint8_t>(goldenTree.begin(), goldenTree.end()) == std::vector<uint8_t>(stored.begin(), stored.end()));

    const dynamic_array<uint8_t> little = SettingsGolden("rendersettings_le.bin");
    {
        MemoryStreamReader provider(little);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, little.size());
        s.VirtualRedirectTransfer(reader);
        // The end position must equal the file size: the transfer has neither left bytes over nor
        // read past the end.
        EXPECT_EQ(little.size(), reader.GetCachedReader().EndRead());
    }
    EXPECT_TRUE(s.GetUseFog());
    EXPECT_EQ(1, s.GetFogMode());
    EXPECT_EQ(40.0f, s.GetLinearFogEnd());
    EXPECT_EQ(ColorRGBAf(0.25f, 0.375f, 0.5f, 1.0f), s.GetAmbientEquatorColor());
    EXPECT_EQ(1, s.GetAmbientMode());
    EXPECT_EQ(256, s.GetDefaultReflectionResolution());
    // This is the last of the 27 coefficients, so it also shows that the whole probe was read.
    EXPECT_NEAR(0.27f, s.GetAmbientProbe().sh[26], 1e-6f);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    {
        MemoryStreamWriter provider(written);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        // Writes back the object that was just read. A field that is read but not written, or
        // written in another order, breaks the match with the golden bytes.
        s.VirtualRedirectTransfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    EXPECT_TRUE(std::vector<uint8_t>(little.begin(), little.end()) == std::vector<uint8_t>(written.begin(), written.end()));

    // This object never enters the manager slot, and the scope destroys only its own settings, so
    // the test has to free it by hand.
    RenderSettings* old = NewObject<RenderSettings>();
    old->Reset();
    SafeReadSettings("rendersettings_v1_typetree.bin", "rendersettings_v1_le.bin", *old);
    const ColorRGBAf ambient(0.2f, 0.3f, 0.4f, 1.0f);
    // The upgrade chooses the flat mode and puts one and the same colour into sky, equator and
    // ground.
    EXPECT_EQ(RenderSettings::kAmbientFlat, old->GetAmbientMode());
    EXPECT_EQ(ambient, old->GetAmbientSkyColor());
    EXPECT_EQ(ambient, old->GetAmbientEquatorColor());
    EXPECT_EQ(ambient, old->GetAmbientGroundColor());
    DestroySingleObject(old);
}

TEST(RenderSettings, IsTheManagerOfItsSlotAndTheClassMadeTheLightManager)
{
    // This is checked before the scope exists, so the light manager cannot have come from the
    // scope's set-up.
    EXPECT_NE(nullptr, GetLightManagerPtr());
    EXPECT_EQ(kClassIDRenderSettings, GetManagerContext().m_ManagerClassIDs[kRenderSettings]);
    RenderSettingsScope scope;
    EXPECT_EQ(scope.settings, GetRenderSettingsPtr());
    scope.settings->SetAmbientMode(RenderSettings::kAmbientFlat);
    scope.settings->SetFogMode(RenderSettings::kFogExp);
    scope.settings->SetUseFogNoDirty(true);
    // The active-scene change pushes the manager's state.
    GetGlobalPassContextPtr()->keywords.Disable(GetOrCreateShaderKeyword("FOG_EXP"));
    // The keyword was disabled by hand just before, so it can be on afterwards only if this call
    // pushed the state. Both arguments may be null, as the settings come from the manager slot.
    RenderSettings::OnActiveSceneChanged(nullptr, nullptr);
    EXPECT_TRUE(scope.Keyword("FOG_EXP"));
    scope.settings->SetUseFog(false);
}
