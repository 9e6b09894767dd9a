/*
 * Builds a complete drawable scene once, then replays slices of it on whichever device the caller
 * passes. Setup's constructor brings up the device, programs, parameter streams, geometry and
 * target, and finally records one real draw to capture the root signature, pipeline state and
 * table indices that a hand-written command loop needs. The constructor can return early, so Ready
 * has to be checked before anything is drawn. Draw reads the prepared members without changing
 * them, and the destructor releases resources through the same device before deleting it.
 */
#pragma once
// The scene the Direct3D 12 draw benchmarks record: the core device on vkd3d and lavapipe with one
// quad, a vertex program reading its built-in mvp from a constant buffer, a pixel program reading a
// colour from "$Globals" (the material changes every 10 draws) and sampling one texture, a 64 x 64
// render texture as the target, and one object matrix per draw. Draw(device, first, count) records
// draws first .. first + count - 1 on any device of the core (the core or a graphics-jobs device).

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/d3d11/D3D11BuiltinPrograms.h"
#include "GfxDevice/d3d12/D3D12Buffer.h"
#include "GfxDevice/d3d12/D3D12Capabilities.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/D3D12GpuProgram.h"
#include "GfxDevice/d3d12/D3D12Textures.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"
#include "Math/Matrix4x4.h"
#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/DXGI/DXGIVulkan.h"
#include "Platform/Direct3D12/D3D12ModuleRegistration.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace d3d12bench
{
// Both the number of pixel streams built in Setup and the stream index chosen in Draw divide by
// this, so the two stay in step when it changes.
const int kMaterialRun = 10;
// The same id is used for the upload, inside each pixel stream and for the deletion.
const TextureID kTexture = 77;

inline void AppendWord(std::vector<uint8_t>& out, uint32_t word)
{
    // Copies the word in host byte order: on a little-endian machine 1 becomes the bytes 1, 0, 0,
    // 0.
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&word), reinterpret_cast<const uint8_t*>(&word) + 4);
}

// The serialized program: the 6-byte header (version; shader-resource, constant-buffer, sampler and
// random-write counts; primitive), then the container.
inline std::vector<uint8_t> Serialized(const char* name, std::initializer_list<uint8_t> header)
{
    const D3D11BuiltinProgram* program = FindD3D11BuiltinProgram(name);
    std::vector<uint8_t> data(header);
    // An unknown name leaves the header alone in the result; nothing is reported here.
    if (program)
        data.insert(data.end(), program->bytes, program->bytes + program->size);
    return data;
}

// Holds the device together with the resources made on it. The parameter blocks describe how the
// streams are read, so a change to one side needs the matching change to the other.
struct Setup
{
    int drawCount = 0;
    GfxDeviceD3D12* device = nullptr;
    GpuProgram* vertex = nullptr;
    GpuProgram* pixel = nullptr;
    GpuProgramParameters vertexParams, pixelParams;
    std::vector<uint8_t> vertexStream;
    std::vector<std::vector<uint8_t>> pixelStreams;  // one a material
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    RenderSurfaceBase* target = nullptr;
    std::vector<Matrix4x4f> worlds;
    // What the device bound, for the raw loop.
    d3d12::ID3D12RootSignature* rootSignature = nullptr;
    d3d12::ID3D12PipelineState* pipelineState = nullptr;
    // Root table positions for the raw loop; they stay 0 if the root signature lookup finds
    // nothing.
    uint8_t vertexTable = 0, pixelTable = 0, samplerTable = 0;

    // `draws` object matrices; graphics jobs on or off; always without the submission thread, so
    // that lists are executed within the call that hands them over.
    Setup(int draws, bool graphicsJobs) : drawCount(draws)
    {
        // The Vulkan loader reads this variable when it looks for drivers, so it must be set
        // before Direct3D 12 is initialised. The last argument replaces a value already in the
        // environment.
        setenv("VK_ICD_FILENAMES", QORVA_LAVAPIPE_ICD, 1);
        setenv("VKD3D_DEBUG", "none", 1);
        KeepVulkanDriversLoaded();
        static const char* kArgs[] = {"", "bench_d3d12", "-force-gfx-direct"};
        SetupARGV(3, kArgs);
        RegisterDXGIStandIn();
        RegisterD3D12Module();
        // Returning here leaves the device null: Ready answers false and the destructor has
        // nothing to do.
        if (!InitializeD3D12())
            return;
        InitD3D12GraphicsCaps(GetGraphicsCapabilities());
        device = QORVA_NEW(GfxDeviceD3D12, kMemGfxDevice)(graphicsJobs);
        // Here the device exists but owns no scene resources yet, so the destructor skips their
        // release and only deletes it.
        if (!device->IsConstructed())
            return;
        // After the version byte, the vertex header counts one constant buffer, and the pixel
        // header one shader resource, one constant buffer and one sampler. The root signature key
        // further down repeats these counts and must agree with them.
        const std::vector<uint8_t> vs = Serialized("blit_vs", {1, 0, 1, 0, 0, 0}), ps = Serialized("blit_ps", {1, 1, 1, 1, 0, 0});
        vertex = CreateD3D12GpuProgram(15, vs.data(), vs.size());
        pixel = CreateD3D12GpuProgram(17, ps.data(), ps.size());
        const int perDrawName = Tinctor::FastPropertyName("BenchPerDraw").index;
        const int globalsName = Tinctor::FastPropertyName("$Globals").index;
        // 64 bytes hold one 4 x 4 float matrix and 16 bytes one four-float colour. The parameter
        // blocks below refer to the buffers by the same name indices and sizes.
        device->CreateConstantBuffer(perDrawName, 64, nullptr);
        device->CreateConstantBuffer(globalsName, 16, nullptr);
        const int perDraw = vertexParams.AddConstantBuffer(perDrawName, 64, nullptr, 0);
        vertexParams.AddMatrixParam("glstate_matrix_mvp", Tinctor::FastPropertyName("glstate_matrix_mvp").index, 0, 0, 0, 4, 4, perDraw, 0,
                                    nullptr);
        vertexParams.CalculateValuesSize();
        for (uint32_t w : {0xFFFFu, 0xFFFFu, 0u, 0xFFFFFFFFu})
            AppendWord(vertexStream, w);
        const int globals = pixelParams.AddConstantBuffer(globalsName, 16, nullptr, 0);
        pixelParams.AddValueParam(Tinctor::FastPropertyName("_Color").index, 0, 0, 0, 4, globals, nullptr);
        pixelParams.CalculateValuesSize();
        // The extra stream covers a partial last run: 25 draws give 3 streams, and draw 24 uses
        // stream 2. With 20 draws the third stream is simply not used.
        for (int m = 0; m < drawCount / kMaterialRun + 1; ++m)
        {
            std::vector<uint8_t> stream;
            AppendWord(stream, 0xFFFF);
            AppendWord(stream, 1u << 16);
            const float colour[4] = {m * 0.001f, 0.5f, 0.25f, 1.0f};
            for (float c : colour)
            {
                uint32_t bits;
                // Copies the float's bit pattern rather than converting its value: 0.5 is appended
                // as 0x3F000000.
                std::memcpy(&bits, &c, 4);
                AppendWord(stream, bits);
            }
            // The buffer's end, then the texture at t0 with sampler 0, then no compute buffers.
            for (uint32_t w : {0xFFFFu, 1u, 0u, 0u, uint32_t(kTexture), 0xFFFFFFFFu})
                AppendWord(stream, w);
            pixelStreams.push_back(stream);
        }
        // The first two texels are opaque red and green; the other 14 are zero-filled.
        const uint8_t texels[16 * 4] = {255, 0, 0, 255, 0, 255, 0, 255};
        device->UploadTexture2D(kTexture, kTexDim2D, texels, sizeof(texels), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
        // Each vertex is three position floats and two texture coordinates, 20 bytes in all. The
        // offset 12 in the layout below and the stride in Draw depend on this.
        const float quad[4][5] = {{-1, -1, 0, 0, 0}, {-1, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {1, -1, 0, 1, 0}};
        const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
        vertices = device->CreateVertexBuffer();
        device->UpdateBuffer(vertices, 0, 0, sizeof(quad), quad, 0);
        indices = device->CreateIndexBuffer();
        device->UpdateBuffer(indices, 0, 0, sizeof(quadIndices), quadIndices, 0);
        VertexChannelsLayout layout{};
        layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        layout.channels[kShaderChannelTexCoord0] = {0, 12, 0, 2};
        declaration = device->GetVertexDeclaration(layout);
        // At least one draw is required, because the probing draw below reads the first matrix.
        worlds.resize(static_cast<size_t>(drawCount));
        for (size_t i = 0; i < worlds.size(); ++i)
        {
            worlds[i].SetIdentity();
            // Varies the matrix from draw to draw in a cycle of 100: draw 250 gets 0.5 here, as
            // draw 50 does.
            worlds[i].GetPtr()[12] = static_cast<float>(i % 100) * 0.01f;
        }
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetViewMatrix(identity);
        device->SetProjectionMatrix(identity);
        target = device->AllocRenderSurface(true);
        // The size, sample count and dimension are filled in before the platform surface is
        // created from them.
        target->width = target->height = 64;
        target->samples = 1;
        target->dim = kTexDim2D;
        device->CreateColorRenderSurfacePlatform(target, 0);
        device->SetRenderTargetsFromSurfaces(1, &target, nullptr, 0, -1, 0, 0);
        device->SetViewport(RectInt(0, 0, 64, 64));
        // One draw through the device shows what it binds.
        DrawThroughTheDevice(1);
        // The applied state is read straight after the probing draw, before the frame is finished
        // and advanced.
        D3D12CommandContext* context = device->GetCurrentContext();
        rootSignature = context->Applied().rootSignature;
        pipelineState = context->Applied().pipelineState;
        // In this key index 0 is the vertex stage and index 1 the pixel stage, unlike the program
        // arrays in Draw, where they sit at 1 and 2.
        D3D12RootSignatureKey key{};
        key.cbvCount[0] = 1;
        key.srvCount[1] = key.cbvCount[1] = key.samplerCount[1] = 1;
        if (const D3D12RootSignature* signature = device->GetRootSignature(key))
        {
            vertexTable = GetRootTableIndex(*signature, kD3D12TableResources, 0);
            pixelTable = GetRootTableIndex(*signature, kD3D12TableResources, 1);
            samplerTable = GetRootTableIndex(*signature, kD3D12TableSamplers, 1);
        }
        device->FinishRendering();
        device->AdvanceFrame();
    }
    ~Setup()
    {
        if (device == nullptr)
            return;
        if (device->IsConstructed())
        {
            // Rendering is finished before the buffers, texture, surface and programs used by the
            // draws are released; the device goes last because each release is a call on it.
            device->FinishRendering();
            device->DeleteBuffer(vertices);
            device->DeleteBuffer(indices);
            device->DeleteTexture(kTexture);
            device->DestroyRenderSurfacePlatform(target);
            device->DeallocRenderSurface(target);
            device->DestroyGpuProgram(vertex);
            device->DestroyGpuProgram(pixel);
        }
        QORVA_DELETE(device, kMemGfxDevice);
    }

    void DrawThroughTheDevice(int draws) { Draw(*device, 0, draws); }

    // Here `target` is the device recorded on and hides the render surface member of that name.
    // The range must lie within 0 .. drawCount, since the matrices and streams are indexed
    // unchecked.
    void Draw(GfxDeviceD3D12Base& target, int first, int count)
    {
        GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex, pixel};
        const GpuProgramParameters* blocks[kShaderTypeCount] = {nullptr, &vertexParams, &pixelParams};
        VertexStreamSource stream{};
        stream.buffer = vertices;
        stream.stride = 20;
        const DrawBuffersRange range = {kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
        ChannelAssigns channels;
        for (int i = first; i < first + count; ++i)
        {
            // A slice may start inside a material run, so its first draw binds the shaders too: a
            // slice from 25 binds material 2 at once, then material 3 at draw 30.
            if (i == first || i % kMaterialRun == 0)
            {
                const uint8_t* streams[kShaderTypeCount] = {nullptr, vertexStream.data(), pixelStreams[static_cast<size_t>(i / kMaterialRun)].data()};
                target.SetShadersThreadable(programs, blocks, streams);
            }
            target.SetWorldMatrix(worlds[static_cast<size_t>(i)]);
            target.DrawBuffers(indices, &stream, 1, &range, 1, declaration, channels);
        }
    }
};

inline bool Ready(const Setup& s)
{
    // The two captured pointers are tested as well, since they show that the probing draw really
    // bound its state.
    return s.device && s.device->IsConstructed() && s.rootSignature && s.pipelineState;
}
}  // namespace d3d12bench
