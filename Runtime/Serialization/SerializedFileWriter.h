#pragma once
// Writes serialized files: the header and metadata of any supported format version, with or
// without type trees, in either byte order, and the objects' data streamed by the engine's own
// StreamedBinaryWrite with their trees built by ProxyTransfer. Used by tools and tests; the
// player itself only reads.

#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SerializedFileFormat.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TypeTree.h"

#include <array>
#include <utility>
#include <vector>

struct SerializedFileWriteOptions
{
    int version = kCurrentSerializedFileVersion;
    bool bigEndian = false;
    bool typeTrees = true;
    QorvaStr engineVersion = GetQorvaEngineVersion();
    int32_t buildTarget = 19;
    // Flags of the streaming pass. With kTransferFileData, references are written as file-relative
    // pairs through InstanceIDToLocalSerializedObjectIdentifier (a tool installs the mapping).
    uint32_t transferFlags = 0;
};

class SerializedFileWriter
{
public:
    explicit SerializedFileWriter(const SerializedFileWriteOptions& options);

    const SerializedFileWriteOptions& GetOptions() const { return m_Options; }

    // An object whose data is already streamed in the file's byte order. `tree` describes its
    // class (the first tree given for a type is stored); it may be null without type trees.
    void AddObjectData(int64_t localID, int classID, const TypeTree* tree, const uint8_t* data, size_t size,
                       int16_t scriptTypeIndex = -1);
    // Streams `value` (its Transfer with root "Base") in the file's byte order and records its tree.
    template<class T>
    void AddObject(int64_t localID, int classID, T& value, int16_t scriptTypeIndex = -1);

    void AddScriptType(const LocalSerializedObjectIdentifier& script) { m_ScriptTypes.push_back(script); }
    // The script-type hash stored with the type entries of that script-type index (zero otherwise).
    void SetScriptTypeHash(int16_t scriptTypeIndex, const uint32_t hash[4]);
    void AddExternal(const FileIdentifier& external) { m_Externals.push_back(external); }

    // The whole file. Objects are written in ascending order of local id.
    void Write(dynamic_array<uint8_t>& out) const;
    bool WriteFile(const char* path) const;

    // Streams a value with the given byte order into bytes (what AddObject stores).
    template<bool kSwap, class T>
    static void StreamValue(T& value, dynamic_array<uint8_t>& bytes, uint32_t flags = 0);

private:
    struct PendingObject
    {
        int64_t localID;
        int classID;
        int16_t scriptTypeIndex;
        int typeKey;
        dynamic_array<uint8_t> data;
    };
    struct PendingType
    {
        int classID;
        int16_t scriptTypeIndex;
        TypeTree tree;
        bool hasTree;
    };
    int TypeKeyFor(int classID, int16_t scriptTypeIndex, const TypeTree* tree);
    void WriteMetadata(dynamic_array<uint8_t>& out, const std::vector<uint32_t>& starts) const;

    SerializedFileWriteOptions m_Options;
    std::vector<PendingType> m_Types;
    std::vector<PendingObject> m_Objects;
    std::vector<LocalSerializedObjectIdentifier> m_ScriptTypes;
    std::vector<std::pair<int16_t, std::array<uint32_t, 4> > > m_ScriptTypeHashes;
    std::vector<FileIdentifier> m_Externals;
};

template<bool kSwap, class T>
void SerializedFileWriter::StreamValue(T& value, dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(flags, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    writer.TransferRoot(value);
    writer.GetCachedWriter().FinishWriting();
}

template<class T>
void SerializedFileWriter::AddObject(int64_t localID, int classID, T& value, int16_t scriptTypeIndex)
{
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTreeOf(value, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (m_Options.bigEndian)
        StreamValue<true>(value, bytes, m_Options.transferFlags);
    else
        StreamValue<false>(value, bytes, m_Options.transferFlags);
    AddObjectData(localID, classID, &tree, bytes.data(), bytes.size(), scriptTypeIndex);
}
