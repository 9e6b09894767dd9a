// The GL, screen and frustum-plane bindings called from C# in the real managed runtime (the
// environment of the binding tests), drawing on the recording device.

#include "RecordingGfxDevice.h"
#include "RenderingBindingChecks.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "GraphicsBindingSupport.h"
#include "Textures/TempBufferPool.h"
#include "Renderers/DrawUtil.h"
#include "Rendering/RenderingCommandBuffer.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/Matrix4x4.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Startup/StaticConstantTables.h"
#include "Rendering/Culling/RendererScene.h"
#include "GameManagers/GameObjectUtility.h"
#include "Rendering/GUILayer.h"
#include "Rendering/GUITextureDrawing.h"
#include "Shaders/Materials/Material.h"
#include "Rendering/RenderManager.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "StandInScreen.h"

#include <cmath>
#include <cstring>
#include <map>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
// A static method of BindingChecks with no argument or one string; its string result, or the
// exception's type and message.
std::string GraphicsCheck(const char* method, const char* argument = nullptr)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("BindingChecks", "", "BindingTestScripts.dll");
    EXPECT_NE(klass, nullptr);
    if (klass == nullptr)
        return {};
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, method, argument ? 1 : 0));
    EXPECT_TRUE(invocation.method) << method;
    if (argument)
        invocation.arguments.AddString(argument);
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string();
}

// The recording device, keeping the world, view and projection matrices apart as a real device
// does (the plain recording device answers every matrix query with the last matrix set), and the
// viewports and clears it is given.
class GLTestDevice : public RecordingGfxDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& m) override
    {
        RecordingGfxDevice::SetWorldMatrix(m);
        GfxDevice::SetWorldMatrix(m);
    }
    void SetViewMatrix(const Matrix4x4f& m) override
    {
        RecordingGfxDevice::SetViewMatrix(m);
        GfxDevice::SetViewMatrix(m);
    }
    void SetProjectionMatrix(const Matrix4x4f& m) override
    {
        RecordingGfxDevice::SetProjectionMatrix(m);
        GfxDevice::SetProjectionMatrix(m);
    }
    const Matrix4x4f& GetWorldMatrix() override { return GfxDevice::GetWorldMatrix(); }
    const Matrix4x4f& GetViewMatrix() override { return GfxDevice::GetViewMatrix(); }
    const Matrix4x4f& GetProjectionMatrix() override { return GfxDevice::GetProjectionMatrix(); }
    const Matrix4x4f& GetWorldViewMatrix() override { return GfxDevice::GetWorldViewMatrix(); }
    void SetViewport(const RectInt& rect) override
    {
        RecordingGfxDevice::SetViewport(rect);
        viewports.push_back(rect);
    }
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        RecordingGfxDevice::Clear(flags, color, depth, stencil);
        clearFlags.push_back(flags);
    }

    // Compute buffer ids as a real device hands them out (the plain recording device answers 0).
    ComputeBufferID CreateComputeBufferID() override
    {
        RecordingGfxDevice::CreateComputeBufferID();
        return ++m_LastComputeBufferID;
    }

    // Render textures of any size can be made (their surfaces are records).
    bool IsRenderTextureSizeSupported(int width, int height) override
    {
        RecordingGfxDevice::IsRenderTextureSizeSupported(width, height);
        return true;
    }

    std::vector<RectInt> viewports;
    std::vector<uint32_t> clearFlags;

private:
    ComputeBufferID m_LastComputeBufferID = 0;
};

// Each test draws on its own device, the calling thread's and the main one.
class GLBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousMain = GetMainGfxDevice();
        m_PreviousThread = GetGfxDevice();
        m_PreviousReal = GetRealGfxDevice();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        SetRealGfxDevice(&device);
    }
    void TearDown() override
    {
        // The temporary render textures the test's renders borrowed were made on this device: they
        // go while it is the device, and later tests find the pool empty.
        GetTempBufferPool().ReleaseAll();
        SetMainGfxDevice(m_PreviousMain);
        SetGfxDeviceForCurrentThread(m_PreviousThread);
        SetRealGfxDevice(m_PreviousReal);
    }

    std::vector<std::string> Texts(GfxDeviceOperation op) const { return device.CallsOf(op); }

    GLTestDevice device;

private:
    GfxDevice* m_PreviousMain = nullptr;
    GfxDevice* m_PreviousThread = nullptr;
    GfxDevice* m_PreviousReal = nullptr;
};

// Render-texture capabilities of a desktop GPU for the scope of a test.
class RenderTextureCapsScope
{
public:
    RenderTextureCapsScope() : m_Saved(GetGraphicsCapabilities())
    {
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.maxRenderTextureSize = 16384;
        caps.hasRenderToTexture = true;
        caps.npotRenderTextureSupport = 1;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.hasDepthRenderTextures = true;
        caps.hasStencil = true;
    }
    ~RenderTextureCapsScope() { GetGraphicsCapabilities() = m_Saved; }

private:
    GraphicsCapabilities m_Saved;
};

int CountLogged(LogEntryRecorder& log, const std::string& message)
{
    int n = 0;
    for (const auto& [text, type] : log.Entries())
        n += text == message && type == kLogTypeError;
    return n;
}

Matrix4x4f GLTranslation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

std::string MatrixText(const Matrix4x4f& m)
{
    std::ostringstream out;
    for (int i = 0; i < 16; ++i)
        out << (i ? " " : "") << m[i];
    return out.str();
}

// The OpenGL primitive codes map to the device's immediate primitives; any other mode raises before
// the device is touched.
TEST_F(GLBindingsTest, BeginTakesTheFourOpenGLModesAndRaisesForOthers)
{
    EXPECT_EQ(GraphicsCheck("GLBeginModes", "1 4 5 7 2 0 3 6 -1"),
              "1 returned\n4 returned\n5 returned\n7 returned\n"
              "2 QorvaException: Invalid mode for GL.Begin\n0 QorvaException: Invalid mode for GL.Begin\n"
              "3 QorvaException: Invalid mode for GL.Begin\n6 QorvaException: Invalid mode for GL.Begin\n"
              "-1 QorvaException: Invalid mode for GL.Begin\n");
    const std::vector<std::string> begins = Texts(kGfxOp_ImmediateBegin);
    ASSERT_EQ(begins.size(), 4u);
    const char* primitives[4] = {"ImmediateBegin(3,", "ImmediateBegin(0,", "ImmediateBegin(1,", "ImmediateBegin(2,"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(begins[i].rfind(primitives[i], 0), 0u) << begins[i];
    EXPECT_EQ(Texts(kGfxOp_ImmediateEnd).size(), 4u);
}

// Every attribute call reaches its device call with its values; the two-coordinate forms give z = 0.
TEST_F(GLBindingsTest, ImmediateAttributesReachTheDeviceInOrder)
{
    GraphicsCheck("GLImmediateAttributes");
    std::vector<std::string> immediate;
    for (const RecordedGfxCall& call : device.Calls())
        if (call.text.rfind("Immediate", 0) == 0)
            immediate.push_back(call.text);
    EXPECT_EQ(immediate, (std::vector<std::string>{
                             "ImmediateBegin(0, null)", "ImmediateColor(1, 0.5, 0.25, 0.75)", "ImmediateTexCoord(0.5, 0.25, 0)",
                             "ImmediateTexCoord(7, 8, 9)", "ImmediateTexCoordForUnit(1, 1, 2, 0)",
                             "ImmediateTexCoordForUnit(2, 1, 2, 3)", "ImmediateTexCoordForUnit(3, 4, 5, 6)",
                             "ImmediateVertex(1, 2, 3)", "ImmediateVertex(4, 5, 6)", "ImmediateEnd()"}));
}

// MultMatrix replaces the world matrix: the model-view is the view times the last matrix given.
TEST_F(GLBindingsTest, MultMatrixReplacesTheWorldMatrix)
{
    const std::string modelview = GraphicsCheck("GLMultMatrixTwice");
    Matrix4x4f view = GLTranslation(1, 2, 3), last = Matrix4x4f::identity;
    last.SetScale(Vector3f(2, 3, 4));
    EXPECT_EQ(MatrixText(device.GetWorldMatrix()), MatrixText(last));
    EXPECT_EQ(MatrixText(device.GetViewMatrix()), MatrixText(view));
    Matrix4x4f expected;
    MultiplyMatrices4x4(view, last, expected);
    EXPECT_EQ(modelview, MatrixText(expected));
}

// A push saves the three matrices; the matching pop sets projection, view and world back in that
// order, whatever was set in between.
TEST_F(GLBindingsTest, PopRestoresTheMatricesOfTheMatchingPush)
{
    device.SetViewMatrix(GLTranslation(1, 2, 3));
    device.SetWorldMatrix(GLTranslation(4, 5, 6));
    device.SetProjectionMatrix(GLTranslation(7, 8, 9));
    device.ClearCalls();
    EXPECT_EQ(GraphicsCheck("GLPushChangePop"), "");
    EXPECT_EQ(MatrixText(device.GetViewMatrix()), MatrixText(GLTranslation(1, 2, 3)));
    EXPECT_EQ(MatrixText(device.GetWorldMatrix()), MatrixText(GLTranslation(4, 5, 6)));
    EXPECT_EQ(MatrixText(device.GetProjectionMatrix()), MatrixText(GLTranslation(7, 8, 9)));
    std::vector<std::string> lastThree;
    for (const RecordedGfxCall& call : device.Calls())
        if (call.op == kGfxOp_SetProjectionMatrix || call.op == kGfxOp_SetViewMatrix || call.op == kGfxOp_SetWorldMatrix)
            lastThree.push_back(call.text.substr(0, call.text.find('(')));
    ASSERT_GE(lastThree.size(), 3u);
    lastThree.erase(lastThree.begin(), lastThree.end() - 3);
    EXPECT_EQ(lastThree, (std::vector<std::string>{"SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"}));
}

// The stacks hold 16 levels: fifteen pushes fit, the sixteenth logs once per stack and keeps the
// contents; fifteen pops match, the next logs once per stack and applies the bottom matrices, the
// ones the first push saved.
TEST_F(GLBindingsTest, SixteenDeepStacksLogFullAndEmpty)
{
    ASSERT_EQ(GetGLMatrixStack(0).depth, 1);
    device.SetViewMatrix(GLTranslation(1, 0, 0));
    device.SetWorldMatrix(GLTranslation(0, 1, 0));
    device.SetProjectionMatrix(GLTranslation(0, 0, 1));
    {
        LogEntryRecorder log;
        GraphicsCheck("GLPushTimes", "15");
        EXPECT_EQ(CountLogged(log, "Matrix stack full depth reached"), 0);
        EXPECT_EQ(GetGLMatrixStack(0).depth, 16);
    }
    {
        LogEntryRecorder log;
        GraphicsCheck("GLPushTimes", "1");
        EXPECT_EQ(CountLogged(log, "Matrix stack full depth reached"), 3) << "one entry per stack";
        EXPECT_EQ(GetGLMatrixStack(0).depth, 16);
    }
    device.SetViewMatrix(GLTranslation(5, 5, 5));
    device.SetWorldMatrix(GLTranslation(6, 6, 6));
    device.SetProjectionMatrix(GLTranslation(7, 7, 7));
    {
        LogEntryRecorder log;
        GraphicsCheck("GLPopTimes", "15");
        EXPECT_EQ(CountLogged(log, "Matrix stack empty"), 0);
        EXPECT_EQ(GetGLMatrixStack(0).depth, 1);
    }
    device.SetViewMatrix(GLTranslation(5, 5, 5));
    {
        LogEntryRecorder log;
        GraphicsCheck("GLPopTimes", "1");
        EXPECT_EQ(CountLogged(log, "Matrix stack empty"), 3) << "one entry per stack";
        EXPECT_EQ(GetGLMatrixStack(0).depth, 1);
    }
    EXPECT_EQ(MatrixText(device.GetViewMatrix()), MatrixText(GLTranslation(1, 0, 0)));
    EXPECT_EQ(MatrixText(device.GetWorldMatrix()), MatrixText(GLTranslation(0, 1, 0)));
    EXPECT_EQ(MatrixText(device.GetProjectionMatrix()), MatrixText(GLTranslation(0, 0, 1)));
}

// Viewport rectangles to whole pixels: x and y to the nearest integer (halves up), the far edges
// taken the same way (truncated toward zero when negative), width and height their differences.
TEST_F(GLBindingsTest, ViewportRoundsToWholePixels)
{
    struct Case { const char* rect; RectInt expected; };
    const Case cases[] = {
        {"0 0 100 50", {0, 0, 100, 50}},
        {"0.5 0.5 10 10", {1, 1, 10, 10}},
        {"0.49 1.5 10.2 3.3", {0, 2, 11, 3}},
        {"2.5 3.49 0.4 0.02", {3, 3, 0, 1}},
        {"-1.7 -0.4 4 2", {-2, 0, 4, 2}},
        {"-5 0 1 1", {-5, 0, 2, 1}},
        {"10.7 20.2 0 0", {11, 20, 0, 0}},
    };
    std::string argument;
    for (const Case& c : cases)
        argument += std::string(c.rect) + ";";
    GraphicsCheck("GLViewports", argument.c_str());
    ASSERT_EQ(device.viewports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const RectInt& r = device.viewports[i];
        EXPECT_EQ(std::vector<int>({r.x, r.y, r.width, r.height}),
                  std::vector<int>({cases[i].expected.x, cases[i].expected.y, cases[i].expected.width, cases[i].expected.height}))
            << cases[i].rect;
    }
}

// The device state calls (GL.Clear's picture is GraphicsPicture.ClearInViewportEqualsScissoredClear).
TEST_F(GLBindingsTest, DeviceStateCalls)
{
    GraphicsCheck("GLClearsAndState");
    EXPECT_EQ(Texts(kGfxOp_SetWireframe), (std::vector<std::string>{"SetWireframe(true)"}));
    EXPECT_EQ(Texts(kGfxOp_SetSRGBWrite), (std::vector<std::string>{"SetSRGBWrite(true)"}));
    EXPECT_EQ(Texts(kGfxOp_SetUserBackfaceMode), (std::vector<std::string>{"SetUserBackfaceMode(true)", "SetUserBackfaceMode(false)"}));
    EXPECT_EQ(Texts(kGfxOp_IssuePluginEvent), (std::vector<std::string>{"IssuePluginEvent(42)"}));
    EXPECT_EQ(Texts(kGfxOp_Flush).size(), 1u);
    EXPECT_EQ(Texts(kGfxOp_RenderTargetBarrier).size(), 1u);
    // InvalidateState keeps the matrices: push, reset, pop.
    EXPECT_EQ(Texts(kGfxOp_InvalidateState).size(), 1u);
    EXPECT_EQ(GetGLMatrixStack(0).depth, 1);
}

// The six frustum planes of a projection, and box tests against arrays of any length; a plane array
// shorter than six is refused instead of written past.
TEST(GeometryUtilityBindings, FrustumPlanesAndBoxTests)
{
    EXPECT_EQ(GraphicsCheck("FrustumPlaneAnswers"),
              "planes 1,0,0,1 -1,0,0,1 0,1,0,1 0,-1,0,1 0,0,1,1 0,0,-1,1\n"
              "inside True outside False touching True\n"
              "short ArgumentException: The planes array must hold at least 6 planes | "
              "null ArgumentException: The planes array must hold at least 6 planes\n"
              "none True forty planes, the last refusing False\n");
}

// Requests are stored for the shell; the full-screen request compares with the pending one; the
// sleep timeout goes to the screen as set.
TEST(ScreenBindings, RequestsAutorotationAndSleep)
{
    StandInScreen standIn(800, 600);
    ASSERT_TRUE(standIn.IsInstalled());
    ScreenManager* screen = GetScreenManager();
    ASSERT_FALSE(screen->IsFullscreen());
    EXPECT_EQ(screen->GetRequestedFullscreen(), -1);
    EXPECT_EQ(GraphicsCheck("ScreenFullScreenRequest", "1"), "False");
    EXPECT_EQ(screen->GetRequestedFullscreen(), 1) << "a request differing from the current state";
    EXPECT_EQ(GraphicsCheck("ScreenFullScreenRequest", "1"), "False");
    EXPECT_EQ(screen->GetRequestedFullscreen(), 1);
    EXPECT_EQ(GraphicsCheck("ScreenFullScreenRequest", "0"), "False");
    EXPECT_EQ(screen->GetRequestedFullscreen(), 0) << "back to the current state replaces the pending request";
    EXPECT_EQ(GraphicsCheck("ScreenAnswers"), "autorotate True False True False\nsleep -1 30 -1\n");
    EXPECT_EQ(screen->GetAllowedAutorotation(), 1 | 4);
    EXPECT_EQ(screen->GetRequestedWidth(), 640);
    EXPECT_EQ(screen->GetRequestedHeight(), 480);
    EXPECT_EQ(screen->GetRequestedRefreshRate(), 0);
    EXPECT_EQ(screen->GetRequestedOrientation(), 3);
}

// The current resolution is the screen's size (the base screen knows no refresh rate), the same
// whether a script reads the property or calls its getter through reflection.
TEST(ScreenBindings, CurrentResolutionDirectAndThroughReflection)
{
    StandInScreen standIn(800, 600);
    ASSERT_TRUE(standIn.IsInstalled());
    EXPECT_EQ(GraphicsCheck("ScreenCurrentResolution"), "direct 800 x 600 @ 0Hz reflected 800 x 600 @ 0Hz");
    standIn.SetSize(1920, 1080);
    EXPECT_EQ(GraphicsCheck("ScreenCurrentResolution"), "direct 1920 x 1080 @ 0Hz reflected 1920 x 1080 @ 0Hz");
}

// Two usable passes (both stages on every platform), so SetPass works on the recording device.
const char* const kBindingShaderText =
    "Shader \"Test/Binding\" { Properties { _BindingFloat (\"F\", Float) = 1 _BindingColor (\"C\", Color) = (1, 1, 1, 1) } "
    "SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } Program \"fp\" { SubProgram \"glcore \" { \"fragment\" } } } "
    "Pass { Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } Program \"fp\" { SubProgram \"glcore \" { \"fragment\" } } } } }";

const char* const kBindingErrorShaderText =
    "Shader \"Hidden/InternalErrorShader\" { SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } "
    "Program \"fp\" { SubProgram \"glcore \" { \"fragment\" } } } } }";

// The recording device, the render manager that cameras join, and a script mapper that knows the
// test shader (also standing in as the error shader).
class RenderingBindingsTest : public GLBindingsTest
{
protected:
    void SetUp() override
    {
        GLBindingsTest::SetUp();
        if (GetRenderManagerPtr() == nullptr)
            CreateRenderManager();
        m_Mapper = NewObject<ScriptMapper>();
        SetManagerInContext(kScriptMapper, m_Mapper);
        m_Shader = NewObject<Shader>();
        ASSERT_TRUE(m_Shader->SetScript(QorvaStr(kBindingShaderText)));
        m_Mapper->AddShader(*m_Shader);
        m_ErrorShader = NewObject<Shader>();
        ASSERT_TRUE(m_ErrorShader->SetScript(QorvaStr(kBindingErrorShaderText)));
        UseAsInternalErrorShader(m_ErrorShader);
    }
    void TearDown() override
    {
        // The error shader lent its runtime shader as everyone's default: it goes now, while the
        // error shader is still the one in use, so that the next test's error shader is the only one.
        CleanupDefaultRuntimeShader();
        UseAsInternalErrorShader(nullptr);
        SetManagerInContext(kScriptMapper, nullptr);
        DestroySingleObject(m_Mapper);
        DestroySingleObject(m_ErrorShader);
        DestroySingleObject(m_Shader);
        GLBindingsTest::TearDown();
    }

    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Shader = nullptr;
    Shader* m_ErrorShader = nullptr;
};

TEST_F(RenderingBindingsTest, ShaderAndMaterialAnswersWithTheirErrors)
{
    LogEntryRecorder log;
    EXPECT_EQ(GraphicsCheck("ShaderMaterialAnswers", "Test/Binding"),
              "keywords True False False\n"
              "ids True -1\n"
              "find True True True\n"
              "material True 2\n"
              "pass -1 False pass count False pass 0 True\n"
              "values 2.5 0.75\n"
              "lerp 10\n"
              "arrays ArgumentNullException: Value cannot be null. | Parameter name: values | "
              "ArgumentException: Zero-sized array is not allowed. | NullReferenceException: \n"
              "tags Yes fallback\n"
              "material keywords True MAT_KEY\n"
              "from text True\n"
              "create null NullReferenceException: \n");
    std::vector<std::string> errors;
    for (const auto& [message, type] : log.Entries())
        if (type == kLogTypeError)
            errors.push_back(message);
    EXPECT_EQ(errors, (std::vector<std::string>{"Trying to access pass -1, but material 'Test/Binding' subshader (0) has only 2 valid passes.",
                                                 "Trying to access pass 2, but material 'Test/Binding' subshader (0) has only 2 valid passes.",
                                                 "Trying to copy properties from null material.",
                                                 "Trying to create a material from string - this is no longer supported."}));
}

// GL.Begin after Material.SetPass hands the pass's channel assignment to the device; without a
// live pass shader it hands none.
TEST_F(RenderingBindingsTest, BeginDrawsWithTheChannelsOfTheLastPass)
{
    EXPECT_EQ(GraphicsCheck("SetPassThenBegin", "Test/Binding"), "True");
    const std::vector<std::string> begins = Texts(kGfxOp_ImmediateBegin);
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].find("null"), std::string::npos) << begins[0];
}

// Cameras by depth, equal depths in the order they came, through the managed array forms.
TEST_F(RenderingBindingsTest, AllCamerasInDepthOrderAndTheArrayRefusals)
{
    EXPECT_EQ(GraphicsCheck("CameraListAnswers"),
              "all B,D,C,A 4\n"
              "get 4 B,D,C,A,null,null\n"
              "short ArgumentException: Passed in array to fill with cameras is to small to hold the number of cameras. "
              "Use Camera.allCamerasCount to get the needed size. | null NullReferenceException: (null)\n"
              "main True current True\n"
              "after 0\n");
}

// The oblique near plane against the same formula in double precision from the camera's own
// projection; a plane with x and y 0 takes 0 for their signs.
TEST_F(RenderingBindingsTest, ObliqueMatrixMatchesADoublePrecisionReference)
{
    for (const char* plane : {"0.3 -0.5 0.8 -2", "0 0 1 -1", "-0.6 0.2 -0.7 0.5"})
    {
        SCOPED_TRACE(plane);
        const std::vector<std::string> lines = [&] {
            std::vector<std::string> out;
            std::istringstream in(GraphicsCheck("ObliqueMatrix", plane));
            for (std::string line; std::getline(in, line);)
                out.push_back(line);
            return out;
        }();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], "unchanged");
        double p[16], o[16], c[4];
        std::istringstream pin(lines[0]), oin(lines[1]), cin(plane);
        for (double& v : p)
            pin >> v;
        for (double& v : o)
            oin >> v;
        for (double& v : c)
            cin >> v;
        // Element (row, column) at column * 4 + row. Inverse by Gauss-Jordan with partial pivoting.
        double a[4][8];
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 8; ++k)
                a[r][k] = k < 4 ? p[k * 4 + r] : (k - 4 == r ? 1.0 : 0.0);
        for (int col = 0; col < 4; ++col)
        {
            int pivot = col;
            for (int r = col + 1; r < 4; ++r)
                if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                    pivot = r;
            std::swap(a[col], a[pivot]);
            const double d = a[col][col];
            for (double& v : a[col])
                v /= d;
            for (int r = 0; r < 4; ++r)
                if (r != col)
                {
                    const double f = a[r][col];
                    for (int k = 0; k < 8; ++k)
                        a[r][k] -= f * a[col][k];
                }
        }
        auto sign = [](double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); };
        const double corner[4] = {sign(c[0]), sign(c[1]), 1.0, 1.0};
        double q[4], dot = 0;
        for (int r = 0; r < 4; ++r)
        {
            q[r] = 0;
            for (int k = 0; k < 4; ++k)
                q[r] += a[r][k + 4] * corner[k];
            dot += c[r] * q[r];
        }
        const double s = 2.0 / dot;
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
            {
                const double expected = row == 2 ? c[column] * s - p[column * 4 + 3] : p[column * 4 + row];
                EXPECT_NEAR(o[column * 4 + row], expected, 1e-5 * std::max(1.0, std::fabs(expected))) << "row " << row << " column " << column;
            }
    }
}

// The same buffer added twice to one event and removed once leaves the event empty; a camera's
// reference keeps a released buffer alive; a released buffer is refused before the receiver; events
// outside 0 to 22 are refused.
TEST_F(RenderingBindingsTest, CommandBuffersAddedTwiceRemovedOnce)
{
    EXPECT_EQ(GraphicsCheck("CameraCommandBufferAnswers"),
              "added 3 2\n"
              "removed 1 0\n"
              "held after release 1 twice\n"
              "released NullReferenceException: GetRef | NullReferenceException: GetRef\n"
              "events ArgumentException: Invalid camera event 23: the events are 0 to 22 | "
              "ArgumentException: Invalid camera event -1: the events are 0 to 22\n"
              "all removed 0\n");
}

// The argument checks that come before the receiver, and the raycasts' null without physics.
TEST_F(RenderingBindingsTest, CameraChecksComeBeforeTheReceiver)
{
    LogEntryRecorder log;
    EXPECT_EQ(GraphicsCheck("CameraCheckOrderAnswers"),
              "distances NullReferenceException: (null) | QorvaException:  Array needs to contain exactly 32 floats for "
              "layerCullDistances. | NullReferenceException: \n"
              "raycasts True True NullReferenceException True\n"
              "targets returned\n"
              "stored 50 32\n"
              "eye ArgumentException: Invalid stereoscopic eye 2: the eyes are 0 (left) and 1 (right)\n"
              "path 77\n"
              "ray z True\n");
    int targets = 0, copies = 0;
    for (const auto& [message, type] : log.Entries())
    {
        targets += message == "Invalid color buffer count for SetTargetBuffers";
        copies += message == "Camera to copy from must not be null";
    }
    EXPECT_EQ(targets, 1);
    EXPECT_EQ(copies, 1);
}

// Cube renders: the null texture's message before the receiver, each refused target's error, and
// the camera's settings back after faces were rendered (a deferred path, an explicit view).
TEST_F(RenderingBindingsTest, CameraRendersIntoCubeTexturesAndRestoresItsSettings)
{
    RenderTextureCapsScope caps;
    GetGraphicsCapabilities().hasRenderToCubemap = true;
    LogEntryRecorder log;
    EXPECT_EQ(GraphicsCheck("CameraCubemapAnswers"),
              "null False False\n"
              "flat False floats False\n"
              "mask 0 True\n"
              "all faces True True\n"
              "path 3 fov 40 view True target True\n");
    EXPECT_EQ(CountLogged(log, "Cubemap must not be null"), 2);
    EXPECT_EQ(CountLogged(log, "Render texture must be a cubemap"), 1);
    EXPECT_EQ(CountLogged(log, "Unsupported cubemap format - needs to be ARGB32 or RGB24"), 1);
    EXPECT_EQ(GetTempBufferPool().GetInUseCount(), 0u);
}

// A buffer run at once binds its target, clears it, sets the global value, draws the mesh with
// every pass (a pass the shader lacks logs once), blits through a temporary (a blit pass the shader
// lacks logs once in the command buffer's words and draws nothing), warns once for a temporary that
// was never taken, and gives the previous target back.
TEST_F(RenderingBindingsTest, ExecuteCommandBufferRunsTheRecordedCommands)
{
    RenderTextureCapsScope caps;
    DrawUtil::ConnectToCommandBuffers();
    LogEntryRecorder log;
    device.ClearCalls();
    EXPECT_EQ(GraphicsCheck("ExecuteCommandsAnswers", "Test/Binding"),
              "active after True\n"
              "released NullReferenceException: GetRef\n");
    EXPECT_EQ(device.clearFlags, (std::vector<uint32_t>{7}));
    EXPECT_EQ(Texts(kGfxOp_DrawBuffers).size(), 2u) << "one draw per pass of the two-pass shader";
    EXPECT_EQ(Texts(kGfxOp_ImmediateBegin).size(), 1u) << "the blit's quad";
    EXPECT_EQ(CountLogged(log, "RenderingCommandBuffer: invalid pass index 5 in DrawMesh"), 1);
    // A blit with a pass the shader lacks draws nothing and says so in the command buffer's words.
    EXPECT_EQ(CountLogged(log, "Invalid pass number (5) for Graphics.Blit. Material=Test/Binding, npasses=2"), 1);
    EXPECT_EQ(CountLogged(log, "Invalid pass number (5) for Graphics.Blit (Material \"Test/Binding\" with 2 passes)"), 0);
    int warnings = 0;
    for (const auto& [message, type] : log.Entries())
        warnings += message.find("CommandBuffer: temporary render texture _NoSuchTemporary not found while executing Unnamed command buffer "
                                 "(SetRenderTarget)") == 0;
    EXPECT_EQ(warnings, 1);
    int index = -1;
    const float* value = GetDefaultPassContext().properties.FindValues(kShaderPropFloat, GetFastPropertyNameIndex("_CommandValue"), &index);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 4.5f);
    DrawUtil::DisconnectFromCommandBuffers();
}

// A command buffer draws a renderer through the renderer's own node: two passes, then one, the
// missing pass logged once and a draw without a material skipped; every draw is placed by the
// renderer's world matrix.
TEST_F(RenderingBindingsTest, CommandBufferDrawRendererDrawsTheRenderersNode)
{
    DrawUtil::ConnectToCommandBuffers();
    LogEntryRecorder log;
    device.ClearCalls();
    EXPECT_EQ(GraphicsCheck("DrawRendererAnswers", "Test/Binding"), "executed");
    EXPECT_EQ(Texts(kGfxOp_DrawBuffers).size(), 3u);
    EXPECT_EQ(CountLogged(log, "RenderingCommandBuffer: invalid pass index 5 in DrawRenderer"), 1);
    int placed = 0;
    for (const std::string& text : Texts(kGfxOp_SetWorldMatrixAndType))
        placed += text.find(" 2 3 4 1]") != std::string::npos;
    EXPECT_EQ(placed, 3);
    DrawUtil::DisconnectFromCommandBuffers();
}

// DrawTexture draws the quad and then the nine-slice grid with each pass of the given material; a
// missing texture is logged and draws nothing.
TEST_F(RenderingBindingsTest, DrawTextureDrawsWholeAndSlicedWithEveryPass)
{
    LogEntryRecorder log;
    device.ClearCalls();
    EXPECT_EQ(GraphicsCheck("DrawTextureAnswers", "Test/Binding"), "drawn");
    std::vector<std::string> chunks;
    int draws = 0;
    for (const std::string& text : device.CallTexts())
    {
        if (text.rfind("DynamicVBO.GetChunk(", 0) == 0)
            chunks.push_back(text);
        draws += text.rfind("DynamicVBO.DrawChunk(", 0) == 0;
    }
    EXPECT_EQ(chunks, (std::vector<std::string>{"DynamicVBO.GetChunk(24, 4, 6, 0)", "DynamicVBO.GetChunk(24, 16, 54, 0)"}));
    EXPECT_EQ(draws, 4);
    EXPECT_EQ(CountLogged(log, "DrawGUITexture: texture is null"), 1);
}

// Queued mesh draws are drawn by the camera they name (or by every camera), once: the camera's
// list is emptied after its render. Another camera's draw, a culled layer, a box outside the view
// and a mesh destroyed before the render add nothing; layer 40 draws in layer 0 and sub-mesh 7 of
// a one-sub-mesh mesh draws sub-mesh 0.
TEST_F(RenderingBindingsTest, QueuedMeshDrawsReachTheirCamerasRenderOnce)
{
    RenderTextureCapsScope caps;
    if (GetRendererScenePtr() == nullptr)
        CreateRendererScene();
    ASSERT_EQ(GraphicsCheck("QueuedDrawStep", "setup"), "rendered");
    auto drawsOf = [&](const char* step) {
        device.ClearCalls();
        EXPECT_EQ(GraphicsCheck("QueuedDrawStep", step), "rendered") << step;
        return Texts(kGfxOp_DrawBuffers).size();
    };
    const size_t baseline = drawsOf("render");
    const size_t own = drawsOf("own");
    EXPECT_GT(own, baseline);
    EXPECT_EQ(drawsOf("render"), baseline) << "the camera's list is emptied after its render";
    EXPECT_EQ(drawsOf("other"), baseline);
    EXPECT_EQ(drawsOf("every"), own);
    GetRendererScene().ClearIntermediateRenderers();  // the end of the frame
    EXPECT_EQ(drawsOf("render"), baseline);
    EXPECT_EQ(drawsOf("layer 40, sub-mesh 7"), own);
    EXPECT_EQ(drawsOf("layer 3"), baseline);
    EXPECT_EQ(drawsOf("outside"), baseline);
    EXPECT_EQ(drawsOf("destroyed"), baseline);
    EXPECT_EQ(drawsOf("block"), own);
    EXPECT_EQ(GraphicsCheck("QueuedDrawStep", "teardown"), "done");
}

// DrawMeshNow needs a pass first and then draws the mesh placed by the matrix or position; the
// blits refuse a missing material or offsets, log a pass outside the material, and the copy logs
// while "Hidden/BlitCopy" is missing; an indirect draw without arguments logs and draws nothing, as
// do procedural draws of a topology outside the enumeration.
TEST_F(RenderingBindingsTest, DrawMeshNowAndBlitsWithTheirRefusals)
{
    RenderTextureCapsScope caps;
    SetLastSetPass(0, nullptr);
    LogEntryRecorder log;
    device.ClearCalls();
    EXPECT_EQ(GraphicsCheck("GraphicsDrawAnswers", "Test/Binding"),
              "pass True\n"
              "null mesh NullReferenceException: \n"
              "blits ArgumentException: material is null | ArgumentException: material is null | ArgumentException: offsets is null\n");
    EXPECT_EQ(CountLogged(log, "DrawMesh requires material.SetPass before!"), 1);
    EXPECT_EQ(CountLogged(log, "Invalid pass number (5) for Graphics.Blit (Material \"Test/Binding\" with 2 passes)"), 1);
    EXPECT_EQ(CountLogged(log, "Unable to use Blit. Shader is not yet initialized!"), 1);
    EXPECT_EQ(CountLogged(log, "Graphics.DrawProceduralIndirect with null buffer"), 1);
    EXPECT_EQ(CountLogged(log, "Graphics.DrawProcedural with invalid topology 2147483647"), 1);
    EXPECT_EQ(CountLogged(log, "Graphics.DrawProcedural with invalid topology -1"), 1);
    EXPECT_EQ(CountLogged(log, "Graphics.DrawProceduralIndirect with invalid topology 6"), 1);
    // Two meshes and one blit quad (pass 1) reached the device; the procedural draw too.
    EXPECT_EQ(Texts(kGfxOp_DrawBuffers).size(), 2u);
    EXPECT_EQ(Texts(kGfxOp_ImmediateBegin).size(), 1u);
    const std::vector<std::string> procedural = Texts(kGfxOp_DrawProcedural);
    ASSERT_EQ(procedural.size(), 1u);
    EXPECT_EQ(procedural[0], "DrawProcedural(3, 6, 1)");
    EXPECT_TRUE(Texts(kGfxOp_DrawProceduralIndirect).empty());
}

// Ten bytes on a buffer of three 4-byte elements upload two whole elements; a released buffer
// raises "GetRef" and releasing again does nothing.
TEST_F(RenderingBindingsTest, ComputeBufferUploadsWholeElementsAndClearsItsHandle)
{
    EXPECT_EQ(GraphicsCheck("ComputeBufferAnswers"),
              "sizes 3 4\n"
              "released NullReferenceException: GetRef | returned\n"
              "zero ArgumentException: Attempting to create a zero length compute buffer | Parameter name: count\n");
    const std::vector<std::string> uploads = Texts(kGfxOp_SetComputeBufferData);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find("data[8:"), std::string::npos) << uploads[0];
    EXPECT_EQ(Texts(kGfxOp_CreateComputeBuffer).size(), 1u);
    EXPECT_EQ(Texts(kGfxOp_DestroyComputeBuffer).size(), 1u);
}

// The active buffers name the render texture; render targets bound from buffers, from a setup
// with actions, and back to the screen; the argument checks raise before anything is bound.
TEST(GraphicsRenderTargetBindings, BuffersSetupsAndTheirRefusals)
{
    RenderTextureCapsScope caps;
    EXPECT_EQ(GraphicsCheck("RenderTargetAnswers"),
              "active True True\n"
              "screen True 0\n"
              "buffers True\n"
              "setup True\n"
              "refused ArgumentException: Graphics.SetRenderTarget needs one load and one store action per color RenderBuffer. | "
              "ArgumentException: Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array. | "
              "ArgumentException: Graphics.SetRenderTarget called with bad depth RenderBuffer. | "
              "ArgumentException: RenderBuffer has no surface\n"
              "texture True\n");
}

// A script's mip level outside the texture's levels is held to them as RenderTexture.active's is (a
// level of -1 shifted the viewport's size by -1): the viewports are the levels' sizes.
TEST(GraphicsRenderTargetBindings, MipLevelsOutsideTheTexturesAreHeldToItsLevels)
{
    RenderTextureCapsScope caps;
    const struct
    {
        const char* mip;
        int size;
    } cases[] = {{"-1", 16}, {"-2147483648", 16}, {"99", 1}, {"2147483647", 1}, {"2", 4}, {"0", 16}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(GraphicsCheck("RenderTargetAtMip", c.mip), "active True") << c.mip;
        ASSERT_NE(GetGfxDevice(), nullptr);
        const RectInt viewport = GetGfxDevice()->GetViewport();
        EXPECT_EQ(viewport.width, c.size) << c.mip;
        EXPECT_EQ(viewport.height, c.size) << c.mip;
    }
    EXPECT_EQ(GraphicsCheck("RenderTargetAtMip", ""), "released");
}

// The recorded stream read back with the record layout of each command: a code at a multiple of 4,
// then its record at the record's alignment, then its payload.
struct StreamCommand
{
    int code;
    size_t record;  // offset of the record
};

std::vector<StreamCommand> ReadCommandStream(const uint8_t* data, size_t size)
{
    // Code: record size, record alignment, payload bytes per counted element (count at offset 4).
    struct Layout
    {
        size_t size, align, elementBytes;
    };
    const std::map<int, Layout> layouts = {{5, {272, 8, 0}},  {6, {64, 8, 0}},  {7, {28, 4, 0}},  {8, {40, 8, 0}},
                                           {9, {4, 4, 0}},    {10, {8, 4, 0}},  {14, {8, 4, 4}},  {15, {8, 4, 16}}};
    std::vector<StreamCommand> commands;
    size_t at = 0;
    while (at + 4 <= size)
    {
        int code = 0;
        std::memcpy(&code, data + at, 4);
        const auto layout = layouts.find(code);
        if (layout == layouts.end())
        {
            ADD_FAILURE() << "code " << code << " at " << at;
            break;
        }
        const size_t record = (at + 4 + layout->second.align - 1) & ~(layout->second.align - 1);
        commands.push_back({code, record});
        int32_t count = 0;
        if (layout->second.elementBytes != 0)
            std::memcpy(&count, data + record + 4, 4);
        at = ((record + layout->second.size + 3) & ~size_t(3)) + size_t(count) * layout->second.elementBytes;
        at = (at + 3) & ~size_t(3);
    }
    EXPECT_EQ(at, size);
    return commands;
}

template<class T>
T StreamValue(const uint8_t* data, size_t offset)
{
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

MonoObject* RecordedCommandBuffer()
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("BindingChecks", "", "BindingTestScripts.dll");
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, "RecordedBuffer", 0));
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr);
    return result;
}

// Each recording call appends its command: the clear flags for depth, colour and both, the depth
// classes of 24, 16 and 0 bits, a texture source of kind 16, two colour targets by name with the
// unused slots empty, and a float array's payload.
TEST(CommandBufferBindings, EachCallRecordsItsCommand)
{
    EXPECT_EQ(GraphicsCheck("RecordCommands"), "632");
    MonoObject* recorded = RecordedCommandBuffer();
    RenderingCommandBuffer* buffer = GfxBindingHandles::Get<RenderingCommandBuffer>(recorded);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetName(), "recorded");
    const uint8_t* data = buffer->GetStreamData();
    const std::vector<StreamCommand> commands = ReadCommandStream(data, buffer->GetSizeInBytes());
    std::vector<int> codes;
    for (const StreamCommand& c : commands)
        codes.push_back(c.code);
    ASSERT_EQ(codes, (std::vector<int>{7, 7, 7, 8, 8, 8, 10, 6, 5, 14, 9}));
    // Clears: colour (4 floats), flags, depth, stencil.
    const uint32_t flags[3] = {6, 1, 7};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(StreamValue<uint32_t>(data, commands[i].record + 16), flags[i]) << i;
    EXPECT_EQ(StreamValue<float>(data, commands[2].record + 8), 1.0f);  // blue
    EXPECT_EQ(StreamValue<float>(data, commands[2].record + 20), 0.5f);
    // Temporaries: name, width, height, format, depth class, filter.
    const int depthClasses[3] = {2, 1, 0};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(StreamValue<int32_t>(data, commands[3 + i].record + 16), depthClasses[i]) << i;
    EXPECT_EQ(StreamValue<int32_t>(data, commands[3].record + 4), 64);
    EXPECT_EQ(StreamValue<int32_t>(data, commands[3].record + 8), 32);
    EXPECT_EQ(StreamValue<int32_t>(data, commands[4].record + 20), 1);  // bilinear
    EXPECT_EQ(StreamValue<int32_t>(data, commands[6].record), 11);
    EXPECT_EQ(StreamValue<float>(data, commands[6].record + 4), 2.5f);
    // Blit: source (instance id, kind, name id), destination, material, pass.
    const size_t blit = commands[7].record;
    EXPECT_EQ(StreamValue<int32_t>(data, blit), 0);
    EXPECT_EQ(StreamValue<int32_t>(data, blit + 4), 16);
    EXPECT_EQ(StreamValue<int32_t>(data, blit + 8), -1);
    EXPECT_EQ(StreamValue<int32_t>(data, blit + 16), 2);
    EXPECT_EQ(StreamValue<int16_t>(data, blit + 28), -1);
    // Two colours by name, the other six slots empty; the depth; mip 0, face -1, slice 0.
    const size_t mrt = commands[8].record;
    EXPECT_EQ(StreamValue<int32_t>(data, mrt), 2);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(StreamValue<int32_t>(data, mrt + 4 + 4 * i), 0) << i;
        EXPECT_EQ(StreamValue<int32_t>(data, mrt + 36 + 4 * i), i < 2 ? 16 : 0) << i;
        EXPECT_EQ(StreamValue<int32_t>(data, mrt + 68 + 4 * i), i == 0 ? 7 : i == 1 ? 8 : -1) << i;
    }
    EXPECT_EQ(StreamValue<int32_t>(data, mrt + 104), 2);
    EXPECT_EQ(StreamValue<int32_t>(data, mrt + 116), -1);
    // The array: name, count, then the values.
    EXPECT_EQ(StreamValue<int32_t>(data, commands[9].record + 4), 3);
    EXPECT_EQ(StreamValue<float>(data, commands[9].record + 16), 3.0f);
    EXPECT_EQ(StreamValue<int32_t>(data, commands[10].record), 7);
    EXPECT_TRUE(buffer->HasGlobalState());
    // A copy has the same stream and owns one reference.
    RenderingCommandBuffer* copy = buffer->CopyFrom();
    ASSERT_EQ(copy->GetSizeInBytes(), buffer->GetSizeInBytes());
    EXPECT_EQ(std::memcmp(copy->GetStreamData(), data, buffer->GetSizeInBytes()), 0);
    EXPECT_EQ(copy->GetRefCount(), 1);
    copy->Release();
    // The script releases its buffer: the wrapper's handle is cleared and the native buffer freed.
    EXPECT_EQ(GraphicsCheck("ReleaseRecordedBuffer"), "released");
    EXPECT_EQ(GfxBindingHandles::Get<RenderingCommandBuffer>(recorded), nullptr);
}

// The size of one float command, the clear, and the refusals: the target count and the missing
// mesh and renderer before the buffer; the released buffer; an indirect draw without arguments.
TEST(CommandBufferBindings, SizesAndRefusalsInTheirOrder)
{
    LogEntryRecorder log;
    EXPECT_EQ(GraphicsCheck("CommandBufferRecordingAnswers"),
              "new Unnamed command buffer 0\n"
              "float 12 cleared 0\n"
              "nine 0\n"
              "refused NullReferenceException: mesh is null | NullReferenceException: renderer is null\n"
              "released NullReferenceException: mesh is null | returned | NullReferenceException: GetRef | NullReferenceException: GetRef\n"
              "indirect 0\n");
    EXPECT_EQ(CountLogged(log, "Invalid color buffer count for SetRenderTarget"), 2);
    EXPECT_EQ(CountLogged(log, "CommandBuffer.DrawProceduralIndirect with null buffer"), 1);
}

// A light's lists hold a buffer as often as it was added; the buffer and event checks come before
// the receiver.
TEST(CommandBufferBindings, LightEventListsAndTheirChecks)
{
    EXPECT_EQ(GraphicsCheck("LightCommandBufferAnswers"),
              "added 3 2\n"
              "removed 1 1 shadows\n"
              "released NullReferenceException: GetRef | NullReferenceException: GetRef\n"
              "events ArgumentException: Invalid light event 4: the events are 0 to 3 | "
              "ArgumentException: Invalid light event -1: the events are 0 to 3 | "
              "ArgumentException: Invalid light event 4: the events are 0 to 3\n"
              "all removed 0\n");
}

// The offsets grow and shrink rectangles; the sums wrap as 32-bit integers; Cleanup clears the
// handle, so a later call raises "GetRef" and a second Cleanup does nothing.
TEST(RectOffsetBindings, OffsetsSumsAndTheClearedHandle)
{
    EXPECT_EQ(GraphicsCheck("RectOffsetAnswers"),
              "add 8,6,105,59 remove 12,14,95,41\n"
              "sums 5 9 -2147483648\n"
              "cleaned NullReferenceException: GetRef | returned\n");
}

// The GUI texture shader the default GUI material is made from (one pass with a main texture).
const char* const kGUITextureTestShaderText =
    "Shader \"Hidden/Internal-GUITexture\" { Properties { _MainTex (\"T\", 2D) = \"white\" { } } "
    "SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } Program \"fp\" { SubProgram \"glcore \" { \"fragment\" } } } } }";

// The rendering test's device and shaders, the GUI texture shader, and render textures.
class GUIElementBindingsTest : public RenderingBindingsTest
{
protected:
    void SetUp() override
    {
        RenderingBindingsTest::SetUp();
        m_GUIShader = NewObject<Shader>();
        ASSERT_TRUE(m_GUIShader->SetScript(QorvaStr(kGUITextureTestShaderText)));
        m_Mapper->AddShader(*m_GUIShader);
        ForgetGUITextureMaterial();
        // A 640 x 480 screen for the hit tests and the screen-wide rectangles.
        ASSERT_TRUE(m_Screen.IsInstalled());
    }
    void TearDown() override
    {
        if (Material* material = GetGUITextureMaterial())
            DestroySingleObject(material);
        ForgetGUITextureMaterial();
        DestroySingleObject(m_GUIShader);
        RenderingBindingsTest::TearDown();
    }

    // The dynamic-buffer lines of the recorded calls: chunks asked for and chunks drawn.
    std::pair<std::vector<std::string>, int> ChunksAndDraws() const
    {
        std::vector<std::string> chunks;
        int draws = 0;
        for (const std::string& text : device.CallTexts())
        {
            if (text.rfind("DynamicVBO.GetChunk(", 0) == 0)
                chunks.push_back(text);
            draws += text.rfind("DynamicVBO.DrawChunk(", 0) == 0;
        }
        return {chunks, draws};
    }

    RenderTextureCapsScope m_Caps;
    Shader* m_GUIShader = nullptr;
    StandInScreen m_Screen{640, 480};
};

// A GUI texture's properties: defaults, values read back, the border as an unlinked copy, the
// offset's handle checked before the receiver.
TEST_F(GUIElementBindingsTest, GUITexturePropertiesAndBorders)
{
    EXPECT_EQ(RenderingLines(GraphicsCheck("GUITextureAnswers")),
              (std::vector<std::string>{"defaults 0.5 0.5 0.5 0.5 | 0 0 0 0 | 0 0 0 0 | True",
                                        "set True 1 0.5 0.25 0.75 | 10 20 -20 -40",
                                        "copy 0 0 0 0 True",
                                        "border 1 2 3 4",
                                        "null border NullReferenceException: GetRef kept 1 2 3 4",
                                        "texture cleared True",
                                        "destroyed NullReferenceException NullReferenceException: GetRef NullReferenceException"}));
}

// Screen rectangles and hit tests against a 1000 x 800 camera and against the whole screen: the
// left and bottom edges are inside, the right and top edges and NaN outside.
TEST_F(GUIElementBindingsTest, ScreenRectanglesAndHalfOpenHitTests)
{
    EXPECT_EQ(RenderingLines(GraphicsCheck("GUIElementRectAnswers")),
              (std::vector<std::string>{"full 0 0 1000 800", "inset 10 20 980 760", "edges in out in out out out",
                                        "placed 0 500 500 200", "screen True in out"}));
}

// The camera's GUI layer: without elements its draw touches the device not at all; registry
// changes wait for the next draw (the hit test before it sees the old set); every element on the
// camera's layers is drawn with the GUI shader's pass, layer 2 too, but layer 2 is never hit; the
// greatest local z wins, the lower instance id on a tie; a point on the viewport's right edge, a
// layer without a camera and a mask without the elements' layer hit nothing.
TEST_F(GUIElementBindingsTest, GUILayerDrawsAfterTheCameraAndHitsTheTopElement)
{
    ASSERT_EQ(GraphicsCheck("GUILayerStep", "setup"), "ready");
    device.ClearCalls();
    ASSERT_EQ(GraphicsCheck("GUILayerStep", "render"), "rendered");
    const std::vector<std::string> withLayer = device.CallTexts();
    device.ClearCalls();
    ASSERT_EQ(GraphicsCheck("GUILayerStep", "without layer"), "rendered");
    EXPECT_EQ(device.CallTexts(), withLayer) << "an empty GUI layer changed the device's state";

    EXPECT_EQ(GraphicsCheck("GUILayerStep", "elements"), "before render none");
    device.ClearCalls();
    ASSERT_EQ(GraphicsCheck("GUILayerStep", "render"), "rendered");
    const auto [chunks, draws] = ChunksAndDraws();
    EXPECT_EQ(chunks, std::vector<std::string>(4, "DynamicVBO.GetChunk(24, 16, 54, 0)"));
    EXPECT_EQ(draws, 4);
    EXPECT_EQ(GraphicsCheck("GUILayerStep", "hits"), "middle tie corner none right edge none mask none");
    // A layer whose game object has no camera (scripts cannot make one: the layer needs a camera).
    GameObject& bare = CreateGameObject("BareGUILayer", "Transform", nullptr);
    GUILayer* bareLayer = NewObject<GUILayer>();
    bareLayer->Reset();
    GameObject::AddComponentInternal(bare, bareLayer);
    EXPECT_EQ(bareLayer->HitTest(Vector2f(320.0f, 240.0f)), nullptr);
    DestroyObjectHighLevel(&bare);

    EXPECT_EQ(GraphicsCheck("GUILayerStep", "top"), "before render tie");
    ASSERT_EQ(GraphicsCheck("GUILayerStep", "render"), "rendered");
    EXPECT_EQ(GraphicsCheck("GUILayerHitAfterRender"), "Top");
    EXPECT_EQ(GraphicsCheck("GUILayerStep", "disable top"), "before render Top");
    ASSERT_EQ(GraphicsCheck("GUILayerStep", "render"), "rendered");
    EXPECT_EQ(GraphicsCheck("GUILayerHitAfterRender"), "tie");
    EXPECT_EQ(GraphicsCheck("GUILayerStep", "teardown"), "done");
}
}  // namespace
