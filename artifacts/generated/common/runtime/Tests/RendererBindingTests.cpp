// The renderer-family and property-block bindings called from C# in the hosted runtime. The
// materials the scripts assign are made here (scripts find them by name).

#include "RenderingBindingChecks.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "Objects/BaseClasses/Object.h"
#include "Renderers/BillboardAsset.h"
#include "Renderers/BillboardRenderer.h"
#include "Rendering/Lighting/LightProbes.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Shaders/Materials/Material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Each test calls one static method of the C# BindingChecks class by name, splits the text it
// returns into lines and compares them with what the engine should answer. The fixture makes the
// named objects once for the whole suite, and the scripts reach them by those names. Most tests
// compare against fixed text. The billboard-camera and ambient-probe tests instead compute the
// expected numbers in C++ from the same engine state, so the two sides must agree without literals
// for them. Tests that check log messages must start recording before the script runs.
class RendererBindings : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the objects are shared: a change a script
    // leaves on them is visible to the tests after it. The names are the link to the scripts and
    // must change on both sides together.
    static void SetUpTestSuite()
    {
        for (const char* name : {"BindingMaterialA", "BindingMaterialB", "BindingMaterialC"})
        {
            Material* material = NewObject<Material>();
            material->Reset();
            material->SetName(name);
            material->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        }
        // A square billboard of width 2, height 3, raised by 0.5, with one picture.
        BillboardAsset* billboard = NewObject<BillboardAsset>();
        billboard->Reset();
        billboard->SetName("BindingBillboard");
        // Corners are fractions of the billboard's size, not units. With the sizes set below,
        // corner (1, 1) ends at x = (1 - 0.5) * 2 = 1 and y = 0.5 + 1 * 3 = 3.5, the "1,3.5" of
        // the preview line.
        const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        // Two triangles sharing the diagonal from corner 0 to corner 2. Their 6 indices and the 4
        // corners are the last numbers of "asset 2 3 0.5 1 4 6".
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        const Vector4f picture(0, 0, 1, 1);
        billboard->SetGeometry(corners, 4, triangles, 6, &picture, 1);
        billboard->SetWidth(2.0f);
        billboard->SetHeight(3.0f);
        billboard->SetBottom(0.5f);
        // A probe asset without probes.
        LightProbes* probes = NewObject<LightProbes>();
        probes->Reset();
        probes->SetName("BindingProbes");
    }
};

TEST_F(RendererBindings, MaterialSlotsSharedAndInstantiated)
{
    // A new mesh renderer has one empty slot.
    const std::vector<std::string> expected = {
        "empty 1 True True",
        "one BindingMaterialA",
        "three BindingMaterialB,null,BindingMaterialB",
        "subset 5 6",
        "null array NullReferenceException: material array is null NullReferenceException: material array is null",
        "destroyed BindingMaterialA,null",
        "instance True True True True True"};
    // The whole vector is compared, so an added, missing or reordered line fails the test, not
    // only a changed one.
    EXPECT_EQ(RenderingLines(RenderingCheck("RendererMaterials")), expected);
}

TEST_F(RendererBindings, FlagBitsAndPlainValues)
{
    // The cast lines fit a mode that keeps two bits: 6 is binary 110 and reads back as 2, while 3
    // fits whole. The last word is False only for 0.
    const std::vector<std::string> expected = {"cast 2 2 True",
                                               "cast 3 3 True",
                                               "cast 6 2 True",
                                               "cast 0 0 False",
                                               "castShadows true On",
                                               "bits False True 1 True 2",
                                               "probes off Off",
                                               "sorting -25536 Default 0",
                                               "lightmap 3 7 0.25 1 False",
                                               "references True True True",
                                               "bounds 0 0 False True False"};
    EXPECT_EQ(RenderingLines(RenderingCheck("RendererFlags")), expected);
}

TEST_F(RendererBindings, CompanionsRepairAndRefuse)
{
    // The recorder must exist before the script is called, or the messages the script causes would
    // not be in its entries.
    LogEntryRecorder log;
    const std::vector<std::string> expected = {"projector 1E-08 0.01 0.02 -1 True",
                                               "line positions ArgumentException: positions is null False",
                                               "trail 2.5 0.5 0.25 True",
                                               "filter True True True",
                                               "skybox True True"};
    EXPECT_EQ(RenderingLines(RenderingCheck("RendererCompanions")), expected);
    const auto entries = log.Entries();
    // Each message must match in full and appear exactly once, so both a silent refusal and a
    // doubled log entry fail.
    for (const char* message : {"LineRenderer.SetVertexCount: Vertex count can't be set to negative value!", "LineRenderer.SetPosition index out of bounds!"})
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == message; }), 1) << message;
}

TEST_F(RendererBindings, PropertyBlocksValuesDefaultsAndRelease)
{
    const std::vector<std::string> expected = {
        "new True 0 110 0 True",
        "set False 2.5 3 True 0",
        "refused ArgumentException: texture is null | True | ArgumentException: Zero-sized array is not allowed.",
        "renderer without True",
        "renderer with 2.5 1 True",
        "cleared True NullReferenceException: dest property block is null",
        "clear True",
        "released NullReferenceException: GetRef | NullReferenceException: GetRef | ArgumentException: texture is null | returned"};
    EXPECT_EQ(RenderingLines(RenderingCheck("PropertyBlocks")), expected);
}
// The preview's second half is the polygon reversed on the copies 4 to 7.
TEST_F(RendererBindings, BillboardMeshesFromTheAssetsPolygon)
{
    // The preview doubles the asset: 4 corners become 8 and 6 indices become 12. In the second
    // half each triangle is reversed and shifted by 4, in the same triangle order: 0,1,2 gives
    // 6,5,4 and 0,2,3 gives 7,6,4.
    const std::vector<std::string> expected = {"asset 2 3 0.5 1 4 6 True", "preview 8 12 6,5,4,7,6,4 1,3.5 3.5 -1",
                                               "render True 4 1 3 0.5 6", "renderer True"};
    EXPECT_EQ(RenderingLines(RenderingCheck("BillboardAnswers")), expected);
}
// A billboard's material properties for a camera: the asset's size and image count, the camera's
// billboard axes computed from its world-to-camera matrix, its position and angle; the block's
// earlier values are gone; a missing camera, then a missing block raise.
TEST_F(RendererBindings, BillboardMaterialPropertiesForACamera)
{
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("BillboardMaterialPropertiesAnswers"));
    // A fatal check, because the lines below are read by index up to 7.
    ASSERT_EQ(lines.size(), 8u);
    std::istringstream matrixLine(lines[0]);
    std::string word;
    matrixLine >> word;
    float m[6];
    for (float& value : m)
        matrixLine >> value;
    // The script prints only the entries of rows 0 and 2, so the rest stays as in the identity
    // matrix.
    Matrix4x4f worldToCamera(Matrix4x4f::kIdentity);
    worldToCamera.Get(0, 0) = m[0];
    worldToCamera.Get(0, 1) = m[1];
    worldToCamera.Get(0, 2) = m[2];
    worldToCamera.Get(2, 0) = m[3];
    worldToCamera.Get(2, 1) = m[4];
    worldToCamera.Get(2, 2) = m[5];
    Vector3f tangent, normal;
    float angle = 0.0f;
    ComputeBillboardCameraVectors(worldToCamera, tangent, normal, angle);
    // A camera turned about y has a tangent in the horizontal plane, not along an axis.
    EXPECT_GT(std::fabs(tangent.x), 0.1f);
    // With both components clearly non-zero, a swapped or dropped component cannot pass unnoticed
    // as a zero.
    EXPECT_GT(std::fabs(tangent.z), 0.1f);
    // Drops the leading name and reads numbers until the first word that is not one. A malformed
    // line therefore gives a shorter vector, which the size checks catch before an index is used.
    auto values = [](const std::string& line) {
        std::istringstream in(line);
        std::string name;
        in >> name;
        std::vector<float> out;
        for (float v; in >> v;)
            out.push_back(v);
        return out;
    };
    // Exact equality holds only if the script prints enough digits for each float to read back
    // unchanged, both here and in the matrix line.
    EXPECT_EQ(values(lines[1]), (std::vector<float>{tangent.x, tangent.y, tangent.z, 0.0f}));
    EXPECT_EQ(values(lines[2]), (std::vector<float>{normal.x, normal.y, normal.z, 0.0f}));
    const std::vector<float> params = values(lines[3]);
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(std::vector<float>(params.begin(), params.begin() + 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(params[3], angle);
    EXPECT_EQ(values(lines[4]), (std::vector<float>{2.0f, 3.0f, 0.5f, 0.0f}));
    const std::vector<float> info = values(lines[5]);
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(info[0], 1.0f);
    EXPECT_EQ(lines[6], "other 0");
    EXPECT_EQ(lines[7], "refused NullReferenceException:  | NullReferenceException: GetRef | NullReferenceException: ");
}

// Without probes in the scene the interpolated probe is the scene's final ambient probe.
TEST_F(RendererBindings, LightProbeAssetAndTheAmbientFallback)
{
    // An existing settings manager is kept. Otherwise one is made, reset and awakened before it is
    // entered in the context, where it remains after this test.
    if (GetManagerPtrFromContext(kRenderSettings) == nullptr)
    {
        Object* settings = Object::Produce(kClassIDRenderSettings, 0, kMemBaseObject, kCreateObjectDefault);
        settings->Reset();
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerInContext(kRenderSettings, settings);
    }
    SphericalHarmonicsL2 ambient;
    // The 27 values, 0.25 to 26.25, all differ, so coefficients in the wrong order would show.
    for (int i = 0; i < 27; ++i)
        ambient.sh[i] = 0.25f + i;
    GetRenderSettings().SetAmbientProbe(ambient);
    // The expected text is built from the final ambient probe, not from the values set above,
    // since the final probe is what the script should receive.
    std::string expected = "interpolated";
    for (int i = 0; i < 27; ++i)
    {
        uint32_t bits;
        // Comparing the bits as hexadecimal avoids rounding in printed decimals; 0.25, for
        // example, is written 3e800000.
        std::memcpy(&bits, &GetRenderSettings().GetFinalAmbientProbe().sh[i], 4);
        char word[16];
        std::snprintf(word, sizeof(word), " %08x", bits);
        expected += word;
    }
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("LightProbeAnswers"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "asset 0 0 0 0 ArgumentException: Coefficients array must have the same amount of elements as the probe count. returned");
    EXPECT_EQ(lines[1], expected);
    // Guards the comparison above, which would also pass if both sides were all zeros.
    bool nonZero = false;
    for (int i = 0; i < 27; ++i)
        nonZero = nonZero || GetRenderSettings().GetFinalAmbientProbe().sh[i] != 0.0f;
    EXPECT_TRUE(nonZero) << "the scene's probe is not all zeros";
}
}  // namespace

// Skinned renderers from C#: defaults, bones with a null kept, root bone, settings and bounds read
// back (a Bounds made from a size keeps half of it as extents), blend-shape weights without
// channels, and the mesh checked before the receiver.
TEST_F(RendererBindings, SkinnedMeshRendererValuesAndRefusals)
{
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("SkinnedMeshAnswers"));
    // The null bone keeps its slot, so the count is 3 with two named bones. The bounds line ends
    // in centre 1 2 3 and extents 2 3 4, which belong to a size of 4 6 8.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "defaults 0 False True 0 True True",
                         "bones 3 BoneA True BoneB",
                         "cleared 0",
                         "set BoneB Bone2 False False | 1 2 3 2 3 4",
                         "mesh SkinMesh 0 0",
                         "refusals NullReferenceException:  | NullReferenceException:  | NullReferenceException | NullReferenceException",
                     }));
}
