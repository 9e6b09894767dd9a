// The cloud services' manager and handlers: handlers by type, the update list, the service folders
// under the persistent data path, the file store, reads on the handler's own worker and the
// operations of a handler that was shut down.
#include "WebTestSupport.h"

#include "Web/Tests/CloudTestSupport.h"

#include "Foundation/Folders/ApplicationFolders.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"
#include "Web/Cloud/CloudServiceHandler.h"
#include "Web/Cloud/CloudWebServicesManager.h"
#include "Web/Tests/WWWTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace
{

// One OnFileRead call, copied out so that the test thread can examine it after the callback has
// returned.
struct ReadRecord
{
    std::string name, text;
    bool success = false;
    bool onMainThread = true;
};

// Callbacks may come from a worker thread while the test waits, so reads is filled under the mutex
// and each addition wakes the waiter.
class ReadListener : public CloudServiceListener
{
public:
    void OnFileDownloaded(const QorvaStr&, const QorvaStr&, bool, int32_t) override {}
    void OnFileRead(const QorvaStr& fileName, const QorvaStr& text, bool success) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The thread is compared here because only inside the callback is the reporting thread the
        // current one.
        reads.push_back({fileName.c_str(), text.c_str(), success, Thread::GetCurrentThreadID() == Thread::mainThreadId});
        changed.notify_all();
    }
    // Waits for the count of reads; the bound only keeps a hung worker from hanging the program.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested before sleeping, so reads that arrived earlier are not missed.
        // False means that the time ran out with fewer than count reads.
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return reads.size() >= count; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ReadRecord> reads;
};

class CloudServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object system has to be up before NewObject creates the manager below.
        SetUpWWWObjectSystem();
        // Each test gets a folder of its own, emptied first, so files from an earlier run or
        // another test cannot satisfy a read.
        home = WebTestFolder() + "/services-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        // Set before the manager exists, so every path derived from the persistent data path falls
        // below home. The 1 replaces a value that is already set, including the previous test's.
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        manager = NewObject<CloudWebServicesManager>();
    }
    void TearDown() override { DestroySingleObject(manager); }

    std::string home;
    CloudWebServicesManager* manager = nullptr;
};
}  // namespace

TEST_F(CloudServices, HandlersExistOnlyForTheTwoServiceTypesAndOncePerType)
{
    CloudServiceHandler* analytics = manager->GetServiceHandler(kCloudServiceAnalytics);
    ASSERT_NE(analytics, nullptr);
    // Asking again returns the same object, so pointers kept by a test stay comparable with later
    // lookups.
    EXPECT_EQ(analytics, manager->GetServiceHandler(kCloudServiceAnalytics));
    EXPECT_EQ(analytics->GetServiceType(), kCloudServiceAnalytics);
    // The values cover both ends of the valid range: unknown and -1 below, the type count itself
    // and 7 above.
    for (int type : {int(kCloudServiceUnknown), int(kCloudServiceTypeCount), -1, 7})
        EXPECT_EQ(manager->GetServiceHandler(type), nullptr) << type;
    EXPECT_NE(manager->GetServiceHandler(kCloudServiceEditorAnalytics), nullptr);
    EXPECT_FALSE(analytics->IsInitialized());
    // Looking up a handler does not add it to the update list; only Initialize does.
    EXPECT_EQ(manager->GetUpdateListSize(), 0u);
    EXPECT_STREQ(GetCloudServiceName(0), "UnknownType");
    // An index past the names gives an empty string, not null: EXPECT_STREQ would fail on null.
    EXPECT_STREQ(GetCloudServiceName(3), "");
}

TEST_F(CloudServices, InitializeMakesTheArchiveUnderThePersistentDataPathAndJoinsTheUpdateListInOrder)
{
    TestJobList jobs;
    CloudServiceHandler* analytics = manager->GetServiceHandler(kCloudServiceAnalytics);
    CloudServiceHandler* editor = manager->GetServiceHandler(kCloudServiceEditorAnalytics);
    // With the test's own job list no worker thread takes part, so the list sizes below depend
    // only on the calls made here.
    analytics->UseScheduler(&jobs);
    editor->UseScheduler(&jobs);
    ASSERT_TRUE(analytics->Initialize("abc"));
    // The second call is refused and changes nothing: the project id stays "abc", and so do the
    // folders built from it.
    EXPECT_FALSE(analytics->Initialize("other"));
    EXPECT_EQ(analytics->GetProjectId(), "abc");
    const std::string base = GetPersistentDataPath().c_str();
    ASSERT_FALSE(base.empty());
    // rfind with position 0 is a starts-with test. It shows that the environment variable took
    // effect and the service folders are not made in the user's real data directory.
    EXPECT_EQ(base.rfind(home, 0), 0u) << base;
    EXPECT_EQ(std::string(analytics->GetServiceFolder().c_str()), base + "/Qorva/abc/Analytics");
    EXPECT_EQ(std::string(analytics->GetArchiveFolder().c_str()), base + "/Qorva/abc/Analytics/ArchivedEvents");
    EXPECT_TRUE(fs::is_directory(analytics->GetArchiveFolder().c_str()));

    ASSERT_TRUE(editor->Initialize("abc"));
    ASSERT_EQ(manager->GetUpdateListSize(), 2u);
    EXPECT_EQ(manager->GetUpdateList().front(), analytics);
    EXPECT_EQ(manager->GetUpdateList().back(), editor);
    // The editor service is taken off by the first frame and never updated again.
    manager->Update();
    ASSERT_EQ(manager->GetUpdateListSize(), 1u);
    EXPECT_EQ(manager->GetUpdateList().front(), analytics);
    manager->Update();
    EXPECT_EQ(manager->GetUpdateListSize(), 1u);
    // Shutdown takes the handler off the update list itself, without waiting for another frame,
    // and a repeated call reports false.
    EXPECT_TRUE(analytics->Shutdown());
    EXPECT_EQ(manager->GetUpdateListSize(), 0u);
    EXPECT_FALSE(analytics->Shutdown());
}

TEST_F(CloudServices, TheFileStoreReadsWholeFilesAndRefusesEmptyOnes)
{
    TestJobList jobs;
    CloudServiceHandler* handler = manager->GetServiceHandler(kCloudServiceAnalytics);
    handler->UseScheduler(&jobs);
    QorvaStr text;
    EXPECT_FALSE(handler->WriteFile("values", "x"));  // not initialised
    ASSERT_TRUE(handler->Initialize("files"));
    EXPECT_FALSE(handler->ReadFile("missing", text));
    ASSERT_TRUE(handler->WriteFile("values", "{\"app_installed\":true}"));
    ASSERT_TRUE(handler->ReadFile("values", text));
    EXPECT_EQ(text, "{\"app_installed\":true}");
    // A shorter text replaces the file whole.
    ASSERT_TRUE(handler->WriteFile("values", "{}"));
    ASSERT_TRUE(handler->ReadFile("values", text));
    EXPECT_EQ(text, "{}");
    // Nothing written: an empty file, which reads as a failure.
    ASSERT_TRUE(handler->WriteFile("values", "", 0));
    // The file exists with size 0, so the earlier "{}" was truncated away. ReadFile gives the same
    // false for it as for a missing file.
    EXPECT_EQ(fs::file_size(fs::path(handler->GetServiceFolder().c_str()) / "values"), 0u);
    EXPECT_FALSE(handler->ReadFile("values", text));
    // A folder in the way refuses the write.
    fs::create_directories(fs::path(handler->GetServiceFolder().c_str()) / "blocked");
    EXPECT_FALSE(handler->WriteFile("blocked", "x"));
}

TEST_F(CloudServices, ReadsRunOnTheHandlersWorkerAndNotAfterShutdown)
{
    ReadListener listener;
    CloudServiceHandler* handler = manager->GetServiceHandler(kCloudServiceAnalytics);
    // The listener is set before any read is queued, so the first result cannot be lost. No
    // scheduler is given here, unlike in the other tests.
    handler->SetListener(&listener);
    ASSERT_TRUE(handler->Initialize("worker"));
    ASSERT_TRUE(handler->WriteFile("config", "{\"connect\":{}}"));
    ASSERT_TRUE(handler->ReadFileAsync("config"));
    // True means only that the read was queued. That the file is absent is known later, through
    // OnFileRead with success false.
    ASSERT_TRUE(handler->ReadFileAsync("absent"));
    ASSERT_TRUE(listener.WaitFor(2));
    // reads is accessed without the mutex from here on: both queued reads have reported, so
    // nothing else is adding to it.
    ASSERT_EQ(listener.reads.size(), 2u);
    // The reports come in the order the reads were queued, so index 0 is "config" and index 1
    // "absent".
    EXPECT_EQ(listener.reads[0].name, "config");
    EXPECT_EQ(listener.reads[0].text, "{\"connect\":{}}");
    EXPECT_TRUE(listener.reads[0].success);
    EXPECT_FALSE(listener.reads[0].onMainThread);
    EXPECT_EQ(listener.reads[1].name, "absent");
    EXPECT_FALSE(listener.reads[1].success);
    EXPECT_TRUE(handler->Shutdown());
    EXPECT_FALSE(handler->ReadFileAsync("config"));

    // Reads queued before a shutdown still run, but neither read nor report.
    TestJobList jobs;
    CloudServiceHandler* second = manager->GetServiceHandler(kCloudServiceEditorAnalytics);
    second->SetListener(&listener);
    // The queued read stays in the test's list until RunAll, which puts Shutdown between queueing
    // and running every time; with a real worker that order would be left to timing.
    second->UseScheduler(&jobs);
    ASSERT_TRUE(second->Initialize("worker"));
    ASSERT_TRUE(second->ReadFileAsync("config"));
    ASSERT_TRUE(second->Shutdown());
    jobs.RunAll();
    // The listener is shared with the first handler, so the count still being 2 means the late job
    // did not report, not even a failure.
    EXPECT_EQ(listener.reads.size(), 2u);
    QorvaStr text;
    CloudUploadConfig config;
    EXPECT_FALSE(second->ReadFile("config", text));
    EXPECT_FALSE(second->StartDispatcher("{}", 10, 10));
    EXPECT_FALSE(second->StartUploader(config, CloudWebRequest::HeaderMap()));
    EXPECT_FALSE(second->FlushAndUpload());
    EXPECT_FALSE(second->QueueDownload("config", "http://127.0.0.1:1/x", CloudWebRequest::HeaderMap()));
    // After a shutdown the calls above all answer false, while Update answers true.
    EXPECT_TRUE(second->Update());
}
