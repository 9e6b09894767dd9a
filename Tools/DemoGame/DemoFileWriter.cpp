/*
 * Stores live engine objects in a serialized file, with their references turned into pairs of a
 * file index and a local id. Declarations fill a table from instance ids to such pairs. Activate
 * swaps the engine's id lookup for one that reads this table while an object streams, and
 * Deactivate puts the saved lookup back. A target must therefore be declared before an object that
 * refers to it is added, and WriteFile comes last.
 */
#include "DemoFileWriter.h"

#include "Foundation/Hashes/MD5.h"
#include "Objects/BaseClasses/ObjectServices.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
SerializedFileWriteOptions FileDataOptions()
{
    SerializedFileWriteOptions options;
    options.transferFlags = kTransferFileData;
    return options;
}

// The lookup callback takes no context argument, so the writer in use is kept here. One writer
// streams at a time: a second Activate before Deactivate would save the replaced functions as if
// they were the engine's own.
const DemoFileWriter* gActive = nullptr;
PersistentManagerFunctions gSaved;
}

DemoFileWriter::DemoFileWriter() : m_Writer(FileDataOptions()) {}
DemoFileWriter::~DemoFileWriter() = default;

void DemoFileWriter::DeclareExternalObject(int instanceID, const char* filePath, int64_t localID)
{
    auto it = m_Externals.find(filePath);
    int32_t index;
    // Index 0 means this file, so external files count from 1: the first new path gets 1, the
    // second 2, and a path seen before keeps its number.
    if (it == m_Externals.end())
    {
        FileIdentifier external;
        external.pathName = filePath;
        m_Writer.AddExternal(external);
        index = static_cast<int32_t>(m_Externals.size()) + 1;
        m_Externals.emplace(filePath, index);
    }
    else
        index = it->second;
    m_Targets[instanceID] = Target{index, localID};
}

void DemoFileWriter::DeclareLocalObject(int instanceID, int64_t localID) { m_Targets[instanceID] = Target{0, localID}; }

bool DemoFileWriter::AddScriptType(int scriptInstanceID, const char* className)
{
    auto target = m_Targets.find(scriptInstanceID);
    if (target == m_Targets.end())
        return false;
    LocalSerializedObjectIdentifier script;
    script.localSerializedFileIndex = target->second.fileIndex;
    script.localIdentifierInFile = target->second.localID;
    const int16_t index = static_cast<int16_t>(m_ScriptTypeCount++);
    m_Writer.AddScriptType(script);
    uint8_t digest[16];
    ComputeMD5(className, static_cast<int32_t>(std::strlen(className)), digest);
    uint32_t hash[4];
    std::memcpy(hash, digest, sizeof(hash));
    m_Writer.SetScriptTypeHash(index, hash);
    return true;
}

void DemoFileWriter::AppendFieldNodes(TypeTree& tree, const TypeTree& fields)
{
    int32_t nextIndex = 0;
    for (const TypeTreeNode& node : tree.GetNodes())
        nextIndex = std::max(nextIndex, node.m_Index + 1);
    tree.GetNode(0).m_ByteSize = -1;  // the fields make the object's size variable
    // The new index of the latest node at each depth, so that each node finds its parent.
    std::vector<size_t> lastAtDepth = {0};
    for (size_t i = 1; i < fields.GetNodeCount(); ++i)
    {
        const TypeTreeNode& source = fields.GetNode(i);
        // Cutting the list to the source's depth leaves its parent's new index last: for a node at
        // level 2 the entries of levels 0 and 1 stay. The loop starts at node 1 because the
        // fields' own root is not copied.
        lastAtDepth.resize(source.m_Level);
        const TypeTreeIterator added = tree.AddChild(TypeTreeIterator(&tree, lastAtDepth.back()));
        const size_t index = added.GetIndex();
        lastAtDepth.push_back(index);
        TypeTreeNode& node = tree.GetNode(index);
        node.m_Version = source.m_Version;
        node.m_IsArray = source.m_IsArray;
        node.m_ByteSize = source.m_ByteSize;
        node.m_MetaFlag = source.m_MetaFlag;
        // The copied indices continue after the highest one in the tree: with 7 as the highest,
        // nextIndex is 8 and a source index of 1 becomes 9. A negative index stays -1.
        node.m_Index = source.m_Index >= 0 ? nextIndex + source.m_Index : -1;
        tree.SetTypeName(index, fields.GetString(source.m_TypeStrOffset));
        tree.SetFieldName(index, fields.GetString(source.m_NameStrOffset));
    }
}

bool DemoFileWriter::WriteFile(const std::string& path) const { return m_Writer.WriteFile(path.c_str()); }

// While an object streams, references resolve through this file's table; unknown ids are null.
void DemoFileWriter::MapInstanceID(int instanceID, LocalSerializedObjectIdentifier& out)
{
    out.localSerializedFileIndex = 0;
    out.localIdentifierInFile = 0;
    auto it = gActive->m_Targets.find(instanceID);
    if (it == gActive->m_Targets.end())
        return;
    out.localSerializedFileIndex = it->second.fileIndex;
    out.localIdentifierInFile = it->second.localID;
}

void DemoFileWriter::Activate()
{
    gActive = this;
    gSaved = GetPersistentManagerFunctions();
    static PersistentManagerFunctions functions;
    functions = gSaved;
    functions.instanceIDToLocalIdentifier = &MapInstanceID;
    SetPersistentManagerFunctions(&functions);
}

void DemoFileWriter::Deactivate()
{
    SetPersistentManagerFunctions(&gSaved);
    gActive = nullptr;
}
