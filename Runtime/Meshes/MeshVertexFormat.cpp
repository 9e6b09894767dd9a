/*
 * Turns vertex channel layouts into shared format objects and into the device declarations used
 * for drawing. The manager keeps one MeshVertexFormat per distinct layout, and each format builds
 * declarations for a requested channel mask, optionally combined with a second format, and caches
 * them under a read/write lock. Channels the mesh lacks are directed to extra default streams,
 * which AddDefaultStreams appends to the buffers. The start-up entry creates the manager and then
 * installs the resolver that maps a channel mask to a format; shutdown undoes this in reverse.
 */
#include "Meshes/MeshVertexFormat.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/Mesh.h"
#include "GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

namespace
{
const uint32_t kTexCoordChannels = 0x78;  // TEXCOORD to TEXCOORD3

MeshVertexFormatManager* gVertexFormatManager = nullptr;
// A negative value means no override; 0 is a real mask that supplies no channels.
int gAlwaysSuppliedOverride = -1;


bool IsTexCoordChannel(int channel) { return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3; }

// Gives -1 for a layout without channels, so that adding 1 yields the number of streams in every
// case, 0 included.
int HighestLayoutStream(const VertexChannelsLayout& layout)
{
    int highest = -1;
    for (const ChannelInfo& channel : layout.channels)
        if (channel.dimension != 0)
            highest = std::max(highest, static_cast<int>(channel.stream));
    return highest;
}
}  // namespace

uint32_t GetChannelMask(const VertexChannelsLayout& layout)
{
    uint32_t mask = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (layout.channels[i].dimension != 0)
            mask |= 1u << i;
    return mask;
}

// Packs the chosen channels one after another. Mask 0x0B (channels 0, 1 and 3) gives offsets 0, 12
// and 24 and ends at 32 bytes. With all eight channels the last offset is 60, so offsets fit in a
// byte.
VertexChannelsLayout MakeDefaultChannelLayout(uint32_t channelMask)
{
    // (format code, dimension) of each channel; offsets follow in channel order in stream 0.
    static const uint8_t kDefaults[kShaderChannelCount][2] = {{0, 3}, {0, 3}, {2, 4}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 4}};
    static const uint8_t kSizes[5] = {4, 2, 1, 1, 4};
    // Unused channels must stay zero: a dimension of 0 marks them as absent, and LayoutLess
    // compares all bytes.
    VertexChannelsLayout layout = {};
    uint32_t offset = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((channelMask & (1u << i)) == 0)
            continue;
        ChannelInfo& channel = layout.channels[i];
        channel.stream = 0;
        channel.offset = static_cast<uint8_t>(offset);
        channel.format = kDefaults[i][0];
        channel.dimension = kDefaults[i][1];
        offset += kSizes[channel.format] * channel.dimension;
    }
    return layout;
}

uint32_t GetAlwaysSuppliedVertexChannels()
{
    if (gAlwaysSuppliedOverride >= 0)
        return static_cast<uint32_t>(gAlwaysSuppliedOverride);
    return GetGraphicsCapabilities().vertexChannelMask;
}

void SetAlwaysSuppliedVertexChannelsForTests(int mask) { gAlwaysSuppliedOverride = mask; }

// ---------------------------------------------------------------------------------------------

MeshVertexFormat::MeshVertexFormat(uint32_t id, const VertexChannelsLayout& layout, bool useExecutingDevice)
    : m_ID(id), m_ChannelMask(::GetChannelMask(layout)), m_Layout(layout), m_UseExecutingDevice(useExecutingDevice)
{
}

// Decides for each requested channel where its data comes from: the extra format, this format, a
// preceding texture coordinate, or a default stream. A channel with none of these keeps dimension
// 0 and is left out.
VertexChannelsLayout MeshVertexFormat::BuildDeclarationLayout(uint32_t channels, const MeshVertexFormat* extra) const
{
    const uint32_t alwaysSupplied = GetAlwaysSuppliedVertexChannels();
    const int ownStreams = HighestLayoutStream(m_Layout) + 1;
    VertexChannelsLayout extraLayout = {};
    int nextStream = ownStreams;
    if (extra != nullptr)
    {
        extraLayout = extra->m_Layout;
        // The extra format's streams are bound behind this one's, so their numbers shift. If this
        // format uses two streams, the extra's stream 0 becomes 2, and with no further streams the
        // defaults begin at 3.
        for (ChannelInfo& channel : extraLayout.channels)
            if (channel.dimension != 0)
                channel.stream = static_cast<uint8_t>(channel.stream + ownStreams);
        nextStream = ownStreams + HighestLayoutStream(extra->m_Layout) + 1;
    }

    VertexChannelsLayout out = {};
    const ChannelInfo* lastTexCoord = nullptr;
    int defaultStream[2] = {-1, -1};  // 0: colour and the others, 1: NORMAL and TANGENT
    for (int j = 0; j < kShaderChannelCount && (channels >> j) != 0; ++j)
    {
        const ChannelInfo* entry = &m_Layout.channels[j];
        if (extra != nullptr && extraLayout.channels[j].dimension != 0)
            entry = &extraLayout.channels[j];
        // Recorded before the mask test, so a channel that was not itself requested can still
        // stand in: asking only for TEXCOORD1 on a mesh with just TEXCOORD yields the data of
        // TEXCOORD.
        if (IsTexCoordChannel(j) && entry->dimension != 0)
            lastTexCoord = entry;
        if ((channels & (1u << j)) == 0)
            continue;
        if (entry->dimension != 0)
            out.channels[j] = *entry;
        else if (IsTexCoordChannel(j) && lastTexCoord != nullptr)
            out.channels[j] = *lastTexCoord;
        else if ((alwaysSupplied & (1u << j)) != 0)
        {
            const int kind = (j == kShaderChannelNormal || j == kShaderChannelTangent) ? 1 : 0;
            // A default stream gets its number on first use, in channel order. If normal and
            // colour are both missing and the next stream is 1, the normal takes 1 and the colour
            // 2; a missing tangent then shares stream 1.
            if (defaultStream[kind] < 0)
                defaultStream[kind] = nextStream++;
            ChannelInfo& channel = out.channels[j];
            channel.stream = static_cast<uint8_t>(defaultStream[kind]);
            // Each default entry is four one-byte values, so the one at offset 0 and the one at
            // offset 4 lie side by side without overlapping.
            channel.offset = (j == kShaderChannelNormal || j == kShaderChannelColor) ? 0 : 4;
            channel.format = 2;
            channel.dimension = 4;
        }
    }
    return out;
}

VertexDeclaration* MeshVertexFormat::CreateVertexDeclaration(uint32_t channels, const MeshVertexFormat* extra) const
{
    const VertexChannelsLayout layout = BuildDeclarationLayout(channels, extra);
    GfxDevice* device = m_UseExecutingDevice ? GetRealGfxDevice() : GetThreadOrMainGfxDevice();
    return device != nullptr ? device->GetVertexDeclaration(layout) : nullptr;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(uint32_t channels, const MeshVertexFormat* extra)
{
    // Bits that could not produce an entry are dropped first, so requests differing only in them
    // share one cache entry. Texture coordinates stay because they can fall back on an earlier
    // set.
    channels &= GetAlwaysSuppliedVertexChannels() | m_ChannelMask | kTexCoordChannels;
    // The extra format's id fills the upper half: id 5 with channels 0x0B gives 0x50000000B.
    // Without an extra format the upper half is 0.
    const uint64_t key = extra != nullptr ? (static_cast<uint64_t>(extra->m_ID) << 32) | channels : channels;
    auto less = [](const CacheEntry& entry, uint64_t k) { return entry.key < k; };

    m_Lock.LockRead();
    // The cache is kept sorted by key, which both binary searches depend on.
    auto found = std::lower_bound(m_Cache.begin(), m_Cache.end(), key, less);
    if (found != m_Cache.end() && found->key == key)
    {
        VertexDeclaration* declaration = found->declaration;
        m_Lock.UnlockRead();
        return declaration;
    }
    m_Lock.UnlockRead();

    // Made without the lock: two threads may make one for the same key; the first stored stays.
    VertexDeclaration* declaration = CreateVertexDeclaration(channels, extra);
    m_Lock.LockWrite();
    // Searched again because another thread may have inserted entries between the two locks, which
    // makes the earlier position invalid.
    auto at = std::lower_bound(m_Cache.begin(), m_Cache.end(), key, less);
    if (at == m_Cache.end() || at->key != key)
        m_Cache.insert(at, CacheEntry{key, declaration});
    m_Lock.UnlockWrite();
    return declaration;
}

size_t MeshVertexFormat::GetCachedDeclarationCount()
{
    m_Lock.LockRead();
    const size_t count = m_Cache.size();
    m_Lock.UnlockRead();
    return count;
}

// ---------------------------------------------------------------------------------------------

bool MeshVertexFormatManager::LayoutLess::operator()(const VertexChannelsLayout& a, const VertexChannelsLayout& b) const
{
    // Compares raw bytes, so the order has no meaning beyond being consistent. Two layouts match
    // only if their unused channels are equal too.
    return std::memcmp(&a, &b, sizeof(VertexChannelsLayout)) < 0;
}

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    // The manager owns the formats, so every pointer handed out by GetVertexFormat ends here.
    for (auto& entry : m_Formats)
        QORVA_DELETE(entry.second, kMemGeometry);
}

MeshVertexFormat* MeshVertexFormatManager::GetVertexFormat(const VertexChannelsLayout& layout)
{
    auto found = m_Formats.find(layout);
    if (found != m_Formats.end())
        return found->second;
    // The id is raised for each new format and not reused, which keeps the declaration cache keys
    // of different extra formats apart.
    MeshVertexFormat* format = QORVA_NEW(MeshVertexFormat, kMemGeometry)(++m_NextID, layout, false);
    m_Formats.emplace(layout, format);
    return format;
}

void CreateMeshVertexFormatManager()
{
    if (gVertexFormatManager == nullptr)
        gVertexFormatManager = QORVA_NEW(MeshVertexFormatManager, kMemDefault)();
}

void DestroyMeshVertexFormatManager()
{
    QORVA_DELETE(gVertexFormatManager, kMemDefault);
    // Cleared so that a later create call makes a new manager and does not return the deleted one.
    gVertexFormatManager = nullptr;
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    // Creates the manager on demand, so this never fails for lack of start-up; the pointer variant
    // below may return null.
    CreateMeshVertexFormatManager();
    return *gVertexFormatManager;
}

MeshVertexFormatManager* GetMeshVertexFormatManagerPtr() { return gVertexFormatManager; }

// ---------------------------------------------------------------------------------------------

void AddDefaultStreams(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t requested, uint32_t available)
{
    int count = buffers.vertexStreamCount;
    AddDefaultVertexStreams(device, buffers.vertexStreams, count, kMaxVertexStreams, vertexCount, requested, available,
                            GetAlwaysSuppliedVertexChannels());
    buffers.vertexStreamCount = count;
}

void AddDefaultStreamsForDrawRange(GfxDevice& device, MeshBuffers& buffers, const DrawBuffersRange& range, uint32_t requested,
                                   uint32_t available)
{
    // The default streams must reach the highest vertex the draw can fetch, not just the number
    // drawn: base 100, first 20 and count 50 need 170 vertices.
    AddDefaultStreams(device, buffers, range.baseVertex + range.firstVertex + range.vertexCount, requested, available);
}

// ---------------------------------------------------------------------------------------------

const void* ResolveMeshVertexFormat(uint32_t channelMask)
{
    return GetMeshVertexFormatManager().GetVertexFormat(MakeDefaultChannelLayout(channelMask));
}

namespace
{
// The manager lives from the start of the engine's services to their end.
void StartVertexFormats(void*)
{
    CreateMeshVertexFormatManager();
    // Installed only after the manager exists, since the resolver goes straight to it.
    SetVertexFormatResolver(ResolveMeshVertexFormat);
}
void StopVertexFormats(void*)
{
    // Removed first: a lookup after the manager was destroyed would create a new one that nothing
    // deletes.
    SetVertexFormatResolver(nullptr);
    DestroyMeshVertexFormatManager();
}
StartupTableRegistration gVertexFormatStartup(StartVertexFormats, StopVertexFormats);
}  // namespace
