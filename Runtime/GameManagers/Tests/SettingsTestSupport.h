#pragma once
// Helpers of the settings tests: files written with the serialized-file writer and read back into
// manager objects, as the persistent manager does on load.

#include "Serialization/SerializedFile.h"
#include "Serialization/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

// A file path below the temporary folder, removed when the helper goes away.
class ScratchPath
{
public:
    explicit ScratchPath(const char* stem)
    {
        m_Path = std::string("/tmp/qorva_gm_") + stem + "_" + std::to_string((long)getpid());
    }
    ~ScratchPath() { unlink(m_Path.c_str()); }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// Writes `stored` as local id 1 of class `classID` into a file, then reads it into `target`.
// Returns whether the read went through the stored type tree (the field-by-name reader).
template<class Stored>
bool WriteThenReadObject(Stored& stored, int classID, Object& target, const SerializedFileWriteOptions& options)
{
    SerializedFileWriter writer(options);
    writer.AddObject(1, classID, stored);
    ScratchPath path("settings");
    EXPECT_TRUE(writer.WriteFile(path.Path().c_str()));
    SerializedFile* file = QORVA_NEW(SerializedFile, kMemSerialization)();
    const int result = file->InitializeRead(path.Path().c_str(), NULL, 7168, 0, 0, -1);
    EXPECT_EQ(kSerializedFileReady, result);
    const TypeTree* storedTree = NULL;
    bool throughTree = false;
    if (result == kSerializedFileReady)
    {
        EXPECT_EQ(classID, file->GetClassID(1));
        file->ReadObject(1, false, true, &storedTree, &throughTree, target);
    }
    file->Release();
    return throughTree;
}
