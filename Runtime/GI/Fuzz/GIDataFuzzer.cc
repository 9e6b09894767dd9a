// libFuzzer target over the real-time GI data files: the first byte picks the reader (the kit's
// input workspace, visibility, material data, radiosity core, probe-set core and RGBX texture over a
// memory stream; the engine's dilation id map and probe positions through the windowed GI file
// stream over a memory file), the rest is the file. A block read successfully is walked and released.
// Seeds: the blocks of the real-time GI test game, an id map and probe positions.
#include "Files/FileSystem/FileSystem.h"
#include "Files/FileSystem/FileSystemHandler.h"
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GI/Enlighten/GIDataFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// Touches every value (as its bits: stored floats may be anything).
template<class T> void Walk(const T* values, size_t count, uint64_t& sink)
{
    for (size_t i = 0; values != nullptr && i < count; ++i)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &values[i], sizeof(bits) < sizeof(T) ? sizeof(bits) : sizeof(T));
        sink += bits;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    StartFuzzing();
    if (size < 1)
        return 0;
    const int kind = bytes[0] % 8;
    const uint8_t* data = bytes + 1;
    const size_t length = size - 1;
    uint64_t sink = 0;
    Geo::MemoryStream stream(data, length);
    switch (kind)
    {
        case 0:
            if (Enlighten::InputWorkspace* b = Enlighten::ReadInputWorkspace(stream, 0xFF))
            {
                Walk(b->positions, size_t(b->clusterCount) * 3, sink);
                Enlighten::ReleaseInputWorkspace(b);
            }
            break;
        case 1:
            if (Enlighten::PrecomputedVisibilityData* b = Enlighten::ReadPrecomputedVisibilityData(stream))
            {
                Walk(b->lightVisibility, size_t(b->clusterCount), sink);
                Enlighten::ReleasePrecomputedVisibilityData(b);
            }
            break;
        case 2:
            if (Enlighten::ClusterAlbedoWorkspaceMaterialData* b = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream))
            {
                Walk(b->clusterInstance, size_t(b->clusterCount), sink);
                Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(b);
            }
            break;
        case 3:
            if (Enlighten::RadSystemCore* b = Enlighten::ReadRadSystemCore(stream, 4))
            {
                Walk(b->texelClusters, size_t(b->outputWidth) * size_t(b->outputHeight) * 4, sink);
                Enlighten::ReleaseRadSystemCore(b);
            }
            break;
        case 4:
            if (Enlighten::RadProbeSetCore* b = Enlighten::ReadRadProbeSetCore(stream, 0xFF))
            {
                Walk(b->environmentTransfer, size_t(b->probeCount) * 54, sink);
                Enlighten::ReleaseRadProbeSetCore(b);
            }
            break;
        case 5:
            if (Geo::GeoRGBXTexture* t = Geo::GeoRGBXTexture::Create())
            {
                if (t->ReadFromStream(stream, -1))
                    Walk(t->GetPixels(), size_t(t->GetWidth()) * size_t(t->GetHeight()), sink);
                t->Release();
            }
            break;
        default:
        {
            // The engine formats go through the windowed stream over a memory file.
            GetFileSystem().GetMemoryFileSystem();
            {
                FileAccessor writer;
                if (!writer.Open("mem:/gi_fuzz.bin", kFilePermissionWrite))
                    break;
                writer.Write(length, data);
                writer.Close();
            }
            FileAccessor accessor;
            if (!accessor.Open("mem:/gi_fuzz.bin", kFilePermissionRead))
                break;
            {
                GIFileStream file(accessor);
                if (kind == 6)
                {
                    if (DilationIdMap* map = ParseDilationIdMap(file))
                    {
                        Walk(map->ids, size_t(map->width) * size_t(map->height), sink);
                        ReleaseDilationIdMap(map);
                    }
                }
                else if (ProbeSetPositions* positions = ParseProbeSetPositions(file))
                {
                    sink += positions->size();
                    ReleaseProbeSetPositions(positions);
                }
            }
            accessor.Close();
            FileSystemEntry("mem:/gi_fuzz.bin").Delete(false);
            break;
        }
    }
    return sink == 0xFFFFFFFFFFFFFFFFull ? 1 : 0;
}
