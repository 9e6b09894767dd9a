/*
 * Applies shader passes with chosen keyword sets and draws a small triangle with each.
 * WarmupAllShaders opens the frame scope, prepares one chunk of vertices and walks down through
 * shaders, sub-shaders and passes to the variants of a program. Two sets travel along the whole
 * walk, so a pass or program already met is not drawn again. DrawWarmupVariant is the common last
 * step, also used by the variant collections. The chunk has to be prepared before the first draw,
 * and both belong inside the frame scope.
 */
#include "Shaders/Warmup/ShaderWarmup.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceObjects.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/MeshVertexFormat.h"
#include "Rendering/CameraUtil.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Input/PlatformTime.h"

#include <cstring>

namespace
{
const uint32_t kWarmupStride = 60;
const uint32_t kWarmupVertices = 3;
}  // namespace

WarmupFrameScope::WarmupFrameScope(GfxDevice& device) : m_Device(device)
{
    // A frame opened by the caller is left open; only one begun here is ended by this object.
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        m_BeganFrame = true;
    }
    if (!device.IsValidState())
    {
        if (m_BeganFrame)
            device.EndFrame();
        // The frame has just been ended, so the flag is cleared to keep the destructor from ending
        // it twice.
        m_BeganFrame = false;
        return;
    }
    m_CanDraw = true;
    m_Matrices = new DeviceMatrixScope(device);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
}

WarmupFrameScope::~WarmupFrameScope()
{
    // The matrix scope goes before the frame ends. It is null when the device could not render,
    // and deleting null does nothing.
    delete m_Matrices;
    if (m_BeganFrame)
        m_Device.EndFrame();
}

bool PrepareWarmupTriangle(GfxDevice& device, DynamicVBOChunkHandle& chunk)
{
    if (device.GetRenderer() == kGfxRendererNull)
        return false;
    DynamicVBO& vbo = device.GetDynamicVBO();
    if (!vbo.GetChunk(kWarmupStride, kWarmupVertices, 0, kPrimitiveTriangleStrip, &chunk))
        return false;
    // Clears 60 * 3 = 180 bytes, so the three vertices hold the same zero data.
    std::memset(chunk.vertexPointer, 0, kWarmupStride * kWarmupVertices);
    // Hands the chunk back as filled with 3 vertices and no indices; the handle is then reused for
    // every draw.
    vbo.ReleaseChunk(chunk, kWarmupVertices, 0);
    return true;
}

bool DrawWarmupVariant(GfxDevice& device, Tinctor::Pass& pass, const ShaderPropertySheet* sheet, ShaderPassContext& context,
                       const ShaderKeywordSet& keywords, const DynamicVBOChunkHandle* chunk)
{
    context.keywords = keywords;
    // A null result means there is nothing to draw with, so the variant is not counted.
    const ChannelAssigns* channels = pass.ApplyPass(0, sheet, context);
    if (channels == nullptr)
        return false;
    if (chunk != nullptr)
    {
        const uint32_t mask = channels->sourceMask;
        MeshVertexFormatManager* manager = GetMeshVertexFormatManagerPtr();
        // Without a manager or format, the draw falls back to the pass's own channel mask and a
        // null declaration.
        MeshVertexFormat* format = manager ? manager->GetVertexFormat(MakeDefaultChannelLayout(mask)) : nullptr;
        VertexDeclaration* declaration = format ? format->GetVertexDeclaration(mask, nullptr) : nullptr;
        device.GetDynamicVBO().DrawChunk(*chunk, *channels, format ? format->GetChannelMask() : mask, declaration, nullptr, 0);
    }
    return true;
}

int WarmupPass(Tinctor::Pass& pass, const ShaderPropertySheet* sheet, const DynamicVBOChunkHandle* chunk, WarmupPassSet& passes,
               WarmupProgramSet& programs, ShaderPassContext& context)
{
    if (pass.kind != Tinctor::kPassNormal)
        return 0;
    // insert reports false for a pass already in the set, which then adds nothing to the count.
    if (!passes.insert(&pass).second)
        return 0;
    Tinctor::ShaderProgram* vertex = pass.programs[kShaderVertex];
    Tinctor::ShaderProgram* fragment = pass.programs[kShaderFragment];
    Tinctor::ShaderProgram* program = nullptr;
    // Takes the variants of the program that has more of them: with 4 vertex and 6 fragment
    // variants the fragment program's 6 are drawn, and a tie also goes to the fragment program.
    if (vertex && fragment)
        program = vertex->GetVariantCount() > fragment->GetVariantCount() ? vertex : fragment;
    else
        program = vertex ? vertex : fragment;
    if (program == nullptr)
        return 1;
    // A program shared by several passes is drawn through the first of them only.
    if (!programs.insert(program).second)
        return 0;
    GfxDevice* device = GetGfxDevice();
    int drawn = 0;
    for (int i = 0; i < program->GetVariantCount() && device != nullptr; ++i)
        drawn += DrawWarmupVariant(*device, pass, sheet, context, program->GetVariant(i)->keywordSet, chunk);
    return drawn;
}

int WarmupAllVariants(Tinctor::RuntimeShader& shader, const DynamicVBOChunkHandle* chunk, WarmupPassSet& passes,
                      WarmupProgramSet& programs)
{
    ShaderPassContext context;
    if (const ShaderPassContext* global = GetGlobalPassContextPtr())
        context.CopyFrom(*global);
    int sum = 0;
    for (Tinctor::SubShader* sub : shader.subShaders)
        for (Tinctor::Pass* pass : sub->passes)
            sum += WarmupPass(*pass, shader.defaultProperties, chunk, passes, programs, context);
    return sum;
}

void WarmupAllShaders()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    WarmupFrameScope frame(*device);
    if (!frame.CanDraw())
        return;
    const double start = GetPlatformTimeSeconds();
    DynamicVBOChunkHandle chunk;
    if (!PrepareWarmupTriangle(*device, chunk))
        return;
    // Declared outside the loop so that sharing is noticed across shaders as well.
    WarmupPassSet passes;
    WarmupProgramSet programs;
    dynamic_array<Object*> shaders(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDShader, shaders, false);
    int warmed = 0, combinations = 0;
    for (Object* object : shaders)
    {
        Tinctor::RuntimeShader* runtime = static_cast<Shader*>(object)->GetRuntimeShader();
        if (runtime == nullptr)
            continue;
        combinations += WarmupAllVariants(*runtime, &chunk, passes, programs);
        // Counts shaders with a runtime form, even those whose passes added no new combination.
        ++warmed;
    }
    printf_console("Shader warmup: %i shaders %i combinations %.3fs\n", warmed, combinations, GetPlatformTimeSeconds() - start);
}
