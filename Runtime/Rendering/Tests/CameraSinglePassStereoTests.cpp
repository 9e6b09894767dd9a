// The camera's single-pass stereo steps on a recording device: with both eyes, the device takes the
// capability's single-pass kind and each eye's six matrices (the inverses computed here with glm),
// the pass context gets "QORVA_SINGLE_PASS_STEREO" and new temporaries the double-wide layout; the
// end step undoes the three; switched off, neither step touches anything; one eye sets only its own.
#include "RenderingTestSupport.h"

#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderKeywords.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "RecordingGfxDevice.h"
#include "Rendering/Camera.h"
#include "Textures/TempBufferPool.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const ShaderKeyword kSinglePassKeyword = 27;  // "QORVA_SINGLE_PASS_STEREO"

Matrix4x4f ToEngine(const glm::mat4& m)
{
    Matrix4x4f out;
    std::memcpy(out.GetPtr(), glm::value_ptr(m), sizeof(float) * 16);
    return out;
}

struct EyeMatrices
{
    glm::mat4 view, projection;
};

// The calls the steps should make for the eyes, recorded by a device of their own from matrices
// computed here.
std::vector<std::string> ExpectedCalls(int kind, const std::vector<std::pair<int, EyeMatrices>>& eyes)
{
    RecordingGfxDevice reference;
    reference.SetSinglePassStereo(kind);
    for (const auto& [eye, m] : eyes)
    {
        const glm::mat4 worldToCamera = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * m.view;
        reference.SetStereoMatrix(eye, kStereoMatrixProj, ToEngine(m.projection));
        reference.SetStereoMatrix(eye, kStereoMatrixView, ToEngine(m.view));
        reference.SetStereoMatrix(eye, kStereoMatrixNonJitteredProj, ToEngine(m.projection));
        reference.SetStereoMatrix(eye, kStereoMatrixInvProj, ToEngine(glm::inverse(m.projection)));
        reference.SetStereoMatrix(eye, kStereoMatrixWorldToCamera, ToEngine(worldToCamera));
        reference.SetStereoMatrix(eye, kStereoMatrixCameraToWorld, ToEngine(glm::inverse(worldToCamera)));
    }
    return reference.CallTexts();
}

// A call's text with negative zeros written as zeros (the engine's inverse and glm's differ only there).
std::string WithoutNegativeZeros(std::string text)
{
    for (size_t at = text.find("-0"); at != std::string::npos; at = text.find("-0", at + 1))
    {
        const bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '[';
        const bool ends = at + 2 == text.size() || text[at + 2] == ' ' || text[at + 2] == ']';
        if (starts && ends)
            text.erase(at, 1);
    }
    return text;
}

// The recorded calls against the expected texts, one by one.
void ExpectSameCalls(const std::vector<RecordedGfxCall>& calls, const std::vector<std::string>& expected)
{
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(WithoutNegativeZeros(calls[i].text), WithoutNegativeZeros(expected[i])) << "call " << i;
}
}  // namespace

TEST(CameraSinglePassStereo, BothEyesTakeTheKindTheirMatricesTheKeywordAndThePoolLayout)
{
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const int savedKind = caps.singlePassStereo;
    caps.singlePassStereo = 1;
    Camera& camera = NewCamera("Stereo");
    camera.SetStereoTargetEye(3);
    // Exactly invertible matrices (powers of two, translations by whole units), so that the
    // engine's float inverse and glm's agree bit for bit.
    EyeMatrices eyes[2];
    for (int eye = 0; eye < 2; ++eye)
    {
        eyes[eye].view = glm::translate(glm::mat4(1.0f), glm::vec3(eye == 0 ? 1.0f : -1.0f, -2.0f, -4.0f));
        eyes[eye].projection = glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, 0.25f, -0.125f));
        eyes[eye].projection[3][2] = -1.0f;
        camera.SetStereoViewMatrix(eye, ToEngine(eyes[eye].view));
        camera.SetStereoProjectionMatrix(eye, ToEngine(eyes[eye].projection));
    }
    RecordingGfxDevice device;
    ShaderPassContext context;
    TempBufferPool& pool = GetTempBufferPool();
    pool.SetCurrentVRUsage(0);

    camera.BeginSinglePassStereo(device, context, false);
    EXPECT_TRUE(device.Calls().empty()) << "off: nothing";
    EXPECT_FALSE(context.keywords.IsEnabled(kSinglePassKeyword));

    camera.BeginSinglePassStereo(device, context, true);
    const std::vector<std::pair<int, EyeMatrices>> both = {{0, eyes[0]}, {1, eyes[1]}};
    ExpectSameCalls(device.Calls(), ExpectedCalls(1, both));
    EXPECT_TRUE(context.keywords.IsEnabled(kSinglePassKeyword));
    EXPECT_EQ(pool.GetCurrentVRUsage(), 2);

    device.ClearCalls();
    camera.EndSinglePassStereo(device, context, true);
    ASSERT_EQ(device.CallTexts().size(), 1u);
    RecordingGfxDevice off;
    off.SetSinglePassStereo(0);
    EXPECT_EQ(device.CallTexts(), off.CallTexts());
    EXPECT_FALSE(context.keywords.IsEnabled(kSinglePassKeyword));
    EXPECT_EQ(pool.GetCurrentVRUsage(), 0);

    // The right eye alone: only its matrices.
    device.ClearCalls();
    camera.SetStereoTargetEye(2);
    camera.BeginSinglePassStereo(device, context, true);
    const std::vector<std::pair<int, EyeMatrices>> right = {{1, eyes[1]}};
    ExpectSameCalls(device.Calls(), ExpectedCalls(1, right));
    camera.EndSinglePassStereo(device, context, true);

    DestroyCamera(camera);
    caps.singlePassStereo = savedKind;
}
