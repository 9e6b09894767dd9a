// The cloud services' request over the legacy download object and the download queue, against
// the recording server: status and header parsing, failures, ETags and queue order.
#include "WebTestSupport.h"

#include "Web/Cloud/CloudWebRequest.h"
#include "Web/Tests/WWWTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class RecordingDownloadListener : public CloudDownloadListener
{
public:
    void OnFileDownloaded(const QorvaStr& fileName, const QorvaStr& etag, bool changed, int32_t responseCode) override
    {
        reports.push_back(std::string(fileName.c_str()) + "|" + etag.c_str() + "|" + (changed ? "changed" : "same") + "|" +
                          std::to_string(responseCode));
    }
    std::vector<std::string> reports;
};

// Polls (bounded) until the handler heard the outcome.
bool PollUntilDone(CloudWebRequest& request, CloudDownloadHandler& handler)
{
    for (int i = 0; i < 20000 && !handler.IsDone(); ++i)
    {
        request.Poll();
        if (!handler.IsDone())
            Thread::Sleep(0.001);
    }
    return handler.IsDone();
}

class CloudRequest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.IsRunning()); }
    RecordingServer server;
    ScopedEnv noProxy{"http_proxy", nullptr};
};
} // namespace

TEST_F(CloudRequest, StatusAndHeadersOfSuccessesAndFailures)
{
    struct Case { std::string path; int32_t code; bool success; };
    const Case cases[] = {
        {"/text", 200, true},
        {"/status/204", 204, true},
        {"/status/404", 404, false},
        {"/status/500", 500, false},
        {"/etag/x", 200, true},
        // A redirect libcurl followed: the final status decides.
        {"/redirect/301?to=" + server.Url("/text"), 200, true},
    };
    for (const Case& c : cases)
    {
        CloudWebRequest request;
        CloudDownloadHandler handler;
        request.SetHandler(&handler);
        request.SetUrl(server.Url(c.path).c_str());
        request.SetRequestHeader("X-Mine", "1");
        ASSERT_TRUE(request.Send());
        ASSERT_TRUE(PollUntilDone(request, handler)) << c.path;
        EXPECT_EQ(request.GetResponseCode(), c.code) << c.path;
        EXPECT_EQ(handler.HasFailed(), !c.success) << c.path;
        EXPECT_EQ(request.GetResult(), c.success ? CloudWebRequest::kSuccess : CloudWebRequest::kFailure);
        ASSERT_NE(request.GetResponseHeader("content-length"), nullptr) << c.path;
        EXPECT_NE(request.GetResponseHeaders().count("CONTENT-LENGTH"), 0u);
    }
    EXPECT_EQ(server.Records()[0].Header("X-Mine"), "1");

    // A transfer that fails with a text that is no number: code 0, a failure.
    CloudWebRequest closed;
    CloudDownloadHandler handler;
    closed.SetHandler(&handler);
    closed.SetUrl("http://127.0.0.1:1/nothing");
    ASSERT_TRUE(closed.Send());
    ASSERT_TRUE(PollUntilDone(closed, handler));
    EXPECT_EQ(closed.GetResponseCode(), 0);
    EXPECT_TRUE(handler.HasFailed());
}

TEST_F(CloudRequest, DownloadsRunOneAfterTheOtherAndCompareTheirETags)
{
    const std::string folder = WebTestFolder() + "/service";
    fs::remove_all(folder);
    CloudDownloadQueue queue;
    RecordingDownloadListener listener;
    ASSERT_TRUE(queue.QueueDownload(folder.c_str(), "config", server.Url("/etag/x").c_str(), nullptr));
    CloudWebRequest::HeaderMap ifNoneMatch;
    ifNoneMatch["If-None-Match"] = "x";
    ASSERT_TRUE(queue.QueueDownload(folder.c_str(), "second", server.Url("/etag/x").c_str(), &ifNoneMatch));
    EXPECT_EQ(queue.GetCount(), 2u);
    for (int i = 0; i < 20000 && queue.GetCount() > 0; ++i)
    {
        queue.Update(&listener);
        Thread::Sleep(0.001);
    }
    ASSERT_EQ(listener.reports.size(), 2u);
    EXPECT_EQ(listener.reports[0], folder + "/config|x|changed|200");
    EXPECT_EQ(listener.reports[1], folder + "/second|x|same|304");
    EXPECT_EQ(ReadFileBytes(folder + "/config"), "body of x");
    EXPECT_EQ(ReadFileBytes(folder + "/second"), "");  // made empty, never written
    // Sent one after the other: the second request only after the first was reported.
    const std::vector<RecordedRequest> records = server.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].HasHeader("If-None-Match"));
    EXPECT_EQ(records[1].Header("If-None-Match"), "x");

    // A file that cannot be made (a folder is in the way) is refused.
    fs::create_directories(folder + "/taken");
    EXPECT_FALSE(queue.QueueDownload(folder.c_str(), "taken", server.Url("/text").c_str(), nullptr));
    EXPECT_EQ(queue.GetCount(), 0u);
}
