// The replacement shader a camera's culling settles on (the request's, the camera's own, its tag,
// objects without the tag left out) and the billboard values every camera and shadow view sets.

#include "RenderNodeTestSupport.h"
#include "RecordingGfxDevice.h"
#include "RenderingTestSupport.h"

#include "GfxDevice/BuiltinShaderParamNames.h"
#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/CullResults.h"
#include "Rendering/RenderLoops/RenderLoop.h"
#include "Rendering/RenderQuality.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderTags.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Each test here sets up a camera, shaders or billboard values, runs the engine step under test
// and compares the outcome with hand-written expectations, mostly from tables of cases. Shaders
// are built from generated script text, and built-in vectors are read back from a recording device
// that stands as the thread's current device for the length of a test. That device scope is
// declared first in every test, so it is destroyed last, after the scene and the objects that may
// still use the device. The facing choice reaches the camera through a global that a quality
// callback reads, so it has to be set before the camera's render setup.
struct ReplacementDeviceScope
{
    RecordingGfxDevice device;
    ReplacementDeviceScope() { SetGfxDeviceForCurrentThread(&device); }
    ~ReplacementDeviceScope() { SetGfxDeviceForCurrentThread(nullptr); }
};

// The tags text goes between the braces of the Tags block as it is, so callers pass complete
// quoted pairs such as "RenderType" = "Opaque". The shader has one sub-shader with one pass, which
// makes 0 the only sub-shader index a match can give. The caller owns the object and destroys it
// with DestroySingleObject.
Shader* NewTaggedShader(const char* name, const char* tags)
{
    Shader* shader = NewObject<Shader>();
    shader->SetScript(QorvaStr("Shader \"") + name + "\" {\nSubShader {\n  Tags { " + tags +
                      " }\n  Pass { Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } Program \"fp\" { SubProgram \"glcore \" { \"fragment\" } } }\n}\n}\n");
    return shader;
}

// Copies the four floats out of the device's value block, so a result kept in a local still holds
// the old values after a later call overwrites the parameter. The scope test relies on this when
// it compares before and after.
Vector4f BuiltinVector(GfxDevice& device, const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
    const float* v = device.GetBuiltinParamValues().GetVectorParam(index);
    return Vector4f(v[0], v[1], v[2], v[3]);
}

// The quality function takes no arguments, so a test hands it the facing choice through this
// variable.
bool gFaceCameraPosition = false;
RenderQualityValues QualityWithBillboardChoice()
{
    RenderQualityValues values;
    values.billboardsFaceCameraPosition = gFaceCameraPosition;
    return values;
}
}  // namespace

TEST(CameraReplacementShader, TheRequestsThenTheCamerasOwnThenNone)
{
    ReplacementDeviceScope scope;
    RendererSceneScope rendererScene;
    Camera& camera = NewCamera();
    Shader* requested = NewTaggedShader("Test/Requested", "\"RenderType\" = \"Opaque\"");
    Shader* own = NewTaggedShader("Test/Own", "\"RenderType\" = \"Opaque\"");
    const int renderType = GetShaderTagID("RenderType");
    // A second tag that differs from the request's, so a result that pairs one side's shader with
    // the other side's tag shows up as a wrong ID.
    const int queueTag = GetShaderTagID("Queue");

    struct Case
    {
        const char* name;
        Shader* request;
        int requestTag;
        Shader* cameraShader;
        const char* cameraTag;
        Shader* expectedShader;
        int expectedTag;
    };
    // Shader and tag are chosen together. In the third row the request brings RenderType while the
    // camera has its own shader with Queue, and the result is the request's shader with
    // RenderType. In the last row an empty tag name becomes tag -1, yet the shader is still
    // replaced.
    const Case cases[] = {
        {"nothing anywhere", nullptr, -1, nullptr, "", nullptr, -1},
        {"the request alone", requested, renderType, nullptr, "", requested, renderType},
        {"the request wins over the camera's", requested, renderType, own, "Queue", requested, renderType},
        {"the camera's own with its tag", nullptr, -1, own, "RenderType", own, renderType},
        {"the camera's own with another tag", nullptr, -1, own, "Queue", own, queueTag},
        {"the camera's own without a tag", nullptr, -1, own, "", own, -1},
    };
    for (const Case& c : cases)
    {
        // One camera serves all rows, so each row either sets or resets its replacement; otherwise
        // a row would inherit the one before.
        if (c.cameraShader != nullptr)
            camera.SetReplacementShader(c.cameraShader, c.cameraTag);
        else
            camera.ResetReplacementShader();
        // Fresh results for each row, so an expected null shader or -1 cannot be a leftover.
        CullResults results;
        if (c.request != nullptr)
            camera.StandaloneCull(c.request, c.requestTag, results);
        else
            camera.Cull(results, false);
        ASSERT_TRUE(results.isCulled) << c.name;
        EXPECT_EQ(c.expectedShader, results.shaderReplace) << c.name;
        EXPECT_EQ(c.expectedTag, results.replacementTag) << c.name;
    }
    // A camera whose replacement shader was destroyed renders with the objects' own shaders.
    camera.SetReplacementShader(own, "RenderType");
    // Destroyed while the camera still refers to it. The cull must then drop the tag too:
    // RenderType was set, but -1 is expected.
    DestroySingleObject(own);
    CullResults results;
    camera.Cull(results, false);
    EXPECT_EQ(nullptr, results.shaderReplace);
    EXPECT_EQ(-1, results.replacementTag);
    // Only the requested shader is left to destroy; the camera's own went above.
    DestroySingleObject(requested);
    DestroyCamera(camera);
}

TEST(CameraReplacementShader, ObjectsWithoutTheTagAreLeftOut)
{
    ReplacementDeviceScope scope;
    FakeMaterialSystem materials;
    Shader* replacement = NewTaggedShader("Test/Replacement", "\"RenderType\" = \"Opaque\"");
    Shader* opaque = NewTaggedShader("Test/Opaque", "\"RenderType\" = \"Opaque\"");
    Shader* transparent = NewTaggedShader("Test/Transparent", "\"RenderType\" = \"Transparent\"");
    Shader* untagged = NewTaggedShader("Test/Untagged", "\"Queue\" = \"Geometry\"");
    // The sub-shader choice depends on the replacement's script having become a runtime shader, so
    // the test stops here if there is none.
    ASSERT_NE(nullptr, replacement->GetRuntimeShader());
    const int renderType = GetShaderTagID("RenderType");
    struct Case
    {
        const char* name;
        Shader* materialShader;
        int tag;
        int expected;
    };
    // The value is looked up on the object's shader and then sought in the replacement, which only
    // has RenderType = Opaque. Opaque finds sub-shader 0, Transparent finds nothing and gives -1,
    // and a shader with only a Queue tag has no value to seek, so -1 again. With tag -1 no
    // matching takes place, and the same untagged shader gets 0.
    const Case cases[] = {
        {"tag matches the replacement's sub-shader", opaque, renderType, 0},
        {"tag value the replacement lacks", transparent, renderType, -1},
        {"object without the tag", untagged, renderType, -1},
        {"no tag: the first sub-shader for all", untagged, -1, 0},
    };
    for (const Case& c : cases)
    {
        // The row's offset in the table makes the first argument distinct for each block, 100 to
        // 103.
        FakeMaterialBlock& block = materials.Add(100 + int(&c - cases), -1, c.materialShader);
        EXPECT_EQ(c.expected, ChooseReplacementSubShader(*replacement, c.tag, *AsShared(block), c.materialShader)) << c.name;
    }
    for (Shader* shader : {replacement, opaque, transparent, untagged})
        DestroySingleObject(shader);
}

// Worked by hand: a camera turned 90 degrees about Y looks along +X, its Z axis in world space is
// -X, so the tangent is -Z (Z axis x up), the normal -X (up x tangent) and the angle pi; one
// looking along +Z has tangent +X, normal -Z, angle 3pi/2; looking straight down, the tangent is
// the camera's X axis.
TEST(BillboardCameraValues, EveryCameraSetsThemFromItsViewAndTheQualityChoice)
{
    ReplacementDeviceScope scope;
    RendererSceneScope rendererScene;
    // Installed for the whole test, since each SetupRender is to see the choice of its own row.
    SetRenderQualityFunction(QualityWithBillboardChoice);
    Camera& camera = NewCamera();
    Transform& transform = *camera.GetGameObject().QueryComponentTransform();
    const ShaderKeyword keyword = GetBillboardFaceCameraPositionKeyword();
    struct Case
    {
        const char* name;
        Quaternionf rotation;
        Vector3f position;
        bool facePosition;
        Vector3f tangent, normal;
        // The angle of the normal in the XZ plane, measured from +X towards +Z and kept from 0 to
        // 2 pi. Normal (-1, 0, 0) gives pi; normal (0, 0, -1) gives -pi/2, which is stored as 3
        // pi/2.
        float angle;
    };
    const float kPi = 3.14159265358979f;
    // Quaternions are written x, y, z, w with half the angle: sin and cos of pi/4 in y and w make
    // a quarter turn about Y, and in x and w a quarter turn about X.
    const Case cases[] = {
        {"along +X, facing the position", Quaternionf(0, std::sin(kPi / 4), 0, std::cos(kPi / 4)), Vector3f(1, 2, 3), true,
         Vector3f(0, 0, -1), Vector3f(-1, 0, 0), kPi},
        {"along +Z, facing the view direction", Quaternionf(0, 0, 0, 1), Vector3f(-4, 0, 5), false, Vector3f(1, 0, 0), Vector3f(0, 0, -1),
         3 * kPi / 2},
        {"straight down", Quaternionf(std::sin(kPi / 4), 0, 0, std::cos(kPi / 4)), Vector3f(0, 10, 0), true, Vector3f(1, 0, 0),
         Vector3f(0, 0, -1), 3 * kPi / 2},
    };
    for (const Case& c : cases)
    {
        gFaceCameraPosition = c.facePosition;
        transform.SetPosition(c.position);
        transform.SetRotation(c.rotation);
        // A new context for each row, so a keyword switched on by the first row cannot leak into
        // the second, which expects it off.
        ShaderPassContext context;
        camera.SetupRender(context, 0);
        EXPECT_EQ(c.facePosition, context.keywords.IsEnabled(keyword)) << c.name;
        const Vector4f tangent = BuiltinVector(scope.device, "qorva_BillboardTangent");
        const Vector4f normal = BuiltinVector(scope.device, "qorva_BillboardNormal");
        const Vector4f params = BuiltinVector(scope.device, "qorva_BillboardCameraParams");
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(c.tangent[i], tangent[i], 1e-5f) << c.name << " tangent " << i;
            EXPECT_NEAR(c.normal[i], normal[i], 1e-5f) << c.name << " normal " << i;
            EXPECT_NEAR(c.position[i], params[i], 1e-4f) << c.name << " position " << i;
        }
        EXPECT_EQ(0.0f, tangent.w);
        // The camera parameters pack two things: the position in x, y, z and the angle in w.
        EXPECT_NEAR(c.angle, params.w, 1e-5f) << c.name;
    }
    // Takes the callback out again, so tests that run later in this process do not pick up the
    // last row's choice.
    SetRenderQualityFunction(nullptr);
    DestroyCamera(camera);
}

TEST(BillboardCameraValues, TheScopePutsTheCamerasValuesBackOnlyWhenItChangedThem)
{
    ReplacementDeviceScope scope;
    BuiltinShaderParamValues& values = scope.device.GetBuiltinParamValues();
    ShaderKeywordSet keywords;
    const ShaderKeyword keyword = GetBillboardFaceCameraPositionKeyword();
    Matrix4x4f cameraView(Matrix4x4f::kIdentity);
    // Negating X and Z is a half turn about Y. The view's Z axis becomes (0, 0, -1) and the
    // tangent +X, while the identity view set through the scope below gives -X. With equal
    // tangents a missing restore would go unnoticed.
    cameraView.Get(0, 0) = -1;
    cameraView.Get(2, 2) = -1;
    SetBillboardCameraParams(keywords, values, false, cameraView, Vector3f(7, 8, 9));
    const Vector4f cameraTangent = BuiltinVector(scope.device, "qorva_BillboardTangent");
    const Vector4f cameraParams = BuiltinVector(scope.device, "qorva_BillboardCameraParams");
    {
        // A point light's faces: facing the light's position.
        BillboardCameraParamsScope lightScope(keywords, values);
        lightScope.Set(true, Matrix4x4f(Matrix4x4f::kIdentity), Vector3f(1, 2, 3));
        EXPECT_TRUE(keywords.IsEnabled(keyword));
        // The expected w is read from the device itself, so this checks only the position.
        EXPECT_EQ(Vector4f(1, 2, 3, BuiltinVector(scope.device, "qorva_BillboardCameraParams").w),
                  BuiltinVector(scope.device, "qorva_BillboardCameraParams"));
    }
    EXPECT_FALSE(keywords.IsEnabled(keyword));
    EXPECT_EQ(cameraTangent, BuiltinVector(scope.device, "qorva_BillboardTangent"));
    EXPECT_EQ(cameraParams, BuiltinVector(scope.device, "qorva_BillboardCameraParams"));
    {
        // Untouched: whatever was set meanwhile stays.
        BillboardCameraParamsScope idle(keywords, values);
        // Called directly and not through the scope's Set, so the scope has no change of its own
        // to undo.
        SetBillboardCameraParams(keywords, values, true, Matrix4x4f(Matrix4x4f::kIdentity), Vector3f(0, 0, 0));
    }
    // Had the idle scope restored anything, the keyword would be off and the position back at (7,
    // 8, 9).
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    EXPECT_EQ(Vector4f(0, 0, 0, BuiltinVector(scope.device, "qorva_BillboardCameraParams").w),
              BuiltinVector(scope.device, "qorva_BillboardCameraParams"));
}

// The camera's own replacement shader: the one set, none after a reset, none once it is destroyed.
TEST(CameraReplacementShader, TheCamerasOwnShaderIsTheOneSetWhileItLives)
{
    ReplacementDeviceScope scope;
    RendererSceneScope rendererScene;
    Camera& camera = NewCamera();
    EXPECT_EQ(nullptr, camera.GetReplacementShader());
    Shader* own = NewTaggedShader("Test/OwnReplacement", "\"RenderType\" = \"Opaque\"");
    camera.SetReplacementShader(own, "RenderType");
    EXPECT_EQ(own, camera.GetReplacementShader());
    camera.ResetReplacementShader();
    EXPECT_EQ(nullptr, camera.GetReplacementShader());
    // An empty tag is still a replacement: the getter returns the shader just as it does with a
    // tag.
    camera.SetReplacementShader(own, "");
    EXPECT_EQ(own, camera.GetReplacementShader());
    DestroySingleObject(own);
    EXPECT_EQ(nullptr, camera.GetReplacementShader());
    // The stored ID outlives the shader, so a non-zero ID does not mean there is a shader to use;
    // the getter is what tells.
    EXPECT_NE(0, camera.GetReplacementShaderInstanceID());
    DestroyCamera(camera);
}
