#pragma once
// Writes one serialized file of live engine objects. References between objects are stored as
// file-relative pairs: objects added to this file get file index 0, objects of other files are
// named with DeclareExternalObject (their file becomes an external reference in the order given).

#include "Serialization/SerializedFileWriter.h"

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
