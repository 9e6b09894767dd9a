// The block uploader against the recording server, with a scheduler the test runs and a clock it
// sets: batches, retries and their waits, dropped and expired blocks, the pause after a run of
// requests and the single-event form.
#include "WebTestSupport.h"

#include "Web/Tests/CloudTestSupport.h"

#include "Web/Cloud/CloudBlockUploader.h"
#include "Files/FileSystem/FileSystem.h"
#include "Files/FileSystem/LocalFileSystemHandler.h"
#include "Web/Cloud/CloudTime.h"
#include "Web/Tests/WWWTestSupport.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Milliseconds, and a global because the time source is a plain function that cannot carry the
// fixture. Time stands still unless a test calls Advance, so waits of minutes take no real time.
uint64_t gClockMs = 0;
uint64_t Clock() { return gClockMs; }

// The dispatcher stores events as blocks below root and tells the uploader, its listener; the
// uploader sends them through request. Both queue their work in jobs, which runs only when a
// helper calls RunAll, so a test must pump before it looks at results.
class CloudUploader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning());
        gClockMs = 1700000000000ull;
        // Installed before the dispatcher and uploader are initialised, so neither sees the real
        // time.
        SetUnixTimeSource(Clock);
        root = WebTestFolder() + "/upload-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root);
        // Both get the same root: what the dispatcher writes there is what the uploader's scan
        // finds.
        ASSERT_TRUE(dispatcher.Initialize(root.c_str(), &jobs));
        dispatcher.SetListener(&uploader);
        ASSERT_TRUE(uploader.Initialize(root.c_str(), buffer, sizeof(buffer), &jobs, &request));
        config.retryIntervals = {5, 30, 120};
    }
    // The clock is taken away last, after both users of it have shut down, so that other tests in
    // the program do not keep reading the frozen value.
    void TearDown() override
    {
        uploader.Shutdown();
        dispatcher.Shutdown();
        SetUnixTimeSource(nullptr);
    }
    // Settings in config have to be changed before this call, which hands it to the uploader. The
    // jobs run at the end include the first scan of root, so blocks already stored there are
    // handled before the test goes on.
    void StartWith(const std::string& path)
    {
        config.url = server.Url(path).c_str();
        ASSERT_TRUE(dispatcher.Start("{\"common\":1}", 100, 1000));
        ASSERT_TRUE(uploader.Start(&config));
        jobs.RunAll();
    }
    // Queues the events into one block and flushes it to the uploader.
    void Flush(const std::vector<std::string>& texts, const std::string& group = "")
    {
        for (const std::string& text : texts)
        {
            CloudQueuedEvent* event = CloudQueuedEvent::Create(text.c_str(), group.c_str(), 0);
            dispatcher.QueueEvent(event);
            // Gives up the test's own reference; the event must not be used after this.
            event->Release();
        }
        dispatcher.FlushCurrent();
        jobs.RunAll();
    }
    // Runs frames (polling, the worker's jobs) until the server holds `count` records, no transfer
    // is in flight and no job waits, or a bound passes.
    bool PumpUntil(size_t count)
    {
        // At a millisecond of sleep per turn, the bound is at least 20 seconds.
        for (int i = 0; i < 20000; ++i)
        {
            uploader.Tick();
            jobs.RunAll();
            // The record count alone is not enough: the server holds a request before its answer
            // has been handled. Waiting for the transfer and the jobs too means that delays and
            // folders are settled when this returns. With a count already reached, at least one
            // Tick still runs, which tests use to show that nothing more is sent.
            if (server.Records().size() >= count && !request.HasTransfer() && jobs.jobs.empty())
                return true;
            Thread::Sleep(0.001);
        }
        return false;
    }
    void Advance(int seconds) { gClockMs += uint64_t(seconds) * 1000u; }

    // Members are destroyed in reverse order, so the uploader goes before the request, job list
    // and buffer it was given pointers to.
    RecordingServer server;
    // Removes any proxy setting for the test's lifetime, so requests go straight to the local
    // server.
    ScopedEnv noProxy{"http_proxy", nullptr};
    std::string root;
    char buffer[2048];
    TestJobList jobs;
    CloudWebRequest request;
    CloudEventDispatcher dispatcher;
    CloudBlockUploader uploader;
    CloudUploadConfig config;
};

// The "n" of each event in a body, as text and in order. A body that is no object or has no
// "events" gives an empty list, which then fails the comparison.
std::vector<std::string> EventTexts(const std::string& body)
{
    rapidjson::Document document;
    document.Parse(body.c_str());
    std::vector<std::string> texts;
    if (document.IsObject() && document.HasMember("events"))
        for (const auto& value : document["events"].GetArray())
            texts.push_back(std::to_string(value["n"].GetInt()));
    return texts;
}
} // namespace

TEST_F(CloudUploader, ABlockOfFiveGoesOutInBatchesOfTwoThenItsFolderIsDeleted)
{
    config.maxEventsPerRequest = 2;
    StartWith("/text");
    Flush({"{\"n\":1}", "{\"n\":2}", "{\"n\":3}", "{\"n\":4}", "{\"n\":5}"});
    ASSERT_TRUE(PumpUntil(3));
    const std::vector<RecordedRequest> records = server.Records();
    ASSERT_EQ(records.size(), 3u);
    // Five events at two per request make 2, 2 and 1; the last request is not filled up.
    const std::vector<std::vector<std::string>> batches = {{"1", "2"}, {"3", "4"}, {"5"}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(records[i].method, "POST");
        EXPECT_EQ(records[i].Header("event_count"), std::to_string(batches[i].size()));
        // The count includes the send itself, so a first attempt says 1, while continuous_request
        // climbs 1, 2, 3 over the batches.
        EXPECT_EQ(records[i].Header("data_retry_count"), "1");
        EXPECT_EQ(records[i].Header("continuous_request"), std::to_string(i + 1));
        EXPECT_EQ(records[i].Header("Content-Type"), "application/json");
        EXPECT_EQ(records[i].Header("Accept"), "*/*");
        EXPECT_EQ(records[i].Header("data_block_id").size(), 32u);
        EXPECT_EQ(EventTexts(records[i].body), batches[i]) << records[i].body;
        EXPECT_EQ(records[i].body.rfind("{\"header\":{\"common\":1},\"events\":[", 0), 0u) << records[i].body;
    }
    // Each batch has an id of its own although all came from one stored block; only a repeated
    // send keeps its id.
    EXPECT_NE(records[0].Header("data_block_id"), records[1].Header("data_block_id"));
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_TRUE(uploader.IsIdle());
}

TEST_F(CloudUploader, AFailedSendIsRetriedWithTheSameBodyAfterItsWait)
{
    StartWith("/once/503/retry");
    Flush({"{\"n\":7}"});
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(uploader.GetRetryDelay(), 30);  // [5, 30, 120]: the first failure moves to 30
    Advance(29);
    // One second short of the 30: a pump with the old count gives the uploader its chance to send,
    // and the count must stay at 1.
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(server.Records().size(), 1u);
    // The wait ends at exactly 30 seconds, not after it.
    Advance(1);
    ASSERT_TRUE(PumpUntil(2));
    const std::vector<RecordedRequest> records = server.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Header("data_retry_count"), "1");
    EXPECT_EQ(records[1].Header("data_retry_count"), "2");
    EXPECT_EQ(records[0].Header("data_block_id"), records[1].Header("data_block_id"));
    EXPECT_EQ(records[0].body, records[1].body);
    // A delivery clears the wait, and the folder kept through the failure is now deleted.
    EXPECT_EQ(uploader.GetRetryDelay(), 0);
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(CloudUploader, WaitsGrowAlongTheListAndResetBackoffStartsItAgain)
{
    StartWith("/status/503");
    Flush({"{\"n\":1}"});
    std::vector<int32_t> waits;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(PumpUntil(size_t(i + 1)));
        waits.push_back(uploader.GetRetryDelay());
        Advance(uploader.GetRetryDelay());
    }
    // Each failure moves one step along {5, 30, 120} before waiting, so the first wait is 30, and
    // the last entry repeats: 30, 120, 120.
    EXPECT_EQ(waits, (std::vector<int32_t>{30, 120, 120}));
    uploader.ResetBackoff();
    // The first entry, 5, applies only after a reset; the next failure moves on to 30 again.
    EXPECT_EQ(uploader.GetRetryDelay(), 5);
    Advance(5);
    ASSERT_TRUE(PumpUntil(4));
    EXPECT_EQ(uploader.GetRetryDelay(), 30);
    EXPECT_FALSE(fs::is_empty(root));  // still stored
}

TEST_F(CloudUploader, ANotFoundAnswerDropsTheEventsAsDelivered)
{
    config.maxEventsPerRequest = 0;
    StartWith("/status/404");
    Flush({"{\"n\":1}", "{\"n\":2}"});
    ASSERT_TRUE(PumpUntil(1));
    // Both events went in one request, and unlike a 503 the 404 leaves no wait and no stored
    // block.
    EXPECT_EQ(server.Records().size(), 1u);
    EXPECT_EQ(uploader.GetRetryDelay(), 0);
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(CloudUploader, ExpiredFoldersAreDroppedAndCountedOnce)
{
    // A block stored 31 days ago, found by the scan when the uploader starts.
    CloudEventBlock old;
    old.rootPath = root.c_str();
    old.header = "{\"common\":1}";
    CloudQueuedEvent* event = CloudQueuedEvent::Create("{\"n\":0}", "", 0);
    old.Add(event);
    event->Release();
    // Written while the clock still stands at its start value; advancing it before this line would
    // make the block new instead of 31 days old.
    ASSERT_TRUE(old.WriteToDisk());
    old.Reset();
    Advance(31 * 24 * 3600);
    StartWith("/text");
    EXPECT_TRUE(fs::is_empty(root));
    // The scan inside StartWith dropped the block without any request; the loss is reported by the
    // next real one.
    EXPECT_TRUE(server.Records().empty());
    Flush({"{\"n\":1}"});
    ASSERT_TRUE(PumpUntil(1));
    Flush({"{\"n\":2}"});
    ASSERT_TRUE(PumpUntil(2));
    const std::vector<RecordedRequest> records = server.Records();
    ASSERT_EQ(records.size(), 2u);
    // The dropped block is counted in the first request after the scan, and the count is back to 0
    // for the second.
    EXPECT_EQ(records[0].Header("expired_session_dropped"), "1");
    EXPECT_EQ(records[1].Header("expired_session_dropped"), "0");
}

TEST_F(CloudUploader, ARunOfRequestsPausesBeforeTheNext)
{
    config.maxContinuousRequests = 2;
    config.pauseSeconds = 60;
    StartWith("/text");
    Flush({"{\"n\":1}", "{\"n\":2}", "{\"n\":3}"});
    // With the default batch size the three events need three requests, and the limit of two holds
    // the last one back.
    ASSERT_TRUE(PumpUntil(2));
    EXPECT_EQ(server.Records().size(), 2u);
    // The pause is shown through the same delay as a retry, although nothing failed.
    EXPECT_EQ(uploader.GetRetryDelay(), 60);
    Advance(60);
    ASSERT_TRUE(PumpUntil(3));
    const std::vector<RecordedRequest> records = server.Records();
    ASSERT_EQ(records.size(), 3u);
    // The run counter starts again at 1 after the pause.
    EXPECT_EQ(records[2].Header("continuous_request"), "1");
    EXPECT_EQ(EventTexts(records[2].body), (std::vector<std::string>{"3"}));
}

TEST_F(CloudUploader, TheSingleEventFormPostsEachEventToTheGroupsURL)
{
    config.eventsKey = "";
    config.maxEventsPerRequest = 5;
    StartWith("/echo");
    Flush({"{\"n\":1}", "{\"n\":2}"}, "grp");
    ASSERT_TRUE(PumpUntil(2));
    const std::vector<RecordedRequest> records = server.Records();
    ASSERT_EQ(records.size(), 2u);
    // The group is added to the configured path as a further segment: "/echo" and "grp" make
    // "/echo/grp".
    EXPECT_EQ(records[0].path, "/echo/grp");
    // The body is the bare event without the common header, and each event goes alone in spite of
    // the batch limit of 5.
    EXPECT_EQ(records[0].body, "{\"n\":1}");
    EXPECT_EQ(records[1].body, "{\"n\":2}");
    EXPECT_EQ(records[0].Header("event_count"), "1");
}

TEST_F(CloudUploader, TheLineFormWritesTheHeaderLineThenOneEventPerLine)
{
    config.useJsonObject = 0;
    config.maxEventsPerRequest = 0;
    StartWith("/text");
    Flush({"{\"n\":1}", "", "{\"n\":2}"});
    ASSERT_TRUE(PumpUntil(1));
    const std::vector<RecordedRequest> records = server.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].body, "{\"header\":{\"common\":1}}\n{\"n\":1}\n{\"n\":2}\n");
    // The second text leaves no line in the body but is still counted: two event lines,
    // event_count 3.
    EXPECT_EQ(records[0].Header("event_count"), "3");
}

namespace
{
// The local disk below one folder, except that nothing there can be deleted.
class RefusingDeletes : public PosixLocalFileSystem
{
public:
    explicit RefusingDeletes(const std::string& prefix) : m_Prefix(prefix) {}
    // Matches by leading text, so only paths below the test's folder are taken over.
    bool ClaimsPath(const char* path) override { return std::string(path).rfind(m_Prefix, 0) == 0; }
    // Reports failure without touching the disk; everything else is inherited and works as usual.
    bool Delete(FileSystemEntry&, bool) override { return false; }

private:
    std::string m_Prefix;
};
} // namespace

TEST_F(CloudUploader, AFolderThatCannotBeDeletedIsMarkedAndReportedOnce)
{
    RefusingDeletes refusing(root);
    ASSERT_TRUE(GetFileSystem().Mount(&refusing));
    StartWith("/text");
    Flush({"{\"n\":1}"});
    // The first request carries the event, the second the report that its folder could not be
    // deleted.
    ASSERT_TRUE(PumpUntil(2));
    // A second scan finds the marked folder, fails to delete it again and sends nothing more.
    uploader.ScheduleScan();
    ASSERT_TRUE(PumpUntil(2));
    GetFileSystem().Unmount(&refusing);
    const std::vector<RecordedRequest> records = server.Records();
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(uploader.GetFailedFolders().size(), 1u);
    const std::string folder = uploader.GetFailedFolders().begin()->c_str();
    // The file "d" is the mark; the report below lists "e" and "s" but not this one.
    EXPECT_TRUE(fs::exists(root + "/" + folder + "/d"));
    // The report, read by RapidJSON: the header, then one "delete_failed" error with the path and
    // folder (escaped) and the two files' results.
    rapidjson::Document report;
    report.Parse(records[1].body.c_str());
    ASSERT_TRUE(report.IsObject()) << records[1].body;
    EXPECT_EQ(report["header"]["common"].GetInt(), 1);
    const auto& error = report["events"][0];
    EXPECT_STREQ(error["type"].GetString(), "error");
    EXPECT_STREQ(error["name"].GetString(), "delete_failed");
    EXPECT_EQ(std::string(error["custom_params"]["path"].GetString()), root);
    EXPECT_EQ(std::string(error["custom_params"]["folder"].GetString()), folder);
    const auto& files = error["custom_params"]["files"];
    ASSERT_EQ(files.Size(), 2u);
    EXPECT_STREQ(files[0]["name"].GetString(), "e");
    EXPECT_STREQ(files[1]["name"].GetString(), "s");
    EXPECT_EQ(files[0]["result"].GetInt(), 0);
    EXPECT_EQ(files[1]["locked"].GetInt(), 0);
    // The report counts as one event, whatever the number of files it lists.
    EXPECT_EQ(records[1].Header("event_count"), "1");
}
