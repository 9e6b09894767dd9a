/*
 * Opens a serialized file by checking its header, loading the whole metadata block and parsing it
 * into tables of types, objects, script references and externals, which the lookups then search by
 * local id. Control runs from InitializeRead through the header step to ParseMetadata, then to the
 * script derivation for versions below 11, and last to the class id fixes, which need the finished
 * tables. The header step sets the version, byte order and offsets that the later steps share.
 * Lookups belong after a kSerializedFileReady result, because a failed parse can leave the tables
 * partly filled.
 */
#include "Serialization/SerializedFile.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Serialization/FileCacheReader.h"
#include "Serialization/SerializationLog.h"
#include "Serialization/SwapEndian.h"
#include "Serialization/TransferBase.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
// Shared by all files. While it is null, GetAllObjectsWithFactory lists every object.
std::atomic<SerializedFile::ClassHasFactoryFunction> gClassHasFactory{NULL};

// The header words are big-endian whatever the file's byte-order byte says, so they never go
// through the metadata swap. Bytes 0, 0, 1, 2 give 258.
uint32_t ReadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A bounded cursor over the metadata: every read checks the bytes left and a failed read fails
// all later ones.
class MetadataCursor
{
public:
    MetadataCursor(const uint8_t* data, size_t size, bool swap) : m_Begin(data), m_Cursor(data), m_End(data + size), m_Swap(swap), m_Failed(false) {}

    template<class T>
    T Read()
    {
        // Zero-initialised, so a failed read yields zero and a caller may read several fields
        // before it asks Failed().
        T value{};
        if (m_Failed || Left() < sizeof(T))
        {
            m_Failed = true;
            return value;
        }
        // Copied instead of dereferenced, because strings and single bytes leave the cursor at
        // unaligned addresses.
        std::memcpy(&value, m_Cursor, sizeof(T));
        m_Cursor += sizeof(T);
        if (m_Swap)
            SwapEndianBytes(value);
        return value;
    }
    QorvaStr ReadString()
    {
        if (m_Failed)
            return QorvaStr();
        // The search stops at the end of the block, so a string without a terminator fails the
        // cursor instead of running past the buffer.
        const void* zero = std::memchr(m_Cursor, 0, Left());
        if (zero == NULL)
        {
            m_Failed = true;
            return QorvaStr();
        }
        QorvaStr text(reinterpret_cast<const char*>(m_Cursor), static_cast<const uint8_t*>(zero) - m_Cursor);
        // Steps over the terminator as well, which is why even an empty string takes one byte.
        m_Cursor = static_cast<const uint8_t*>(zero) + 1;
        return text;
    }
    void Skip(size_t n)
    {
        if (m_Failed || Left() < n)
            m_Failed = true;
        else
            m_Cursor += n;
    }
    void Align4()
    {
        // Alignment counts from the start of the metadata, not from the file or the memory
        // address. Offset 13 skips 3 bytes to 16, and offset 16 skips none.
        const size_t offset = static_cast<size_t>(m_Cursor - m_Begin);
        Skip(((offset + 3) & ~size_t(3)) - offset);
    }
    // Whether `count` entries of at least `minimumSize` bytes each can still follow.
    bool CountFits(int32_t count, size_t minimumSize)
    {
        // The negative test comes first, since the cast would turn -1 into a huge value. Passing
        // here bounds the later reserve and resize calls by the metadata size: 1000 entries of 16
        // bytes need 16000 bytes left.
        if (count < 0 || static_cast<uint64_t>(count) * minimumSize > Left())
            m_Failed = true;
        return !m_Failed;
    }
    size_t Left() const { return static_cast<size_t>(m_End - m_Cursor); }
    // Handed out by reference so the type tree reader can move the cursor past the nodes it
    // consumed.
    const uint8_t*& Cursor() { return m_Cursor; }
    const uint8_t* End() const { return m_End; }
    bool Failed() const { return m_Failed; }
    void Fail() { m_Failed = true; }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    bool m_Swap;
    bool m_Failed;
};

// The map entries own their trees through plain pointers, so the trees are deleted before the
// entries are cleared.
void FreeTypes(std::map<int, SerializedFile::SerializedType>& types)
{
    for (auto& entry : types)
        QORVA_DELETE(entry.second.typeTree, kMemTypeTree);
    types.clear();
}
}

SerializedFile::SerializedFile()
    : m_Reader(NULL), m_Objects(kMemSerialization), m_ScriptTypes(kMemSerialization), m_SwapBytes(false),
      m_HasTypeTrees(false), m_BuildTarget(-2), m_Version(0), m_ReadOffset(0), m_EndLimit(0), m_DataOffset(0),
      m_ObjectLimit(0), m_Flags(0), m_RefCount(1)
{
    // Nulled here because the destructor visits every slot, even when InitializeRead was never
    // called.
    for (CacheReaderBase*& image : m_ResourceImages)
        image = NULL;
}

SerializedFile::~SerializedFile()
{
    // The file owns the reader and the resource images passed to InitializeRead, also when that
    // call failed. Callers must not delete them.
    QORVA_DELETE(m_Reader, kMemFile);
    for (CacheReaderBase* image : m_ResourceImages)
        QORVA_DELETE(image, kMemFile);
    m_Externals.clear();
    m_ScriptTypes.clear();
    m_Objects.clear();
    FreeTypes(m_Types);
}

void SerializedFile::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The constructor starts the count at 1 for the creator.
    if (m_RefCount.fetch_sub(1) == 1)
        QORVA_DELETE(this, kMemSerialization);
}

void SerializedFile::SetClassHasFactoryFunction(ClassHasFactoryFunction function) { gClassHasFactory = function; }

int SerializedFile::InitializeRead(const QorvaStr& path, CacheReaderBase* resourceImages[kResourceImageCount],
                                   size_t cacheSize, uint32_t flags, size_t readOffset, int64_t endLimit)
{
    // Set before the other overload runs, which takes the reader's source name only when the path
    // is still empty.
    m_Path = path;
    FileCacheReader* reader = QORVA_NEW(FileCacheReader, kMemFile)(path, cacheSize);
    return InitializeRead(reader, resourceImages, flags, readOffset, endLimit);
}

int SerializedFile::InitializeRead(CacheReaderBase* reader, CacheReaderBase* resourceImages[kResourceImageCount],
                                   uint32_t flags, size_t readOffset, int64_t endLimit)
{
    m_Reader = reader;
    if (m_Path.empty())
        m_Path = reader->GetSourceName();
    m_ReadOffset = readOffset;
    // The limit is an absolute position in the source, not a length from readOffset. A negative
    // value means the end of the source.
    m_EndLimit = endLimit < 0 ? reader->GetSourceLength() : static_cast<size_t>(endLimit);
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages[i] = resourceImages != NULL ? resourceImages[i] : NULL;
    m_Flags = flags | kTransferPlayerData;
    return ReadHeaderAndMetadata();
}

int SerializedFile::ReadHeaderAndMetadata()
{
    const size_t length = m_Reader->GetSourceLength();
    // The order of the tests matters: the first ensures that the subtraction in the last cannot
    // wrap below zero.
    if (m_EndLimit < kSerializedFileHeaderSize || m_EndLimit > length || m_ReadOffset > m_EndLimit - kSerializedFileHeaderSize)
        return kSerializedFileInvalid;
    uint8_t header[kSerializedFileHeaderSize];
    m_Reader->ReadUncached(header, m_ReadOffset, kSerializedFileHeaderSize);
    const uint32_t metadataSize = ReadBigEndian32(header);
    const uint32_t fileSize = ReadBigEndian32(header + 4);
    const uint32_t version = ReadBigEndian32(header + 8);
    const uint32_t dataOffset = ReadBigEndian32(header + 12);
    m_Version = static_cast<int>(version);

    if (metadataSize == 0xFFFFFFFFu || version < kLowestSerializedFileVersion)
        return kSerializedFileInvalid;
    // Reported with its own result, so a caller can tell a file that is too new from a damaged
    // one.
    if (version > kCurrentSerializedFileVersion)
        return kSerializedFileNewerVersion;
    // A file is never shorter than its header; the sizes below are taken from fileSize - header.
    if (fileSize < kSerializedFileHeaderSize || fileSize == 0xFFFFFFFFu ||
        static_cast<uint64_t>(m_ReadOffset) + fileSize > m_EndLimit)
        return kSerializedFileInvalid;

    size_t metadataStart;
    size_t metadataBytes;
    uint8_t byteOrder;
    if (version < 9)
    {
        // Metadata at the end: the byte-order byte, then the metadata proper.
        if (metadataSize == 0 || metadataSize > fileSize - kSerializedFileHeaderSize)
            return kSerializedFileInvalid;
        // With a read offset of 0, a file size of 1000 and a metadata size of 200, the byte-order
        // byte is at 800, the metadata fills the 199 bytes from 801, and object data must end by
        // 800.
        const size_t byteOrderAt = m_ReadOffset + fileSize - metadataSize;
        m_Reader->ReadUncached(&byteOrder, byteOrderAt, 1);
        metadataStart = byteOrderAt + 1;
        metadataBytes = metadataSize - 1;
        // In these versions object positions already count from the start of the file, so nothing
        // is added to them.
        m_DataOffset = 0;
        m_ObjectLimit = fileSize - metadataSize;
    }
    else
    {
        // The metadata and the data offset must lie inside the file.
        if (dataOffset > fileSize || metadataSize > fileSize - kSerializedFileHeaderSize)
            return kSerializedFileInvalid;
        // From version 9 the byte order is in the header and the metadata follows the header
        // directly. Object positions are stored relative to the data offset.
        byteOrder = header[16];
        metadataStart = m_ReadOffset + kSerializedFileHeaderSize;
        metadataBytes = metadataSize;
        m_DataOffset = dataOffset;
        m_ObjectLimit = fileSize;
    }
    if (byteOrder > 1)
        return kSerializedFileInvalid;
    // Applies to the metadata, the type trees and the script references read from old objects.
    m_SwapBytes = byteOrder == 1;

    // The metadata may be zero bytes long, so at least one byte is requested. The parse then fails
    // on its first read.
    uint8_t* metadata = static_cast<uint8_t*>(QORVA_MALLOC(kMemSerialization, metadataBytes > 0 ? metadataBytes : 1));
    m_Reader->ReadUncached(metadata, metadataStart, metadataBytes);
    bool ok = ParseMetadata(metadata, metadataBytes);
    // Freed before the result is looked at, so success and failure both release it. Nothing that
    // was parsed may keep a pointer into this block.
    QORVA_FREE(kMemSerialization, metadata);
    // Versions below 11 store no script table. It has to be built before FixClassIDs, which
    // follows each object's script index into it.
    if (ok && m_Version < 11)
        ok = DeriveOldScriptReferences();
    if (!ok)
        return kSerializedFileInvalid;
    FixClassIDs();
    return kSerializedFileReady;
}

bool SerializedFile::ParseMetadata(const uint8_t* data, size_t size)
{
    // Fields are read strictly in stored order. Each version test below decides whether a field
    // exists at all, so a wrong test would shift everything after it.
    MetadataCursor in(data, size, m_SwapBytes);
    const int v = m_Version;

    if (v >= 7)
        m_EngineVersion = in.ReadString();
    if (v >= 8)
    {
        m_BuildTarget = in.Read<int32_t>();
        if (in.Failed())
            return false;
        // Tested before any type or object is read, so a file for another platform ends with this
        // message and not with a later parse failure.
        if (!IsAcceptedBuildTarget(m_BuildTarget))
        {
            SerializationLog(Format("The file can not be loaded because it was created for another build target that is not compatible with this platform.\nPlease make sure to build AssetBundles using the build target platform that it is used by.\nFile's Build target is: %d\n",
                                    m_BuildTarget),
                             __LINE__);
            return false;
        }
    }

    // Types.
    if (v >= 13)
        m_HasTypeTrees = in.Read<uint8_t>() != 0;
    const int32_t typeCount = in.Read<int32_t>();
    // Before version 13 there is no flag byte, and a type count above zero is what says that trees
    // are stored. With a count of 0, the engine version test at the end applies.
    if (v < 13)
        m_HasTypeTrees = typeCount > 0;
    // Four bytes is the class id alone, a lower bound for an entry in every version.
    if (!in.CountFits(typeCount, 4))
        return false;
    for (int32_t i = 0; i < typeCount; ++i)
    {
        SerializedType type;
        type.classID = in.Read<int32_t>();
        // The key must equal what objects store as their typeID: the class id before version 17,
        // the position in this list from 17 on, where several entries may share one class.
        int key = type.classID;
        bool isScript = false;
        if (v >= 17)
        {
            // The unsigned comparison rejects negative ids as well as large ones.
            if (static_cast<uint32_t>(type.classID) > 65535u)
            {
                SerializationLog(Format("Invalid serialized file version. File: \"%s\" uses new 32-bit ClassIDs and cannot be loaded with this version anymore.",
                                        m_Path.c_str()),
                                 __LINE__);
                return false;
            }
            type.flag = in.Read<uint8_t>();
            type.scriptTypeIndex = in.Read<int16_t>();
            key = i;
            // From 17 on a script entry is known by its class id, while versions 13 to 16 mark it
            // with a negative one.
            isScript = type.classID == kMonoBehaviourClassID;
        }
        else if (v >= 13)
            isScript = type.classID < 0;
        // The script hash precedes the type hash and is stored for script entries alone, so a
        // wrong isScript would misread the rest of the metadata.
        if (v >= 13)
        {
            if (isScript)
                for (uint32_t& word : type.scriptID)
                    word = in.Read<uint32_t>();
            for (uint32_t& word : type.typeHash)
                word = in.Read<uint32_t>();
        }
        // Has to come before the tree is read, because the tree reader gets the raw cursor and
        // does not see the failed state.
        if (in.Failed())
            return false;
        if (m_HasTypeTrees)
        {
            TypeTree* tree = QORVA_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
            if (!tree->ReadStored(in.Cursor(), in.End(), v, m_SwapBytes))
            {
                // The tree is not in m_Types yet, so the destructor would not find it.
                QORVA_DELETE(tree, kMemTypeTree);
                return false;
            }
            type.typeTree = tree;
        }
        SerializedType& slot = m_Types[key];
        // When a key repeats, the later entry wins and the tree of the earlier one is freed here.
        QORVA_DELETE(slot.typeTree, kMemTypeTree);
        slot = type;
    }

    // Read and dropped to keep the cursor in step with the object count that follows.
    if (v >= 7 && v <= 13)
        in.Read<int32_t>();

    // Object table.
    const int32_t objectCount = in.Read<int32_t>();
    // The smallest entry layout takes 20 bytes, so 16 is a loose bound that keeps the reserve in
    // proportion. The reads in the loop still check themselves.
    if (!in.CountFits(objectCount, 16))
        return false;
    m_Objects.reserve(static_cast<size_t>(objectCount));
    for (int32_t i = 0; i < objectCount; ++i)
    {
        SerializedObjectInfo info;
        if (v >= 14)
        {
            // The 64-bit ids start on a 4-byte boundary, and the odd-sized fields of the previous
            // entry can leave the cursor off it.
            in.Align4();
            info.localIdentifierInFile = in.Read<int64_t>();
        }
        else
            info.localIdentifierInFile = in.Read<int32_t>();
        const uint32_t byteStart = in.Read<uint32_t>();
        info.byteSize = in.Read<uint32_t>();
        info.typeID = in.Read<int32_t>();
        info.scriptTypeIndex = -1;
        info.flag = 0;
        if (v < 17)
            info.classID = in.Read<int16_t>();
        else
        {
            // From 17 on the class, script index and flag come from the type entry, so an object
            // with an unknown type fails the whole file.
            auto type = m_Types.find(info.typeID);
            if (type == m_Types.end())
                return false;
            info.classID = static_cast<int16_t>(type->second.classID);
            info.scriptTypeIndex = type->second.scriptTypeIndex;
            info.flag = type->second.flag;
        }
        // Versions below 11 have two bytes here that are passed over. Their script index stays -1
        // until DeriveOldScriptReferences fills it in.
        if (v < 11)
            in.Skip(2);
        else if (v <= 16)
            info.scriptTypeIndex = in.Read<int16_t>();
        if (v == 15 || v == 16)
            info.flag = in.Read<uint8_t>();
        // Stops before the zeros of a failed read can enter the table.
        if (in.Failed())
            return false;
        // The object's bytes must lie inside the file: 64-bit arithmetic, no wrap-around.
        const uint64_t start = static_cast<uint64_t>(byteStart) + m_DataOffset;
        // With a stored start of 100, a data offset of 4096 and a size of 50, the object spans
        // 4196 to 4246, and 4246 may not exceed m_ObjectLimit.
        const uint64_t end = start + info.byteSize;
        if (start > 0xFFFFFFFFull || end > 0xFFFFFFFFull || end > m_ObjectLimit)
            return false;
        // Lookups binary-search the table, so local ids must ascend.
        if (!m_Objects.empty() && m_Objects.back().localIdentifierInFile >= info.localIdentifierInFile)
            return false;
        // The kept start includes the data offset but not m_ReadOffset, which has to be added when
        // reading from the source.
        info.byteStart = static_cast<uint32_t>(start);
        m_Objects.push_back(info);
    }

    // Script types.
    if (v >= 11)
    {
        const int32_t scriptCount = in.Read<int32_t>();
        // Eight bytes is the file index plus a 32-bit id, the smallest form of an entry.
        if (!in.CountFits(scriptCount, 8))
            return false;
        m_ScriptTypes.reserve(static_cast<size_t>(scriptCount));
        for (int32_t i = 0; i < scriptCount; ++i)
        {
            LocalSerializedObjectIdentifier script;
            script.localSerializedFileIndex = in.Read<int32_t>();
            if (v >= 14)
            {
                in.Align4();
                script.localIdentifierInFile = in.Read<int64_t>();
            }
            else
                script.localIdentifierInFile = in.Read<int32_t>();
            m_ScriptTypes.push_back(script);
        }
    }

    // Externals: each entry takes at least its path's terminator.
    const int32_t externalCount = in.Read<int32_t>();
    if (!in.CountFits(externalCount, 1))
        return false;
    m_Externals.resize(static_cast<size_t>(externalCount));
    for (FileIdentifier& external : m_Externals)
    {
        // This string is not kept, but it must be consumed to reach the guid.
        if (v >= 6)
            in.ReadString();
        if (v >= 5)
        {
            for (uint32_t& word : external.guid)
                word = in.Read<uint32_t>();
            external.type = in.Read<int32_t>();
        }
        external.pathName = in.ReadString();
    }
    if (v >= 5)
        in.ReadString();
    // One test covers all the reads since the last check, because a failure stays set.
    if (in.Failed())
        return false;

    // Files without type trees must come from this engine version.
    if (!m_Objects.empty() && !m_HasTypeTrees && (m_Flags & kTransferBuiltinResources) == 0)
    {
        bool matches;
        // With a line break in the version string, the text after the break must equal the data
        // compatibility tag and the text before it is ignored. Without one, the whole string must
        // equal the engine version.
        const size_t lineBreak = m_EngineVersion.find('\n');
        if (lineBreak != QorvaStr::npos)
            matches = m_EngineVersion.compare(lineBreak + 1, QorvaStr::npos, GetQorvaDataCompatibilityTag()) == 0;
        else
            matches = m_EngineVersion == GetQorvaEngineVersion();
        if (!matches)
        {
            SerializationLog(Format("Invalid serialized file version. File: \"%s\". Expected version: ", m_Path.c_str()) +
                                 GetQorvaEngineVersion() + Format(". Actual version: %s.", m_EngineVersion.c_str()),
                             __LINE__);
            return false;
        }
    }
    return true;
}

// Old files keep a behaviour's script reference only in its data: find "m_Script" by walking the
// root's fixed-size children.
bool SerializedFile::DeriveOldScriptReferences()
{
    for (SerializedObjectInfo& info : m_Objects)
    {
        if (info.classID != kMonoBehaviourClassID)
            continue;
        auto type = m_Types.find(info.typeID);
        const TypeTree* tree = type != m_Types.end() ? type->second.typeTree : NULL;
        bool found = false;
        uint64_t offset = 0;
        // A behaviour whose type has no tree cannot be walked, so it ends in the failure below and
        // the file is refused.
        if (tree != NULL)
        {
            for (TypeTreeIterator child = tree->Root().FirstChild(); !child.IsNull(); child = child.Next())
            {
                const TypeTreeNode* node = child.GetNode();
                // A size of -1 means the length varies with the data, so the offsets of later
                // children cannot be computed.
                if (node->m_ByteSize == -1)
                    break;
                if (std::strcmp(child.Name(), "m_Script") == 0)
                {
                    found = true;
                    break;
                }
                offset += static_cast<uint32_t>(node->m_ByteSize);
                // A 1-byte child at offset 12 moves the offset to 13, and this rounds it up to 16,
                // where the next child starts.
                if (node->m_MetaFlag & kMetaAlignAfter)
                    offset = (offset + 3) & ~uint64_t(3);
            }
        }
        // The reference is two 32-bit values, 8 bytes, which must lie within this object's own
        // data.
        if (!found || offset + 8 > info.byteSize)
        {
            SerializationLog("Script extraction failure", __LINE__);
            return false;
        }
        int32_t pair[2];
        // The first value is the file index and the second the id within that file. They come
        // straight from the source, so the swap is done here by hand.
        m_Reader->ReadUncached(pair, m_ReadOffset + info.byteStart + offset, 8);
        if (m_SwapBytes)
        {
            SwapEndianBytes(pair[0]);
            SwapEndianBytes(pair[1]);
        }
        LocalSerializedObjectIdentifier script;
        script.localSerializedFileIndex = pair[0];
        script.localIdentifierInFile = pair[1];
        // Behaviours with the same script share one entry, and the index stored in the object is
        // the entry's position.
        auto it = std::find(m_ScriptTypes.begin(), m_ScriptTypes.end(), script);
        if (it == m_ScriptTypes.end())
        {
            m_ScriptTypes.push_back(script);
            // Taken anew because push_back may move the storage and leave the old iterator
            // dangling.
            it = m_ScriptTypes.end() - 1;
        }
        info.scriptTypeIndex = static_cast<int16_t>(it - m_ScriptTypes.begin());
    }
    return true;
}

void SerializedFile::FixClassIDs()
{
    for (SerializedObjectInfo& info : m_Objects)
    {
        // The index comes from the file, so it is tested against the table before use.
        if (info.classID == kMonoBehaviourClassID && info.scriptTypeIndex >= 0 &&
            static_cast<size_t>(info.scriptTypeIndex) < m_ScriptTypes.size())
        {
            const LocalSerializedObjectIdentifier& script = m_ScriptTypes[info.scriptTypeIndex];
            const int32_t n = script.localSerializedFileIndex;
            // File indices count from 1 here: n = 1 is m_Externals[0], and 0 or less names no
            // external.
            if (n > 0 && static_cast<size_t>(n) <= m_Externals.size() && script.localIdentifierInFile == 12000)
            {
                const FileIdentifier& external = m_Externals[n - 1];
                const bool defaultResourcesGUID = external.guid[0] == 0 && external.guid[1] == 0 &&
                                                  external.guid[2] == 14 && external.guid[3] == 0;
                // Either the guid or the path is enough. Files below version 5 store no guid, so
                // the path can still identify the entry.
                if (defaultResourcesGUID || external.pathName == "library/qorva default resources")
                {
                    info.classID = kTerrainClassID;
                    // The object no longer counts as a script, so GetProduceData reports no script
                    // for it. Its typeID is unchanged and still finds the same type tree.
                    info.scriptTypeIndex = -1;
                }
            }
        }
        // Each object is mapped once, and none of the new ids is itself an old one, so the order
        // of the cases does not matter.
        switch (info.classID)
        {
            case 241: info.classID = 240; break;
            case 243: info.classID = 273; break;
            case 245: info.classID = 272; break;
            case 1012: info.classID = 1011; break;
            default: break;
        }
    }
}

// Local ids strictly increase (the metadata parser refuses others), so a file whose ids run
// without gaps finds each id at its offset from the first; others are searched.
const SerializedObjectInfo* SerializedFile::FindObject(int64_t localID) const
{
    if (m_Objects.empty())
        return NULL;
    // The unsigned subtraction sends ids below the first to a huge offset that fails the size
    // test. With ids 1, 2, 3, id 3 is found at offset 2. With ids 1, 5, 9, id 5 gives offset 4,
    // past the table, and goes to the search.
    const uint64_t offset = static_cast<uint64_t>(localID) - static_cast<uint64_t>(m_Objects[0].localIdentifierInFile);
    if (offset < m_Objects.size() && m_Objects[offset].localIdentifierInFile == localID)
        return &m_Objects[offset];
    auto it = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID,
                               [](const SerializedObjectInfo& info, int64_t id) { return info.localIdentifierInFile < id; });
    // lower_bound stops at the first id that is not smaller, so equality must still be tested. The
    // pointer refers into the table and lasts as long as the file does.
    return it != m_Objects.end() && it->localIdentifierInFile == localID ? it : NULL;
}

int SerializedFile::GetClassID(int64_t localID) const
{
    const SerializedObjectInfo* info = FindObject(localID);
    // This is the id after FixClassIDs, which may differ from the one stored.
    return info != NULL ? info->classID : -1;
}

const TypeTree* SerializedFile::GetTypeTree(int64_t localID) const
{
    const SerializedObjectInfo* info = FindObject(localID);
    if (info == NULL)
        return NULL;
    auto type = m_Types.find(info->typeID);
    // Null stands both for an unknown object and for a type stored without a tree. The file keeps
    // ownership.
    return type != m_Types.end() ? type->second.typeTree : NULL;
}

bool SerializedFile::GetProduceData(int64_t localID, int& classID, LocalSerializedObjectIdentifier& script,
                                    int& memLabel) const
{
    const SerializedObjectInfo* info = FindObject(localID);
    // An unknown id leaves all the output arguments untouched.
    if (info == NULL)
        return false;
    classID = info->classID;
    if (info->scriptTypeIndex >= 0 && static_cast<size_t>(info->scriptTypeIndex) < m_ScriptTypes.size())
        script = m_ScriptTypes[info->scriptTypeIndex];
    else
    {
        // A missing or out-of-range script index is reported as file index -1 with id 0.
        script.localSerializedFileIndex = -1;
        script.localIdentifierInFile = 0;
    }
    memLabel = kMemBaseObject;
    return true;
}

void SerializedFile::GetAllObjectsWithFactory(dynamic_array<int64_t>& out) const
{
    // Loaded once, so the whole pass uses the same function even if another is set meanwhile. Ids
    // are appended in ascending order and out is not cleared first.
    ClassHasFactoryFunction hasFactory = gClassHasFactory.load();
    for (const SerializedObjectInfo& info : m_Objects)
        if (hasFactory == NULL || hasFactory(info.classID))
            out.push_back(info.localIdentifierInFile);
}

std::bitset<SerializedFile::kClassBitsetSize> SerializedFile::GetClassBitset() const
{
    std::bitset<kClassBitsetSize> bits;
    for (const SerializedObjectInfo& info : m_Objects)
        if (info.classID >= 0 && info.classID < kClassBitsetSize)
            bits.set(static_cast<size_t>(info.classID));
    return bits;
}
