// Loading bundles from files, bytes and the disk cache: archives of an independent Python packer
// (stored, LZ4, LZMA, streamed LZMA) at an offset in a file and as bytes, synchronously and through
// the Background Workers queue and the preload manager; the CRC against zlib's, the result codes
// logged once, the memory folders and the cache entries with their header, lock and compression.
#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleManager.h"
#include "AssetBundles/AssetBundleServices.h"
#include "GameManagers/Downloads/AssetBundleLoadServices.h"
#include "GameManagers/Loading/SceneLoadServices.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "AssetBundles/AssetBundleStreamLoadOperation.h"
#include "Files/Archive/ArchiveRedirect.h"
#include "Files/FileSystem/FileSystem.h"
#include "Files/FileSystem/MemoryFileSystem.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Jobs/BackgroundJobQueue.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/AssetCache.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace bundle_sources
{
// The fixture's line list while a test runs, null outside of it.
std::vector<std::string>* gLines = nullptr;

// Records every message the listener gets, so a check that exactly one line was logged also rules
// out other messages.
void Capture(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gLines != nullptr)
        gLines->push_back(message.c_str());
}

// A file that cannot be opened gives an empty string and no failure, so callers notice it only in
// their comparisons.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces an existing file. The stream is a temporary that closes at the end of the statement, so
// the bytes are on hand for the next reader when this returns.
void WriteAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Counts the lines that contain the text. A line containing it twice still counts once.
size_t Count(const std::vector<std::string>& lines, const std::string& text)
{
    size_t n = 0;
    for (const std::string& line : lines)
        n += line.find(text) != std::string::npos;
    return n;
}

// Bytes that compress, but not to nothing.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    // A fixed start value gives the same bytes for the same size in each run, so archives and
    // their CRCs can be repeated.
    uint32_t state = 7;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1103515245u + 12345u;
        // Every fifth byte is the top byte of the generator, and the others follow the letters a
        // to k by position: index 12 is no multiple of 5 and 12 % 11 is 1, so it holds 'b'.
        bytes[i] = static_cast<char>(i % 5 == 0 ? state >> 24 : 'a' + i % 11);
    }
    return bytes;
}

// A finished archive on disk together with the CRC the loader is expected to calculate for it.
struct Packed
{
    std::string path;
    uint32_t crc;
};

// Gives each test its own directory, disk cache, persistent manager and job queue, and collects
// the log. All of these are process-wide services, so what SetUp starts TearDown has to stop, or
// the next test inherits it.
class BundleSources : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Root = fs::path(testing::TempDir()) / ("qorva_bundle_sources_" + std::to_string(getpid()));
        // Clears what a run with the same process id may have left after it was cut off.
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
        const char* old = getenv("XDG_DATA_HOME");
        // Remembered apart from the value, because a variable that is not set and one set to an
        // empty text have to be restored differently.
        m_HadHome = old != nullptr;
        m_OldHome = old ? old : "";
        // Has to come before the caching manager is set up, so that the cache lands under the
        // test's directory and the user's own cache stays untouched.
        setenv("XDG_DATA_HOME", (m_Root / "data").c_str(), 1);
        CreatePersistentManager();
        GetCachingManager().SetUp();
        // Without the wait a test could ask for entries before the cache is ready.
        GetCachingManager().GetCurrentCache().WaitUntilReady();
        GetCachingManager().compressionEnabled = true;
        GetBackgroundJobQueue().Init(2);
        gLines = &m_Lines;
        // Installed last, so messages from the set-up itself do not end up in the lines a test
        // counts.
        SetLogMessageListener(Capture);
    }
    void TearDown() override
    {
        // Removed first, since the services stopped below may still log.
        SetLogMessageListener(nullptr);
        gLines = nullptr;
        // Goes in the reverse of the order of use: first the manager whose operations use the
        // queue and the persistent manager, then the queue, then the persistent manager.
        ReleasePreloadManager();
        GetBackgroundJobQueue().Shutdown();
        DestroyPersistentManager();
        DestroyArchiveRedirect();
        GetFileSystem().Unmount(GetFileSystem().GetMemoryFileSystem());
        if (m_HadHome)
            setenv("XDG_DATA_HOME", m_OldHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        // Takes the cache along, which lies in the "data" folder below the root.
        fs::remove_all(m_Root);
    }

    // The bundle object in the engine writer's serialized file.
    std::string BundleFile()
    {
        // The object is needed only to be written. It is destroyed before returning, so a bundle a
        // test finds later came from an archive and not from here.
        AssetBundle* bundle = NewObject<AssetBundle>(kMemBaseObject);
        bundle->SetName("level_bundle");
        // The file name without folder and extension becomes the scene name "bundlelevel" that the
        // tests ask the manager for.
        bundle->m_Container.emplace("assets/scenes/bundlelevel.qorvascene", AssetInfo());
        bundle->m_AssetBundleName.Assign("level_bundle", kMemString);
        bundle->m_IsStreamedSceneAssetBundle = true;
        bundle->RebuildLookups();
        const fs::path path = m_Root / "bundle.assets";
        SerializedFileWriter writer((SerializedFileWriteOptions()));
        writer.AddObject(1, kClassIDAssetBundle, *bundle);
        EXPECT_TRUE(writer.WriteFile(path.c_str()));
        DestroySingleObject(bundle);
        return path.string();
    }

    // Packs members with the Python packer; the CRC is zlib's of the uncompressed stream.
    Packed Pack(const std::string& name, const char* mode, int prefix, const std::vector<std::string>& members)
    {
        // Starts with CRC 0, which stays if the packer writes nothing, so a caller can recognise a
        // failed run.
        Packed packed{(m_Root / name).string(), 0};
        // The prefix is the number of bytes the packer puts in front of the archive. Loading from
        // the file has to pass the same number as offset.
        std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_BUNDLE_PACKER + " " + packed.path + " " + mode + " " + std::to_string(prefix);
        for (const std::string& member : members)
            command += " '" + member + "'";
        const fs::path out = m_Root / (name + ".crc");
        // The packer prints the CRC to its standard output, which is sent to a file beside the
        // archive and read back below.
        command += " > " + out.string();
        EXPECT_EQ(0, std::system(command.c_str())) << command;
        std::ifstream(out) >> packed.crc;
        return packed;
    }
    Packed SceneBundle(const std::string& name, const char* mode, int prefix)
    {
        const fs::path resource = m_Root / "resource.bin";
        // Large enough for more than two blocks of 131,072 bytes, which together hold 262,144, so
        // conversion and caching work on several blocks.
        WriteAll(resource, Pattern(300000));
        return Pack(name, mode, prefix, {"CAB-5e1f00=" + BundleFile() + ":4", "CAB-5e1f00.resS=" + resource.string() + ":0"});
    }

    // Runs the preload manager's main-thread part until the operation is integrated.
    void WaitForIntegration(AssetBundleLoadOperation* operation)
    {
        // An operation is integrated only while somebody calls the update, so an asynchronous load
        // needs this loop to finish. There is no timeout: an operation that never gets done hangs
        // the test. The short sleep leaves time to the background threads.
        while (operation->GetState() != AsyncOperation::kDone)
        {
            GetPreloadManager().UpdatePreloading();
            Thread::Sleep(0.001);
        }
    }

    fs::path m_Root;
    // Grows over the whole test unless the test clears it, so a count without a clear before it
    // covers everything logged since the start.
    std::vector<std::string> m_Lines;
    std::string m_OldHome;
    bool m_HadHome = false;
};

// Filled with the CRC that was passed in, the one calculated from the data and the bundle's name,
// in this order.
const char* const kMismatch = "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'";
}  // namespace bundle_sources
using namespace bundle_sources;

// Runs 4 kinds of archive through 4 sources with a right and a wrong CRC, 32 loads in all. Each
// round has to leave nothing behind, because all of them register the same bundle and scene name.
TEST_F(BundleSources, EveryKindLoadsFromAFileAtAnOffsetAndFromBytesWithItsCRC)
{
    struct Case
    {
        const char* mode;
        // Whether a bundle in a file can be read in place. If not, even a load from a file is
        // converted into a memory folder.
        bool randomAccess;
    };
    const Case kinds[] = {{"stored", true}, {"lz4", true}, {"lzma", true}, {"lzma-streamed", false}};
    enum Source { kFile, kFileAsync, kMemory, kMemoryAsync };
    for (const Case& kind : kinds)
    {
        // The archive starts at byte 333. The file sources get that offset, while the memory
        // sources get the bytes with the prefix already cut off.
        const Packed packed = SceneBundle(std::string(kind.mode) + ".bundle", kind.mode, 333);
        // A CRC of 0 passed to a load asks for no check, so with 0 here the rounds with the right
        // CRC would test nothing.
        ASSERT_NE(packed.crc, 0u);
        const std::string whole = ReadAll(packed.path);
        const std::string bytes = whole.substr(333);
        for (Source source : {kFile, kFileAsync, kMemory, kMemoryAsync})
        {
            for (bool rightCRC : {true, false})
            {
                SCOPED_TRACE(std::string(kind.mode) + " source " + std::to_string(source) + (rightCRC ? " right" : " wrong"));
                m_Lines.clear();
                // Flipping bits with a mask other than zero cannot give the same number, so this
                // CRC is wrong for sure.
                const uint32_t crc = rightCRC ? packed.crc : packed.crc ^ 0x5a5a;
                AssetBundle* bundle = nullptr;
                uint32_t result = 0;
                QorvaStr folder;
                const bool memory = source == kMemory || source == kMemoryAsync;
                // The name used in messages: a load from memory has no path and is called
                // "Memory".
                const std::string name = memory ? "Memory" : packed.path;
                if (source == kFile)
                    bundle = LoadAssetBundleFromFile(packed.path.c_str(), crc, 333);
                else if (source == kMemory)
                    bundle = LoadAssetBundleFromMemory(bytes.data(), bytes.size(), crc);
                else
                {
                    AssetBundleStreamLoadOperation* operation =
                        source == kFileAsync ? LoadAssetBundleFromFileAsync(packed.path.c_str(), crc, 333)
                                             : LoadAssetBundleFromMemoryAsync(bytes.data(), bytes.size(), crc);
                    // Result and bundle id are read only after the integration, as the bundle is
                    // not available before it.
                    WaitForIntegration(operation);
                    EXPECT_TRUE(operation->IsDone());
                    result = operation->GetResult();
                    bundle = InstanceIDToAssetBundle(operation->GetBundleInstanceID());
                    EXPECT_EQ(operation->GetProgress(), rightCRC ? 1.0f : operation->GetProgress());
                    // Given back after everything has been read from it. The bundle does not
                    // depend on the operation and lives on.
                    operation->Release();
                }
                if (!rightCRC)
                {
                    EXPECT_EQ(bundle, nullptr);
                    // Only the asynchronous loads hand out an operation to ask. The others show
                    // the failure by a null bundle and the logged line.
                    if (source == kFileAsync || source == kMemoryAsync)
                    {
                        EXPECT_EQ(result, 2u);
                    }
                    const std::string text = Format(kMismatch, crc, packed.crc, name.c_str()).c_str();
                    EXPECT_EQ(Count(m_Lines, text), 1u) << "logged once at integration";
                    EXPECT_EQ(m_Lines.size(), 1u);
                    // Nothing was loaded, so there is nothing to unload.
                    continue;
                }
                ASSERT_NE(bundle, nullptr) << (m_Lines.empty() ? "" : m_Lines[0]);
                EXPECT_TRUE(m_Lines.empty()) << m_Lines[0];
                EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "level_bundle");
                EXPECT_EQ(GetAssetBundleManager().GetScenePath("bundlelevel"), "archive:/CAB-5e1f00/BuildPlayer-bundlelevel");
                // Kept in a local string because the folder is still checked after the bundle is
                // gone.
                folder = bundle->GetDataFolder();
                if (!memory && kind.randomAccess)
                {
                    EXPECT_EQ(folder, "") << "read where it lies";
                }
                else
                {
                    // Converted into a memory folder named by the first file and 32 hex digits.
                    ASSERT_EQ(folder.size(), std::string("mem:/CAB-5e1f00").size() + 32) << folder;
                    EXPECT_EQ(folder.substr(0, 15), "mem:/CAB-5e1f00");
                    EXPECT_EQ(folder.find_first_not_of("0123456789abcdef", 15), QorvaStr::npos);
                    EXPECT_TRUE(IsFileCreated(AppendPathName(folder, "__data").c_str()));
                    EXPECT_FALSE(bundle->IsDataFolderCached());
                }
                // The unload answers whether the data file it let go of was deleted; a bundle read
                // where it lies has none.
                const int bundleID = bundle->GetInstanceID();
                // The pointer must not be used after this call, which is why the instance id was
                // taken before it. The id no longer leads to an object.
                EXPECT_EQ(UnloadAssetBundleFiles(bundle, true), !folder.empty());
                EXPECT_EQ(Object::IDToPointer(bundleID), nullptr);
                if (!folder.empty())
                {
                    EXPECT_FALSE(IsFileOrDirectoryExisting(folder.c_str())) << "the memory folder goes at unload";
                }
                // The scene name has to be free again, or the next round would log a warning about
                // a level that is already registered and fail its check for an empty log.
                EXPECT_EQ(GetAssetBundleManager().GetScenePath("bundlelevel"), "");
            }
        }
        EXPECT_EQ(ReadAll(packed.path), whole) << "the file itself is not changed";
    }
}

TEST_F(BundleSources, BytesThatAreNoBundleAndMissingFiles)
{
    // Not an archive: the converter cannot parse it.
    const std::string junk = Pattern(5000);
    EXPECT_EQ(LoadAssetBundleFromMemory(junk.data(), junk.size(), 0), nullptr);
    EXPECT_EQ(Count(m_Lines, "Failed to decompress data for the AssetBundle 'Memory'."), 1u);
    // An address is missing although 10 bytes are promised, so both forms of the load return null
    // instead of an operation that fails.
    EXPECT_EQ(LoadAssetBundleFromMemory(nullptr, 10, 0), nullptr);
    EXPECT_EQ(LoadAssetBundleFromMemoryAsync(nullptr, 10, 0), nullptr) << "creates nothing";

    // An archive without serialized files: 4 from the bytes, 5 from a readable file.
    const fs::path data = m_Root / "data.bin";
    WriteAll(data, Pattern(1000));
    // A proper archive whose only member is plain data. Opening it works, and the load fails
    // later, when no serialized file is found in it.
    const Packed plain = Pack("plain.bundle", "stored", 0, {"CAB-aa=" + data.string() + ":0"});
    const std::string bytes = ReadAll(plain.path);
    m_Lines.clear();
    AssetBundleStreamLoadOperation* operation = LoadAssetBundleFromMemoryAsync(bytes.data(), bytes.size(), 0);
    WaitForIntegration(operation);
    EXPECT_EQ(operation->GetResult(), 4u);
    EXPECT_EQ(operation->GetErrorMessage(), "The 'Memory' file is not a valid AssetBundle.");
    // The failed load keeps its memory folder until it is destroyed.
    const QorvaStr folder = operation->GetDataFolder();
    EXPECT_TRUE(IsDirectoryCreated(folder.c_str())) << folder;
    operation->Release();
    EXPECT_FALSE(IsFileOrDirectoryExisting(folder.c_str()));
    EXPECT_EQ(m_Lines.size(), 1u);
    m_Lines.clear();
    EXPECT_EQ(LoadAssetBundleFromFile(plain.path.c_str(), 0, 0), nullptr);
    EXPECT_EQ(Count(m_Lines, "doesn't have serialized data."), 1u);

    // A missing file: no result, only the archive layer's message.
    m_Lines.clear();
    AssetBundleFileLoadOperation* missing = LoadAssetBundleFromFileAsync((m_Root / "none.bundle").c_str(), 0, 0);
    WaitForIntegration(missing);
    // A result of 0 alone is therefore no proof of success. The bundle's instance id has to be
    // looked at as well.
    EXPECT_EQ(missing->GetResult(), 0u);
    EXPECT_EQ(missing->GetBundleInstanceID(), 0);
    missing->Release();
    ASSERT_EQ(m_Lines.size(), 1u);
    EXPECT_NE(m_Lines[0].find("Unable to open archive file"), std::string::npos) << m_Lines[0];

    // A streamed archive cut short: the file ends before the converter has all blocks.
    const Packed streamed = SceneBundle("cut.bundle", "lzma-streamed", 0);
    const std::string whole = ReadAll(streamed.path);
    // Writes the shortened bytes back under the same name. The start with its header stays whole,
    // so the archive is recognised and the fault shows only while blocks are read.
    WriteAll(streamed.path, whole.substr(0, whole.size() - 4000));
    m_Lines.clear();
    // With CRC 0 there is no check of the sum, so the failure has to come from the missing bytes.
    EXPECT_EQ(LoadAssetBundleFromFile(streamed.path.c_str(), 0, 0), nullptr);
    EXPECT_EQ(m_Lines.size(), 1u);
    EXPECT_EQ(Count(m_Lines, "Failed to decompress data for the AssetBundle '" + streamed.path + "'."), 1u);
}

// No bytes at all (an empty array's range, with or without an address) are bytes that are no
// bundle: the load fails with the decompression message, logged once, and an asynchronous one
// still makes its operation, which finishes (done, result 9, no bundle). Only a missing address
// with a count makes nothing.
TEST_F(BundleSources, AnEmptyRangeFailsAsBytesThatAreNoBundle)
{
    const char* const kFailed = "Failed to decompress data for the AssetBundle 'Memory'.";
    // Provides an address that is not null. Its one byte plays no part, as the count passed is 0.
    const char empty[1] = {0};
    // Both casts give the same pointer type, which the list in braces needs to have a single
    // element type.
    for (const void* bytes : {static_cast<const void*>(empty), static_cast<const void*>(nullptr)})
    {
        SCOPED_TRACE(bytes != nullptr ? "an address" : "no address");
        m_Lines.clear();
        EXPECT_EQ(LoadAssetBundleFromMemory(bytes, 0, 0), nullptr);
        EXPECT_EQ(Count(m_Lines, kFailed), 1u);
        EXPECT_EQ(m_Lines.size(), 1u);

        m_Lines.clear();
        // Unlike a missing address with a count, this returns an operation, so a caller waiting
        // for the end of the load gets one.
        AssetBundleStreamLoadOperation* operation = LoadAssetBundleFromMemoryAsync(bytes, 0, 0);
        ASSERT_NE(operation, nullptr) << "an operation that fails, not none";
        WaitForIntegration(operation);
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->GetResult(), 9u);
        EXPECT_EQ(operation->GetErrorMessage(), kFailed);
        EXPECT_EQ(operation->GetBundleInstanceID(), 0);
        operation->Release();
        EXPECT_EQ(Count(m_Lines, kFailed), 1u);
        // One line in all: asking for the error message does not log it a second time.
        EXPECT_EQ(m_Lines.size(), 1u);
    }
}

TEST_F(BundleSources, TheMemoryFolderNameTakesOnlySafeBytesOfTheFirstFile)
{
    struct Case
    {
        const char* first;
        const char* name;
    };
    // Only the part after the last slash or backslash counts, so "a\b\c d?e" leaves "c d?e", and
    // the space and the question mark each become an underscore. Where nothing usable is left, as
    // with ".." or a path ending in a slash, the fixed name is taken.
    const Case cases[] = {
        {"CAB-5e1f00", "CAB-5e1f00"},
        {"archive:/x/../../etc/passwd", "passwd"},
        {"a\\b\\c d?e", "c_d_e"},
        {"..", "QorvaAssetBundle"},
        {"dir/.", "QorvaAssetBundle"},
        {"dir/", "QorvaAssetBundle"},
        {"\xff\x01z", "__z"},
    };
    for (const Case& c : cases)
    {
        ArchiveNodeList nodes;
        nodes.push_back(ArchiveNode());
        nodes.back().path = c.first;
        EXPECT_EQ(AssetBundleStreamLoadOperation::MakeMemoryFolderName(&nodes), c.name) << c.first;
    }
    ArchiveNodeList nodes(1);
    nodes[0].path = std::string(100, 'n').c_str();
    // Of 100 letters 64 are kept, which limits the length whatever the archive calls its first
    // file.
    EXPECT_EQ(AssetBundleStreamLoadOperation::MakeMemoryFolderName(&nodes), std::string(64, 'n').c_str());
    // The list may be missing altogether, and the fixed name serves then too.
    EXPECT_EQ(AssetBundleStreamLoadOperation::MakeMemoryFolderName(nullptr), "QorvaAssetBundle");
}

namespace bundle_sources
{
// The entry folder of a name in the current cache, and its "__info" lines.
std::string EntryFolder(const QorvaStr& name) { return GetCacheFolderPath(GetCachingManager().GetCurrentCache(), name, false).c_str(); }

// A missing header gives no lines, so a caller has to check the count before it reads one.
std::vector<std::string> InfoLines(const std::string& folder)
{
    std::vector<std::string> lines;
    std::ifstream in(folder + "/__info");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Whether another user (a separate open file description, as another process has) can take the lock.
bool LockIsHeld(const std::string& path)
{
    // The lock belongs to the open file description, not to the process. A second open therefore
    // collides with a lock taken in this same process, which lets one test play both sides.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Does not wait: if somebody holds the lock the call fails at once. If it succeeds, this
    // function holds the lock itself for a moment, and the close below gives it up.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
}

// The block kinds of an archive file as the engine's reader sees them.
std::vector<std::pair<uint32_t, int>> Blocks(const std::string& path)
{
    std::vector<std::pair<uint32_t, int>> blocks;
    ArchiveStorageReader* reader = QORVA_NEW(ArchiveStorageReader, kMemFile)();
    // Zero means the archive was opened. A file that cannot be opened gives an empty list, so a
    // loop over the result would then check nothing.
    if (reader->OpenArchive(path.c_str(), 0) == 0)
    {
        for (const ArchiveBlock& block : reader->GetBlockTable().blocks)
            blocks.emplace_back(block.uncompressedSize, block.flags);
        reader->CloseFile();
    }
    // The reader is counted by references and given back with Release, not deleted.
    reader->Release();
    return blocks;
}

// A download's load: bytes fed in pieces into a threaded stream load named by the URL, cached.
AssetBundleStreamLoadOperation* Download(const std::string& bytes, const QorvaStr& entry, uint32_t crc, bool threaded = true)
{
    // Only feeds the data. The caller still has to call Finish, then CompleteSynchronously to get
    // the bundle, and then Release.
    AssetBundleStreamLoadOperation* operation = QORVA_NEW(AssetBundleStreamLoadOperation, kMemLoadingOperation)(QorvaStr("http://host/level.bundle"), threaded);
    operation->SetExpectedCRC(crc);
    operation->SetCacheEntryName(entry);
    // Pieces of 10,000 bytes do not line up with the archive's blocks, so the load has to cope
    // with parts. Feeding ends at the first piece refused, and the caller learns of the failure
    // from Finish.
    for (size_t at = 0; at < bytes.size(); at += 10000)
        if (!operation->FeedData(bytes.data() + at, std::min<size_t>(10000, bytes.size() - at)))
            break;
    return operation;
}
}  // namespace bundle_sources

TEST_F(BundleSources, ADownloadIsCachedAsLZ4AndASecondLoadReadsTheEntry)
{
    const Packed packed = SceneBundle("lzma.bundle", "lzma-streamed", 0);
    const std::string bytes = ReadAll(packed.path);
    // The entry's name is made from the URL and the version hash, so the cache load further down
    // has to use the same two to find it.
    const QorvaStr name = MakeCacheEntryName(GetCachingManager().GetCurrentCache(), "http://host/level.bundle", Hash128(1, 2));
    const std::string entry = EntryFolder(name);

    AssetBundleStreamLoadOperation* download = Download(bytes, name, packed.crc);
    // Finish ends the data and puts the entry in its place in the cache. The bundle object appears
    // only with the completion after it.
    ASSERT_TRUE(download->Finish()) << download->GetErrorMessage();
    EXPECT_EQ(download->GetArchiveSize(), bytes.size());
    // Integrates on the calling thread, so no update of the preload manager is needed here.
    download->CompleteSynchronously();
    AssetBundle* bundle = InstanceIDToAssetBundle(download->GetBundleInstanceID());
    download->Release();
    ASSERT_NE(bundle, nullptr) << (m_Lines.empty() ? "" : m_Lines[0]);
    EXPECT_EQ(bundle->GetDataFolder(), entry.c_str());
    EXPECT_TRUE(bundle->IsDataFolderCached());
    const std::vector<std::string> info = InfoLines(entry);
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(info[0], "-1");
    // The second line holds the time of last use in seconds. A minute's difference is allowed for
    // a slow machine.
    EXPECT_NEAR(std::stoll(info[1]), (long long)GetCurrentTimeSeconds(), 60);
    EXPECT_EQ(info[2], "1");
    EXPECT_EQ(info[3], "__data");
    // The lock lasts as long as the bundle is loaded, not just while the entry is written, so
    // others cannot delete a file that is being read.
    EXPECT_TRUE(LockIsHeld(entry + "/__lock")) << "in use";
    // Streamed LZMA is stored as 131,072-byte LZ4 blocks.
    const auto blocks = Blocks(entry + "/__data");
    ASSERT_GE(blocks.size(), 3u);
    // Leaves out the last block, which holds the rest and may be shorter.
    for (size_t i = 0; i + 1 < blocks.size(); ++i)
        EXPECT_EQ(blocks[i], std::make_pair(131072u, int(kCompressionLz4))) << i;
    EXPECT_TRUE(fs::is_empty(m_Root / "data" / "Qorva" / "WebPlayer" / "Cache" / "Temp")) << "moved out of Temp";
    // Gives up the lock but keeps the data, so a later load can find it.
    EXPECT_TRUE(UnloadAssetBundleFiles(bundle, true)) << "a cached file is handed back";
    EXPECT_FALSE(fs::exists(entry + "/__lock")) << "unlocked at unload";
    ASSERT_TRUE(fs::exists(entry + "/__data"));

    // Second load: a hit. The header's time is rewritten and the bundle comes from the entry.
    std::ofstream(entry + "/__info") << "-1\n1000\n1\n__data\n";
    AssetBundleCacheLoadOperation* cached = QORVA_NEW(AssetBundleCacheLoadOperation, kMemLoadingOperation)(QorvaStr("http://host/level.bundle"));
    cached->SetVersion(Hash128(1, 2));
    cached->SetExpectedCRC(packed.crc);
    cached->Start();
    WaitForIntegration(cached);
    bundle = InstanceIDToAssetBundle(cached->GetBundleInstanceID());
    cached->Release();
    ASSERT_NE(bundle, nullptr) << (m_Lines.empty() ? "" : m_Lines[0]);
    EXPECT_NE(InfoLines(entry)[1], "1000");
    EXPECT_EQ(bundle->GetDataFolder(), entry.c_str());
    UnloadAssetBundleFiles(bundle, false);

    // A wrong CRC on the cached data: result 2, the entry deleted.
    cached = QORVA_NEW(AssetBundleCacheLoadOperation, kMemLoadingOperation)(QorvaStr("http://host/level.bundle"));
    cached->SetVersion(Hash128(1, 2));
    // Loading from the cache calculates the CRC again, so even an entry that was stored correctly
    // is refused when the caller expects another sum.
    cached->SetExpectedCRC(packed.crc + 1);
    cached->Start();
    WaitForIntegration(cached);
    EXPECT_EQ(cached->GetResult(), 2u);
    cached->Release();
    EXPECT_FALSE(fs::exists(entry));
    // The log is not cleared anywhere in this test, so a single line also shows that the download
    // and the first cache load logged nothing.
    EXPECT_TRUE(m_Lines.size() == 1u && m_Lines[0].find("CRC Mismatch. Provided") != std::string::npos);
}

// Four faults one after the other on the same entry name. Each part leaves the entry deleted,
// since the next one relies on starting without it.
TEST_F(BundleSources, CacheFaults)
{
    const Packed packed = SceneBundle("lzma.bundle", "lzma-streamed", 0);
    const std::string bytes = ReadAll(packed.path);
    const QorvaStr name = MakeCacheEntryName(GetCachingManager().GetCurrentCache(), "http://host/level.bundle", Hash128(3, 4));
    const std::string entry = EntryFolder(name);
    AssetCache& cache = GetCachingManager().GetCurrentCache();

    // A bad header: the entry is deleted and LoadFromCache answers false.
    fs::create_directories(entry);
    // The header has to match the form written by the cache. This one has neither the right first
    // line nor the four lines.
    std::ofstream(entry + "/__info") << "7\nnot a header\n";
    AssetBundleStreamLoadOperation* probe = QORVA_NEW(AssetBundleStreamLoadOperation, kMemLoadingOperation)(QorvaStr("x"), true);
    probe->SetCacheEntryName(name);
    EXPECT_FALSE(probe->LoadFromCache());
    EXPECT_FALSE(fs::exists(entry));
    // Another user's "__lock" keeps its entry.
    fs::create_directories(entry);
    std::ofstream(entry + "/__info") << "broken\n";
    std::ofstream(entry + "/__lock") << "";
    // Opened separately from the engine's own use of the file, so the lock taken on it acts like
    // one held by another process.
    const int other = open((entry + "/__lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(probe->LoadFromCache());
    // The header is as broken as before, so only the lock held by the other side decides that the
    // entry is kept.
    EXPECT_TRUE(fs::exists(entry + "/__info")) << "kept while locked";
    // Unlocked and removed by hand, because the cache left the entry alone.
    flock(other, LOCK_UN);
    close(other);
    fs::remove_all(entry);
    probe->Release();
    probe->Release();

    // A full cache: warned, loaded from memory, nothing committed.
    const int64_t maximum = cache.GetMaximumBytes();
    // Leaves room for 10 bytes, far less than the bundle needs.
    cache.SetMaximumBytes(cache.GetBytesUsed() + 10);
    m_Lines.clear();
    AssetBundleStreamLoadOperation* full = Download(bytes, name, 0);
    ASSERT_TRUE(full->Finish());
    full->CompleteSynchronously();
    AssetBundle* bundle = InstanceIDToAssetBundle(full->GetBundleInstanceID());
    full->Release();
    // Put back before the assertion below, which would leave the test and with it the small limit
    // in place.
    cache.SetMaximumBytes(maximum);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(Count(m_Lines, "Not enough space in cache to write file."), 1u);
    // The first 5 characters tell a memory folder from a path on disk.
    EXPECT_EQ(bundle->GetDataFolder().substr(0, 5), "mem:/");
    EXPECT_FALSE(fs::exists(entry));
    UnloadAssetBundleFiles(bundle, true);

    // The entry appears while the data is written (another process): the move fails with 3.
    m_Lines.clear();
    // The last argument turns the threaded mode off for this load.
    AssetBundleStreamLoadOperation* late = Download(bytes, name, 0, false);
    // Created after the data was fed but before Finish, which does the move. The place was still
    // free when the load began and is taken when the entry should go there.
    fs::create_directories(entry);
    EXPECT_FALSE(late->Finish());
    EXPECT_EQ(late->GetResult(), 3u);
    // Asked while the operation still exists, since the expected message names this temporary
    // folder.
    const QorvaStr temp = late->GetDataFolder();
    EXPECT_EQ(late->GetErrorMessage(), Format("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.", temp.c_str(),
                                              entry.c_str(), "http://host/level.bundle"));
    // This line comes from the move itself. The operation's own message is a second one, counted
    // after the completion below.
    EXPECT_EQ(Count(m_Lines, "destination exists"), 1u);
    late->CompleteSynchronously();
    late->Release();
    EXPECT_EQ(Count(m_Lines, "Couldn't move cache data"), 1u) << "logged once at integration";
    fs::remove_all(entry);
}

TEST_F(BundleSources, CompressionOnKeepsLZ4AndStoredBlocksAndOffStoresUncompressed)
{
    struct Case
    {
        const char* mode;
        bool compression;
        // Whether the archive goes into the cache unchanged. If not, its blocks are written anew
        // with the type below.
        bool copied;
        int type;
    };
    // With compression on, stored and LZ4 archives can already be read at random and are copied,
    // while LZMA is turned into LZ4. With it off, even LZ4 is unpacked.
    const Case cases[] = {{"stored", true, true, kCompressionNone},
                          {"lz4", true, true, kCompressionLz4},
                          {"lzma", true, false, kCompressionLz4},
                          {"lz4", false, false, kCompressionNone}};
    int version = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mode) + (c.compression ? " on" : " off"));
        GetCachingManager().compressionEnabled = c.compression;
        const Packed packed = SceneBundle(std::string(c.mode) + ".bundle", c.mode, 0);
        const std::string bytes = ReadAll(packed.path);
        // Each case gets a version of its own, and so its own entry. With a shared name the next
        // download would find the place taken and fail to move its data.
        const QorvaStr name = MakeCacheEntryName(GetCachingManager().GetCurrentCache(), "http://host/level.bundle", Hash128(version++, 0));
        AssetBundleStreamLoadOperation* download = Download(bytes, name, packed.crc);
        ASSERT_TRUE(download->Finish()) << download->GetErrorMessage();
        download->CompleteSynchronously();
        AssetBundle* bundle = InstanceIDToAssetBundle(download->GetBundleInstanceID());
        download->Release();
        ASSERT_NE(bundle, nullptr);
        const std::string data = EntryFolder(name) + "/__data";
        if (c.copied)
        {
            EXPECT_EQ(ReadAll(data), bytes) << "copied byte for byte";
        }
        else
        {
            EXPECT_NE(ReadAll(data), bytes);
            // The flags are masked because they can carry more than the compression type.
            for (const auto& block : Blocks(data))
                EXPECT_EQ(block.second & kBlockCompressionTypeMask, c.type);
        }
        UnloadAssetBundleFiles(bundle, true);
    }
}

// Works through the function tables that other parts of the engine call, so what is tested is the
// wiring and the order of calls: create, feed, finish, complete, then ask for the results and
// release.
TEST_F(BundleSources, TheInstalledServicesFindScenesOfLoadedBundlesAndStoreDownloads)
{
    InstallAssetBundleServices();
    const Packed packed = SceneBundle("lzma.bundle", "lzma-streamed", 0);
    const std::string bytes = ReadAll(packed.path);
    const AssetBundleLoadServices* loads = GetAssetBundleLoadServices();
    ASSERT_NE(loads, nullptr);

    // A download fed through the table in pieces, stored: converted, committed, completed at once.
    AsyncOperation* store = loads->createStreamLoad("http://host/level.bundle", Hash128(5, 6), packed.crc, true, 2);
    for (size_t at = 0; at < bytes.size(); at += 5000)
        ASSERT_TRUE(loads->feedStreamLoad(store, bytes.data() + at, std::min<size_t>(5000, bytes.size() - at)));
    ASSERT_TRUE(loads->finishStreamLoad(store)) << loads->getErrorMessage(store);
    EXPECT_EQ(loads->getArchiveSize(store), bytes.size());
    EXPECT_TRUE(loads->isStoredInCache(store));
    // Returns the bundle's instance id, the same one the operation reports afterwards.
    const int32_t storedID = loads->completeSynchronously(store);
    EXPECT_EQ(loads->getResult(store), 0u) << loads->getErrorMessage(store);
    EXPECT_EQ(loads->getBundleInstanceID(store), storedID);
    // Looked up by id, since the table deals in plain objects and does not expose the bundle type.
    Object* bundle = Object::IDToPointer(storedID);
    store->Release();
    ASSERT_NE(bundle, nullptr);
    // A fed load given up before completion leaves nothing loaded and nothing in memory folders.
    AsyncOperation* abandoned = loads->createStreamLoad("http://host/other.bundle", Hash128(), 0, false, 2);
    // Half of the data is enough for the load to have begun its work, so giving it up has
    // something to clean away.
    ASSERT_TRUE(loads->feedStreamLoad(abandoned, bytes.data(), bytes.size() / 2));
    loads->cancelStreamLoad(abandoned);
    // A load that was given up reports 1, which sets it apart from the codes for bad data.
    EXPECT_EQ(loads->getResult(abandoned), 1u);
    abandoned->Release();
    QorvaStr path;
    ASSERT_TRUE(GetSceneManagerServices().findSceneInLoadedAssetBundle("BundleLevel", path)) << "names match in small letters";
    EXPECT_EQ(path, "archive:/CAB-5e1f00/BuildPlayer-bundlelevel");
    EXPECT_FALSE(GetSceneManagerServices().findSceneInLoadedAssetBundle("OtherLevel", path));
    loads->unloadBundle(bundle, true);
    // The answer follows the loaded bundles: the same question succeeded before the unload.
    EXPECT_FALSE(GetSceneManagerServices().findSceneInLoadedAssetBundle("BundleLevel", path));

    // The cache load finds the stored entry; a wrong CRC gives 2 with its text.
    for (uint32_t crc : {packed.crc, packed.crc ^ 1u})
    {
        m_Lines.clear();
        AsyncOperation* cached = loads->startCacheLoad("http://host/level.bundle", Hash128(5, 6), crc, 2);
        // The table returns the base type, while the wait needs the load operation behind it.
        WaitForIntegration(static_cast<AssetBundleLoadOperation*>(cached));
        Object* found = Object::IDToPointer(loads->getBundleInstanceID(cached));
        if (crc == packed.crc)
        {
            ASSERT_NE(found, nullptr) << loads->getErrorMessage(cached);
            // Unloads the bundle before the second round, so the lookup there cannot find the one
            // from this round.
            loads->unloadBundle(found, false);
        }
        else
        {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(loads->getResult(cached), 2u);
            EXPECT_EQ(m_Lines.size(), 1u);
        }
        cached->Release();
    }

    // The scene load's preload order: by serialized file and local id.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Local id 9 is asked for and added before 4, so the list starts in the wrong order and only
    // sorting by local id puts b in front.
    const int a = GetPersistentManager().GetInstanceIDFromPathAndFileID("archive:/x/file", 9);
    const int b = GetPersistentManager().GetInstanceIDFromPathAndFileID("archive:/x/file", 4);
    ids.push_back(a);
    ids.push_back(b);
    GetSceneLoadEngineFunctions().sortPreloadList(ids, std::vector<ConstantString>());
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{b, a}));
    EXPECT_TRUE(GlobalCallbacks::Get().unusedAssetsMarkCallbacks.GetNumRegistered() >= 1u) << "the collection asks for requested ids";
    // Compared with the count after the uninstall and not with a fixed number, as others may have
    // registered callbacks too.
    const uint32_t marks = GlobalCallbacks::Get().unusedAssetsMarkCallbacks.GetNumRegistered();
    UninstallAssetBundleServices();
    EXPECT_EQ(GetAssetBundleLoadServices(), nullptr);
    EXPECT_EQ(GlobalCallbacks::Get().unusedAssetsMarkCallbacks.GetNumRegistered(), marks - 1);
    // These tables belong to the whole process, so they are put back for the tests that follow.
    ResetSceneLoadEngineFunctions();
    SetSceneManagerServices(nullptr);
}
