// Light probe proxy volumes: automatic and custom grid resolutions, sample positions of both
// probe position modes, a custom box fitted on first use, manager indices, and the coefficients
// sampled from the scene's probes into the 3D texture (with the repairs of bad settings).
#include "RenderingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Lighting/LightProbeProxyVolume.h"
#include "Rendering/Lighting/LightProbes.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/VolumeTextures.h"

#include "Foundation/Jobs/JobQueue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
LightProbeProxyVolume& NewProxyVolume()
{
    GameObject& go = CreateGameObject("Volume", "Transform", "LightProbeProxyVolume", nullptr);
    return *static_cast<LightProbeProxyVolume*>(go.QueryComponentImplementation(kClassIDLightProbeProxyVolume));
}

void UseCustomBox(LightProbeProxyVolume& v, const Vector3f& size)
{
    v.SetBoundingBoxMode(kLPPVCustom);
    v.SetSizeCustom(size);
    v.SetOriginCustom(Vector3f(0, 0, 0));
}

struct ProxyCapsScope
{
    GraphicsCapabilities saved = GetGraphicsCapabilities();
    ProxyCapsScope()
    {
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.has3DTextures = true;
        caps.hasFloatFiltering = true;
        caps.hasHalfFiltering = false;
        caps.shaderCaps = 50;
    }
    ~ProxyCapsScope() { GetGraphicsCapabilities() = saved; }
};
}  // namespace

TEST(LightProbeProxyVolume, GridResolutionsAndRepairs)
{
    const uint32_t powers[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 4}, {6, 8}, {12, 16}, {50, 64}};
    for (const auto& p : powers)
        EXPECT_EQ(p[1], NearestPowerOfTwoForProxyVolume(p[0])) << p[0];

    LightProbeProxyVolume& v = NewProxyVolume();
    struct Case
    {
        float size;
        float density;
        uint32_t expected;
    };
    const Case cases[] = {{10.0f, 0.25f, 4}, {10.0f, 0.3f, 4}, {50.0f, 1.0f, 32}, {1.0f, 0.25f, 1}};
    for (const Case& c : cases)
    {
        UseCustomBox(v, Vector3f(c.size, c.size, c.size));
        v.SetProbeDensity(c.density);
        v.UpdateBounds();
        v.UpdateResolution();
        uint32_t r[3];
        v.GetGridResolution(r);
        EXPECT_EQ(c.expected, r[0]) << c.size << " " << c.density;
        EXPECT_EQ(c.expected, r[2]);
    }
    // Custom resolutions: 0 is used as 1; 40 becomes 32 at the consistency check.
    v.SetResolutionMode(kLPPVResolutionCustom);
    v.SetCustomResolution(0, 40, 8);
    v.UpdateResolution();
    uint32_t r[3];
    v.GetGridResolution(r);
    EXPECT_EQ(1u, r[0]);
    EXPECT_EQ(32u, r[1]);
    EXPECT_EQ(8u, r[2]);
    v.CheckConsistency();
    v.SetBoundingBoxMode(7);
    v.CheckConsistency();
    EXPECT_EQ(kLPPVCustom, v.GetBoundingBoxMode());  // a mode outside 0…2 is clamped
    DestroyObjectHighLevel(v.GetGameObjectPtr());
}

TEST(LightProbeProxyVolume, SamplePositionsFittedBoxesAndManagerIndices)
{
    LightProbeProxyVolume& a = NewProxyVolume();
    UseCustomBox(a, Vector3f(3, 3, 3));
    a.SetResolutionMode(kLPPVResolutionCustom);
    a.SetCustomResolution(4, 4, 4);
    a.UpdateBounds();
    a.UpdateResolution();
    // Corner mode: the first and last cell centres fall on the box faces.
    const float corner[4] = {-1.5f, -0.5f, 0.5f, 1.5f};
    const float centre[4] = {-1.125f, -0.375f, 0.375f, 1.125f};
    for (int mode : {kLPPVCellCorner, kLPPVCellCenter})
    {
        a.SetProbePositionMode(mode);
        const AABB box = a.GetSamplingBox();
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(mode == kLPPVCellCorner ? corner[i] : centre[i], box.GetMin().x + box.GetExtent().x * 2.0f * ((float)i + 0.5f) / 4.0f);
    }
    // A custom volume fresh from Reset fits its box to its renderers: none gives size 1 at the origin.
    LightProbeProxyVolume& b = NewProxyVolume();
    b.Reset();
    b.SetBoundingBoxMode(kLPPVCustom);
    b.UpdateBounds();
    EXPECT_EQ(Vector3f(1, 1, 1), b.GetSizeCustom());
    EXPECT_EQ(Vector3f(0, 0, 0), b.GetOriginCustom());

    LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManagerPtr();
    ASSERT_NE(nullptr, manager);
    manager->UpdateAll();
    EXPECT_EQ(0, a.GetManagerIndex());
    EXPECT_EQ(1, b.GetManagerIndex());
    EXPECT_EQ(2u, manager->GetRenderData().size());
    a.SetEnabled(false);
    EXPECT_EQ(-1, a.GetManagerIndex());
    manager->UpdateAll();
    EXPECT_EQ(0, b.GetManagerIndex());
    DestroyObjectHighLevel(a.GetGameObjectPtr());
    DestroyObjectHighLevel(b.GetGameObjectPtr());
}

namespace
{
// Probes on a 2×2×2 cube whose red constant term is x + 2y + 4z and whose red z² term is 1,
// current for the scene; `sh` gets their coefficients.
LightProbes* NewCubeProbes(std::vector<SphericalHarmonicsL2>& sh)
{
    LightProbes* probes = NewObject<LightProbes>();
    LightProbeTetrahedralization& data = probes->GetData();
    for (int i = 0; i < 8; ++i)
        data.positions.push_back(Vector3f((float)(i & 1) * 4.0f - 2.0f, (float)((i >> 1) & 1) * 4.0f - 2.0f, (float)((i >> 2) & 1) * 4.0f - 2.0f));
    // Six tetrahedra around the diagonal from corner 0 to corner 7.
    const int paths[6][4] = {{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7}, {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7}};
    for (const auto& path : paths)
        data.tetrahedra.push_back(ProbeCell(data.positions, path));
    for (int t = 0; t < 6; ++t)  // every face leads to the next cell: the walk tries each in turn
        for (int k = 0; k < 4; ++k)
            data.tetrahedra[(size_t)t].neighbors[k] = (t + 1) % 6;
    sh.assign(8, SphericalHarmonicsL2());
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f& p = data.positions[(size_t)i];
        sh[(size_t)i].sh[0] = p.x + 2.0f * p.y + 4.0f * p.z;
        sh[(size_t)i].sh[6] = 1.0f;
        sh[(size_t)i].sh[3] = 0.5f;
    }
    probes->SetBakedCoefficients(sh.data(), 8);
    EXPECT_TRUE(probes->ValidateLoadedData());
    SetCurrentLightProbes(probes);
    return probes;
}
}  // namespace

TEST(LightProbeProxyVolume, CellsHoldTheInterpolatedProbesAndBadSizesSkipSampling)
{
    ProxyCapsScope caps;
    std::vector<SphericalHarmonicsL2> sh;
    LightProbes* probes = NewCubeProbes(sh);

    LightProbeProxyVolume& v = NewProxyVolume();
    UseCustomBox(v, Vector3f(2, 2, 2));
    v.SetResolutionMode(kLPPVResolutionCustom);
    v.SetCustomResolution(2, 2, 2);
    v.SetProbePositionMode(kLPPVCellCenter);
    LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManagerPtr();
    manager->UpdateAll();
    ASSERT_TRUE(manager->IsSupported());
    EXPECT_FALSE(v.IsDirty());
    Texture3D* texture = v.GetCurrentTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(8, texture->GetDataWidth());
    std::vector<ColorRGBAf> texels(8 * 2 * 2);
    ASSERT_TRUE(texture->GetPixels(texels.data(), 0));
    // Cell (x, y, z) sits at ±0.5: red's first texel is (sh0 - sh6, sh3, sh1, sh2).
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
            {
                const float px = x - 0.5f, py = y - 0.5f, pz = z - 0.5f;
                const ColorRGBAf& red = texels[(size_t)((z * 2 + y) * 8 + x)];
                EXPECT_NEAR(px + 2.0f * py + 4.0f * pz - 1.0f, red.r, 1e-4f) << x << y << z;
                EXPECT_NEAR(0.5f, red.g, 1e-5f);
                const ColorRGBAf& green = texels[(size_t)((z * 2 + y) * 8 + 2 + x)];
                EXPECT_NEAR(0.0f, green.r, 1e-5f);
            }
    const ProxyVolumeRecord record = manager->GetRenderData()[0];
    EXPECT_EQ(texture->GetTextureID(), record.texture);
    EXPECT_FLOAT_EQ(1.0f / 8.0f, record.texelValue);
    EXPECT_EQ(1, record.modeFlag);

    // Not resampled again until something changes; a probe change marks it.
    manager->UpdateAll();
    EXPECT_EQ(texture, v.GetCurrentTexture());
    probes->SetBakedCoefficients(sh.data(), 8);
    EXPECT_TRUE(v.IsDirty());
    manager->UpdateAll();
    EXPECT_NE(texture, v.GetCurrentTexture());  // the other texture received the new samples

    // A grid the 3D texture refuses (not a power of two) is not sampled.
    v.SetCustomResolution(3, 2, 2);
    manager->UpdateAll();
    EXPECT_TRUE(v.IsDirty());

    DestroyObjectHighLevel(v.GetGameObjectPtr());
    SetCurrentLightProbes(nullptr);
    DestroySingleObject(probes);
}

// A grid of 256 cells is sampled by a job over work items of 64 cells; every cell holds the
// interpolated probes, as the single-threaded walk gives them.
TEST(LightProbeProxyVolume, ManyCellsAreSampledByJobsOfSixtyFourCells)
{
    ProxyCapsScope caps;
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("Probe Jobs", "Probe Worker", 3);
    std::vector<SphericalHarmonicsL2> sh;
    LightProbes* probes = NewCubeProbes(sh);
    LightProbeProxyVolume& v = NewProxyVolume();
    UseCustomBox(v, Vector3f(3, 3, 3));
    v.SetResolutionMode(kLPPVResolutionCustom);
    v.SetCustomResolution(8, 8, 4);
    v.SetProbePositionMode(kLPPVCellCenter);
    LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManagerPtr();
    manager->UpdateAll();
    Texture3D* texture = v.GetCurrentTexture();
    ASSERT_NE(nullptr, texture);
    const int width = 32, rx = 8, ry = 8, rz = 4;
    std::vector<ColorRGBAf> texels((size_t)width * ry * rz);
    ASSERT_TRUE(texture->GetPixels(texels.data(), 0));
    for (int z = 0; z < rz; ++z)
        for (int y = 0; y < ry; ++y)
            for (int x = 0; x < rx; ++x)
            {
                const float px = -1.5f + 3.0f * (x + 0.5f) / rx, py = -1.5f + 3.0f * (y + 0.5f) / ry, pz = -1.5f + 3.0f * (z + 0.5f) / rz;
                const ColorRGBAf& red = texels[(size_t)((z * ry + y) * width + x)];
                ASSERT_NEAR(px + 2.0f * py + 4.0f * pz - 1.0f, red.r, 1e-4f) << x << " " << y << " " << z;
            }
    DestroyObjectHighLevel(v.GetGameObjectPtr());
    SetCurrentLightProbes(nullptr);
    DestroySingleObject(probes);
    if (ownJobs)
        DestroyJobSystem();
}
