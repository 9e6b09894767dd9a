/*
 * Creates, refills and maps Direct3D 11 vertex and index buffers, and builds input layouts on
 * demand. An update refills a dynamic buffer whose size and usage are unchanged, and otherwise
 * releases and recreates it. For layouts, a channel layout becomes a declaration of eight
 * elements, shader bytecode becomes a stored signature, and GetInputLayout joins the two into a
 * layout kept in the declaration. Layouts are keyed by signature address, so the signatures must
 * outlive the declarations.
 */
#include "GfxDevice/d3d11/D3D11Buffers.h"

#include <cstring>

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/DXBCContainer.h"

namespace
{
const DXGI_FORMAT kFormatR8G8B8A8SNorm = static_cast<DXGI_FORMAT>(31);

struct UsageInfo
{
    D3D11_USAGE usage;
    UINT cpuAccess;
    UINT vertexBind;
};

// Dynamic usage comes with CPU write access, which mapping with discard or no-overwrite requires.
// Index buffers take only the usage and access from here and set their own bind flag.
UsageInfo UsageOf(int usage)
{
    switch (usage)
    {
    case 1:
    case 2: return {D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE, D3D11_BIND_VERTEX_BUFFER};
    case 3: return {D3D11_USAGE_DEFAULT, 0, D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_STREAM_OUTPUT};
    default: return {D3D11_USAGE_DEFAULT, 0, D3D11_BIND_VERTEX_BUFFER};
    }
}

// Discard gives up the earlier contents for fresh memory; no-overwrite keeps them and promises not
// to touch ranges the GPU may still read. With usage 2, offset 0 therefore starts the buffer again
// and offset 256 adds to it, while usage 1 discards at any offset.
D3D11_MAP MapTypeOf(int usage, uint32_t offset)
{
    if (usage == 1 || (usage == 2 && offset == 0))
        return D3D11_MAP_WRITE_DISCARD;
    if (usage == 2)
        return D3D11_MAP_WRITE_NO_OVERWRITE;
    return D3D11_MAP_WRITE;
}

DXGI_FORMAT ChannelFormat(int kind, int dimension)
{
    switch (kind)
    {
    case 0:
    {
        static const DXGI_FORMAT kFloats[5] = {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32_FLOAT,
                                               DXGI_FORMAT_R32G32B32A32_FLOAT};
        return dimension >= 1 && dimension <= 4 ? kFloats[dimension] : DXGI_FORMAT_UNKNOWN;
    }
    case 1:
        // There is no three-component 16-bit float format, so dimension 3 gives unknown here.
        return dimension == 2 ? DXGI_FORMAT_R16G16_FLOAT : (dimension == 4 ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_UNKNOWN);
    case 2: return DXGI_FORMAT_R8G8B8A8_UNORM;
    case 3: return kFormatR8G8B8A8SNorm;
    default: return DXGI_FORMAT_UNKNOWN;
    }
}

// Entry i is paired with channel i of the layout, so the order here must follow the order of its
// channels.
const D3D11_INPUT_ELEMENT_DESC kTemplates[8] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 2, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 3, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TANGENT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

// The skinning inputs of an instanced layout, in input slot 1.
int SkinningElements(int kind, D3D11_INPUT_ELEMENT_DESC* out)
{
    // Kind 4 has four weights in bytes 0 to 15 and four indices from byte 16; kind 2 has two of
    // each, with the indices from byte 8. Any other kind reads a single bone index. The caller
    // must leave room for two elements.
    if (kind == 4)
    {
        out[0] = {"BLENDWEIGHT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        out[1] = {"BLENDINDICES", 0, DXGI_FORMAT_R32G32B32A32_SINT, 1, 16, D3D11_INPUT_PER_VERTEX_DATA, 0};
        return 2;
    }
    if (kind == 2)
    {
        out[0] = {"BLENDWEIGHT", 0, DXGI_FORMAT_R32G32_FLOAT, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        out[1] = {"BLENDINDICES", 0, DXGI_FORMAT_R32G32_SINT, 1, 8, D3D11_INPUT_PER_VERTEX_DATA, 0};
        return 2;
    }
    out[0] = {"BONEINDEX", 0, DXGI_FORMAT_R32_SINT, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    return 1;
}
}  // namespace

// Buffers

D3D11GfxBuffer::~D3D11GfxBuffer()
{
    ReleaseData();
}

void D3D11GfxBuffer::ReleaseData()
{
    SafeRelease(buffer);
    usage = 5;
    size = 0;
}

// Maps the buffer by its usage and the offset; the messages name the buffer's kind.
void* D3D11GfxBuffer::Lock(uint32_t offset)
{
    const char* kindName = kind == kGfxBufferIndex ? "index" : "vertex";
    if (buffer == nullptr)
    {
        printf_console("d3d11: attempt to lock null %s buffer\n", kindName);
        return nullptr;
    }
    D3D11_MAPPED_SUBRESOURCE mapped{};
    const HRESULT hr = GetD3D11DeviceContext()->Map(buffer, 0, MapTypeOf(usage, offset), 0, &mapped);
    if (hr < 0)
    {
        printf_console("d3d11: failed to lock %s buffer %p of size %i [0x%X].\n", kindName, static_cast<void*>(buffer),
                       static_cast<int>(size), static_cast<unsigned>(hr));
        return nullptr;
    }
    // Map returns the start of the whole buffer, so the offset is added here.
    return static_cast<uint8_t*>(mapped.pData) + offset;
}

void D3D11GfxBuffer::Unlock()
{
    if (buffer)
        GetD3D11DeviceContext()->Unmap(buffer, 0);
}

void D3D11GfxBuffer::UpdateIndexBuffer(int usageMode, int modeValue, uint32_t bytes, const void* data)
{
    mode = modeValue;
    // A buffer's size is fixed at creation, so it must match exactly, and only the dynamic usages
    // can be mapped with discard. Without data a matching buffer keeps its contents and only the
    // mode changes.
    if (buffer && size == bytes && usage == usageMode && (usageMode == 1 || usageMode == 2))
    {
        if (data == nullptr)
            return;
        D3D11_MAPPED_SUBRESOURCE mapped{};
        const HRESULT hr = GetD3D11DeviceContext()->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
        if (hr < 0)
        {
            printf_console("d3d11: failed to lock index buffer %p of size %i [0x%X].\n", static_cast<void*>(buffer), static_cast<int>(size),
                           static_cast<unsigned>(hr));
            ReleaseData();
            return;
        }
        memcpy(mapped.pData, data, bytes);
        GetD3D11DeviceContext()->Unmap(buffer, 0);
        return;
    }
    ReleaseData();
    // Set after ReleaseData, which resets both fields.
    usage = usageMode;
    size = bytes;
    const UsageInfo info = UsageOf(usageMode);
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = bytes;
    desc.Usage = info.usage;
    desc.BindFlags = D3D11_BIND_INDEX_BUFFER;
    desc.CPUAccessFlags = info.cpuAccess;
    D3D11_SUBRESOURCE_DATA initial{data, 0, 0};
    const HRESULT hr = GetD3D11Device()->CreateBuffer(&desc, data ? &initial : nullptr, &buffer);
    if (hr < 0)
    {
        printf_console("d3d11: failed to create index buffer of size %d [0x%X]\n", static_cast<int>(bytes), static_cast<unsigned>(hr));
        ReleaseData();
    }
}

void D3D11GfxBuffer::UpdateVertexBuffer(int usageMode, int modeValue, uint32_t bytes, const void* data)
{
    mode = modeValue;
    if (buffer && size == bytes && usage == usageMode && (usageMode == 1 || usageMode == 2))
    {
        if (data == nullptr)
            return;
        // Offset 0 makes Lock discard for both usages accepted above. When the map fails, Lock has
        // already printed the message and the buffer is kept, unlike in UpdateIndexBuffer.
        if (void* target = Lock(0))
        {
            memcpy(target, data, bytes);
            Unlock();
        }
        return;
    }
    ReleaseData();
    usage = usageMode;
    const UsageInfo info = UsageOf(usageMode);
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = bytes;
    desc.Usage = info.usage;
    desc.BindFlags = info.vertexBind;
    desc.CPUAccessFlags = info.cpuAccess;
    D3D11_SUBRESOURCE_DATA initial{data, 0, 0};
    const HRESULT hr = GetD3D11Device()->CreateBuffer(&desc, data ? &initial : nullptr, &buffer);
    if (hr < 0)
    {
        printf_console("d3d11: failed to create vertex buffer of size %d [0x%X]\n", static_cast<int>(bytes), static_cast<unsigned>(hr));
        buffer = nullptr;
        return;
    }
    SetD3D11DebugName(buffer, "VertexBuffer-%d", static_cast<int>(bytes));
    // Set only on success; after a failed creation the size stays at the 0 left by ReleaseData.
    size = bytes;
}

// Declarations and layouts

void BuildD3D11InputElements(const VertexChannelsLayout& layout, dynamic_array<D3D11_INPUT_ELEMENT_DESC>& elements)
{
    elements.assign(kTemplates, kTemplates + 8);
    for (int c = 0; c < 8; ++c)
    {
        const ChannelInfo& channel = layout.channels[c];
        D3D11_INPUT_ELEMENT_DESC& e = elements[c];
        // An absent channel keeps its element, because an input layout must cover each input the
        // shader declares; it then reads the first four bytes of slot 0. A present one with format
        // 0, dimension 3, stream 1 and offset 12 becomes three floats at byte 12 of slot 1.
        if (channel.dimension != 0)
        {
            e.InputSlot = channel.stream;
            e.AlignedByteOffset = channel.offset;
            e.Format = ChannelFormat(channel.format, channel.dimension);
        }
        else
        {
            e.AlignedByteOffset = 0;
            e.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        }
    }
    elements.shrink_to_fit();
}

bool D3D11InputLayoutCache::SignatureLess::operator()(const D3D11InputSignature* a, const D3D11InputSignature* b) const
{
    // Comparing sizes first keeps memcmp within both arrays. The order depends on contents, not
    // addresses, which lets the set recognise an equal signature.
    if (a->size() != b->size())
        return a->size() < b->size();
    return memcmp(a->data(), b->data(), a->size()) < 0;
}

D3D11InputLayoutCache::~D3D11InputLayoutCache()
{
    // Done here because the base destructor can no longer reach this class's
    // ReleaseVertexDeclaration.
    ClearAll();
}

VertexDeclaration* D3D11InputLayoutCache::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    D3D11VertexDeclaration* declaration = QORVA_NEW(D3D11VertexDeclaration, kMemGfxDevice)();
    BuildD3D11InputElements(layout, declaration->elements);
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

void D3D11InputLayoutCache::ReleaseVertexDeclaration(VertexDeclaration* declaration)
{
    D3D11VertexDeclaration* d3d = reinterpret_cast<D3D11VertexDeclaration*>(declaration);
    for (auto& entry : d3d->layouts)
        SafeRelease(entry.second);
    QORVA_DELETE(d3d, kMemGfxDevice);
}

void D3D11InputLayoutCache::ClearAll()
{
    // Declarations go first, as their layout keys hold signature addresses; a later signature at a
    // reused address could otherwise match an old layout.
    Clear();
    for (D3D11InputSignature* signature : m_Signatures)
        QORVA_DELETE(signature, kMemGfxDevice);
    m_Signatures.clear();
}

const D3D11InputSignature* D3D11InputLayoutCache::GetInputSignature(const void* bytecode, size_t length)
{
    DXBCChunk chunk;
    const DXBCChunk* found = DXBCFindChunk(bytecode, length, DXBCFourCC('I', 'S', 'G', 'N'), chunk);
    if (found == nullptr)
        found = DXBCFindChunk(bytecode, length, DXBCFourCC('I', 'S', 'G', '1'), chunk);
    if (found == nullptr)
        return nullptr;
    D3D11InputSignature* signature = QORVA_NEW(D3D11InputSignature, kMemGfxDevice)(kMemGfxDevice);
    // Leaving out the other chunks makes shaders that differ only in code give equal bytes, so the
    // insert finds the stored copy and the new one is deleted. Returned pointers stay valid until
    // ClearAll.
    DXBCBuildContainer(found, 1, *signature);
    auto inserted = m_Signatures.insert(signature);
    if (!inserted.second)
    {
        QORVA_DELETE(signature, kMemGfxDevice);
        return *inserted.first;
    }
    return signature;
}

ID3D11InputLayout* D3D11InputLayoutCache::GetInputLayout(D3D11VertexDeclaration* declaration, const D3D11InputSignature* signature,
                                                         bool instanced, int kind)
{
    if (signature == nullptr || declaration == nullptr)
        return nullptr;
    // Without instancing the kind is taken as 0, so calls that differ only in kind share one
    // layout.
    const std::pair<const D3D11InputSignature*, int> key(signature, instanced ? kind : 0);
    auto found = declaration->layouts.find(key);
    if (found != declaration->layouts.end())
        return found->second;
    D3D11_INPUT_ELEMENT_DESC elements[16];
    UINT count = static_cast<UINT>(declaration->elements.size());
    // The cap of 14 leaves two of the 16 entries for the skinning elements.
    if (count > 14)
        count = 14;
    memcpy(elements, declaration->elements.data(), count * sizeof(D3D11_INPUT_ELEMENT_DESC));
    if (instanced)
        count += static_cast<UINT>(SkinningElements(kind, elements + count));
    ID3D11InputLayout* layout = nullptr;
    const HRESULT hr = GetD3D11Device()->CreateInputLayout(elements, count, signature->data(), signature->size(), &layout);
    if (hr < 0)
        layout = nullptr;
    SetD3D11DebugName(layout, "InputLayout-%d", static_cast<int>(count));
    // A null from a failed creation is stored too, so later calls return it without trying again.
    declaration->layouts.emplace(key, layout);
    return layout;
}
