#pragma once
// Writes one serialized file of live engine objects. References between objects are stored as
// file-relative pairs: objects added to this file get file index 0, objects of other files are
// named with DeclareExternalObject (their file becomes an external reference in the order given).

#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SerializedFileWriter.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <map>
#include <string>
#include <type_traits>
#include <vector>

class Shader;
// Readies a shader for its file: it gains the demo's Direct3D 9 sub-programs (DemoD3D9.h).
void PrepareShaderForWriting(Shader& shader);

class DemoFileWriter
{
public:
    DemoFileWriter();
    ~DemoFileWriter();

    // Declares that `instanceID` is the object with `localID` in another file, named by path.
    void DeclareExternalObject(int instanceID, const char* filePath, int64_t localID);
    // Declares that an object of this file will have `localID`, so that objects written before it
    // can refer to it.
    void DeclareLocalObject(int instanceID, int64_t localID);

    template<class T>
    void Add(T& object, int64_t localID, int16_t scriptTypeIndex = -1)
    {
        if constexpr (std::is_same_v<T, Shader>)
        {
            PrepareShaderForWriting(object);
            m_Shaders.push_back(ShaderEntry{object.GetInstanceID(), localID});
        }
        DeclareLocalObject(object.GetInstanceID(), localID);
        Activate();
        m_Writer.AddObject(localID, object.GetClassID(), object, scriptTypeIndex);
        Deactivate();
    }
    // A script component of its own script type: its managed fields (streamed by `fields`, whose
    // Transfer mirrors the script's serialized fields) follow the component's own data, and the
    // type tree holds them too, so that it describes every byte of the object.
    template<class T, class Fields>
    void AddScriptComponent(T& object, int64_t localID, int16_t scriptTypeIndex, Fields* fields)
    {
        DeclareLocalObject(object.GetInstanceID(), localID);
        Activate();
        TypeTree tree(kMemTempAlloc);
        GenerateTypeTreeOf(object, tree, 0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        SerializedFileWriter::StreamValue<false>(object, bytes, kTransferFileData);
        if (fields != nullptr)
        {
            TypeTree fieldTree(kMemTempAlloc);
            GenerateTypeTreeOf(*fields, fieldTree, 0);
            AppendFieldNodes(tree, fieldTree);
            dynamic_array<uint8_t> fieldBytes(kMemTempAlloc);
            SerializedFileWriter::StreamValue<false>(*fields, fieldBytes, kTransferFileData);
            bytes.insert(bytes.end(), fieldBytes.begin(), fieldBytes.end());
        }
        m_Writer.AddObjectData(localID, object.GetClassID(), &tree, bytes.data(), bytes.size(), scriptTypeIndex);
        Deactivate();
    }
    template<class T>
    void AddScriptComponent(T& object, int64_t localID, int16_t scriptTypeIndex)
    {
        AddScriptComponent(object, localID, scriptTypeIndex, static_cast<NoFieldsTransfer*>(nullptr));
    }
    // An object stored as `fields` stream it (their Transfer mirrors the object's own): for values
    // the object's setters refuse in the tool (a manager that takes them only with its kit up).
    template<class T, class Fields>
    void AddAs(T& object, int64_t localID, Fields& fields)
    {
        DeclareLocalObject(object.GetInstanceID(), localID);
        Activate();
        TypeTree tree(kMemTempAlloc);
        GenerateTypeTreeOf(fields, tree, 0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        SerializedFileWriter::StreamValue<false>(fields, bytes, kTransferFileData);
        m_Writer.AddObjectData(localID, object.GetClassID(), &tree, bytes.data(), bytes.size(), -1);
        Deactivate();
    }
    // The script type entry `scriptTypeIndex` (the next one added) of a script object declared
    // before (local or external), with the script-type hash of its class name. The entry names
    // the script exactly as the behaviours' script references do; false for an undeclared script.
    bool AddScriptType(int scriptInstanceID, const char* className);
    // The index the next AddScriptType gives.
    int16_t NextScriptTypeIndex() const { return static_cast<int16_t>(m_ScriptTypeCount); }

    bool WriteFile(const std::string& path) const;
    // The shaders added to this file, in the order added (a game's registry names them).
    struct ShaderEntry
    {
        int instanceID;
        int64_t localID;
    };
    const std::vector<ShaderEntry>& GetShaders() const { return m_Shaders; }
    // Whether an object of this file was declared with this local id.
    bool HasLocalObject(int64_t localID) const
    {
        for (const auto& target : m_Targets)
            if (target.second.fileIndex == 0 && target.second.localID == localID)
                return true;
        return false;
    }

private:
    struct NoFieldsTransfer
    {
        static const char* GetTypeString() { return "NoFields"; }
        template<class TransferFunction> void Transfer(TransferFunction&) {}
    };
    // The children of the fields tree's root, appended under the root of `tree` in order.
    static void AppendFieldNodes(TypeTree& tree, const TypeTree& fields);
    void Activate();
    void Deactivate();
    static void MapInstanceID(int instanceID, struct LocalSerializedObjectIdentifier& out);

    struct Target
    {
        int32_t fileIndex;
        int64_t localID;
    };
    SerializedFileWriter m_Writer;
    std::map<int, Target> m_Targets;
    std::map<std::string, int32_t> m_Externals;
    int m_ScriptTypeCount = 0;
    std::vector<ShaderEntry> m_Shaders;
};
