/*
 * Turns a pipeline key, the record of everything a draw bakes into one pipeline state, into a
 * Direct3D 12 description and creates the state from it. The engine's numeric codes go through
 * constant tables with a fallback for codes outside them. Separate converters handle blend, raster
 * and depth-stencil, and each accepts a null state object and then fills in defaults. Vertex
 * declarations are built beforehand as arrays of input elements, and the description only points
 * at them. The code keeps no mutable state of its own, so a result depends on its arguments and
 * the objects the key points to.
 */
#include "GfxDevice/d3d12/D3D12PipelineStates.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/D3D12GpuProgram.h"

namespace
{
// One row gives the shader semantic that a vertex channel feeds.
struct BaseElement
{
    const char* semantic;
    UINT index;
    d3d12::DXGI_FORMAT format;
};
// Indexed by channel number, so the row order must match the engine's channel order. The four
// texture coordinate sets share one semantic name and differ by index: channel 5 becomes TEXCOORD
// 2. The names are string literals, so the pointers copied into input elements stay valid for the
// life of the program.
const BaseElement kBaseElements[kShaderChannelCount] = {
    {"POSITION", 0, d3d12::DXGI_FORMAT_R32G32B32_FLOAT},    {"NORMAL", 0, d3d12::DXGI_FORMAT_R32G32B32_FLOAT},
    {"COLOR", 0, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM},        {"TEXCOORD", 0, d3d12::DXGI_FORMAT_R32G32_FLOAT},
    {"TEXCOORD", 1, d3d12::DXGI_FORMAT_R32G32_FLOAT},       {"TEXCOORD", 2, d3d12::DXGI_FORMAT_R32G32_FLOAT},
    {"TEXCOORD", 3, d3d12::DXGI_FORMAT_R32G32_FLOAT},       {"TANGENT", 0, d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT},
};

// Maps a channel's component type and count to a DXGI format. Types 0 and 1 depend on the
// dimension, while 2 and 3 are four-byte formats whatever the dimension. A pair without a match,
// such as type 1 with dimension 3, leaves the switch, logs an error and yields UNKNOWN.
d3d12::DXGI_FORMAT ChannelFormat(int format, int dimension)
{
    switch (format)
    {
        case 0:
            switch (dimension)
            {
                case 1: return d3d12::DXGI_FORMAT_R32_FLOAT;
                case 2: return d3d12::DXGI_FORMAT_R32G32_FLOAT;
                case 3: return d3d12::DXGI_FORMAT_R32G32B32_FLOAT;
                case 4: return d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT;
                default: break;
            }
            break;
        case 1:
            if (dimension == 2)
                return d3d12::DXGI_FORMAT_R16G16_FLOAT;
            if (dimension == 4)
                return d3d12::DXGI_FORMAT_R16G16B16A16_FLOAT;
            break;
        case 2: return d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
        case 3: return d3d12::DXGI_FORMAT_R8G8B8A8_SNORM;
        default: break;
    }
    ErrorString("d3d12: no matching vertex declaration type!");
    return d3d12::DXGI_FORMAT_UNKNOWN;
}

// Indexed by the engine's blend factor code, so the order is fixed by those codes. Code 5 is
// source alpha and code 6 inverse source colour.
const d3d12::D3D12_BLEND kColorFactors[11] = {
    d3d12::D3D12_BLEND_ZERO,         d3d12::D3D12_BLEND_ONE,          d3d12::D3D12_BLEND_DEST_COLOR,    d3d12::D3D12_BLEND_SRC_COLOR,
    d3d12::D3D12_BLEND_INV_DEST_COLOR, d3d12::D3D12_BLEND_SRC_ALPHA,  d3d12::D3D12_BLEND_INV_SRC_COLOR, d3d12::D3D12_BLEND_DEST_ALPHA,
    d3d12::D3D12_BLEND_INV_DEST_ALPHA, d3d12::D3D12_BLEND_SRC_ALPHA_SAT, d3d12::D3D12_BLEND_INV_SRC_ALPHA};
// Same codes as the colour table, but each colour factor is replaced by its alpha counterpart,
// because Direct3D 12 rejects the _COLOR factors in the alpha blend fields. Code 3, for example,
// is SRC_COLOR above and SRC_ALPHA here. Keep the two tables in step.
const d3d12::D3D12_BLEND kAlphaFactors[11] = {
    d3d12::D3D12_BLEND_ZERO,         d3d12::D3D12_BLEND_ONE,          d3d12::D3D12_BLEND_DEST_ALPHA,    d3d12::D3D12_BLEND_SRC_ALPHA,
    d3d12::D3D12_BLEND_INV_DEST_ALPHA, d3d12::D3D12_BLEND_SRC_ALPHA,  d3d12::D3D12_BLEND_INV_SRC_ALPHA, d3d12::D3D12_BLEND_DEST_ALPHA,
    d3d12::D3D12_BLEND_INV_DEST_ALPHA, d3d12::D3D12_BLEND_SRC_ALPHA_SAT, d3d12::D3D12_BLEND_INV_SRC_ALPHA};
const d3d12::D3D12_BLEND_OP kBlendOps[5] = {d3d12::D3D12_BLEND_OP_ADD, d3d12::D3D12_BLEND_OP_SUBTRACT, d3d12::D3D12_BLEND_OP_REV_SUBTRACT,
                                            d3d12::D3D12_BLEND_OP_MIN, d3d12::D3D12_BLEND_OP_MAX};
// Codes 0 and 8 both mean that the test passes; the real comparisons lie between them.
const d3d12::D3D12_COMPARISON_FUNC kCompare[9] = {
    d3d12::D3D12_COMPARISON_FUNC_ALWAYS,  d3d12::D3D12_COMPARISON_FUNC_NEVER,     d3d12::D3D12_COMPARISON_FUNC_LESS,
    d3d12::D3D12_COMPARISON_FUNC_EQUAL,   d3d12::D3D12_COMPARISON_FUNC_LESS_EQUAL, d3d12::D3D12_COMPARISON_FUNC_GREATER,
    d3d12::D3D12_COMPARISON_FUNC_NOT_EQUAL, d3d12::D3D12_COMPARISON_FUNC_GREATER_EQUAL, d3d12::D3D12_COMPARISON_FUNC_ALWAYS};
// Codes 3 and 4 clamp at the ends of the stencil range, while 6 and 7 wrap around.
const d3d12::D3D12_STENCIL_OP kStencilOps[8] = {d3d12::D3D12_STENCIL_OP_KEEP,     d3d12::D3D12_STENCIL_OP_ZERO,    d3d12::D3D12_STENCIL_OP_REPLACE,
                                                d3d12::D3D12_STENCIL_OP_INCR_SAT, d3d12::D3D12_STENCIL_OP_DECR_SAT, d3d12::D3D12_STENCIL_OP_INVERT,
                                                d3d12::D3D12_STENCIL_OP_INCR,     d3d12::D3D12_STENCIL_OP_DECR};

// Bounds-checked table lookup: a negative code or one past the end gives the fallback. The sign is
// tested first, since the cast would turn a negative code into a huge index. With the five blend
// operations, code 4 gives MAX and code 7 the fallback.
template <class T, size_t N>
T Pick(const T (&table)[N], int code, T fallback)
{
    return code >= 0 && static_cast<size_t>(code) < N ? table[code] : fallback;
}

// Fills the whole blend description. IndependentBlendEnable stays zero from the memset, so
// Direct3D applies entry 0 to all render targets, and that is why only that entry is converted
// from a state object.
void ConvertBlend(const GfxBlendState* blend, bool logicOps, d3d12::D3D12_BLEND_DESC& desc)
{
    std::memset(&desc, 0, sizeof(desc));
    // Without a blend state the targets are simply overwritten. The fields must still be set after
    // the memset: zero is not a valid D3D12_BLEND value, and a zero write mask would drop all
    // colour output.
    if (blend == nullptr)
    {
        for (d3d12::D3D12_RENDER_TARGET_BLEND_DESC& target : desc.RenderTarget)
        {
            target.SrcBlend = target.SrcBlendAlpha = d3d12::D3D12_BLEND_ONE;
            target.DestBlend = target.DestBlendAlpha = d3d12::D3D12_BLEND_ZERO;
            target.BlendOp = target.BlendOpAlpha = d3d12::D3D12_BLEND_OP_ADD;
            target.LogicOp = d3d12::D3D12_LOGIC_OP_NOOP;
            target.RenderTargetWriteMask = 15;
        }
        return;
    }
    desc.AlphaToCoverageEnable = blend->alphaToMask ? TRUE : FALSE;
    d3d12::D3D12_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[0];
    // Codes 5 to 20 are the sixteen logic operations in Direct3D's own order, so subtracting 5
    // gives the enum value: 7 becomes 2, LOGIC_OP_COPY. BlendEnable stays off here, as Direct3D
    // does not allow both on one target. With logicOps false these codes take the other branch,
    // where the table lookup falls back to ADD.
    if (blend->blendOp >= 5 && blend->blendOp <= 20 && logicOps)
    {
        target.LogicOpEnable = TRUE;
        target.LogicOp = static_cast<d3d12::D3D12_LOGIC_OP>(blend->blendOp - 5);
    }
    else
    {
        // Factors of one and zero for both colour and alpha just replace the target, so blending
        // is switched off for them. Source code 5 with destination code 10, ordinary alpha
        // blending, turns it on.
        target.BlendEnable = !(blend->srcBlend == 1 && blend->dstBlend == 0 && blend->srcBlendAlpha == 1 && blend->dstBlendAlpha == 0);
        target.SrcBlend = Pick(kColorFactors, blend->srcBlend, d3d12::D3D12_BLEND_ONE);
        target.DestBlend = Pick(kColorFactors, blend->dstBlend, d3d12::D3D12_BLEND_ZERO);
        target.SrcBlendAlpha = Pick(kAlphaFactors, blend->srcBlendAlpha, d3d12::D3D12_BLEND_ONE);
        target.DestBlendAlpha = Pick(kAlphaFactors, blend->dstBlendAlpha, d3d12::D3D12_BLEND_ZERO);
        target.BlendOp = Pick(kBlendOps, blend->blendOp, d3d12::D3D12_BLEND_OP_ADD);
        target.BlendOpAlpha = Pick(kBlendOps, blend->blendOpAlpha, d3d12::D3D12_BLEND_OP_ADD);
        target.LogicOp = d3d12::D3D12_LOGIC_OP_NOOP;
    }
    // The four bits are mirrored one by one: 14 (red, green and blue without alpha) becomes 7, and
    // 8 (red alone) becomes 1.
    const uint8_t mask = blend->renderTargetWriteMask;
    // The engine's bits are red 3, green 2, blue 1, alpha 0; Direct3D's the other way round.
    target.RenderTargetWriteMask = static_cast<uint8_t>(((mask >> 3) & 1) | (((mask >> 2) & 1) << 1) | (((mask >> 1) & 1) << 2) | ((mask & 1) << 3));
}

// Combines the raster state with the per-draw values in the key: wireframe, cull override, winding
// flips and bias offsets.
void ConvertRaster(const D3D12PipelineStateKey& key, const GfxRasterState* raster, d3d12::D3D12_RASTERIZER_DESC& desc)
{
    std::memset(&desc, 0, sizeof(desc));
    desc.FillMode = d3d12::D3D12_FILL_MODE_SOLID;
    desc.CullMode = d3d12::D3D12_CULL_MODE_NONE;
    desc.DepthClipEnable = TRUE;
    // With no raster state the key's flags, override and offsets are ignored, leaving solid fill,
    // no culling and no bias.
    if (raster == nullptr)
        return;
    desc.FillMode = (key.flags & 8) ? d3d12::D3D12_FILL_MODE_WIREFRAME : d3d12::D3D12_FILL_MODE_SOLID;
    // Minus one means no override; 0 is a real override that turns culling off.
    const int cull = key.cullOverride != -1 ? key.cullOverride : raster->cullMode;
    desc.CullMode = cull == 0   ? d3d12::D3D12_CULL_MODE_NONE
                    : cull == 1 ? d3d12::D3D12_CULL_MODE_FRONT
                    : cull == 2 ? d3d12::D3D12_CULL_MODE_BACK
                                : static_cast<d3d12::D3D12_CULL_MODE>(0);
    // Each of the three low flags reverses the winding, so two of them cancel out. Flags 3 give
    // parity 0, flags 7 give parity 1.
    const uint32_t parity = (key.flags & 1) ^ ((key.flags >> 1) & 1) ^ ((key.flags >> 2) & 1);
    desc.FrontCounterClockwise = raster->cullMode != 0 && parity != 0;
    // The sum is made in float and then truncated toward zero, as Direct3D takes a whole number: 2
    // plus 0.75 gives 2.
    desc.DepthBias = static_cast<int32_t>(static_cast<float>(raster->depthBias) + key.depthBiasOffset);
    desc.SlopeScaledDepthBias = raster->slopeScaledDepthBias + key.slopeBiasOffset;
    desc.MultisampleEnable = TRUE;
}

// A null depth state disables the depth test, and a null stencil state leaves stencil disabled
// from the memset.
void ConvertDepthStencil(const GfxDepthState* depth, const GfxStencilState* stencil, d3d12::D3D12_DEPTH_STENCIL_DESC& desc)
{
    std::memset(&desc, 0, sizeof(desc));
    desc.DepthEnable = depth != nullptr;
    desc.DepthWriteMask = d3d12::D3D12_DEPTH_WRITE_MASK_ALL;
    desc.DepthFunc = d3d12::D3D12_COMPARISON_FUNC_LESS;
    desc.StencilReadMask = 0xFF;
    desc.StencilWriteMask = 0xFF;
    // Both faces need valid operations even when stencil is off, since zero is not a
    // D3D12_STENCIL_OP value.
    for (d3d12::D3D12_DEPTH_STENCILOP_DESC* face : {&desc.FrontFace, &desc.BackFace})
    {
        face->StencilFailOp = face->StencilDepthFailOp = face->StencilPassOp = d3d12::D3D12_STENCIL_OP_KEEP;
        face->StencilFunc = d3d12::D3D12_COMPARISON_FUNC_ALWAYS;
    }
    if (depth)
    {
        desc.DepthWriteMask = depth->depthWrite ? d3d12::D3D12_DEPTH_WRITE_MASK_ALL : d3d12::D3D12_DEPTH_WRITE_MASK_ZERO;
        desc.DepthFunc = Pick(kCompare, depth->depthFunc, d3d12::D3D12_COMPARISON_FUNC_ALWAYS);
    }
    if (stencil)
    {
        desc.StencilEnable = stencil->stencilEnable ? TRUE : FALSE;
        desc.StencilReadMask = stencil->readMask;
        desc.StencilWriteMask = stencil->writeMask;
        desc.FrontFace.StencilFunc = Pick(kCompare, stencil->stencilFuncFront, d3d12::D3D12_COMPARISON_FUNC_ALWAYS);
        desc.FrontFace.StencilPassOp = Pick(kStencilOps, stencil->stencilPassOpFront, d3d12::D3D12_STENCIL_OP_KEEP);
        desc.FrontFace.StencilFailOp = Pick(kStencilOps, stencil->stencilFailOpFront, d3d12::D3D12_STENCIL_OP_KEEP);
        desc.FrontFace.StencilDepthFailOp = Pick(kStencilOps, stencil->stencilZFailOpFront, d3d12::D3D12_STENCIL_OP_KEEP);
        desc.BackFace.StencilFunc = Pick(kCompare, stencil->stencilFuncBack, d3d12::D3D12_COMPARISON_FUNC_ALWAYS);
        desc.BackFace.StencilPassOp = Pick(kStencilOps, stencil->stencilPassOpBack, d3d12::D3D12_STENCIL_OP_KEEP);
        desc.BackFace.StencilFailOp = Pick(kStencilOps, stencil->stencilFailOpBack, d3d12::D3D12_STENCIL_OP_KEEP);
        desc.BackFace.StencilDepthFailOp = Pick(kStencilOps, stencil->stencilZFailOpBack, d3d12::D3D12_STENCIL_OP_KEEP);
    }
}
}  // namespace

// Writes kShaderChannelCount elements, so the caller's array must have room for that many.
void FillD3D12InputElements(const VertexChannelsLayout& layout, d3d12::D3D12_INPUT_ELEMENT_DESC* elements)
{
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        d3d12::D3D12_INPUT_ELEMENT_DESC& e = elements[channel];
        std::memset(&e, 0, sizeof(e));
        e.SemanticName = kBaseElements[channel].semantic;
        e.SemanticIndex = kBaseElements[channel].index;
        e.InputSlotClass = d3d12::D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
        const ChannelInfo& info = layout.channels[channel];
        // An absent channel keeps its semantic, because Direct3D needs an element for every input
        // the vertex shader reads. It then reads the four bytes at offset 0 of slot 0.
        if (info.dimension == 0)
        {
            e.Format = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
            continue;
        }
        e.InputSlot = info.stream;
        e.AlignedByteOffset = info.offset;
        e.Format = ChannelFormat(info.format, info.dimension);
    }
}

// The returned handle is really a D3D12VertexDeclaration in disguise; ReleaseVertexDeclaration
// casts it back and frees it under the same memory label.
VertexDeclaration* D3D12VertexDeclarationCache::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    D3D12VertexDeclaration* declaration = QORVA_NEW(D3D12VertexDeclaration, kMemGfxDevice)();
    FillD3D12InputElements(layout, declaration->elements);
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

void D3D12VertexDeclarationCache::ReleaseVertexDeclaration(VertexDeclaration* declaration)
{
    D3D12VertexDeclaration* d3d = reinterpret_cast<D3D12VertexDeclaration*>(declaration);
    QORVA_DELETE(d3d, kMemGfxDevice);
}

// The description borrows the declaration's elements and the programs' bytecode instead of copying
// them, so the objects in the key must stay alive until the pipeline state has been created.
void BuildD3D12GraphicsPipelineDesc(const D3D12PipelineStateKey& key, bool logicOps, d3d12::D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc)
{
    std::memset(&desc, 0, sizeof(desc));
    desc.pRootSignature = key.rootSignature;
    d3d12::D3D12_SHADER_BYTECODE* stages[5] = {&desc.VS, &desc.PS, &desc.GS, &desc.HS, &desc.DS};
    // A stage without a program keeps the empty bytecode from the memset, which Direct3D reads as
    // stage not used.
    for (int i = 0; i < 5; ++i)
        if (key.programs[i])
            *stages[i] = key.programs[i]->GetBytecode();
    ConvertBlend(static_cast<const GfxBlendState*>(key.states[0]), logicOps, desc.BlendState);
    // The memset left this at zero, which would mask out every sample.
    desc.SampleMask = 0xFFFFFFFFu;
    ConvertRaster(key, static_cast<const GfxRasterState*>(key.states[1]), desc.RasterizerState);
    ConvertDepthStencil(static_cast<const GfxDepthState*>(key.states[2]), static_cast<const GfxStencilState*>(key.states[3]),
                        desc.DepthStencilState);
    if (key.declaration)
    {
        desc.InputLayout.pInputElementDescs = key.declaration->elements;
        desc.InputLayout.NumElements = kShaderChannelCount;
    }
    desc.IBStripCutValue = d3d12::D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;
    // A hull or domain program requires patch topology, whatever the key's topology says.
    // Otherwise 0 to 2 are triangles, 3 and 4 lines, and higher values points.
    if (key.programs[3] || key.programs[4])
        desc.PrimitiveTopologyType = d3d12::D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH;
    else
        desc.PrimitiveTopologyType = key.topology <= 2   ? d3d12::D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE
                                     : key.topology <= 4 ? d3d12::D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE
                                                         : d3d12::D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
    // Counts the used formats; Direct3D reads that many entries from slot 0 on, so the key's
    // formats must be packed from the front.
    UINT count = 0;
    for (int i = 0; i < 8; ++i)
    {
        desc.RTVFormats[i] = static_cast<d3d12::DXGI_FORMAT>(key.renderTargetFormats[i]);
        count += key.renderTargetFormats[i] != 0;
    }
    desc.NumRenderTargets = count;
    desc.DSVFormat = static_cast<d3d12::DXGI_FORMAT>(key.depthStencilFormat);
    // Direct3D needs at least one sample, so a count of 0 becomes 1.
    desc.SampleDesc.Count = static_cast<UINT>(key.sampleCount > 0 ? key.sampleCount : 1);
}

// Builds the description with logic operations off and creates the state synchronously. The caller
// receives the reference; on failure the result code is logged and null returned, so callers must
// check.
d3d12::ID3D12PipelineState* CreateD3D12GraphicsPipelineState(const D3D12PipelineStateKey& key)
{
    d3d12::D3D12_GRAPHICS_PIPELINE_STATE_DESC desc;
    BuildD3D12GraphicsPipelineDesc(key, false, desc);
    d3d12::ID3D12PipelineState* state = nullptr;
    const HRESULT hr = GetD3D12Device()->CreateGraphicsPipelineState(&desc, d3d12::IIDOf<d3d12::ID3D12PipelineState>(),
                                                                     reinterpret_cast<void**>(&state));
    if (hr < 0)
    {
        printf_console("d3d12: could not create a pipeline state object [%x]\n", static_cast<unsigned>(hr));
        return nullptr;
    }
    return state;
}
