// The version the start-up banner prints is the one serialized files and archives carry: a file
// without type trees stamped with it loads, one stamped otherwise is refused.
#include "Files/Archive/ArchiveFormat.h"
#include "Foundation/Utilities/EngineVersion.h"
#include "Serialization/SerializationLog.h"
#include "Serialization/SerializedFile.h"
#include "Serialization/SerializedFileWriter.h"
#include "WindowsPlayer/EngineInitialization.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace enginebanner
{
struct Counted
{
    static const char* GetTypeString() { return "Counted"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    int32_t count = 3;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
    }
};

int gLogged = 0;
void CountLog(const char*, int, void*) { ++gLogged; }

// Opens a one-object file without type trees stamped with `version`; the open's result.
int OpenStamped(const std::string& version)
{
    SerializedFileWriteOptions options;
    options.typeTrees = false;
    options.engineVersion = version.c_str();
    SerializedFileWriter writer(options);
    Counted value;
    writer.AddObject(1, 21, value);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.Write(bytes);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qorva_engine_version_" + std::to_string(getpid()) + ".assets");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    SerializedFile* file = QORVA_NEW(SerializedFile, kMemSerialization)();
    const int result = file->InitializeRead(path.string().c_str(), NULL, 7168, 0, 0, -1);
    file->Release();
    std::filesystem::remove(path);
    return result;
}
} // namespace enginebanner

TEST(EngineVersion, FilesStampedWithTheBannersVersionLoad)
{
    using namespace enginebanner;
    // "<version> (<hash>)", the version a release of the form major.minor.patch, letter, number.
    const std::string banner = GetEngineVersionString();
    const size_t space = banner.find(" (");
    ASSERT_NE(space, std::string::npos) << banner;
    ASSERT_EQ(banner.back(), ')');
    const std::string version = banner.substr(0, space);
    const EngineVersion parsed = ParseVersion(version);
    EXPECT_EQ(parsed.major, 1);
    EXPECT_EQ(parsed.releaseType, EngineVersion::kFinal);
    EXPECT_EQ(parsed.buildNumber, 1);

    EXPECT_EQ(version, GetQorvaEngineVersion());
    EXPECT_EQ(version, kEngineVersionString);
    EXPECT_EQ(ArchiveStorageHeader().engineVersion, version.c_str());
    EXPECT_EQ(SerializedFileWriteOptions().engineVersion, version.c_str());

    SetSerializationLogObserver(CountLog, nullptr);
    gLogged = 0;
    EXPECT_EQ(OpenStamped(version), kSerializedFileReady);
    EXPECT_EQ(gLogged, 0);
    EXPECT_EQ(OpenStamped("5.6.2q1"), kSerializedFileInvalid);
    EXPECT_EQ(gLogged, 1);
    SetSerializationLogObserver(nullptr, nullptr);
}
