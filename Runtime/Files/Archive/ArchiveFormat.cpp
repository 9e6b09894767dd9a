/*
 * Reads and writes the headers, block tables and directories of archives. Reading goes through
 * ArchiveByteReader, which buffers the accessor and stops at a limit; the read functions build on
 * it and return a result code that tells data that ended early from data that was refused. Every
 * count taken from the data is checked against the bytes left before a list is resized. The append
 * functions write the same fields in the same order as the block archive readers take them, and
 * the size functions calculate those lengths without writing, so a change to a layout has to be
 * made in all three places.
 */
#include "Files/Archive/ArchiveFormat.h"
#include "Files/FileSystem/PathHelpers.h"
#include "Foundation/Utilities/EngineVersion.h"
#include <algorithm>
#include <cstring>

const char* const kArchiveSignatureBlock = "QorvaFS";
const char* const kArchiveSignatureWeb = "QorvaWeb";
const char* const kArchiveSignatureRaw = "QorvaRaw";
const char* const kArchiveSignatureIndexed = "QorvaArchive";
// IsArchiveSignatureText searches only this array, so its strings must match the four constants
// above.
const char* const kArchiveSignatures[4] = { "QorvaFS", "QorvaWeb", "QorvaRaw", "QorvaArchive" };
const char* const kEngineVersionString = kEngineVersionText;

namespace
{
// Two 32-bit sizes and 16 bits of flags: 4 + 4 + 2.
const size_t kBlockRecordSize = 10;
// 8 + 8 + 4 bytes, and 1 for the zero byte of the path.
const size_t kNodeRecordMinSize = 21;   // offset, size, flags and an empty path
const size_t kLegacyNodeMinSize = 9;    // empty path, offset, size
const size_t kLegacyLevelSize = 8;
const uint32_t kMaxBlockArchiveVersion = 6;
}

bool IsArchiveSignatureText(const char* text)
{
    // The whole text has to match, including case; a longer text that merely starts with a
    // signature does not.
    for (const char* signature : kArchiveSignatures)
        if (strcmp(text, signature) == 0)
            return true;
    return false;
}

uint32_t GetArchiveHeaderSize(const ArchiveStorageHeader& header)
{
    // The 26 bytes are the version (4), the size (8), two table sizes and the flags (12), and the
    // zero bytes of the two version strings (2).
    uint32_t size = static_cast<uint32_t>(header.playerVersion.size() + header.engineVersion.size() + 26);
    // With this flag the signature counts as ten bytes whatever its length; otherwise it is its
    // text and a zero byte, 8 for "QorvaFS".
    if (header.flags & kArchiveTenByteSignature)
        return size + 10;
    return size + static_cast<uint32_t>(header.signature.size() + 1);
}

uint64_t GetArchiveBlockTableSize(size_t blockCount)
{
    // The 16-byte hash and the 4-byte block count come first, so three blocks take 20 + 30 = 50
    // bytes.
    return 20 + kBlockRecordSize * static_cast<uint64_t>(blockCount);
}

uint64_t GetArchiveDirectorySize(const ArchiveNodeList& nodes)
{
    // Starts with the 4-byte node count. One node with the path "a/b" adds 21 + 3, which makes 28.
    uint64_t size = 4;
    for (const ArchiveNode& node : nodes)
        size += kNodeRecordMinSize + node.path.size();
    return size;
}

uint32_t GetLegacyNodeFlags(const char* path)
{
    QorvaStr extension = FilePaths::GetPathNameExtension(path);
    if (extension.empty() || extension == "assets" || extension == "sharedAssets")
        return kNodeSerializedFile;
    return 0;
}

// ---- ArchiveByteReader ----------------------------------------------------------------------

ArchiveByteReader::ArchiveByteReader(FileAccessor& accessor, uint64_t position, uint64_t limit)
    : m_Accessor(accessor), m_Position(position), m_Limit(limit), m_BufferStart(0), m_BufferLength(0), m_Refused(false)
{
}

bool ArchiveByteReader::Fill()
{
    // Also keeps the subtraction below from wrapping when SetPosition went past the limit.
    if (m_Position >= m_Limit)
        return false;
    uint64_t want = std::min<uint64_t>(sizeof(m_Buffer), m_Limit - m_Position);
    uint64_t got = 0;
    // The number of bytes received decides, not the return value: a short read is used as far as
    // it goes, and only 0 bytes count as failure.
    m_Accessor.ReadAt(m_Position, want, m_Buffer, &got);
    m_BufferStart = m_Position;
    m_BufferLength = static_cast<size_t>(got);
    return got > 0;
}

// A failure part way leaves the bytes read so far in the destination and the position after them.
bool ArchiveByteReader::ReadBytes(void* destination, size_t count)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    while (count > 0)
    {
        // The buffer starts empty, so the first read fills it. After SetPosition a place still
        // inside the buffer is served from memory, and any other place causes a refill.
        if (m_Position < m_BufferStart || m_Position >= m_BufferStart + m_BufferLength)
            if (!Fill())
                return false;
        size_t offset = static_cast<size_t>(m_Position - m_BufferStart);
        // A value may lie across two fills: with 3 bytes left in the buffer, a 4-byte read takes
        // 3, refills and takes 1.
        size_t take = std::min(count, m_BufferLength - offset);
        memcpy(out, m_Buffer + offset, take);
        out += take;
        count -= take;
        m_Position += take;
    }
    return true;
}

bool ArchiveByteReader::ReadU16(uint16_t& value)
{
    uint8_t b[2];
    if (!ReadBytes(b, 2)) return false;
    // The high byte comes first: bytes 1 and 2 give 258.
    value = static_cast<uint16_t>((b[0] << 8) | b[1]);
    return true;
}

bool ArchiveByteReader::ReadU32(uint32_t& value)
{
    uint8_t b[4];
    if (!ReadBytes(b, 4)) return false;
    // Each byte is widened before the shift, because a plain uint8_t becomes a signed int and a
    // shift by 24 could reach its sign bit.
    value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return true;
}

bool ArchiveByteReader::ReadU64(uint64_t& value)
{
    uint32_t high, low;
    // The evaluation order of || matters here: the high half comes first in the data.
    if (!ReadU32(high) || !ReadU32(low)) return false;
    value = (uint64_t(high) << 32) | low;
    return true;
}

bool ArchiveByteReader::ReadString(QorvaStr& value, size_t maxLength)
{
    value.clear();
    for (;;)
    {
        char c;
        if (!ReadBytes(&c, 1))
            return false;
        if (c == 0)
            return true;
        // The zero byte is tested first, so a string of exactly maxLength characters passes. With
        // a maxLength of 3, "abc" is read and "abcd" is refused at the "d".
        if (value.size() >= maxLength)
        {
            // Nothing clears this again, so FailureCode reports a refusal for the rest of this
            // reader's life.
            m_Refused = true;
            return false;
        }
        value.push_back(c);
    }
}

// ---- Reading --------------------------------------------------------------------------------

int ReadBlockArchiveHeader(ArchiveByteReader& reader, ArchiveStorageHeader& header)
{
    if (!reader.ReadU32(header.version))
        return kArchiveReadShort;
    // Checked before anything else is read, since the fields of a higher version may be laid out
    // differently.
    if (header.version > kMaxBlockArchiveVersion)
        return kArchiveReadRefused;
    if (!reader.ReadString(header.playerVersion) || !reader.ReadString(header.engineVersion))
        return reader.FailureCode();
    if (!reader.ReadU64(header.size) || !reader.ReadU32(header.compressedBlockTableSize) ||
        !reader.ReadU32(header.uncompressedBlockTableSize) || !reader.ReadU32(header.flags))
        return kArchiveReadShort;
    // Equal sizes pass; a compressed size above the uncompressed one is taken as inconsistent.
    if (header.uncompressedBlockTableSize < header.compressedBlockTableSize)
        return kArchiveReadRefused;
    // With the check above, this bounds the compressed size as well.
    if (header.uncompressedBlockTableSize > kMaxArchiveBlockTableSize)
        return kArchiveReadRefused;
    return kArchiveReadOk;
}

int ReadArchiveBlockTable(ArchiveByteReader& reader, bool withDirectory, ArchiveBlockTable& table, ArchiveNodeList& nodes)
{
    // Both lists are emptied first, so an early failure leaves no entries from a previous read.
    table.blocks.clear();
    nodes.clear();
    uint32_t blockCount;
    if (!reader.ReadBytes(table.hash, sizeof(table.hash)) || !reader.ReadU32(blockCount))
        return kArchiveReadShort;
    // Counts come from the file: they must fit in the bytes that are left before anything is
    // allocated for them.
    if (blockCount > reader.Remaining() / kBlockRecordSize)
        return kArchiveReadShort;
    // The limit was found by dividing the bytes left, which cannot overflow as a product could: 95
    // bytes allow 9 records, so a count of 10 has already failed.
    table.blocks.resize(blockCount);
    for (ArchiveBlock& block : table.blocks)
        if (!reader.ReadU32(block.uncompressedSize) || !reader.ReadU32(block.compressedSize) || !reader.ReadU16(block.flags))
            return kArchiveReadShort;
    if (!withDirectory)
        return kArchiveReadOk;

    uint32_t nodeCount;
    if (!reader.ReadU32(nodeCount))
        return kArchiveReadShort;
    // Uses the smallest possible record. Longer paths can still exhaust the data, which the reads
    // in the loop detect.
    if (nodeCount > reader.Remaining() / kNodeRecordMinSize)
        return kArchiveReadShort;
    nodes.resize(nodeCount);
    for (ArchiveNode& node : nodes)
    {
        if (!reader.ReadU64(node.offset) || !reader.ReadU64(node.size) || !reader.ReadU32(node.flags))
            return kArchiveReadShort;
        if (!reader.ReadString(node.path))
            return reader.FailureCode();
    }
    return kArchiveReadOk;
}

int ReadLegacyArchiveHeader(ArchiveByteReader& reader, ArchiveStorageHeader& header, LegacyArchiveInfo& info)
{
    // Receives fields that are stepped over and not used.
    uint8_t skipped[20];
    uint32_t levelBound, levelCount;
    if (!reader.ReadU32(header.version))
        return kArchiveReadShort;
    if (!reader.ReadString(header.playerVersion) || !reader.ReadString(header.engineVersion))
        return reader.FailureCode();
    // Versions from 4 on carry 20 more bytes at this place; leaving them in would shift every
    // later field.
    if (header.version >= 4 && !reader.ReadBytes(skipped, 20))
        return kArchiveReadShort;
    if (!reader.ReadBytes(skipped, 4) || !reader.ReadU32(info.headerSize) || !reader.ReadU32(levelBound) || !reader.ReadU32(levelCount))
        return kArchiveReadShort;
    if (levelBound > levelCount)
        return kArchiveReadShort;
    if (levelCount == 0)
        return kArchiveReadRefused; // no level, no data
    if (levelCount > reader.Remaining() / kLegacyLevelSize)
        return kArchiveReadShort;
    // Each pass overwrites the same two fields, so the sizes of the last level remain: levels
    // (100, 300) and (250, 800) leave 250 and 800.
    for (uint32_t i = 0; i < levelCount; ++i)
        if (!reader.ReadU32(info.compressedSize) || !reader.ReadU32(info.uncompressedSize))
            return kArchiveReadShort;
    // Version 1 stores no complete size, so 0 stands for unknown.
    header.size = 0;
    if (header.version >= 2)
    {
        uint32_t completeSize;
        if (!reader.ReadU32(completeSize))
            return kArchiveReadShort;
        header.size = completeSize;
    }
    if (header.version >= 3 && !reader.ReadBytes(skipped, 4))
        return kArchiveReadShort;
    // There is a single header size in this layout, so both table sizes receive it.
    header.compressedBlockTableSize = info.headerSize;
    header.uncompressedBlockTableSize = info.headerSize;
    header.flags = 0;
    return kArchiveReadOk;
}

int ReadLegacyDirectory(ArchiveByteReader& reader, ArchiveNodeList& nodes)
{
    nodes.clear();
    uint32_t count;
    if (!reader.ReadU32(count))
        return kArchiveReadShort;
    if (count > reader.Remaining() / kLegacyNodeMinSize)
        return kArchiveReadShort;
    nodes.resize(count);
    for (ArchiveNode& node : nodes)
    {
        // Offsets and sizes are 32 bits here and follow the path, unlike in the block archive
        // directory; they are widened when stored.
        uint32_t offset, size;
        if (!reader.ReadString(node.path))
            return reader.FailureCode();
        if (!reader.ReadU32(offset) || !reader.ReadU32(size))
            return kArchiveReadShort;
        node.offset = offset;
        node.size = size;
        // This layout stores no flags, so they are derived from the path's extension.
        node.flags = GetLegacyNodeFlags(node.path.c_str());
    }
    return kArchiveReadOk;
}

// ---- Writing --------------------------------------------------------------------------------

void AppendU16(ArchiveBytes& out, uint16_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void AppendU32(ArchiveBytes& out, uint32_t value)
{
    // Shifts of 24, 16, 8 and 0 put the highest byte first, as ReadU32 expects.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void AppendU64(ArchiveBytes& out, uint64_t value)
{
    AppendU32(out, uint32_t(value >> 32));
    AppendU32(out, uint32_t(value));
}

void AppendString(ArchiveBytes& out, const QorvaStr& value)
{
    // The length is not stored, so a zero byte inside the value would end the string early when
    // read back.
    out.insert(out.end(), value.begin(), value.end());
    out.push_back(0);
}

void AppendArchiveHeader(ArchiveBytes& out, const ArchiveStorageHeader& header)
{
    // ReadBlockArchiveHeader starts after this field and takes the rest in exactly this order.
    AppendString(out, header.signature);
    AppendU32(out, header.version);
    AppendString(out, header.playerVersion);
    AppendString(out, header.engineVersion);
    AppendU64(out, header.size);
    AppendU32(out, header.compressedBlockTableSize);
    AppendU32(out, header.uncompressedBlockTableSize);
    AppendU32(out, header.flags);
}

void AppendBlockTableAndDirectory(ArchiveBytes& out, const ArchiveBlockTable& table, const ArchiveNodeList& nodes)
{
    // Mirrors ReadArchiveBlockTable with the directory included. The bytes added equal
    // GetArchiveBlockTableSize plus GetArchiveDirectorySize.
    out.insert(out.end(), table.hash, table.hash + sizeof(table.hash));
    AppendU32(out, static_cast<uint32_t>(table.blocks.size()));
    for (const ArchiveBlock& block : table.blocks)
    {
        AppendU32(out, block.uncompressedSize);
        AppendU32(out, block.compressedSize);
        AppendU16(out, block.flags);
    }
    AppendU32(out, static_cast<uint32_t>(nodes.size()));
    for (const ArchiveNode& node : nodes)
    {
        AppendU64(out, node.offset);
        AppendU64(out, node.size);
        AppendU32(out, node.flags);
        AppendString(out, node.path);
    }
}
