/*
 * Reads the version resource out of a PE file by plain file access and answers queries on it.
 * GetFileVersionInfoSizeW and GetFileVersionInfoW each open the file anew, follow the PE headers
 * to the resource section and descend its three directory levels to the data. The second call
 * copies the raw block behind a BlockHeader in the caller's buffer, so the size call comes first
 * to learn how large that buffer must be. VerQueryValueA then works on that buffer alone, walking
 * the node tree by key. It writes to the buffer as well, because converted strings are placed in
 * the room left after the raw block.
 */
#include "Platform/Windows/VersionResources.h"

#include "Platform/Windows/CodePages.h"
#include "Platform/Windows/WinKernel.h"

#include "Foundation/Strings/QorvaString.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr uint32_t kBlockMagic = 0x52455651; // "QVER"
// Caps the size a file may claim, which also keeps the size sums in the functions below far from
// overflowing 32 bits.
constexpr DWORD kMaxResourceSize = 1u << 20;
constexpr int kMaxSections = 96;
constexpr uint16_t kResourceTypeVersion = 16;

// The buffer GetFileVersionInfoW fills: a header, the raw block, then room for UTF-8 copies of the
// strings VerQueryValueA hands out.
struct BlockHeader
{
    // VerQueryValueA refuses a buffer without this value, so a buffer that GetFileVersionInfoW did
    // not fill is not walked.
    uint32_t magic;
    uint32_t rawSize;
    uint32_t spareSize;
    // Grows with each string handed out; the next copy starts at this offset in the spare room.
    uint32_t spareUsed;
};

// Owns the descriptor and closes it on every return path. Pass it by reference, since a copy would
// close the same descriptor a second time.
struct File
{
    int fd = -1;
    uint64_t size = 0;
    ~File()
    {
        if (fd >= 0)
            close(fd);
    }
    bool Read(uint64_t offset, void* out, size_t count) const
    {
        // Compares by subtraction so that a huge offset cannot wrap: with size 100 and offset 90,
        // a count of 11 exceeds the remaining 10 and fails.
        if (offset > size || count > size - offset)
            return false;
        size_t done = 0;
        while (done < count)
        {
            ssize_t n = pread(fd, static_cast<char*>(out) + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means the file became shorter after its size was taken; stopping here also
            // keeps the loop from spinning.
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool U16(uint64_t offset, uint16_t& v) const
    {
        uint8_t b[2];
        if (!Read(offset, b, 2))
            return false;
        // PE fields are little-endian; putting the bytes together by hand gives the same result on
        // any host and at any alignment.
        v = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint64_t offset, uint32_t& v) const
    {
        uint8_t b[4];
        if (!Read(offset, b, 4))
            return false;
        v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
};

struct Section
{
    uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

// On failure the descriptor may already be open; it stays in file, whose destructor closes it.
bool OpenFile(LPCWSTR fileName, File& file)
{
    if (fileName == nullptr || fileName[0] == 0)
        return false;
    char path[4096];
    // The length -1 converts the terminator too, which the loop below relies on. A path that does
    // not fit the array fails here.
    if (WideCharToMultiByte(CP_UTF8, 0, fileName, -1, path, sizeof(path), nullptr, nullptr) <= 0)
        return false;
    for (char* c = path; *c; ++c)
        if (*c == '\\')
            *c = '/';
    file.fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    // A regular file is required because st_size serves as the bound for every later read.
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    file.size = static_cast<uint64_t>(st.st_size);
    return true;
}

// Turns an address in the loaded image into a file offset. With a section at 0x3000 whose raw data
// starts at 0x1200, rva 0x3058 gives 0x1258.
bool RvaToOffset(const std::vector<Section, stl_allocator<Section, kMemUtility>>& sections, uint32_t rva, uint32_t size, uint64_t& offset)
{
    for (const Section& s : sections)
    {
        // Either size can be the larger one: raw data is padded in the file, and memory can extend
        // past the raw data.
        const uint32_t extent = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < extent)
        {
            const uint32_t within = rva - s.virtualAddress;
            // The part of a section beyond its raw data has no bytes in the file, so a range
            // reaching into it cannot be read.
            if (within > s.rawSize || size > s.rawSize - within)
                return false;
            offset = uint64_t(s.rawOffset) + within;
            return true;
        }
    }
    return false;
}

// The first entry of a resource directory (an id when wantedId >= 0, else any), as an offset in the
// resource section; subdirectory tells which kind the entry points at.
bool FindEntry(const File& file, uint64_t base, uint64_t directory, uint32_t resourceSize, int wantedId, uint32_t& target, bool& subdirectory)
{
    uint16_t named, ids;
    // A directory starts with a 16-byte header whose last two fields count the named entries and
    // the id entries that follow it.
    if (directory + 16 > base + resourceSize || !file.U16(directory + 12, named) || !file.U16(directory + 14, ids))
        return false;
    const uint32_t count = uint32_t(named) + ids;
    for (uint32_t i = 0; i < count; i++)
    {
        uint64_t entry = directory + 16 + 8ull * i;
        uint32_t name, data;
        if (entry + 8 > base + resourceSize || !file.U32(entry, name) || !file.U32(entry + 4, data))
            return false;
        const bool isId = (name & 0x80000000u) == 0;
        // With a negative wantedId nothing is skipped, so the first entry is taken.
        if (wantedId >= 0 && (!isId || name != static_cast<uint32_t>(wantedId)))
            continue;
        // The high bit marks a subdirectory and the rest is the offset: 0x80000018 means a
        // subdirectory at 0x18, counted from the start of the resource section and not from this
        // directory.
        subdirectory = (data & 0x80000000u) != 0;
        target = data & 0x7FFFFFFFu;
        return target < resourceSize;
    }
    return false;
}

// Finds the version resource: its file offset and size.
bool FindVersionResource(const File& file, uint64_t& offset, uint32_t& size)
{
    uint16_t mz;
    uint32_t peOffset, signature;
    if (!file.U16(0, mz) || mz != 0x5A4D || !file.U32(0x3C, peOffset) || !file.U32(peOffset, signature) || signature != 0x00004550)
        return false;
    const uint64_t coff = uint64_t(peOffset) + 4;
    uint16_t sectionCount, optionalSize, magic;
    if (!file.U16(coff + 2, sectionCount) || !file.U16(coff + 16, optionalSize) || sectionCount > kMaxSections)
        return false;
    const uint64_t optional = coff + 20;
    if (!file.U16(optional, magic) || (magic != 0x10B && magic != 0x20B))
        return false;
    // The two header kinds differ in the width of some fields, which moves the directory count
    // from 92 to 108.
    const uint64_t directoryCountAt = optional + (magic == 0x10B ? 92 : 108);
    uint32_t directoryCount, resourceRva, resourceSize;
    if (!file.U32(directoryCountAt, directoryCount) || directoryCount < 3)
        return false;
    // Each directory entry takes 8 bytes and the resource entry is the third, so two are stepped
    // over. For magic 0x10B that is 92 + 4 + 16 = 112 bytes into the optional header.
    const uint64_t resourceEntry = directoryCountAt + 4 + 2 * 8;
    if (resourceEntry + 8 > optional + optionalSize || !file.U32(resourceEntry, resourceRva) || !file.U32(resourceEntry + 4, resourceSize))
        return false;
    std::vector<Section, stl_allocator<Section, kMemUtility>> sections;
    // The section table begins where the optional header ends by its declared size, not by a fixed
    // one; its rows are 40 bytes.
    const uint64_t table = optional + optionalSize;
    for (uint16_t i = 0; i < sectionCount; i++)
    {
        Section s;
        const uint64_t at = table + 40ull * i;
        if (!file.U32(at + 8, s.virtualSize) || !file.U32(at + 12, s.virtualAddress) || !file.U32(at + 16, s.rawSize) ||
            !file.U32(at + 20, s.rawOffset))
            return false;
        sections.push_back(s);
    }
    uint64_t base;
    if (resourceRva == 0 || resourceSize < 16 || !RvaToOffset(sections, resourceRva, resourceSize, base))
        return false;
    // Type, then name, then language: three levels down to the data entry.
    uint32_t target;
    bool subdirectory;
    if (!FindEntry(file, base, base, resourceSize, kResourceTypeVersion, target, subdirectory) || !subdirectory)
        return false;
    // base + target is computed before the call, so target can serve as the input and be
    // overwritten as the output.
    if (!FindEntry(file, base, base + target, resourceSize, -1, target, subdirectory) || !subdirectory)
        return false;
    if (!FindEntry(file, base, base + target, resourceSize, -1, target, subdirectory) || subdirectory)
        return false;
    uint32_t dataRva;
    // The data entry holds an image address, unlike the directory offsets, so it goes through the
    // section table once more.
    if (uint64_t(target) + 16 > resourceSize || !file.U32(base + target, dataRva) || !file.U32(base + target + 4, size))
        return false;
    if (size < 6 || size > kMaxResourceSize)
        return false;
    return RvaToOffset(sections, dataRva, size, offset);
}

// One node of the VS_VERSIONINFO tree.
struct Node
{
    // The pointers refer to the block being walked and are valid as long as it is; just the key is
    // a copy.
    const uint8_t* start;
    uint16_t length;
    uint16_t valueLength;
    uint16_t type;
    QorvaStr key; // UTF-8
    const uint8_t* value;
    uint32_t valueBytes;
    const uint8_t* children;
    const uint8_t* end;
};

uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Padding is counted from the start of the block. The root's key ends at 6 + 32 = 38, so its value
// starts at 40.
const uint8_t* Align4(const uint8_t* base, const uint8_t* p)
{
    return base + ((static_cast<size_t>(p - base) + 3) & ~size_t(3));
}

// Reads the node at p inside [base, limit); false when it does not fit.
bool ReadNode(const uint8_t* base, const uint8_t* p, const uint8_t* limit, Node& node)
{
    if (p + 6 > limit)
        return false;
    node.start = p;
    node.length = Get16(p);
    node.valueLength = Get16(p + 2);
    node.type = Get16(p + 4);
    // Refusing lengths below the 6-byte header also ensures that FindChild moves forward with each
    // node.
    if (node.length < 6 || p + node.length > limit)
        return false;
    node.end = p + node.length;
    const uint8_t* k = p + 6;
    std::vector<WCHAR, stl_allocator<WCHAR, kMemUtility>> key;
    while (k + 2 <= node.end && Get16(k) != 0)
    {
        key.push_back(static_cast<WCHAR>(Get16(k)));
        k += 2;
    }
    // The key must end with its terminator inside the node.
    if (k + 2 > node.end)
        return false;
    k += 2;
    node.key.clear();
    if (!key.empty())
    {
        char utf8[1024];
        int n = WideCharToMultiByte(CP_UTF8, 0, key.data(), static_cast<int>(key.size()), utf8, sizeof(utf8), nullptr, nullptr);
        if (n <= 0)
            return false;
        node.key.assign(utf8, static_cast<size_t>(n));
    }
    node.value = Align4(base, k);
    // Text values count characters, binary ones bytes.
    node.valueBytes = node.type == 1 ? uint32_t(node.valueLength) * 2 : node.valueLength;
    // A value reaching past the node is shortened rather than refused: if 20 bytes are claimed and
    // 12 remain, 12 are used.
    if (node.value > node.end || node.valueBytes > static_cast<size_t>(node.end - node.value))
    {
        node.valueBytes = node.value <= node.end ? static_cast<uint32_t>(node.end - node.value) : 0;
        node.value = std::min(node.value, node.end);
    }
    node.children = std::min(Align4(base, node.value + node.valueBytes), node.end);
    return true;
}

// Tries the siblings in order. A malformed one ends the search, because the position of the next
// depends on its length. On false, child holds whatever was read last.
bool FindChild(const uint8_t* base, const Node& parent, const char* name, size_t nameLength, Node& child)
{
    for (const uint8_t* p = parent.children; p + 6 <= parent.end;)
    {
        if (!ReadNode(base, p, parent.end, child))
            return false;
        if (child.key.size() == nameLength && strncasecmp(child.key.c_str(), name, nameLength) == 0)
            return true;
        // A node's length leaves out the padding before its next sibling.
        p = Align4(base, child.end);
    }
    return false;
}
} // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle)
{
    if (handle != nullptr)
        *handle = 0;
    File file;
    uint64_t offset;
    uint32_t size;
    if (!OpenFile(fileName, file) || !FindVersionResource(file, offset, size))
    {
        SetLastError(1813); // ERROR_RESOURCE_TYPE_NOT_FOUND
        return 0;
    }
    // Room for the block and for UTF-8 copies of its strings (at most 3 bytes per UTF-16 unit).
    return static_cast<DWORD>(sizeof(BlockHeader) + size + size * 2 + 16);
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD length, void* data)
{
    File file;
    uint64_t offset;
    uint32_t size;
    if (data == nullptr || !OpenFile(fileName, file) || !FindVersionResource(file, offset, size))
    {
        SetLastError(1813);
        return FALSE;
    }
    // The spare room is not required here; a buffer without it still serves binary values, while
    // text queries fail for lack of room.
    if (length < sizeof(BlockHeader) + size)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    BlockHeader* header = static_cast<BlockHeader*>(data);
    uint8_t* raw = static_cast<uint8_t*>(data) + sizeof(BlockHeader);
    // The header is filled in after the read has succeeded, so a failed read leaves it untouched.
    if (!file.Read(offset, raw, size))
        return FALSE;
    header->magic = kBlockMagic;
    header->rawSize = size;
    header->spareSize = static_cast<uint32_t>(length - sizeof(BlockHeader) - size);
    header->spareUsed = 0;
    return TRUE;
}

BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length)
{
    if (buffer != nullptr)
        *buffer = nullptr;
    if (length != nullptr)
        *length = 0;
    const BlockHeader* header = static_cast<const BlockHeader*>(block);
    if (header == nullptr || subBlock == nullptr || buffer == nullptr || header->magic != kBlockMagic)
        return FALSE;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(header + 1);
    Node node;
    // The root is checked by its key before the path is followed from it.
    if (!ReadNode(base, base, base + header->rawSize, node) || strcasecmp(node.key.c_str(), "VS_VERSION_INFO") != 0)
        return FALSE;
    // Takes one name between backslashes per round. A path of backslashes alone leaves node at the
    // root, which selects the fixed information below.
    for (const char* p = subBlock; *p != 0;)
    {
        while (*p == '\\')
            p++;
        if (*p == 0)
            break;
        const char* end = std::strchr(p, '\\');
        const size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        // A separate node is needed, because FindChild writes its result while still reading the
        // parent's bounds.
        Node child;
        if (!FindChild(base, node, p, n, child))
            return FALSE;
        node = child;
        p += n;
    }
    if (node.start == base)
    {
        // The root's value is the fixed file information.
        if (node.valueBytes < sizeof(VS_FIXEDFILEINFO))
            return FALSE;
        uint32_t signature;
        // Copied rather than read through a cast, as the caller's buffer need not be aligned.
        std::memcpy(&signature, node.value, 4);
        if (signature != 0xFEEF04BDu)
            return FALSE;
        *buffer = const_cast<uint8_t*>(node.value);
        if (length != nullptr)
            *length = sizeof(VS_FIXEDFILEINFO);
        return TRUE;
    }
    // Binary values, such as the translation pairs, are handed out in place without using spare
    // room.
    if (node.type != 1)
    {
        *buffer = const_cast<uint8_t*>(node.value);
        if (length != nullptr)
            *length = node.valueBytes;
        return node.valueBytes > 0;
    }
    // A text value: handed out as a UTF-8 copy in the block's spare room.
    size_t units = node.valueBytes / 2;
    std::vector<WCHAR, stl_allocator<WCHAR, kMemUtility>> text(units);
    for (size_t i = 0; i < units; i++)
        text[i] = static_cast<WCHAR>(Get16(node.value + 2 * i));
    // Stored terminators are dropped here and a single one is added after conversion.
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    BlockHeader* writable = const_cast<BlockHeader*>(header);
    uint8_t* spare = const_cast<uint8_t*>(base) + header->rawSize;
    const uint32_t room = header->spareSize - header->spareUsed;
    int bytes = text.empty() ? 0 : WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // Each text query takes fresh room, so strings handed out earlier stay intact, and asking for
    // the same one twice uses room twice. Once it runs out, the query fails.
    if (bytes < 0 || static_cast<uint32_t>(bytes) + 1 > room)
        return FALSE;
    char* out = reinterpret_cast<char*>(spare + header->spareUsed);
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out, bytes, nullptr, nullptr);
    out[bytes] = 0;
    writable->spareUsed += static_cast<uint32_t>(bytes) + 1;
    *buffer = out;
    // The terminator is counted: "1.0" reports 4.
    if (length != nullptr)
        *length = static_cast<UINT>(bytes + 1);
    return TRUE;
}
