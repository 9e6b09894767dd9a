/*
 * Locates, opens and parses the per-hash files of precomputed GI data. Each public reader supplies
 * an extension and a parse function to ReadGIFile, which builds the path, opens the file through
 * OpenGIFile, runs the parse over a GIFileStream and hands the object over only if the parse
 * succeeded. The stream serves small reads from a block-aligned window and sends the others
 * straight to the accessor. The two engine formats are parsed here, with their counts checked
 * against the bytes left before memory is reserved; the kit's formats go to the kit's own readers.
 */
#include "GI/Enlighten/GIDataFiles.h"

#include "Files/FileSystem/File.h"
#include "Files/FileSystem/FileSystemHandler.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <cstring>
#include <new>

// Accepts null and a map without ids, so ParseDilationIdMap can use it to drop a half-built map.
// The ids and the map must both come from kMemGI, the label they are freed under.
void ReleaseDilationIdMap(DilationIdMap* map)
{
    if (map == nullptr)
        return;
    if (map->ids != nullptr)
        QORVA_FREE(kMemGI, map->ids);
    QORVA_DELETE(map, kMemGI);
}

// Returns the number of whole elements read. The position advances only when the full request
// succeeds; a short or failed read clears m_Ok and leaves the position where it was.
size_t GIFileStream::Read(void* buffer, size_t elementSize, size_t count)
{
    const uint64_t n = (uint64_t)elementSize * count;
    if (n == 0)
        return 0;
    const uint64_t end = m_Position + n;
    // Tests the current window members at each call, so the same check works before and after the
    // refill below.
    auto inWindow = [&] { return m_Position >= m_WindowStart && end <= m_WindowStart + m_WindowLength; };
    if (!inWindow())
    {
        // Rounds the position down to its block and refills only if the request ends inside that
        // block. At position 5,000 a read of 100 bytes loads the block at 4,096; at 8,190 a read
        // of 4 bytes ends at 8,194, past the block's end at 8,192, and leaves the window alone.
        const uint64_t block = m_Position & ~(kWindowSize - 1);
        if (block + kWindowSize >= end)
        {
            uint64_t read = 0;
            if (!m_Accessor->ReadAt(block, kWindowSize, m_Window, &read))
            {
                // An empty window keeps later reads from being served out of a buffer the failed
                // read may have partly overwritten.
                m_WindowLength = 0;
                m_Ok = false;
                return 0;
            }
            m_WindowStart = block;
            m_WindowLength = read;
        }
    }
    if (!inWindow())
    {
        // Larger than a block, across a block boundary or past the end: straight from the file.
        uint64_t read = 0;
        const bool ok = m_Accessor->ReadAt(m_Position, n, buffer, &read);
        if (!ok || read < n)
        {
            m_Ok = false;
            return (size_t)(read / elementSize);
        }
    }
    else
        memcpy(buffer, m_Window + (m_Position - m_WindowStart), (size_t)n);
    m_Position = end;
    return count;
}

// Gathers adjacent writes in the window. A write that would leave a gap or pass the window's end
// first sends the held bytes to the file and restarts the window at the current position, which
// need not be block-aligned. With 4,000 bytes held from position 0, a write of 200 at 4,000 sends
// those 4,000 and then starts a window of 200. A failure clears m_Ok, returns 0 and does not move
// the position.
size_t GIFileStream::Write(const void* buffer, size_t elementSize, size_t count)
{
    const uint64_t n = (uint64_t)elementSize * count;
    const bool continues = m_Position >= m_WindowStart && m_Position + n <= m_WindowStart + kWindowSize &&
                           m_Position <= m_WindowStart + m_WindowLength;
    if (!continues)
    {
        if (m_WindowLength > 0)
        {
            uint64_t written = 0;
            if (!m_Accessor->WriteAt(m_WindowStart, m_WindowLength, m_Window, &written) || written != m_WindowLength)
            {
                m_Ok = false;
                return 0;
            }
        }
        m_WindowLength = 0;
        m_WindowStart = m_Position;
    }
    // True only for a write larger than the whole window, since the window was just restarted at
    // the position; it goes directly to the file.
    if (m_Position + n > m_WindowStart + kWindowSize)
    {
        uint64_t written = 0;
        if (!m_Accessor->WriteAt(m_Position, n, buffer, &written) || written != n)
        {
            m_Ok = false;
            return 0;
        }
    }
    else if (n > 0)
    {
        memcpy(m_Window + (m_Position - m_WindowStart), buffer, (size_t)n);
        // The maximum keeps bytes beyond a rewritten range: with 100 held, writing 8 at offset 20
        // leaves the length at 100, not 28.
        m_WindowLength = std::max(m_WindowLength, m_Position + n - m_WindowStart);
    }
    m_Position += n;
    return count;
}

// The comparison prevents unsigned wrap-around, as SetPosition accepts positions past the end.
uint64_t GIFileStream::GetBytesLeft()
{
    const uint64_t size = m_Accessor->Size();
    return size > m_Position ? size - m_Position : 0;
}

QorvaStr GetGIFilePath(const Hash128& hash, const char* extension)
{
    const QorvaStr h = Hash128ToString(hash);
    QorvaStr path = h.substr(0, 2);
    path += "/";
    path += h;
    path += ".";
    path += extension;
    return path;
}

namespace
{
QorvaStr Resolved(const QorvaStr& folder, const char* name)
{
    const QorvaStr path = AppendPathName(folder, name);
    return IsAbsoluteFilePath(folder.c_str()) ? path : ResolvePath(path.c_str());
}
}  // namespace

bool OpenGIFile(FileAccessor& accessor, const char* folder, const char* name)
{
    const QorvaStr f(folder);
    FileSystemEntry entry(Resolved(f, name).c_str());
    if (accessor.Open(entry, kFilePermissionRead, 3))
        return true;
    // For example, "archive:/x/y/z" falls back to "archive:/x/Lightmaps". The error is logged only
    // once this second attempt has failed or does not apply.
    if (f.compare(0, 9, "archive:/") == 0)
    {
        const QorvaStr lightmaps = AppendPathName(DeleteLastPathNameComponent(DeleteLastPathNameComponent(f)), "Lightmaps");
        FileSystemEntry second(Resolved(lightmaps, name).c_str());
        if (accessor.Open(second, kFilePermissionRead, 3))
            return true;
    }
    ErrorString(Format("Failed opening GI file: '%s'.\n", name));
    return false;
}

namespace
{
// Opens the file of the hash, parses it, warns "Failed reading from: '%s'." on a null result.
template<class T, class Parse> bool ReadGIFile(T*& out, const char* folder, const Hash128& hash, const char* extension, Parse parse)
{
    const QorvaStr name = GetGIFilePath(hash, extension);
    FileAccessor accessor;
    if (!OpenGIFile(accessor, folder, name.c_str()))
        return false;
    // The inner scope ends the stream before the accessor it points to is closed. `out` is written
    // only on success, so a caller's pointer survives a failed read.
    T* result = nullptr;
    {
        GIFileStream stream(accessor);
        result = parse(stream);
    }
    accessor.Close();
    if (result == nullptr)
    {
        WarningString(Format("Failed reading from: '%s'.\n", name.c_str()));
        return false;
    }
    out = result;
    return true;
}
}  // namespace

// Reads width, height and then width x height ids of four bytes each. A zero width or height is
// valid and gives a map whose ids stay null.
DilationIdMap* ParseDilationIdMap(GIFileStream& stream)
{
    DilationIdMap* map = QORVA_NEW(DilationIdMap, kMemGI)();
    bool ok = stream.Read(&map->width, 4, 1) == 1 && stream.Read(&map->height, 4, 1) == 1;
    // Negative sizes are refused (their product could look like a real map); the id block must fit
    // in what the file holds before it is allocated.
    ok = ok && map->width >= 0 && map->height >= 0;
    // The 64-bit product cannot wrap: even with both sizes at 2^31 - 1, four times the count stays
    // below 2^64, so the size check that follows can be relied on.
    const uint64_t count = ok ? (uint64_t)(uint32_t)map->width * (uint64_t)(uint32_t)map->height : 0;
    if (ok && count > 0)
    {
        ok = count * 4 <= stream.GetBytesLeft();
        if (ok)
        {
            map->ids = static_cast<int32_t*>(QORVA_MALLOC_NULL(kMemGI, (size_t)count * 4));
            ok = map->ids != nullptr && stream.Read(map->ids, 4, (size_t)count) == count;
        }
    }
    if (!ok)
    {
        ReleaseDilationIdMap(map);
        return nullptr;
    }
    return map;
}

// Reads a 32-bit count, then 16 bytes per position. The count is compared with the bytes left
// before the array is resized, so a corrupt count fails here and does not request up to 64 GiB. A
// count of 0 gives a valid empty set.
ProbeSetPositions* ParseProbeSetPositions(GIFileStream& stream)
{
    ProbeSetPositions* positions = CreateProbeSetPositions();
    if (positions == nullptr)
        return nullptr;
    uint32_t count = 0;
    bool ok = stream.Read(&count, 4, 1) == 1 && (uint64_t)count * 16 <= stream.GetBytesLeft();
    if (ok)
    {
        positions->resize_uninitialized(count);
        ok = count == 0 || stream.Read(positions->data(), 16, count) == count;
    }
    if (!ok)
    {
        ReleaseProbeSetPositions(positions);
        return nullptr;
    }
    return positions;
}

bool ReadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const char* folder, const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "iws.sse", [](GIFileStream& s) { return Enlighten::ReadInputWorkspace(s, 0xFF); });
}
bool ReadVisibilityDataFile(Enlighten::PrecomputedVisibilityData*& out, const char* folder, const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "vis", [](GIFileStream& s) { return Enlighten::ReadPrecomputedVisibilityData(s); });
}
bool ReadClusterAlbedoWorkspaceFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const char* folder, const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "caw", [](GIFileStream& s) { return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(s); });
}
bool ReadRadSystemCoreFile(Enlighten::RadSystemCore*& out, const char* folder, const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "rsc.sse", [](GIFileStream& s) { return Enlighten::ReadRadSystemCore(s, 4); });
}
bool ReadSystemTextureFile(Geo::GeoRGBXTexture*& out, const char* folder, const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "rgb", [](GIFileStream& s) -> Geo::GeoRGBXTexture* {
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        // A texture that was created but not filled has to be released here, because ReadGIFile
        // sees only the null and has nothing to free.
        if (texture != nullptr && !texture->ReadFromStream(s, -1))
        {
            texture->Release();
            return nullptr;
        }
        return texture;
    });
}
bool ReadDilationIdMapFile(DilationIdMap*& out, const char* folder, const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "ecm", [](GIFileStream& s) { return ParseDilationIdMap(s); });
}
bool ReadRadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const char* folder, const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "rpc.sse", [](GIFileStream& s) { return Enlighten::ReadRadProbeSetCore(s, 0xFF); });
}
bool ReadProbeSetPositionsFile(ProbeSetPositions*& out, const char* folder, const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "pos", [](GIFileStream& s) { return ParseProbeSetPositions(s); });
}
