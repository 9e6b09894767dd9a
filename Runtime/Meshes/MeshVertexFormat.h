#pragma once
// Vertex formats: one shared MeshVertexFormat per distinct 32-byte channel layout. A format answers,
// fast and from any thread, which device vertex declaration to bind for the channels a shader reads
// (and an optional second layout whose streams follow: additional vertex streams, an extra stream);
// declarations are made once per (channels, second layout) and cached in the format. Channels the
// shader reads but the data lacks come from the device's default vertex streams.

#include "GfxDevice/GfxDeviceTypes.h"
#include "Meshes/ReadWriteSpinWord.h"
#include "Objects/Startup/DeferredStaticRequests.h"

#include <cstdint>
#include <map>
#include <vector>

class GfxDevice;
struct MeshBuffers;
struct VertexDeclaration;

// Bit i set when channel i of the layout has a non-zero dimension.
uint32_t GetChannelMask(const VertexChannelsLayout& layout);
// The layout of a channel mask with the default channel formats, every channel in stream 0.
VertexChannelsLayout MakeDefaultChannelLayout(uint32_t channelMask);

class MeshVertexFormat
{
public:
    MeshVertexFormat(uint32_t id, const VertexChannelsLayout& layout, bool useExecutingDevice);
    MeshVertexFormat(const MeshVertexFormat&) = delete;
    MeshVertexFormat& operator=(const MeshVertexFormat&) = delete;

    uint32_t GetID() const { return m_ID; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    const VertexChannelsLayout& GetLayout() const { return m_Layout; }

    // The declaration for the channels read, with `extra`'s streams after this format's. Cached.
    VertexDeclaration* GetVertexDeclaration(uint32_t channels, const MeshVertexFormat* extra);
    // The layout the declaration is made from (what CreateVertexDeclaration hands the device).
    VertexChannelsLayout BuildDeclarationLayout(uint32_t channels, const MeshVertexFormat* extra) const;
    size_t GetCachedDeclarationCount();

private:
    VertexDeclaration* CreateVertexDeclaration(uint32_t channels, const MeshVertexFormat* extra) const;

    struct CacheEntry
    {
        uint64_t key;
        VertexDeclaration* declaration;
    };

    uint32_t m_ID;
    uint32_t m_ChannelMask;
    VertexChannelsLayout m_Layout;
    std::vector<CacheEntry> m_Cache;  // sorted by key
    ReadWriteSpinWord m_Lock;
    bool m_UseExecutingDevice;
};

// Makes layouts unique: equal layouts share one format, which lives until shutdown.
class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager() = default;
    ~MeshVertexFormatManager();
    MeshVertexFormat* GetVertexFormat(const VertexChannelsLayout& layout);
    size_t GetFormatCount() const { return m_Formats.size(); }

private:
    struct LayoutLess
    {
        bool operator()(const VertexChannelsLayout& a, const VertexChannelsLayout& b) const;
    };
    std::map<VertexChannelsLayout, MeshVertexFormat*, LayoutLess> m_Formats;
    uint32_t m_NextID = 0;
};

void CreateMeshVertexFormatManager();
void DestroyMeshVertexFormatManager();
MeshVertexFormatManager& GetMeshVertexFormatManager();
MeshVertexFormatManager* GetMeshVertexFormatManagerPtr();

// Adds the device's default streams for the requested channels the data lacks (at most two:
// NORMAL and TANGENT share one, the others another), in first-needed order after the data's streams.
void AddDefaultStreams(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t requested, uint32_t available);
void AddDefaultStreamsForDrawRange(GfxDevice& device, MeshBuffers& buffers, const DrawBuffersRange& range, uint32_t requested,
                                   uint32_t available);

// A format for a fixed channel mask, declared by code that needs it before graphics start
// (RegisterVertexFormatRequest); once graphics start, the requests are resolved to the manager's
// formats (ResolveStaticVertexFormats with the resolver below, installed with the manager).
typedef VertexFormatRequest DefaultMeshVertexFormat;
inline MeshVertexFormat* GetMeshVertexFormat(const DefaultMeshVertexFormat& request)
{
    return static_cast<MeshVertexFormat*>(const_cast<void*>(request.format));
}
const void* ResolveMeshVertexFormat(uint32_t channelMask);
// The always-supplied channel mask the formats use (the device's; tests set their own).
uint32_t GetAlwaysSuppliedVertexChannels();
void SetAlwaysSuppliedVertexChannelsForTests(int mask);  // -1: the device's again
