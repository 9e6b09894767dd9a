/*
 * Members are laid end to end, so a member's offset is the sum of the sizes before it, and both
 * ways of making an archive keep that order. CreateTestArchive drives a creator through Begin, one
 * block mode, AddData and AddNode for each member, then Finish; MakeIndexedArchive puts the bytes
 * together in memory with BigEndianWriter. AllContent gives the same joined bytes to compare reads
 * with, and ReadNode fetches one node back through an open reader.
 */
#pragma once
// Building test archives with the engine's own creator, and writing the kinds it cannot write
// (indexed archives) byte by byte.

#include "Files/Archive/ArchiveStorageCreator.h"
#include "Files/Archive/ArchiveStorageReader.h"
#include "FilesTestSupport.h"

struct TestMember
{
    std::string path;
    std::string content;
    uint32_t flags;
};

// The defaults give LZ4 chunks of 128 KiB written without a temporary file. chunkSize has no
// effect when streamed is set, since a streamed block is begun without one.
struct TestArchiveOptions
{
    bool throughTemporaryFile = false;
    int compressionType = kCompressionLz4;
    uint64_t chunkSize = 131072;
    bool streamed = false;
};

// Joined, these members hold 200000 + 70000 + 20 + 0 = 270020 bytes, and "empty" sits at the very
// end of the data.
inline std::vector<TestMember> DefaultMembers()
{
    return {
        { "globalgamemanagers", PatternBytes(200000, 1, 16), kNodeSerializedFile },
        { "level0", PatternBytes(70000, 2, 4), kNodeSerializedFile },
        { "Resources/readme.txt", std::string("archive member text\n"), 0 },
        { "empty", std::string(), 0 },
    };
}

// Writes the members one after the other into one archive; answers whether Finish succeeded.
inline bool CreateTestArchive(const std::string& path, const std::vector<TestMember>& members, const TestArchiveOptions& options, uint32_t* crc = NULL)
{
    ArchiveStorageCreator creator;
    if (!creator.Begin(path.c_str(), options.throughTemporaryFile))
        return false;
    bool begun = options.streamed ? creator.BeginStreamedBlock(options.compressionType, 1)
                                  : creator.BeginChunkedBlocks(options.compressionType, 1, options.chunkSize);
    if (!begun)
        return false;
    uint64_t offset = 0;
    for (const TestMember& member : members)
    {
        if (!creator.AddData(member.content.data(), member.content.size()))
            return false;
        if (!creator.AddNode(member.path.c_str(), member.flags, offset, member.content.size()))
            return false;
        offset += member.content.size();
    }
    uint32_t ignored;
    return creator.Finish(crc ? crc : &ignored);
}

inline std::string AllContent(const std::vector<TestMember>& members)
{
    std::string all;
    for (const TestMember& member : members)
        all += member.content;
    return all;
}

// Reads a whole node through an open reader.
inline bool ReadNode(ArchiveStorageReader& reader, const ArchiveNode& node, std::string& out)
{
    out.assign(node.size, '\0');
    // A node without bytes succeeds before the reader is asked, because a read that starts at the
    // end of the data can be refused.
    if (node.size == 0)
        return true;
    uint64_t got = 0;
    if (!reader.Read(node.offset, node.size, &out[0], &got))
        return false;
    out.resize(got);
    return got == node.size;
}

class BigEndianWriter
{
public:
    BigEndianWriter& U8(uint8_t v) { m_Bytes.push_back(char(v)); return *this; }
    // Each width is split in two, high half first: U16(0x1234) appends 0x12, then 0x34.
    BigEndianWriter& U16(uint16_t v) { return U8(uint8_t(v >> 8)).U8(uint8_t(v)); }
    BigEndianWriter& U32(uint32_t v) { return U16(uint16_t(v >> 16)).U16(uint16_t(v)); }
    BigEndianWriter& U64(uint64_t v) { return U32(uint32_t(v >> 32)).U32(uint32_t(v)); }
    BigEndianWriter& Str(const std::string& s) { m_Bytes += s; return U8(0); }
    BigEndianWriter& Raw(const std::string& s) { m_Bytes += s; return *this; }
    size_t Size() const { return m_Bytes.size(); }
    const std::string& Bytes() const { return m_Bytes; }

private:
    std::string m_Bytes;
};

// An indexed ("QorvaArchive") archive of stored blocks holding the members.
inline std::string MakeIndexedArchive(const std::vector<TestMember>& members, uint32_t trailerVersion, uint32_t blockSize)
{
    std::string data = AllContent(members);
    BigEndianWriter archive;
    archive.Str("QorvaArchive").U64(0); // trailer position, patched below
    uint32_t dataOffset = static_cast<uint32_t>(archive.Size());
    archive.Raw(data);
    uint64_t trailer = archive.Size();
    BigEndianWriter tail;
    tail.U32(trailerVersion).Str("5.x.x").Str("1.0.0f1").Raw(std::string(16, '\0')).U32(0).U32(0);
    // Counted from the trailer's start: the 42 bytes written so far plus this 4-byte field give
    // 46, where the tables begin.
    uint32_t tableOffset = static_cast<uint32_t>(tail.Size() + 4);
    tail.U32(tableOffset);
    tail.U32(dataOffset).U32(static_cast<uint32_t>(members.size()));
    uint64_t offset = 0;
    for (const TestMember& member : members)
    {
        tail.U64(offset).U64(member.content.size()).U32(member.flags).Str(member.path);
        offset += member.content.size();
    }
    uint32_t blocks = static_cast<uint32_t>((data.size() + blockSize - 1) / blockSize);
    tail.U32(blocks);
    // One start per block plus a closing end, clamped to the data: 270020 bytes in blocks of 50000
    // give 0, 50000 and so on to 250000, then 270020.
    for (uint32_t j = 0; j <= blocks; ++j)
        tail.U64(std::min<uint64_t>(uint64_t(j) * blockSize, data.size()));
    for (uint32_t k = 0; k <= blocks; ++k)
        tail.U64(std::min<uint64_t>(uint64_t(k) * blockSize, data.size())).U32(0).U32(0);
    std::string bytes = archive.Bytes() + tail.Bytes();
    BigEndianWriter position;
    position.U64(trailer);
    // The position field follows the 12 letters and the NUL of the signature, so it starts at byte
    // 13.
    bytes.replace(13, 8, position.Bytes());
    return bytes;
}
