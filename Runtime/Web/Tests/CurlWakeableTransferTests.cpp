// The transfer loop that another thread can end at once, against the recording server's /stall
// answer (Python's http.server reading a request body slowly).
#include "WebTestSupport.h"

#include "Web/CurlWakeableTransfer.h"
#include "Web/WebRequestSystem.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>

namespace
{
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

size_t Keep(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}
}  // namespace

// A POST that libcurl calls nothing back for (the body handed over whole, no progress function)
// into a server that stops reading after 64 KiB: only the wake can end it. It ends aborted, and the
// server, released, finds the connection closed before the whole body came. The same transfer then
// runs the next request to its end, and a wake without a transfer, or after Close, does nothing.
TEST(CurlWakeableTransfer, AWakeEndsATransferThatNoCallbackWouldEnd)
{
    RecordingServer server;
    ASSERT_TRUE(server.IsRunning());
    const std::string body = PatternBytes(32u << 20);
    WebRequestSystem::AcquireTransferLibrary();
    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr);
    const std::string url = server.Url("/stall/wake?first=65536");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);

    CurlWakeableTransfer idle;
    idle.Wake();
    idle.Close();
    idle.Wake();

    CurlWakeableTransfer transfer;
    std::atomic<bool> abort{false};
    std::atomic<int> result{-1};
    std::thread transferring([&] { result = transfer.Perform(easy, abort); });
    const bool stalled = server.WaitForStall("wake");
    abort = true;
    transfer.Wake();
    transferring.join();
    ASSERT_TRUE(stalled);
    EXPECT_EQ(result.load(), CURLE_ABORTED_BY_CALLBACK);

    server.Release("wake");
    std::istringstream outcome(server.StallOutcome("wake"));
    size_t received = 0;
    std::string end;
    ASSERT_TRUE(outcome >> received >> end) << outcome.str();
    EXPECT_LT(received, body.size());
    EXPECT_NE(end, "complete");

    abort = false;
    std::string text;
    const std::string next = server.Url("/text");
    curl_easy_setopt(easy, CURLOPT_URL, next.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Keep);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &text);
    EXPECT_EQ(transfer.Perform(easy, abort), CURLE_OK);
    EXPECT_EQ(text, "hello from the test server");
    transfer.Close();
    transfer.Wake();
    curl_easy_cleanup(easy);
    WebRequestSystem::ReleaseTransferLibrary();
}
