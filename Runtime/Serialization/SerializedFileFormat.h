#pragma once
// Shared definitions of the serialized-file format: the header, the records of the metadata and
// the engine's version texts that files are checked against.

#include "Foundation/Strings/QorvaString.h"
#include "Objects/BaseClasses/Object.h"

#include <cstdint>

enum
{
    kSerializedFileHeaderSize = 20,
    kLowestSerializedFileVersion = 2,
    kCurrentSerializedFileVersion = 17,
    kMonoBehaviourClassID = 114,
    kTerrainClassID = 218
};

// Results of SerializedFile::InitializeRead.
enum SerializedFileOpenResult
{
    kSerializedFileInvalid = -1,
    kSerializedFileReady = 0,
    kSerializedFileNewerVersion = 1
};

// The engine's version text (a build constant) and its data-compatibility tag.
const char* GetQorvaEngineVersion();
const char* GetQorvaDataCompatibilityTag();

// Whether a file's build target can be loaded by this player.
bool IsAcceptedBuildTarget(int32_t target);

// A file that a serialized file refers to.
struct FileIdentifier
{
    QorvaStr pathName;
    uint32_t guid[4] = {0, 0, 0, 0};
    int32_t type = 0;
};

// One entry of a file's object table.
struct SerializedObjectInfo
{
    int64_t localIdentifierInFile;
    uint32_t byteStart;  // includes the data offset
    uint32_t byteSize;
    int32_t typeID;
    int16_t classID;
    int16_t scriptTypeIndex;
    uint8_t flag;
};

inline bool operator==(const LocalSerializedObjectIdentifier& a, const LocalSerializedObjectIdentifier& b)
{
    return a.localSerializedFileIndex == b.localSerializedFileIndex && a.localIdentifierInFile == b.localIdentifierInFile;
}
