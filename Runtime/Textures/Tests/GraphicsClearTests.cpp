// Clearing the bound target: the device's own clear, or one quad drawn with the clear shader when
// the capabilities ask for it, against the recording device's log.

#include "TextureTestSupport.h"

#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/GraphicsClear.h"

#include <algorithm>

namespace
{
// The viewport and wireframe overrides pass the call to the base first and then work on the fields
// below, so a test can set the state directly and still see SetWireframe in the log.
class ClearRecordingDevice : public TextureTestDevice
{
public:
    RectInt GetViewport() override
    {
        TextureTestDevice::GetViewport();
        return viewport;
    }
    // The target is fixed at 64x32, the size of the default viewport; a test makes a partial clear
    // by changing the viewport alone.
    int GetActiveRenderTargetWidth() override { return 64; }
    int GetActiveRenderTargetHeight() override { return 32; }
    bool GetWireframe() override
    {
        TextureTestDevice::GetWireframe();
        return wireframe;
    }
    void SetWireframe(bool enable) override
    {
        TextureTestDevice::SetWireframe(enable);
        wireframe = enable;
    }
    RectInt viewport = RectInt(0, 0, 64, 32);
    bool wireframe = false;
};

// A clear shader whose passes differ by their depth test, so that the pass a clear applies shows in
// the depth state it sets; `passes` of them.
Shader* MakeClearShader(int passes)
{
    // Nine entries, so passes must not exceed 9. The first eight differ; the ninth only serves to
    // make a shader with one pass too many.
    static const char* kTests[] = {"Never", "Less", "Equal", "LEqual", "Greater", "NotEqual", "GEqual", "Always", "Less"};
    std::string text = "Shader \"Hidden/TestClear\" { SubShader { ";
    for (int i = 0; i < passes; ++i)
        text += std::string("Pass { ZTest ") + kTests[i] +
                " Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } Program \"fp\" { SubProgram \"glcore \" { \"fragment\" } } } ";
    text += "} }";
    Shader* shader = NewObject<Shader>();
    shader->SetScript(QorvaStr(text.c_str()));
    return shader;
}

// Installs the recording device in all three places a device is looked up. The capabilities are
// shared state that the tests change, hence the copy taken first and put back at the end.
class GraphicsClearTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCapabilities();
        SetMainGfxDevice(&device);
        SetRealGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
    }
    void TearDown() override
    {
        // The registered clear shader and the device pointers outlive a single test, while the
        // device is a member of the fixture, so they are all cleared before it goes away.
        UseAsClearShader(nullptr);
        SetGfxDeviceForCurrentThread(nullptr);
        SetRealGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        GetGraphicsCapabilities() = m_SavedCaps;
    }
    size_t Count(GfxDeviceOperation op) const { return device.CallsOf(op).size(); }

    ClearRecordingDevice device;
    GraphicsCapabilities m_SavedCaps;
};

// A quad is drawn when drawing is asked for, or when the device ignores the viewport and the
// viewport isn't the whole target. Exactly one of the two ways must be used each time.
TEST_F(GraphicsClearTest, DrawsOnlyWhenTheDeviceCannotClearTheViewportOrAsksToDraw)
{
    struct Case
    {
        bool byDrawing, honoursViewport;
        RectInt viewport;
        bool draws;
    };
    const Case cases[] = {
        {false, true, RectInt(0, 0, 64, 32), false},
        {false, true, RectInt(8, 0, 32, 32), false},   // the device clears part of the target itself
        {false, false, RectInt(0, 0, 64, 32), false},  // the whole target: a plain clear does
        {false, false, RectInt(8, 0, 32, 32), true},
        {false, false, RectInt(0, 0, 64, 16), true},
        {true, true, RectInt(0, 0, 64, 32), true},
    };
    UseAsClearShader(MakeClearShader(8));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.byDrawing << c.honoursViewport << " " << c.viewport.x << "," << c.viewport.height);
        GetGraphicsCapabilities().clearByDrawing = c.byDrawing;
        GetGraphicsCapabilities().clearHonoursViewport = c.honoursViewport;
        // With a device that ignores the viewport, 64x16 has the full width but half the height,
        // so a check of the width alone would wrongly choose the plain clear.
        device.viewport = c.viewport;
        device.ClearCalls();
        ShaderPassContext context;
        GraphicsClear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0, context);
        EXPECT_EQ(c.draws ? 0u : 1u, Count(kGfxOp_Clear));
        EXPECT_EQ(c.draws ? 1u : 0u, Count(kGfxOp_ImmediateBegin));
    }
}

// Follows one drawn clear through the log: state off, quad, state back. The starting state is
// deliberately unusual, since restoring to a default would otherwise look correct.
TEST_F(GraphicsClearTest, OneQuadInTheClearColourWithStateAndMatricesRestored)
{
    Shader* shader = MakeClearShader(8);
    UseAsClearShader(shader);
    GetGraphicsCapabilities().clearByDrawing = true;
    Matrix4x4f before;
    // A translation and not the identity, so that resetting the world matrix instead of restoring
    // it fails.
    before.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    device.SetWorldMatrix(before);
    // Set on the field and not through SetWireframe, so the log holds only the calls of the clear.
    device.wireframe = true;
    device.ClearCalls();
    ShaderPassContext context;
    GraphicsClear(3, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0, context);

    const std::vector<std::string> begins = device.CallsOf(kGfxOp_ImmediateBegin);
    ASSERT_EQ(1u, begins.size());
    EXPECT_EQ(0u, begins[0].find("ImmediateBegin(2, ")) << begins[0];
    const std::vector<std::string> vertices = device.CallsOf(kGfxOp_ImmediateVertex);
    // The corners of the unit square, in order round its edge. The colour is expected once, for
    // all four vertices.
    const std::vector<std::string> expected = {"ImmediateVertex(0, 0, -100)", "ImmediateVertex(0, 1, -100)",
                                               "ImmediateVertex(1, 1, -100)", "ImmediateVertex(1, 0, -100)"};
    EXPECT_EQ(expected, vertices);
    EXPECT_EQ(std::vector<std::string>{"ImmediateColor(0.25, 0.5, 0.75, 1)"}, device.CallsOf(kGfxOp_ImmediateColor));
    EXPECT_EQ(1u, Count(kGfxOp_ImmediateEnd));
    EXPECT_EQ(0u, Count(kGfxOp_Clear));
    // Drawn without wireframe, which is switched back on afterwards.
    EXPECT_EQ((std::vector<std::string>{"SetWireframe(false)", "SetWireframe(true)"}), device.CallsOf(kGfxOp_SetWireframe));
    EXPECT_TRUE(device.wireframe);
    // The three matrices are set back last (projection, view, world); the world one is the one before.
    const std::vector<std::string> calls = device.CallTexts();
    // Must stop the test when it fails, as the indices below count back from the end and would
    // wrap round on a shorter list.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(0u, calls[calls.size() - 1].find("SetWorldMatrix("));
    EXPECT_EQ(0u, calls[calls.size() - 2].find("SetViewMatrix("));
    EXPECT_EQ(0u, calls[calls.size() - 3].find("SetProjectionMatrix("));
    EXPECT_EQ(0, std::memcmp(&before, &device.m_Matrix, sizeof(before)));
    // A pass of the shader was applied before the quad (its depth state set on the device).
    EXPECT_FALSE(device.CallsOf(kGfxOp_SetDepthState).empty()) << ::testing::PrintToString(calls);
    DestroySingleObject(shader);
}

// A clear shader must have exactly eight passes: none at all, one too few and one too many are
// each refused.
TEST_F(GraphicsClearTest, WithoutAUsableClearShaderNothingIsDrawn)
{
    GetGraphicsCapabilities().clearByDrawing = true;
    for (int passes : {0, 7, 9})
    {
        SCOPED_TRACE(passes);
        Shader* shader = passes > 0 ? MakeClearShader(passes) : nullptr;
        UseAsClearShader(shader);
        device.ClearCalls();
        ShaderPassContext context;
        GraphicsClear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0, context);
        // A few calls are allowed before the shader is turned down, but the quad must not begin
        // and wireframe must not be touched, as nothing would switch it back.
        EXPECT_TRUE(device.CallTexts().size() <= 3u) << ::testing::PrintToString(device.CallTexts());
        EXPECT_EQ(0u, Count(kGfxOp_ImmediateBegin));
        EXPECT_EQ(0u, Count(kGfxOp_SetWireframe));
        if (shader)
            DestroySingleObject(shader);
    }
}
}  // namespace
