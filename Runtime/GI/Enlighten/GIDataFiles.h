#pragma once
// A scene's precomputed real-time GI data: one file per block, named after the block's hash, read
// through a windowed stream. Main thread only.

#include "Foundation/Hashes/Hash128.h"
#include "Foundation/Strings/QorvaString.h"
#include "GI/Enlighten/ProbeSetPositions.h"
#include "Platform/GIKit/GIKit.h"

#include <cstdint>

class FileAccessor;

// The ids of a system's meta-pass texels ("ecm" file), one per texel, row by row.
struct DilationIdMap
{
    int32_t* ids = nullptr;  // 16-byte aligned, "GI" label
    int32_t width = 0;
    int32_t height = 0;
};
void ReleaseDilationIdMap(DilationIdMap* map);

// The kit's stream over an open accessor, with a 4,096-byte read window aligned to 4,096.
class GIFileStream : public Geo::IGeoStream
{
public:
    static const uint64_t kWindowSize = 4096;
    explicit GIFileStream(FileAccessor& accessor) : m_Accessor(&accessor) {}
    ~GIFileStream() override {}
    size_t Write(const void* buffer, size_t elementSize, size_t count) override;
    size_t Read(void* buffer, size_t elementSize, size_t count) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetPosition(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() override { return m_EndOfStream; }
    bool IsOk() override { return m_Ok; }
    // Bytes of the file after the position (0 past the end).
    uint64_t GetBytesLeft();

    uint64_t GetWindowStart() const { return m_WindowStart; }
    uint64_t GetWindowLength() const { return m_WindowLength; }

private:
    FileAccessor* m_Accessor;
    bool m_Ok = true;
    bool m_EndOfStream = false;
    uint64_t m_Position = 0;
    uint64_t m_WindowStart = 0;
    uint64_t m_WindowLength = 0;
    uint8_t m_Window[kWindowSize];
};

// The first two hex digits of the hash, "/", the 32 digits, ".", the extension.
QorvaStr GetGIFilePath(const Hash128& hash, const char* extension);
// Opens folder/name (relative folders resolved), with the "archive:/" fall-back to the folder two
// levels up + "Lightmaps"; logs "Failed opening GI file: '%s'." when neither opens.
bool OpenGIFile(FileAccessor& accessor, const char* folder, const char* name);

// The eight readers: true with a new object in `out` (owned by the caller).
bool ReadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const char* folder, const Hash128& hash);
bool ReadVisibilityDataFile(Enlighten::PrecomputedVisibilityData*& out, const char* folder, const Hash128& hash);
bool ReadClusterAlbedoWorkspaceFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const char* folder, const Hash128& hash);
bool ReadRadSystemCoreFile(Enlighten::RadSystemCore*& out, const char* folder, const Hash128& hash);
bool ReadSystemTextureFile(Geo::GeoRGBXTexture*& out, const char* folder, const Hash128& hash);
bool ReadDilationIdMapFile(DilationIdMap*& out, const char* folder, const Hash128& hash);
bool ReadRadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const char* folder, const Hash128& hash);
bool ReadProbeSetPositionsFile(ProbeSetPositions*& out, const char* folder, const Hash128& hash);

// The parses of the two engine formats, over any stream (the readers and the fuzz target use them).
DilationIdMap* ParseDilationIdMap(GIFileStream& stream);
ProbeSetPositions* ParseProbeSetPositions(GIFileStream& stream);
