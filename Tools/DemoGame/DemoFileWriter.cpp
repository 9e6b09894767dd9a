#include "DemoFileWriter.h"

#include "Objects/BaseClasses/ObjectServices.h"

namespace
{
SerializedFileWriteOptions FileDataOptions()
{
    SerializedFileWriteOptions options;
    options.transferFlags = kTransferFileData;
    return options;
}

const DemoFileWriter* gActive = nullptr;
PersistentManagerFunctions gSaved;
}

DemoFileWriter::DemoFileWriter() : m_Writer(FileDataOptions()) {}
DemoFileWriter::~DemoFileWriter() = default;

void DemoFileWriter::DeclareExternalObject(int instanceID, const char* filePath, int64_t localID)
{
    auto it = m_Externals.find(filePath);
    int32_t index;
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

void DemoFileWriter::AddScriptType(int32_t fileIndex, int64_t localID)
{
    LocalSerializedObjectIdentifier script;
    script.localSerializedFileIndex = fileIndex;
    script.localIdentifierInFile = localID;
    m_Writer.AddScriptType(script);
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
