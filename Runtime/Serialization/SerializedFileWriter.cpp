/*
 * Collects objects, types, script references and external files in memory and lays them out as one
 * serialized file in the version and byte order given by the options. Adding an object sorts it by
 * local id and ties it to a type entry. Write then fixes the data positions, has WriteMetadata
 * emit the tables that refer to them, joins both parts and fills in the header last. From version
 * 9 the metadata comes before the object data, in older versions after it. Writing changes no
 * collected state, so everything must be added beforehand.
 */
#include "Serialization/SerializedFileWriter.h"

#include "Serialization/SwapEndian.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Appends values in the file's byte order; Align4 pads relative to the buffer's start.
class MetadataOut
{
public:
    // Keeps a reference to the buffer, so type trees that WriteMetadata appends directly to the
    // same buffer fall in sequence with the values put here.
    MetadataOut(dynamic_array<uint8_t>& out, bool swap) : m_Out(out), m_Swap(swap) {}
    template<class T>
    void Put(T value)
    {
        // value is a local copy, so swapping it does not disturb the caller's data.
        if (m_Swap)
            SwapEndianBytes(value);
        const size_t at = m_Out.size();
        // Grown by doubling: resize alone reallocates to the exact size, which made writing the
        // metadata of many objects quadratic.
        if (at + sizeof(T) > m_Out.capacity())
            m_Out.reserve(std::max(m_Out.capacity() * 2, at + sizeof(T)));
        m_Out.resize(at + sizeof(T));
        // Copied bytewise because the write position need not be aligned for T.
        std::memcpy(m_Out.data() + at, &value, sizeof(T));
    }
    // The terminating zero is copied too, so an empty string still takes one byte.
    void PutString(const QorvaStr& text) { m_Out.insert(m_Out.end(), text.c_str(), text.c_str() + text.size() + 1); }
    void Align4()
    {
        // With 5 bytes in the buffer this adds three zeros; at 8 it adds none.
        while (m_Out.size() % 4 != 0)
            m_Out.push_back(0);
    }

private:
    dynamic_array<uint8_t>& m_Out;
    bool m_Swap;
};

// Used for the header fields, which are big-endian whatever byte order the options choose.
void PutBigEndian32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Rounds up to a multiple of alignment, which must not be zero: 20 with alignment 8 gives 27 / 8 *
// 8 = 24, and 24 stays 24.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }
}

SerializedFileWriter::SerializedFileWriter(const SerializedFileWriteOptions& options) : m_Options(options) {}

// Returns the key that the object record stores: from version 17 the position in m_Types, before
// that the class id. Two script indices of class 114 therefore get two entries in version 17 but
// share one in version 16. When an entry already exists its tree is kept and the one passed in is
// not used.
int SerializedFileWriter::TypeKeyFor(int classID, int16_t scriptTypeIndex, const TypeTree* tree)
{
    const bool byPosition = m_Options.version >= 17;
    for (size_t i = 0; i < m_Types.size(); ++i)
        if (m_Types[i].classID == classID && (!byPosition || m_Types[i].scriptTypeIndex == scriptTypeIndex))
            return byPosition ? static_cast<int>(i) : classID;
    PendingType type{classID, scriptTypeIndex, TypeTree(kMemTypeTree), tree != NULL};
    if (tree != NULL)
        type.tree = *tree;
    m_Types.push_back(std::move(type));
    // Entries are only appended, so a position handed out earlier keeps pointing at the same type.
    return byPosition ? static_cast<int>(m_Types.size() - 1) : classID;
}

void SerializedFileWriter::AddObjectData(int64_t localID, int classID, const TypeTree* tree, const uint8_t* data,
                                         size_t size, int16_t scriptTypeIndex)
{
    PendingObject object{localID, classID, scriptTypeIndex, TypeKeyFor(classID, scriptTypeIndex, tree),
                         dynamic_array<uint8_t>(kMemSerialization)};
    // The bytes are copied, so the caller's buffer may go away after the call.
    object.data.assign(data, data + size);
    // Keeps the table sorted by local id; SerializedFile::GetHighestID relies on this when it
    // takes the last entry. An id already present is not replaced: the new object goes in front of
    // it.
    auto at = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID,
                               [](const PendingObject& o, int64_t id) { return o.localID < id; });
    m_Objects.insert(at, std::move(object));
}

// starts needs one position for each object, in the order of m_Objects. Write passes positions
// relative to the data offset from version 9, and positions from the file start below that.
void SerializedFileWriter::WriteMetadata(dynamic_array<uint8_t>& out, const std::vector<uint32_t>& starts) const
{
    const int v = m_Options.version;
    // Versions below 13 have no flag byte for trees, so there each listed type must be followed by
    // one.
    const bool trees = m_Options.typeTrees || v < 13;
    MetadataOut meta(out, m_Options.bigEndian);
    if (v >= 7)
        meta.PutString(m_Options.engineVersion);
    if (v >= 8)
        meta.Put<int32_t>(m_Options.buildTarget);
    if (v >= 13)
        meta.Put<uint8_t>(m_Options.typeTrees ? 1 : 0);
    // Below 13 a file has type trees exactly when it lists types.
    const bool listTypes = v >= 13 || m_Options.typeTrees;
    meta.Put<int32_t>(listTypes ? static_cast<int32_t>(m_Types.size()) : 0);
    for (size_t i = 0; listTypes && i < m_Types.size(); ++i)
    {
        const PendingType& type = m_Types[i];
        meta.Put<int32_t>(type.classID);
        bool isScript = false;
        if (v >= 17)
        {
            meta.Put<uint8_t>(0);
            meta.Put<int16_t>(type.scriptTypeIndex);
            isScript = type.classID == kMonoBehaviourClassID;
        }
        else if (v >= 13)
            isScript = type.classID < 0;
        if (v >= 13)
        {
            if (isScript)
            {
                // Stays zero when no hash was set for the script index. The loop does not stop at
                // a match, so the hash set last wins.
                std::array<uint32_t, 4> scriptHash = {0, 0, 0, 0};
                for (const auto& entry : m_ScriptTypeHashes)
                    if (entry.first == type.scriptTypeIndex)
                        scriptHash = entry.second;
                for (uint32_t word : scriptHash)
                    meta.Put<uint32_t>(word);
            }
            for (int w = 0; w < 4; ++w)
                meta.Put<uint32_t>(0);
        }
        if (trees)
        {
            // A type added without a tree still writes an empty one, which keeps the sequence of
            // records intact.
            TypeTree empty(kMemTempAlloc);
            (type.hasTree ? type.tree : empty).WriteStored(out, v, m_Options.bigEndian);
        }
    }
    if (v >= 7 && v <= 13)
        meta.Put<int32_t>(0);
    meta.Put<int32_t>(static_cast<int32_t>(m_Objects.size()));
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        const PendingObject& object = m_Objects[i];
        if (v >= 14)
        {
            // Needed before each id because records can end unaligned: in version 15 one takes 8 +
            // 12 + 4 + 1 = 25 bytes, so three zeros follow before the next.
            meta.Align4();
            meta.Put<int64_t>(object.localID);
        }
        else
            meta.Put<int32_t>(static_cast<int32_t>(object.localID));
        meta.Put<uint32_t>(starts[i]);
        meta.Put<uint32_t>(static_cast<uint32_t>(object.data.size()));
        meta.Put<int32_t>(object.typeKey);
        if (v < 17)
            meta.Put<int16_t>(static_cast<int16_t>(object.classID));
        if (v < 11)
            meta.Put<int16_t>(0);
        else if (v <= 16)
            meta.Put<int16_t>(object.scriptTypeIndex);
        if (v == 15 || v == 16)
            meta.Put<uint8_t>(0);
    }
    if (v >= 11)
    {
        meta.Put<int32_t>(static_cast<int32_t>(m_ScriptTypes.size()));
        for (const LocalSerializedObjectIdentifier& script : m_ScriptTypes)
        {
            meta.Put<int32_t>(script.localSerializedFileIndex);
            // Below version 14 the id is narrowed to 32 bits, as in the object table, so it has to
            // fit.
            if (v >= 14)
            {
                meta.Align4();
                meta.Put<int64_t>(script.localIdentifierInFile);
            }
            else
                meta.Put<int32_t>(static_cast<int32_t>(script.localIdentifierInFile));
        }
    }
    meta.Put<int32_t>(static_cast<int32_t>(m_Externals.size()));
    for (const FileIdentifier& external : m_Externals)
    {
        if (v >= 6)
            meta.PutString("");
        if (v >= 5)
        {
            for (uint32_t word : external.guid)
                meta.Put<uint32_t>(word);
            meta.Put<int32_t>(external.type);
        }
        meta.PutString(external.pathName);
    }
    if (v >= 5)
        meta.PutString("");
}

void SerializedFileWriter::Write(dynamic_array<uint8_t>& out) const
{
    const int v = m_Options.version;
    // Object positions: each object starts at a multiple of 8, so alignment inside its stream
    // (measured on absolute positions) matches the stream it was written as.
    std::vector<uint32_t> relativeStarts(m_Objects.size());
    size_t dataSize = 0;
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        // Sizes 5 and 10 give starts 0 and 8 and a total of 18; no padding follows the last
        // object.
        dataSize = AlignUp(dataSize, 8);
        relativeStarts[i] = static_cast<uint32_t>(dataSize);
        dataSize += m_Objects[i].data.size();
    }

    out.clear();
    // Reserves the header as zeros; its fields are filled in at the end, once the sizes are known.
    out.resize_initialized(kSerializedFileHeaderSize, 0);
    uint32_t metadataSize;
    uint32_t dataOffset;
    if (v >= 9)
    {
        // Built in a buffer of its own, so Align4 counts from the start of the metadata and its
        // size can be taken directly.
        dynamic_array<uint8_t> metadata(kMemTempAlloc);
        WriteMetadata(metadata, relativeStarts);
        metadataSize = static_cast<uint32_t>(metadata.size());
        out.insert(out.end(), metadata.begin(), metadata.end());
        // 16 is a multiple of 8, so the relative starts keep their 8-byte alignment in the file:
        // 65 bytes so far put the data at 80.
        dataOffset = static_cast<uint32_t>(AlignUp(out.size(), 16));
        out.reserve(dataOffset + dataSize);
        out.resize_initialized(dataOffset, 0);
        // From version 9 the byte order flag sits in the header; in older versions it is the first
        // byte of the metadata block.
        out[16] = m_Options.bigEndian ? 1 : 0;
        for (size_t i = 0; i < m_Objects.size(); ++i)
        {
            // Fills the gap up to the object's start with zeros. Starts ascend with the index, so
            // this never cuts off data already written.
            out.resize_initialized(dataOffset + relativeStarts[i], 0);
            out.insert(out.end(), m_Objects[i].data.begin(), m_Objects[i].data.end());
        }
    }
    else
    {
        // Objects first (positions count from the file start), the metadata at the end.
        dataOffset = 0;
        // The first object goes at 24, the next multiple of 8 after the 20-byte header.
        const size_t firstObject = AlignUp(kSerializedFileHeaderSize, 8);
        std::vector<uint32_t> absoluteStarts(relativeStarts);
        for (uint32_t& start : absoluteStarts)
            start += static_cast<uint32_t>(firstObject);
        out.reserve(firstObject + dataSize + 1);
        for (size_t i = 0; i < m_Objects.size(); ++i)
        {
            out.resize_initialized(absoluteStarts[i], 0);
            out.insert(out.end(), m_Objects[i].data.begin(), m_Objects[i].data.end());
        }
        // Taken before the byte order flag is added, so metadataSize counts that byte as well.
        const size_t metadataAt = out.size();
        out.push_back(m_Options.bigEndian ? 1 : 0);
        dynamic_array<uint8_t> metadata(kMemTempAlloc);
        WriteMetadata(metadata, absoluteStarts);
        out.insert(out.end(), metadata.begin(), metadata.end());
        metadataSize = static_cast<uint32_t>(out.size() - metadataAt);
    }
    PutBigEndian32(out.data(), metadataSize);
    PutBigEndian32(out.data() + 4, static_cast<uint32_t>(out.size()));
    PutBigEndian32(out.data() + 8, static_cast<uint32_t>(v));
    PutBigEndian32(out.data() + 12, dataOffset);
}

bool SerializedFileWriter::WriteFile(const char* path) const
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    Write(bytes);
    FILE* file = std::fopen(path, "wb");
    if (file == NULL)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write,
    // and a failure while closing also makes the result false.
    return std::fclose(file) == 0 && ok;
}

void SerializedFileWriter::SetScriptTypeHash(int16_t scriptTypeIndex, const uint32_t hash[4])
{
    // Appends without looking for an earlier entry of the same index; the hashes are written only
    // from version 13.
    m_ScriptTypeHashes.emplace_back(scriptTypeIndex, std::array<uint32_t, 4>{hash[0], hash[1], hash[2], hash[3]});
}
