// The cache files of caching procedural materials: one folder per material (named by its hash) in
// the active asset cache, one file per output (named by its package identifier) holding the whole
// mip chain as one LZ4 block behind a 20-byte header, and the folder's "__info" index.
#include "Procedural/ProceduralGenerationData.h"

#include "Files/Compression/Lz4Codec.h"
#include "Files/FileSystem/File.h"
#include "Files/FileSystem/FileSystemHandler.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/AssetCache.h"
#include "GfxDevice/Formats/Image.h"
#include "Procedural/SubstanceSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
const uint32_t kCacheMagic = 0xF0000D01;
// Magic (4 bytes), width and height (2 each), pixel format, a reserved byte and mip count (1
// each), one byte left zero, then compressed and unpacked size (4 each): 4 + 4 + 3 + 1 + 8 = 20.
const uint64_t kHeaderSize = 20;

// Low byte first whatever the host order, so 0x00000102 is stored as 02 01 00 00; GetU32 reads the
// same order back.
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Each byte is widened to unsigned before the shift, because a promoted int would have a top byte
// of 0x80 or more shifted into its sign bit.
uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool IsCachingBehavior(int behavior) { return behavior == kProceduralLoadGenerateCached || behavior == kProceduralLoadNothingCached; }

AssetCache& ActiveCache() { return GetCachingManager().GetCurrentCache(); }

// The package half of the identifier names the file, so SetCurrentUID does not change which file a
// record maps to. The longest name, 4294967295.cache, takes 17 bytes with its terminator.
QorvaStr FileName(const ProceduralTextureOutputRecord& record)
{
    char name[32];
    std::snprintf(name, sizeof(name), "%u.cache", record.PackageUID());
    return name;
}

// The byte size of the chain a file describes, in the record's generated format.
size_t ChainSize(const SubstanceOutputData& data, const ProceduralTextureOutputRecord& record)
{
    // A mip count of 0 stands for the full chain, so a 256×256 output counts as 9 levels. Writer
    // and reader both size the chain here, which is what lets the reader compare the stored size
    // with its own result.
    const int mips = data.mipmapCount != 0 ? data.mipmapCount : CalculateMipMapCount3D(data.width, data.height, 1);
    return CalculateImageMipMapSize(data.width, data.height, record.generatedFormat, mips);
}

void RemoveFirst(std::vector<QorvaStr>& names, const QorvaStr& path)
{
    auto found = std::find(names.begin(), names.end(), path);
    if (found != names.end())
        names.erase(found);
}

// The body of one file into the output data; the pixel buffer comes from the kit's allocation
// callback, so that it is released like a computed one.
bool ReadCompressedOutput(File& file, const ProceduralTextureOutputRecord& record, SubstanceOutputData& data)
{
    uint8_t header[kHeaderSize];
    if (file.ReadAt(0, header, kHeaderSize) != kHeaderSize)
        return false;
    // Width and height sit at offsets 4 and 6 as raw two-byte copies, matching the writer; the
    // magic in front of them was already checked by ReadCacheFile.
    std::memcpy(&data.width, header + 4, 2);
    std::memcpy(&data.height, header + 6, 2);
    data.pixelFormat = header[8];
    data.reserved0 = header[9];
    data.mipmapCount = header[10];
    const uint32_t compressed = GetU32(header + 12), size = GetU32(header + 16);
    // What is stored must be exactly the chain its description names, so nothing short is uploaded.
    if (compressed == 0 || size == 0 || size != ChainSize(data, record))
        return false;
    void* packed = malloc_internal(compressed, 16, kMemTempAlloc, kAllocateOptionsCanFail, __FILE__, __LINE__);
    if (packed == nullptr)
        return false;
    bool ok = file.ReadAt(kHeaderSize, packed, compressed) == compressed;
    // A failed read leaves this null and falls through to the shared cleanup below, so the packed
    // buffer is freed on every path.
    void* pixels = ok ? SubstanceSystem::OnMalloc(size, 16) : nullptr;
    if (pixels != nullptr)
    {
        size_t in = compressed, out = size;
        // The decompressor updates both sizes; a block that unpacks to fewer bytes than the header
        // promised is refused even if decoding itself succeeded. The buffer is stored in the
        // output only after this test, so a failed read leaves no pixels for the caller to free.
        ok = Lz4Decompressor().Decompress(packed, &in, pixels, &out) && out == size;
        if (ok)
            data.buffer = pixels;
        else
            SubstanceSystem::OnFree(pixels);
    }
    else
        ok = false;
    QORVA_FREE(kMemTempAlloc, packed);
    return ok;
}

bool WriteCompressedOutput(File& file, const SubstanceOutputData& data, size_t size)
{
    Lz4Compressor compressor;
    // LZ4 can enlarge data that does not compress, so the buffer takes the worst-case size; the
    // compressor then replaces that capacity with the real length.
    const size_t capacity = compressor.GetMaxCompressedSize(size);
    void* packed = malloc_internal(capacity, 16, kMemTempAlloc, kAllocateOptionsCanFail, __FILE__, __LINE__);
    if (packed == nullptr)
    {
        ErrorString(Format("Could not allocate %d bytes for cache data compression", int(capacity)));
        return false;
    }
    bool ok = false;
    size_t compressed = capacity;
    if (!compressor.Compress(data.buffer, size, packed, &compressed, 0))
        ErrorString("LZ4 compression failure during cache data compression");
    else if (ActiveCache().MakeRoom(int64_t(compressed + kHeaderSize)))
    {
        uint8_t header[kHeaderSize] = {};
        PutU32(header, kCacheMagic);
        std::memcpy(header + 4, &data.width, 2);
        std::memcpy(header + 6, &data.height, 2);
        header[8] = data.pixelFormat;
        header[9] = data.reserved0;
        header[10] = data.mipmapCount;
        PutU32(header + 12, uint32_t(compressed));
        PutU32(header + 16, uint32_t(size));
        ok = compressed != 0 && size != 0 && file.Write(header, kHeaderSize) && file.Write(packed, compressed);
        if (!ok)
            ErrorString("Error while writing compressed cache data");
    }
    QORVA_FREE(kMemTempAlloc, packed);
    return ok;
}
}  // namespace

// Joins the sixteen hash bytes as decimal numbers to name the folder, and creates the folder if it
// is absent. Even a mere availability check can therefore leave a new directory behind.
QorvaStr ProceduralGenerationData::GetCacheFolderName() const
{
    QorvaStr name;
    for (int i = 0; i < 16; ++i)
    {
        char digits[8];
        std::snprintf(digits, sizeof(digits), "%d", int(m_Hash.hashData.bytes[i]));
        name += digits;
    }
    const QorvaStr folder = GetCacheFolderPath(ActiveCache(), name, true);
    if (!folder.empty() && !IsDirectoryCreated(folder.c_str()))
        CreateDirectoryAtPath(folder.c_str());
    return folder;
}

bool ProceduralGenerationData::ReadCacheFile(const QorvaStr& folder, QorvaStr& path, SubstanceCollectedOutputs& outputs,
                                             const ProceduralTextureOutputRecord& record, bool checkOnly) const
{
    // The path is set before anything can fail, because callers use it after a false result to
    // delete the file and drop it from the index.
    path = folder + "/" + FileName(record);
    File file;
    if (!file.Open(path.c_str(), kFilePermissionRead))
        return false;
    uint8_t header[kHeaderSize];
    // The file length must equal the packed size plus the header, so a file naming 1000 packed
    // bytes passes only at 1020 bytes. This catches a cut-off write without unpacking anything,
    // and is all that a check-only call does.
    bool ok = file.ReadAt(0, header, kHeaderSize) == kHeaderSize && GetU32(header) == kCacheMagic &&
              file.GetFileLength() == uint64_t(GetU32(header + 12)) + kHeaderSize;
    if (ok && !checkOnly)
    {
        SubstanceOutputData& data = outputs[record.textureInstanceID];
        // Two records with the same instance ID share one entry, so pixels from an earlier read
        // are released before the entry is cleared.
        if (data.buffer != nullptr)
            SubstanceSystem::OnFree(data.buffer);
        std::memset(&data, 0, sizeof(data));
        ok = ReadCompressedOutput(file, record, data);
        if (!ok)
            outputs.erase(record.textureInstanceID);  // nothing short reaches the textures
    }
    file.Close();
    return ok;
}

bool ProceduralGenerationData::WriteCacheFile(const QorvaStr& folder, QorvaStr& path, const ProceduralTextureOutputRecord& record,
                                              const SubstanceOutputData& data) const
{
    path = folder + "/" + FileName(record);
    // An existing file is kept and reported as written when the record's upload state is 3 (baked)
    // or 4 (generated); the caller then lists its path as usual.
    if (IsFileCreated(path.c_str()) && (record.uploadState == 3 || record.uploadState == 4))
        return true;
    const size_t size = ChainSize(data, record);
    if (size == 0 || data.buffer == nullptr)
        return false;
    File file;
    if (!file.Open(path.c_str(), kFilePermissionWrite))
        return false;
    const bool ok = WriteCompressedOutput(file, data, size);
    file.Close();
    return ok;
}

// True only if the index lists something and every output record has a file that passes the header
// and length check. Pixels are not unpacked, so a later load can still fail on a damaged block.
bool ProceduralGenerationData::IsCachedDataAvailable() const
{
    const QorvaStr folder = GetCacheFolderName();
    std::vector<QorvaStr> names;
    if (!ReadCacheInfoFile(folder, nullptr, &names) || names.empty())
        return false;
    SubstanceCollectedOutputs unused;
    QorvaStr path;
    for (const ProceduralTextureOutputRecord& record : outputRecords)
        if (!ReadCacheFile(folder, path, unused, record, true))
            return false;
    return true;
}

// Fills `loaded` with the package identifiers read from disk and hands their pixels to the system.
// A false result can still come with some outputs loaded; SaveCachedOutputs takes the same set to
// skip those.
bool LoadCachedOutputs(ProceduralGenerationData& data, std::set<uint32_t>& loaded)
{
    if (!IsCachingBehavior(data.m_LoadingBehavior) || (data.m_Flags & kProceduralNoCache) != 0)
        return false;
    const QorvaStr folder = data.GetCacheFolderName();
    std::vector<QorvaStr> names;
    if (!ReadCacheInfoFile(folder, nullptr, &names) || names.empty())
        return false;
    SubstanceCollectedOutputs read;
    bool failed = false;
    for (const ProceduralTextureOutputRecord& record : data.outputRecords)
    {
        if (record.textureInstanceID == 0)
            continue;
        QorvaStr path;
        if (data.ReadCacheFile(folder, path, read, record, false))
            loaded.insert(record.PackageUID());
        else
        {
            // A file that cannot be used is deleted and unlisted at once, so the index rewritten
            // below names no file that failed here.
            DeleteFileOrDirectory(path.c_str());
            RemoveFirst(names, path);
            failed = true;
        }
    }
    // Ownership of the pixel buffers has to end somewhere: without a system to collect them, they
    // are freed here.
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetCollectedOutputs(read);
    else
        for (auto& entry : read)
            SubstanceSystem::OnFree(entry.second.buffer);
    if (names.empty())
    {
        DeleteFileOrDirectory(folder.c_str());
        return false;
    }
    const int64_t now = GetCurrentTimeSeconds();
    WriteCacheEntryInfo(folder, names, now);
    ActiveCache().MarkEntryUsed(folder, now);
    return !failed;
}

// Writes the outputs that did not come from the cache, then updates the index. The written flag is
// set only at the end, so a pass that leaves nothing listed can be tried again.
void SaveCachedOutputs(ProceduralGenerationData& data, const SubstanceCollectedOutputs& outputs, const std::set<uint32_t>& loaded)
{
    if (!IsCachingBehavior(data.m_LoadingBehavior) || (data.m_Flags & (kProceduralCacheWritten | kProceduralNoCache)) != 0)
        return;
    const QorvaStr folder = data.GetCacheFolderName();
    std::vector<QorvaStr> names;
    ReadCacheInfoFile(folder, nullptr, &names);
    // This copy of the index from before the loop tells new files from those already counted;
    // `names` changes as files are written.
    const std::vector<QorvaStr> before = names;
    std::vector<QorvaStr> written;
    for (const auto& entry : outputs)
    {
        const ProceduralTextureOutputRecord* record = nullptr;
        for (const ProceduralTextureOutputRecord& candidate : data.outputRecords)
            if (candidate.textureInstanceID == entry.first)
            {
                record = &candidate;
                break;
            }
        // Outputs without a matching record have no file name or format to write with, and loaded
        // ones already have their file.
        if (record == nullptr || loaded.count(record->PackageUID()) != 0)
            continue;
        QorvaStr path;
        if (data.WriteCacheFile(folder, path, *record, entry.second))
        {
            if (std::find(names.begin(), names.end(), path) == names.end())
                names.push_back(path);
            if (std::find(written.begin(), written.end(), path) == written.end())
                written.push_back(path);
        }
        else
        {
            // A failed write may leave a partial file, so it is removed from disk and from both
            // lists.
            DeleteFileOrDirectory(path.c_str());
            RemoveFirst(names, path);
            RemoveFirst(written, path);
        }
    }
    if (names.empty())
    {
        DeleteFileOrDirectory(folder.c_str());
        return;
    }
    // Only the files written now join the cache's accounting; those listed before are counted.
    for (const QorvaStr& path : written)
        if (std::find(before.begin(), before.end(), path) == before.end())
            ActiveCache().AddEntry(path, int64_t(GetFileLength(path.c_str())));
    WriteCacheEntryInfo(folder, names, GetCurrentTimeSeconds());
    data.m_Flags |= kProceduralCacheWritten;
}
