/*
 * Chooses between the device's own clear and a drawn quad, and draws that quad. GraphicsClear
 * decides from the viewport, the active target's size and the device capabilities.
 * ClearByDrawingQuad makes its checks before it changes device state, then saves the matrices,
 * draws under a unit-square projection and puts the state back.
 */
#include "Textures/GraphicsClear.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/Matrix4x4.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"

void GraphicsClear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil, ShaderPassContext& context)
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const RectInt viewport = device->GetViewport();
    const bool wholeTarget = viewport.x == 0 && viewport.y == 0 && viewport.width == device->GetActiveRenderTargetWidth() &&
                             viewport.height == device->GetActiveRenderTargetHeight();
    // A device clear that ignores the viewport is still right when the viewport covers the target.
    // With a 960 × 1080 viewport on a 1920 × 1080 target it would wipe the other half too, so the
    // quad is drawn.
    if (caps.clearByDrawing || (!caps.clearHonoursViewport && !wholeTarget))
        ClearByDrawingQuad(clearFlags, color, depth, stencil, context);
    else
        device->Clear(clearFlags, color, depth, stencil);
}

void ClearByDrawingQuad(uint32_t clearFlags, const ColorRGBAf& color, float, uint32_t, ShaderPassContext& context)
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    Shader* shader = GetClearShader();
    Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (device == nullptr || runtime == nullptr || runtime->subShaders.empty())
        return;
    const int active = shader->GetActiveSubShaderIndex();
    // An active index out of range falls back to 0, which exists because an empty list has already
    // returned.
    Tinctor::SubShader* subShader = runtime->subShaders[active >= 0 && active < static_cast<int>(runtime->subShaders.size()) ? active : 0];
    // One pass per combination of the three clear flags.
    if (subShader->passes.size() != 8)
        return;

    const Matrix4x4f world = device->GetWorldMatrix();
    const Matrix4x4f view = device->GetViewMatrix();
    const Matrix4x4f projection = device->GetProjectionMatrix();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));

    // The mask keeps the index within the eight passes: colour and depth, 1 + 2, select pass 3.
    // ImmediateBegin needs the channels returned here, so the pass is applied first.
    const ChannelAssigns* channels = subShader->passes[clearFlags & 7]->ApplyPass(0, nullptr, context);
    // Drawn as wireframe, the quad would leave its inside uncleared.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    device->ImmediateBegin(kPrimitiveQuads, channels);
    device->ImmediateColor(color.r, color.g, color.b, color.a);
    device->ImmediateVertex(0.0f, 0.0f, -100.0f);
    device->ImmediateVertex(0.0f, 1.0f, -100.0f);
    device->ImmediateVertex(1.0f, 1.0f, -100.0f);
    device->ImmediateVertex(1.0f, 0.0f, -100.0f);
    device->ImmediateEnd();
    device->SetWireframe(wireframe);

    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
}
