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
        DeclareLocalObject(object.GetInstanceID(), localID);
        Activate();
        m_Writer.AddObject(localID, object.GetClassID(), object, scriptTypeIndex);
        Deactivate();
    }
    // A script component whose managed fields follow its own in the stream: writeFields streams
    // them (in the streamed layout of script fields) after the component's own data.
    template<class T, class WriteFields>
    void AddWithScriptFields(T& object, int64_t localID, WriteFields writeFields)
    {
        DeclareLocalObject(object.GetInstanceID(), localID);
        Activate();
        TypeTree tree(kMemTempAlloc);
        GenerateTypeTreeOf(object, tree, 0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        SerializedFileWriter::StreamValue<false>(object, bytes, kTransferFileData);
        dynamic_array<uint8_t> fields(kMemTempAlloc);
        MemoryStreamWriter provider(fields);
        StreamedBinaryWrite<false> writer;
        writer.Init(kTransferFileData, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        writeFields(writer);
        writer.GetCachedWriter().FinishWriting();
        bytes.insert(bytes.end(), fields.begin(), fields.end());
        m_Writer.AddObjectData(localID, object.GetClassID(), &tree, bytes.data(), bytes.size());
        Deactivate();
    }
    void AddScriptType(int32_t fileIndex, int64_t localID);

    bool WriteFile(const std::string& path) const;

private:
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
};
