// The kit's memory, streams and block readers and writers.
#include "GIKit.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Geo
{
namespace
{
// Declared ahead of the pointer below, which starts out aimed at it, so GeoAlloc works without any
// host having installed an allocator.
AnsiAllocator gAnsi;
IGeoMemory* gAllocator = &gAnsi;
}

void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*, const char*)
{
    // Smaller requests are raised to 16 bytes, so every block from here is aligned to at least 16
    // whatever the caller passes.
    if (alignment < 16)
        alignment = 16;
    // aligned_alloc expects a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes at alignment 16 gives 35 / 16 = 2 units, thus 32 bytes.
    const size_t rounded = (size + alignment - 1) / alignment * alignment;
    // A request for 0 bytes takes one whole alignment unit, so the result does not depend on how
    // the C library treats an empty allocation.
    return aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

void AnsiAllocator::Free(void* pointer, const char*, const char*) { free(pointer); }

// Blocks do not remember which allocator made them, and GeoFree uses whichever is installed at
// that moment. Change the allocator only while no kit block is alive, or a block goes back to an
// allocator that did not make it.
void SetMemoryAllocator(IGeoMemory* allocator) { gAllocator = allocator != nullptr ? allocator : &gAnsi; }
IGeoMemory& GetMemoryAllocator() { return *gAllocator; }
void* GeoAlloc(size_t size, const char* text, const char* source) { return gAllocator->Allocate(size, 16, text, source); }
void GeoFree(void* pointer, const char* text, const char* source)
{
    // Null stops here and never reaches the host's allocator. The release functions rely on this
    // to free blocks whose arrays were never allocated.
    if (pointer != nullptr)
        gAllocator->Free(pointer, text, source);
}

MemoryStream::MemoryStream(const void* data, size_t size)
    : m_Data(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

// Writes at the current position, overwriting what is there and growing the data only when the end
// is passed. After a seek beyond the end the gap is filled with zeros: 4 bytes written at position
// 10 of a 4-byte stream leave 14 bytes, with bytes 4 to 9 zero.
size_t MemoryStream::Write(const void* buffer, size_t elementSize, size_t count)
{
    const size_t n = elementSize * count;
    if (m_Position + n > m_Data.size())
        m_Data.resize(m_Position + n);
    if (n > 0)
        memcpy(m_Data.data() + m_Position, buffer, n);
    m_Position += n;
    return count;
}

// A read is all or nothing: when fewer bytes remain than asked for, nothing is copied, the
// position stays and 0 is returned.
size_t MemoryStream::Read(void* buffer, size_t elementSize, size_t count)
{
    const size_t n = elementSize * count;
    // An empty read returns 0 but is no failure and leaves IsOk alone. Callers that compare the
    // result with their count have to be clear about this case.
    if (n == 0)
        return 0;
    // The first test keeps the unsigned subtraction in the second from wrapping when the position
    // was set past the end.
    if (m_Position > m_Data.size() || m_Data.size() - m_Position < n)
    {
        // Nothing sets this back to true, so one short read marks the stream as failed for good,
        // even after a seek to a valid position.
        m_Ok = false;
        return 0;
    }
    memcpy(buffer, m_Data.data() + m_Position, n);
    m_Position += n;
    return count;
}

GeoRGBXTexture* GeoRGBXTexture::Create()
{
    // The object lives in memory from the installed allocator, so it is built with placement new
    // and must be given back through Release, not delete.
    void* memory = GeoAlloc(sizeof(GeoRGBXTexture), "GeoRGBXTexture");
    return memory != nullptr ? new (memory) GeoRGBXTexture() : nullptr;
}

GeoRGBXTexture::~GeoRGBXTexture() { GeoFree(m_Pixels, "GeoRGBXTexture pixels"); }

void GeoRGBXTexture::Release()
{
    // The destructor has to run first, as it frees the pixels through a member of this object. The
    // object's own memory goes next, and the pointer is dead once Release returns.
    this->~GeoRGBXTexture();
    GeoFree(this, "GeoRGBXTexture");
}

// Old pixels are dropped, not copied or rescaled, and the new ones start at zero. A refused size
// returns before anything changes, so the existing image survives it.
bool GeoRGBXTexture::Resize(int32_t width, int32_t height)
{
    if (width < 0 || height < 0 || width > Enlighten::kMaxOutputSize || height > Enlighten::kMaxOutputSize)
        return false;
    GeoFree(m_Pixels, "GeoRGBXTexture pixels");
    m_Pixels = nullptr;
    m_Width = width;
    m_Height = height;
    // The limits above keep this int product in range: 4096 x 4096 is 16777216. An image with a
    // zero side is valid and has null pixels.
    if (width * height > 0)
    {
        m_Pixels = static_cast<uint32_t*>(GeoAlloc((size_t)width * height * 4, "GeoRGBXTexture pixels"));
        if (m_Pixels == nullptr)
            return false;
        memset(m_Pixels, 0, (size_t)width * height * 4);
    }
    return true;
}

namespace
{
// Stored little-endian, the low byte 0x51 comes first, so the block starts with the characters Q,
// G, B, X. The block magics further down are built the same way.
const uint32_t kRgbxMagic = 0x58424751;  // "QGBX"
}

bool GeoRGBXTexture::ReadFromStream(IGeoStream& stream, int version)
{
    uint32_t header[2];
    int32_t size[2];
    // The order matters: magic and version are checked before the size is read, and the size
    // passes Resize before any pixel is read. A specific version must equal the stored one, and
    // the stored one must be 1 even when the caller passes -1. A bad header leaves the current
    // image untouched, while a failure in the pixels comes after it was replaced.
    if (stream.Read(header, 4, 2) != 2 || header[0] != kRgbxMagic || (version != -1 && (uint32_t)version != header[1]) ||
        header[1] != 1 || stream.Read(size, 4, 2) != 2 || !Resize(size[0], size[1]))
        return false;
    const size_t n = (size_t)m_Width * m_Height;
    // The empty image is accepted before the read, because a zero-length read may return 0 without
    // having failed.
    return n == 0 || (stream.Read(m_Pixels, 4, n) == n && stream.IsOk());
}

bool GeoRGBXTexture::WriteToStream(IGeoStream& stream) const
{
    const uint32_t header[2] = {kRgbxMagic, 1};
    const int32_t size[2] = {m_Width, m_Height};
    stream.Write(header, 4, 2);
    stream.Write(size, 4, 2);
    if (m_Width * m_Height > 0)
        stream.Write(m_Pixels, 4, (size_t)m_Width * m_Height);
    // The results of the single writes are not looked at; success rests on the stream remembering
    // an earlier failure in IsOk.
    return stream.IsOk();
}
}  // namespace Geo

namespace Enlighten
{
namespace
{
const uint32_t kIwsMagic = 0x53574951;  // "QIWS"
const uint32_t kVisMagic = 0x53495651;  // "QVIS"
const uint32_t kCawMagic = 0x57414351;  // "QCAW"
const uint32_t kRscMagic = 0x43535251;  // "QRSC"
const uint32_t kRpcMagic = 0x43505251;  // "QRPC"
const uint32_t kVersion = 1;

// Reads the header and checks magic and version.
bool ReadHeader(Geo::IGeoStream& s, uint32_t magic)
{
    uint32_t h[2];
    // Both words must match exactly, so a block of another kind or version is refused before its
    // fields are interpreted.
    return s.Read(h, 4, 2) == 2 && h[0] == magic && h[1] == kVersion;
}
void WriteHeader(Geo::IGeoStream& s, uint32_t magic)
{
    const uint32_t h[2] = {magic, kVersion};
    s.Write(h, 4, 2);
}
// Reads A and then B straight into the structure, which relies on GeoGuid being exactly two 64-bit
// words.
bool ReadGuid(Geo::IGeoStream& s, GeoGuid& g) { return s.Read(&g, 16, 1) == 1; }
// The value is stored even when it is out of range, so a caller may use the count only after this
// returned true.
bool ReadCount(Geo::IGeoStream& s, int32_t& v, int32_t low, int32_t high) { return s.Read(&v, 4, 1) == 1 && v >= low && v <= high; }

// Allocates and reads `count` elements; null count gives an empty array.
template<class T> bool ReadArray(Geo::IGeoStream& s, T*& out, size_t count, const char* text)
{
    // Cleared first so that the owner's release function finds either null or a real allocation.
    // After a short read the array stays in `out`, and the block's release frees it.
    out = nullptr;
    if (count == 0)
        return true;
    out = static_cast<T*>(Geo::GeoAlloc(count * sizeof(T), text));
    return out != nullptr && s.Read(out, sizeof(T), count) == count;
}
template<class T> void WriteArray(Geo::IGeoStream& s, const T* data, size_t count)
{
    // An empty array may be a null pointer, so it is not handed to the stream.
    if (count > 0)
        s.Write(data, sizeof(T), count);
}
}  // namespace

void ReleaseInputWorkspace(InputWorkspace* b)
{
    if (b == nullptr)
        return;
    // Each label repeats the one used for the allocation, so an allocator that tracks blocks by
    // text sees matching pairs. Arrays go before the block that holds their pointers.
    Geo::GeoFree(b->positions, "iws positions");
    Geo::GeoFree(b->normals, "iws normals");
    Geo::GeoFree(b->areas, "iws areas");
    Geo::GeoFree(b, "InputWorkspace");
}

InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& s, uint32_t sections)
{
    if ((sections & 1) == 0)
        return nullptr;
    void* memory = Geo::GeoAlloc(sizeof(InputWorkspace), "InputWorkspace");
    if (memory == nullptr)
        return nullptr;
    // The member defaults set all array pointers to null, which lets the release below run after a
    // failure at any field.
    InputWorkspace* b = new (memory) InputWorkspace();
    // The && chain stops at the first failure, so the array sizes are computed only from a count
    // already checked to be within 0..kMaxClusters.
    const bool ok = ReadHeader(s, kIwsMagic) && ReadGuid(s, b->systemId) && ReadCount(s, b->clusterCount, 0, kMaxClusters) &&
                    ReadArray(s, b->positions, (size_t)b->clusterCount * 3, "iws positions") &&
                    ReadArray(s, b->normals, (size_t)b->clusterCount * 3, "iws normals") &&
                    ReadArray(s, b->areas, (size_t)b->clusterCount, "iws areas") && s.IsOk();
    if (!ok)
    {
        ReleaseInputWorkspace(b);
        return nullptr;
    }
    return b;
}

bool WriteInputWorkspace(const InputWorkspace& b, Geo::IGeoStream& s)
{
    // Fields go out in the order ReadInputWorkspace takes them; change both together. The arrays
    // must hold as many elements as clusterCount implies, as nothing here checks it.
    WriteHeader(s, kIwsMagic);
    s.Write(&b.systemId, 16, 1);
    s.Write(&b.clusterCount, 4, 1);
    WriteArray(s, b.positions, (size_t)b.clusterCount * 3);
    WriteArray(s, b.normals, (size_t)b.clusterCount * 3);
    WriteArray(s, b.areas, (size_t)b.clusterCount);
    return s.IsOk();
}

void ReleasePrecomputedVisibilityData(PrecomputedVisibilityData* b)
{
    if (b == nullptr)
        return;
    Geo::GeoFree(b->lightVisibility, "vis values");
    Geo::GeoFree(b, "PrecomputedVisibilityData");
}

PrecomputedVisibilityData* ReadPrecomputedVisibilityData(Geo::IGeoStream& s)
{
    void* memory = Geo::GeoAlloc(sizeof(PrecomputedVisibilityData), "PrecomputedVisibilityData");
    if (memory == nullptr)
        return nullptr;
    PrecomputedVisibilityData* b = new (memory) PrecomputedVisibilityData();
    // One float per cluster. The values are taken as stored, without a check that they lie in
    // 0..1.
    const bool ok = ReadHeader(s, kVisMagic) && ReadGuid(s, b->systemId) && ReadCount(s, b->clusterCount, 0, kMaxClusters) &&
                    ReadArray(s, b->lightVisibility, (size_t)b->clusterCount, "vis values") && s.IsOk();
    if (!ok)
    {
        ReleasePrecomputedVisibilityData(b);
        return nullptr;
    }
    return b;
}

bool WritePrecomputedVisibilityData(const PrecomputedVisibilityData& b, Geo::IGeoStream& s)
{
    WriteHeader(s, kVisMagic);
    s.Write(&b.systemId, 16, 1);
    s.Write(&b.clusterCount, 4, 1);
    WriteArray(s, b.lightVisibility, (size_t)b.clusterCount);
    return s.IsOk();
}

void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* b)
{
    if (b == nullptr)
        return;
    Geo::GeoFree(b->instanceGuids, "caw instances");
    Geo::GeoFree(b->clusterInstance, "caw cluster instances");
    Geo::GeoFree(b->clusterUV, "caw uv");
    Geo::GeoFree(b->defaultAlbedo, "caw albedo");
    Geo::GeoFree(b->defaultEmission, "caw emission");
    Geo::GeoFree(b, "ClusterAlbedoWorkspaceMaterialData");
}

ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& s)
{
    void* memory = Geo::GeoAlloc(sizeof(ClusterAlbedoWorkspaceMaterialData), "ClusterAlbedoWorkspaceMaterialData");
    if (memory == nullptr)
        return nullptr;
    ClusterAlbedoWorkspaceMaterialData* b = new (memory) ClusterAlbedoWorkspaceMaterialData();
    bool ok = ReadHeader(s, kCawMagic) && ReadGuid(s, b->systemId) && ReadCount(s, b->clusterCount, 0, kMaxClusters) &&
              ReadCount(s, b->instanceCount, 0, kMaxClusters) &&
              ReadArray(s, b->instanceGuids, (size_t)b->instanceCount, "caw instances") &&
              ReadArray(s, b->clusterInstance, (size_t)b->clusterCount, "caw cluster instances") &&
              ReadArray(s, b->clusterUV, (size_t)b->clusterCount * 2, "caw uv") &&
              ReadArray(s, b->defaultAlbedo, (size_t)b->clusterCount * 3, "caw albedo") &&
              ReadArray(s, b->defaultEmission, (size_t)b->clusterCount * 3, "caw emission") && s.IsOk();
    // Code that indexes instanceGuids by clusterInstance needs this check: -1 passes as no
    // instance, and with 3 instances only -1 to 2 are accepted. A single bad entry rejects the
    // whole block.
    for (int32_t i = 0; ok && i < b->clusterCount; ++i)
        ok = b->clusterInstance[i] >= -1 && b->clusterInstance[i] < b->instanceCount;
    if (!ok)
    {
        ReleaseClusterAlbedoWorkspaceMaterialData(b);
        return nullptr;
    }
    return b;
}

bool WriteClusterAlbedoWorkspaceMaterialData(const ClusterAlbedoWorkspaceMaterialData& b, Geo::IGeoStream& s)
{
    WriteHeader(s, kCawMagic);
    s.Write(&b.systemId, 16, 1);
    s.Write(&b.clusterCount, 4, 1);
    // Both counts precede all arrays, since the reader needs them to size what follows.
    s.Write(&b.instanceCount, 4, 1);
    WriteArray(s, b.instanceGuids, (size_t)b.instanceCount);
    WriteArray(s, b.clusterInstance, (size_t)b.clusterCount);
    WriteArray(s, b.clusterUV, (size_t)b.clusterCount * 2);
    WriteArray(s, b.defaultAlbedo, (size_t)b.clusterCount * 3);
    WriteArray(s, b.defaultEmission, (size_t)b.clusterCount * 3);
    return s.IsOk();
}

void ReleaseRadSystemCore(RadSystemCore* b)
{
    if (b == nullptr)
        return;
    Geo::GeoFree(b->formFactors, "rsc form factors");
    Geo::GeoFree(b->skyWeights, "rsc sky");
    Geo::GeoFree(b->texelClusters, "rsc texel clusters");
    Geo::GeoFree(b->texelWeights, "rsc texel weights");
    Geo::GeoFree(b, "RadSystemCore");
}

RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& s, uint32_t sections)
{
    // Bit 2 has the value 4, so masks 4 and 7 read the core, while mask 3 returns null without
    // touching the stream.
    if ((sections & 4) == 0)
        return nullptr;
    void* memory = Geo::GeoAlloc(sizeof(RadSystemCore), "RadSystemCore");
    if (memory == nullptr)
        return nullptr;
    RadSystemCore* b = new (memory) RadSystemCore();
    bool ok = ReadHeader(s, kRscMagic) && ReadGuid(s, b->systemId) && ReadCount(s, b->outputWidth, 0, kMaxOutputSize) &&
              ReadCount(s, b->outputHeight, 0, kMaxOutputSize) && ReadCount(s, b->clusterCount, 0, kMaxClusters);
    // These sizes are computed even when the header or a count was refused, and a stored -1 would
    // then become a huge size_t. They do no harm because `ok` is already false and guards each use
    // below.
    const size_t n = (size_t)b->clusterCount;
    const size_t texels = (size_t)b->outputWidth * (size_t)b->outputHeight;
    // The form factors grow with the square of the cluster count: 1000 clusters take 1000000
    // floats, about 4 MB, and the limit of 16384 takes 1 GiB.
    ok = ok && ReadArray(s, b->formFactors, n * n, "rsc form factors") && ReadArray(s, b->skyWeights, n * kEnvironmentFaces, "rsc sky") &&
         ReadArray(s, b->texelClusters, texels * kTexelClusterSlots, "rsc texel clusters") &&
         ReadArray(s, b->texelWeights, texels * kTexelClusterSlots, "rsc texel weights") && s.IsOk();
    // Every slot is checked, also those of weight 0, so a texel's cluster index can be used
    // directly once it is known not to be -1.
    for (size_t i = 0; ok && i < texels * kTexelClusterSlots; ++i)
        ok = b->texelClusters[i] >= -1 && b->texelClusters[i] < b->clusterCount;
    if (!ok)
    {
        ReleaseRadSystemCore(b);
        return nullptr;
    }
    return b;
}

bool WriteRadSystemCore(const RadSystemCore& b, Geo::IGeoStream& s)
{
    // The header takes 8 bytes, which puts the id at byte 8, the width at 24, the height at 28,
    // the cluster count at 32 and the form factors at 36.
    WriteHeader(s, kRscMagic);
    s.Write(&b.systemId, 16, 1);
    s.Write(&b.outputWidth, 4, 1);
    s.Write(&b.outputHeight, 4, 1);
    s.Write(&b.clusterCount, 4, 1);
    const size_t n = (size_t)b.clusterCount;
    const size_t texels = (size_t)b.outputWidth * b.outputHeight;
    WriteArray(s, b.formFactors, n * n);
    WriteArray(s, b.skyWeights, n * kEnvironmentFaces);
    WriteArray(s, b.texelClusters, texels * kTexelClusterSlots);
    WriteArray(s, b.texelWeights, texels * kTexelClusterSlots);
    return s.IsOk();
}

void ReleaseRadProbeSetCore(RadProbeSetCore* b)
{
    if (b == nullptr)
        return;
    Geo::GeoFree(b->clusterTransfer, "rpc cluster transfer");
    Geo::GeoFree(b->environmentTransfer, "rpc environment transfer");
    Geo::GeoFree(b, "RadProbeSetCore");
}

RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& s, uint32_t sections)
{
    // Any nonzero mask reads the complete block; unlike the system core, no particular bit is
    // required.
    if (sections == 0)
        return nullptr;
    void* memory = Geo::GeoAlloc(sizeof(RadProbeSetCore), "RadProbeSetCore");
    if (memory == nullptr)
        return nullptr;
    RadProbeSetCore* b = new (memory) RadProbeSetCore();
    // Each count can be within its own limit and the pair still too large, so the product is
    // capped at 16777216. With 65536 probes that leaves at most 256 clusters, and the transfer
    // then holds nine floats for each pair, 576 MiB.
    bool ok = ReadHeader(s, kRpcMagic) && ReadGuid(s, b->probeSetId) && ReadGuid(s, b->systemId) &&
              ReadCount(s, b->probeCount, 0, kMaxProbes) && ReadCount(s, b->clusterCount, 0, kMaxClusters) &&
              (uint64_t)b->probeCount * (uint64_t)b->clusterCount <= 16u * 1024 * 1024;
    ok = ok && ReadArray(s, b->clusterTransfer, (size_t)b->probeCount * b->clusterCount * kSHCoefficients, "rpc cluster transfer") &&
         ReadArray(s, b->environmentTransfer, (size_t)b->probeCount * kEnvironmentFaces * kSHCoefficients, "rpc environment transfer") &&
         s.IsOk();
    if (!ok)
    {
        ReleaseRadProbeSetCore(b);
        return nullptr;
    }
    return b;
}

bool WriteRadProbeSetCore(const RadProbeSetCore& b, Geo::IGeoStream& s)
{
    WriteHeader(s, kRpcMagic);
    // Probe set id first, system id second: both are plain 16-byte ids, so swapping them would
    // still read back without an error but tie the probes to the wrong system.
    s.Write(&b.probeSetId, 16, 1);
    s.Write(&b.systemId, 16, 1);
    s.Write(&b.probeCount, 4, 1);
    s.Write(&b.clusterCount, 4, 1);
    WriteArray(s, b.clusterTransfer, (size_t)b.probeCount * b.clusterCount * kSHCoefficients);
    WriteArray(s, b.environmentTransfer, (size_t)b.probeCount * kEnvironmentFaces * kSHCoefficients);
    return s.IsOk();
}
}  // namespace Enlighten
