// The render settings' ambient probe from the skybox through the installed sky projection: a
// projection that fails (after clearing its output, as the sky capture does) keeps the stored
// probe; one that succeeds replaces it and the final probe follows; other ambient modes and a
// missing skybox never call it.
#include "RenderingTestSupport.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Shaders/Materials/Material.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <gtest/gtest.h>

namespace
{
// The projection is installed as a plain function, so the fake reports its calls and takes its
// orders through these globals. SkyScope resets only gCalls; a test sets gSucceed itself before
// projecting.
int gCalls = 0;
bool gSucceed = false;
float gIntensity = 0.0f;

bool FakeProjection(Material*, SphericalHarmonicsL2& probe, float intensity)
{
    ++gCalls;
    gIntensity = intensity;
    // Clearing comes before the success check, so a caller that passed its stored probe straight
    // in would lose it on failure.
    probe.SetZero();
    if (!gSucceed)
        return false;
    // Coefficients run from 0.50 to 0.76 and differ at every index from the 0.1 to 2.7 ramp the
    // first test stores, so a stale value can't pass for a projected one.
    for (int i = 0; i < 27; ++i)
        probe.sh[i] = 0.5f + 0.01f * float(i);
    return true;
}

struct SkyScope
{
    NullGfxDevice device;
    RenderSettings* settings;
    Material* sky;
    SkyScope()
    {
        SetGfxDeviceForCurrentThread(&device);
        CreateGlobalPassContext();
        settings = NewObject<RenderSettings>();
        settings->Reset();
        SetManagerInContext(kRenderSettings, settings);
        sky = NewObject<Material>();
        settings->SetSkyboxMaterial(sky);
        settings->SetAmbientMode(RenderSettings::kAmbientSkybox);
        settings->SetAmbientIntensity(0.75f);
        RenderSettings::SetSkyboxProbeFunction(FakeProjection);
        // Zeroed last, so the count covers only what the test body triggers.
        gCalls = 0;
    }
    ~SkyScope()
    {
        // Teardown unhooks the fake and the manager slot before destroying the objects, and the
        // device goes last.
        RenderSettings::SetSkyboxProbeFunction(nullptr);
        SetManagerInContext(kRenderSettings, nullptr);
        DestroySingleObject(settings);
        DestroySingleObject(sky);
        DestroyGlobalPassContext();
        SetGfxDeviceForCurrentThread(nullptr);
    }
};
}  // namespace

TEST(SkyboxAmbientProbe, AFailedProjectionKeepsTheStoredProbeAndASuccessfulOneReplacesIt)
{
    SkyScope scope;
    RenderSettings& s = *scope.settings;
    SphericalHarmonicsL2 stored;
    for (int i = 0; i < 27; ++i)
        stored.sh[i] = 0.1f * float(i + 1);
    s.SetAmbientMode(RenderSettings::kAmbientCustom);
    s.SetAmbientProbe(stored);
    // Back in skybox mode, or the calculation below would not reach the projection.
    s.SetAmbientMode(RenderSettings::kAmbientSkybox);

    gSucceed = false;
    s.CalculateAmbientProbeFromSkybox();
    EXPECT_EQ(1, gCalls);
    EXPECT_FLOAT_EQ(0.75f, gIntensity);
    EXPECT_TRUE(stored == s.GetAmbientProbe());
    EXPECT_TRUE(stored == s.GetFinalAmbientProbe());

    gSucceed = true;
    s.CalculateAmbientProbeFromSkybox();
    // The count is cumulative: one failed call plus this one.
    EXPECT_EQ(2, gCalls);
    for (int i = 0; i < 27; ++i)
    {
        EXPECT_FLOAT_EQ(0.5f + 0.01f * float(i), s.GetAmbientProbe().sh[i]) << i;
        EXPECT_FLOAT_EQ(0.5f + 0.01f * float(i), s.GetFinalAmbientProbe().sh[i]) << i;
    }
}

TEST(SkyboxAmbientProbe, OnlyTheSkyboxModeWithAMaterialProjects)
{
    SkyScope scope;
    RenderSettings& s = *scope.settings;
    gSucceed = true;
    s.SetAmbientMode(RenderSettings::kAmbientTrilight);
    s.CalculateAmbientProbeFromSkybox();
    s.SetAmbientMode(RenderSettings::kAmbientSkybox);
    // Mode now qualifies but the material doesn't, the reverse of the trilight case above. The
    // scope keeps its own pointer, so the material is still destroyed.
    s.SetSkyboxMaterial(nullptr);
    s.CalculateAmbientProbeFromSkybox();
    EXPECT_EQ(0, gCalls);
}
