// The web request bindings called from C# in the hosted runtime (the environment of
// BindingHostedTests.cpp loads the assemblies and registers the bindings, the web request
// module's among them), against the web tests' recording server on a kernel-chosen loopback port.
// The test plays the player loop: it runs the main-thread jobs and the web request pump once per
// "frame".

#include "AssetBundles/Tests/AssetBundleTestBundles.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Tests/LogEntryRecorder.h"
#include "GameManagers/AssetCache.h"
#include "Web/DownloadHandlerAssetBundle.h"
#include "Web/QorvaWebRequest.h"
#include "Web/UploadHandler.h"
#include "Web/Tests/WebTestServer.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Threads/Thread.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "Web/DownloadHandlerScript.h"
#include "Web/Scripting/WebRequestBindings.h"
#include "Web/WebRequestSystem.h"
#include "Audio/AudioManager.h"
#include "Objects/BaseClasses/GameManager.h"

#include <cmath>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::string WebCheck(const char* method, const std::string* argument = nullptr)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("BindingChecks", "", "BindingTestScripts.dll");
    EXPECT_NE(klass, nullptr);
    if (klass == nullptr)
        return {};
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, method, argument ? 1 : 0));
    EXPECT_TRUE(invocation.method) << method;
    if (argument)
        invocation.arguments.AddString(argument->c_str());
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string();
}

std::string WebCheck(const char* method, const std::string& argument) { return WebCheck(method, &argument); }

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The recording server, writing its records beside the test program's other scratch files.
struct Server
{
    std::string records = std::string("/tmp/qorva-webbindings-") + std::to_string(getpid()) + ".jsonl";
    TestServerProcess process{QORVA_PYTHON3, QORVA_WEB_TEST_SERVER, records};
    int port = process.Port();
    ~Server() { std::remove(records.c_str()); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

// One player-loop frame as far as web requests go: the pump (slot 5), then the main-thread jobs.
void Frame()
{
    WebRequestSystem::PumpScriptHandlers();
    while (ExecuteOneMainThreadJob())
    {
    }
}

// Frames until the check answers "True"; a bound for a hung transfer, not a time relied on.
bool FramesUntil(const char* check)
{
    for (int i = 0; i < 20000; ++i)
    {
        if (WebCheck(check) == "True")
            return true;
        Frame();
        Thread::Sleep(0.001);
    }
    return false;
}

class WebRequestBindings : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!JobSystemExists())
            CreateJobSystem("Qorva Job System", "Worker Thread", 2);
        WebRequestSystem::Initialize();
        WebRequestSystem::CreateJobQueue();
    }
    void SetUp() override { ASSERT_GT(server.port, 0); }
    Server server;
};

TEST_F(WebRequestBindings, FiftySixNamesInThreeTablesWhenEveryHandlerIsBuilt)
{
    EXPECT_EQ(RegisterWebRequestBindings(), 6u + 16u + 34u);
}

TEST_F(WebRequestBindings, SettersRefuseWithTheirMessagesAndResultsReadBack)
{
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/";
    const std::vector<std::string> before = Lines(WebCheck("WebRequestBeforeAndWhileSending", server.Url("") + "|" + closed));
    const std::vector<std::string> expectedBefore = {
        "defaults True -1 -1 -1 32 True True GET True False True True",
        "limit129 ArgumentException: Cannot set a redirect limit higher than 128 redirects",
        "limit-5 -1",
        "limit128 128",
        "host InvalidOperationException: Cannot override system-specified headers",
        "badname InvalidOperationException: Header name contains invalid characters",
        "badvalue InvalidOperationException: Header value contains invalid characters",
        "header two True",
        "method POST 1",
        "custom PATCH 4 PATCH",
        "emptyraw ArgumentException: Cannot create a data handler without payload data",
        "nullraw 0 1 True",
        "raw 3 application/x-test 0",
        "handler True False",
        "gonehandler NullReferenceException: DownloadHandler has already been destroyed",
        "gonebuffer NullReferenceException: DownloadHandlerBuffer has already been destroyed",
        "goneupload NullReferenceException: UploadHandler has already been destroyed NullReferenceException: UploadHandlerRaw has already been destroyed",
        "gonetexture NullReferenceException: DownloadHandlerTexture has already been destroyed",
        "gonebundle NullReferenceException: DownloadHandlerAssetBundle has already been destroyed NotSupportedException: Raw data access is not supported for asset bundles",
        "gonerequest NullReferenceException: QorvaWebRequest has already been destroyed NullReferenceException: QorvaWebRequest has already been destroyed",
        "sent True False",
        "again InvalidOperationException: QorvaWebRequest has already been sent; cannot begin sending the request again",
        "url InvalidOperationException: QorvaWebRequest has already been sent and its URL cannot be altered",
        "method InvalidOperationException: QorvaWebRequest has already been sent and its request method can no longer be altered",
        "custom InvalidOperationException: QorvaWebRequest has already been sent and its request method can no longer be altered",
        "continue InvalidOperationException: QorvaWebRequest has already been sent and its 100-Continue setting cannot be altered",
        "limit InvalidOperationException: QorvaWebRequest has already been sent and its redirect limit cannot be altered",
        "chunked InvalidOperationException: QorvaWebRequest has already been sent and its chunked transfer encoding setting cannot be altered",
        "header InvalidOperationException: QorvaWebRequest has already been sent and its request headers cannot be altered",
        "upload InvalidOperationException: QorvaWebRequest has already been sent; cannot modify the upload handler",
        "download InvalidOperationException: QorvaWebRequest has already been sent; cannot modify the download handler",
    };
    EXPECT_EQ(before, expectedBefore);
    ASSERT_TRUE(FramesUntil("WebRequestsDone"));
    const std::vector<std::string> after = Lines(WebCheck("WebRequestAfterCompletion"));
    const std::vector<std::string> expectedAfter = {
        "done True False 200 True 0 1 1 26 0",
        "text hello from the test server 26 True",
        "response present True",
        "keys Content-Length,Content-Type,Date,Server,X-Test-Header text/plain",
        "same True",
        "failed True 0 Cannot connect to destination host 8 True True",
        // "a b=c&d", "e=é" percent-encoded by the managed form writer, echoed by the server; all 20
        // bytes sent, so the raw handler's data reads empty.
        "posted 200 echo:a%20b=c%26d&e=%C3%A9 20 0",
    };
    EXPECT_EQ(after, expectedAfter);
}

TEST_F(WebRequestBindings, AScriptHandlerGets200KiBOverSeveralFramesInOrder)
{
    WebCheck("StartScriptDownload", server.Url("/bytes/204800"));
    ASSERT_TRUE(FramesUntil("NextFrame"));
    const std::vector<std::string> calls = Lines(WebCheck("ScriptDownloadReport"));
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().rfind("length ", 0), 0u) << calls.front();
    EXPECT_EQ(calls.front().substr(calls.front().rfind(' ') + 1), "204800");
    std::vector<int> frames;
    int completes = 0;
    for (size_t i = 1; i + 1 < calls.size(); ++i)
    {
        std::istringstream in(calls[i]);
        std::string kind;
        int frame = 0, length = 0, arrayLength = 0;
        in >> kind >> frame;
        if (kind == "complete")
        {
            ++completes;
            EXPECT_EQ(i, calls.size() - 2) << "CompleteContent comes after every ReceiveData";
            continue;
        }
        ASSERT_EQ(kind, "data") << calls[i];
        in >> length >> arrayLength;
        EXPECT_LE(length, 65536);
        EXPECT_GE(arrayLength, length) << "a new array of what was pending";
        if (frames.empty() || frames.back() != frame)
            frames.push_back(frame);
    }
    EXPECT_EQ(completes, 1);
    EXPECT_GE(frames.size(), 4u) << "at most 64 KiB reach the script per frame";
    EXPECT_EQ(calls.back(), "bytes 204800 True False 200 none False 1");
}

// Feeds a bound handler from this thread as the transfer would, and pumps it frame by frame.
class DirectScriptHandler
{
public:
    explicit DirectScriptHandler(int preallocated)
    {
        const std::string address = WebCheck("MakeDirectHandler", std::to_string(preallocated));
        m_Handler = reinterpret_cast<DownloadHandlerScript*>(std::strtoll(address.c_str(), nullptr, 10));
    }
    ~DirectScriptHandler() { WebCheck("DestroyDirectHandler"); }
    DownloadHandlerScript& Handler() { return *m_Handler; }
    void Feed(size_t n)
    {
        std::string bytes(n, '\0');
        for (size_t i = 0; i < n; ++i)
            bytes[i] = (char)((m_Fed + i) % 251);
        EXPECT_EQ(m_Handler->OnReceiveData(bytes.data(), n), n);
        m_Fed += n;
    }
    void Frame()
    {
        WebCheck("NextFrame");
        WebRequestSystem::PumpScriptHandlers();
    }

private:
    DownloadHandlerScript* m_Handler;
    size_t m_Fed = 0;
};

TEST_F(WebRequestBindings, TheRingWrapsIntoTwoCallsAndAPreallocatedArrayCutsTheChunks)
{
    {
        DirectScriptHandler direct(0);
        direct.Handler().OnReceiveContentLength((1ull << 32) + 5);  // 4 GiB + 5 arrives as 5
        direct.Feed(40000);
        direct.Frame();
        direct.Feed(40000);  // 25,536 to the ring's end, 14,464 from its start
        EXPECT_TRUE(direct.Handler().HasPendingData());
        direct.Frame();
        EXPECT_FALSE(direct.Handler().HasPendingData());
        const std::vector<std::string> expected = {"length 1 5", "data 1 40000 40000", "data 2 25536 40000", "data 2 14464 14464",
                                                   "bytes 80000 True"};
        EXPECT_EQ(Lines(WebCheck("DirectHandlerReport")), expected);
    }
    {
        DirectScriptHandler direct(1000);
        direct.Feed(2500);
        direct.Frame();
        const std::vector<std::string> expected = {"data 1 1000 1000", "data 1 1000 1000", "data 1 500 1000", "bytes 2500 True"};
        EXPECT_EQ(Lines(WebCheck("DirectHandlerReport")), expected);
    }
}

TEST_F(WebRequestBindings, AHandlerThatRefusesStopsAndDropsWhatItHolds)
{
    DirectScriptHandler direct(0);
    WebCheck("DirectHandlerRefuses");
    direct.Feed(100);
    direct.Frame();
    EXPECT_TRUE(direct.Handler().IsStopped());
    direct.Feed(0);
    std::string more(10, 'x');
    EXPECT_EQ(direct.Handler().OnReceiveData(more.data(), more.size()), 0u) << "the transfer then fails with 11";
    EXPECT_FALSE(direct.Handler().HasPendingData()) << "completion does not wait for a stopped handler";
    EXPECT_EQ(Lines(WebCheck("DirectHandlerReport")), (std::vector<std::string>{"data 1 100 100", "bytes 100 True"}));
}
// A handler's script disposes another handler that comes before it in the pump's list and refuses
// its data: the handler after it is still pumped (it used to be dropped from the list in the
// refusing handler's place, and its transfer would have waited for ever).
TEST_F(WebRequestBindings, AScriptThatDisposesAnotherHandlerLeavesTheRestPumped)
{
    std::istringstream addresses(WebCheck("MakeDisposingHandlers"));
    long long a = 0, c = 0;
    addresses >> a >> c;
    auto* first = reinterpret_cast<DownloadHandlerScript*>(a);
    auto* last = reinterpret_cast<DownloadHandlerScript*>(c);
    std::string bytes(10, 'x');
    ASSERT_EQ(first->OnReceiveData(bytes.data(), bytes.size()), bytes.size());
    ASSERT_EQ(last->OnReceiveData(bytes.data(), bytes.size()), bytes.size());
    WebRequestSystem::PumpScriptHandlers();
    EXPECT_TRUE(first->IsStopped());
    EXPECT_FALSE(last->HasPendingData()) << "delivered in the same frame";
    EXPECT_EQ(WebCheck("DisposingHandlersReport"), "A data 0 10 10 C data 0 10 10 C bytes 10");
}

// A request with a script handler that the script forgot: the collector's finalizer thread
// disposes both, and the handler leaves the pump's list (under the list's lock, while this thread
// pumps).
TEST_F(WebRequestBindings, AForgottenRequestsScriptHandlerLeavesThePumpFromTheFinalizer)
{
    const size_t before = DownloadHandlerScript::GetPumpListSize();
    WebCheck("MakeAndForgetScriptRequest", server.Url("/text"));
    EXPECT_EQ(DownloadHandlerScript::GetPumpListSize(), before + 1);
    WebCheck("CollectAndFinalize");
    WebRequestSystem::PumpScriptHandlers();
    EXPECT_EQ(DownloadHandlerScript::GetPumpListSize(), before);
}

TEST_F(WebRequestBindings, TexturesFromPngJpegPlaceholderAndAnEmptyBody)
{
    EXPECT_EQ(Lines(WebCheck("StartTextureDownloads", server.Url(""))),
              (std::vector<std::string>{"early InvalidOperationException: Texture has not yet finished downloading"}));
    ASSERT_TRUE(FramesUntil("TextureDownloadsDone"));
    const std::vector<std::string> report = Lines(WebCheck("TextureDownloadReport"));
    ASSERT_EQ(report.size(), 4u);
    // The PNG's pixel (x, y) is (40x + 10, 100y + 5, 7, 255 - 60x) with y from the top; the
    // texture's rows run from the bottom.
    std::string png = "png False 200 True True 3x2";
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x)
        {
            const int y = 1 - row;
            png += " " + std::to_string(40 * x + 10) + "," + std::to_string(100 * y + 5) + ",7," + std::to_string(255 - 60 * x);
        }
    EXPECT_EQ(report[0], png + " True");
    // One colour through cjpeg at quality 95: each channel within 3 of (200, 100, 50).
    int w = 0, h = 0, r = 0, g = 0, b = 0, a = 0;
    ASSERT_EQ(std::sscanf(report[1].c_str(), "jpeg False 200 True True %dx%d %d,%d,%d,%d True", &w, &h, &r, &g, &b, &a), 6) << report[1];
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    EXPECT_NEAR(r, 200, 3);
    EXPECT_NEAR(g, 100, 3);
    EXPECT_NEAR(b, 50, 3);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(report[2].rfind("none False 200 True True 8x8 ", 0), 0u) << report[2];
    EXPECT_EQ(report[3], "empty False 200 False False InvalidOperationException: Texture has not yet finished downloading");
}

// A native request over a file:// URL with the handler, run as the player runs it.
struct BundleRequest
{
    QorvaWebRequest* request = QorvaWebRequest::Create();
    DownloadHandlerAssetBundle* handler;
    explicit BundleRequest(const std::string& url, DownloadHandlerAssetBundle* h) : handler(h)
    {
        request->SetUrl(url.c_str());
        request->SetDownloadHandler(handler);
    }
    ~BundleRequest()
    {
        handler->Release();
        request->Release();
    }
    bool Run()
    {
        if (request->Begin() != kWebErrorOK)
            return false;
        for (int i = 0; i < 20000 && !request->IsDoneOrError(); ++i)
        {
            Frame();
            Thread::Sleep(0.001);
        }
        Frame();
        return request->IsDoneOrError();
    }
};

class WebAssetBundles : public WebRequestBindings
{
protected:
    void SetUp() override
    {
        WebRequestBindings::SetUp();
        folder = std::filesystem::path(testing::TempDir()) / ("qorva-webbundles-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        GetCachingManager().GetCurrentCache().WaitUntilReady();
        // A real bundle, LZ4 blocks: streamed in pieces into the handler's load, converted.
        ASSERT_TRUE(assetbundletests::WriteTestAssetBundle((folder / "level.bundle").string(), "weblevel", kCompressionLz4, 200000, &crc));
        url = "file://" + (folder / "level.bundle").string();
        loads = std::make_unique<assetbundletests::ScopedBundleLoads>();
    }
    void TearDown() override
    {
        loads.reset();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    std::string url;
    uint32_t crc = 0;
    std::unique_ptr<assetbundletests::ScopedBundleLoads> loads;
};

TEST_F(WebAssetBundles, AStreamedBundleIsMadeOnceAndACachedVersionSkipsTheTransfer)
{
    {
        BundleRequest r(url, NewWebObject<DownloadHandlerAssetBundle>(url.c_str(), crc));
        ASSERT_TRUE(r.Run());
        EXPECT_EQ(r.request->GetState(), kWebRequestDone);
        EXPECT_EQ(r.handler->GetBytesReceived(), std::filesystem::file_size(folder / "level.bundle"));
        EXPECT_EQ(r.handler->GetExpectedLength(), std::filesystem::file_size(folder / "level.bundle")) << "from the header";
        EXPECT_TRUE(r.handler->IsDone());
        AssetBundle* bundle = r.handler->GetAssetBundle();
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(r.handler->GetAssetBundle(), bundle) << "the same bundle, no second integration";
        EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "weblevel");
        EXPECT_FALSE(bundle->IsDataFolderCached());
        EXPECT_EQ(bundle->GetDataFolder().substr(0, 17), "mem:/CAB-weblevel");
        UnloadAssetBundleFiles(bundle, true);
    }
    const Hash128 version(0x0102030405060708ull, 0x1112131415161718ull);
    QorvaStr entry;
    {
        // Not cached yet: streamed and stored in the cache.
        BundleRequest r(url, NewWebObject<DownloadHandlerAssetBundle>(url.c_str(), version, crc));
        ASSERT_TRUE(r.Run());
        EXPECT_EQ(r.request->GetResult(), kWebErrorOK);
        EXPECT_EQ(r.request->GetResponseCount(), 1u);
        EXPECT_FALSE(r.handler->IsFromCache());
        AssetBundle* bundle = r.handler->GetAssetBundle();
        ASSERT_NE(bundle, nullptr);
        EXPECT_TRUE(bundle->IsDataFolderCached());
        entry = bundle->GetDataFolder();
        UnloadAssetBundleFiles(bundle, true);
        EXPECT_TRUE(IsVersionCached(QorvaStr(url.c_str()), version));
    }
    std::filesystem::remove(folder / "level.bundle");  // no transfer could serve it now
    {
        BundleRequest r(url, NewWebObject<DownloadHandlerAssetBundle>(url.c_str(), version, crc));
        ASSERT_TRUE(r.Run());
        EXPECT_EQ(r.request->GetState(), kWebRequestDone);
        EXPECT_EQ(r.request->GetResult(), kWebErrorOKCached);
        EXPECT_EQ(r.request->GetResponseCount(), 0u) << "no transfer";
        EXPECT_EQ(r.request->GetLastResponseCode(), 0);
        EXPECT_TRUE(r.handler->IsFromCache());
        AssetBundle* bundle = r.handler->GetAssetBundle();
        ASSERT_NE(bundle, nullptr) << "loaded from the cache";
        EXPECT_EQ(r.handler->GetAssetBundle(), bundle);
        EXPECT_EQ(bundle->GetDataFolder(), entry);
        UnloadAssetBundleFiles(bundle, true);
    }
    {
        // A handler whose bundle is never asked for gives its cache entry back at clean-up.
        BundleRequest r(url, NewWebObject<DownloadHandlerAssetBundle>(url.c_str(), version, crc));
        ASSERT_TRUE(r.Run());
        EXPECT_TRUE(r.handler->IsFromCache());
    }
    BundleRequest r(url, NewWebObject<DownloadHandlerAssetBundle>(url.c_str(), version, crc));
    ASSERT_TRUE(r.Run());
    AssetBundle* bundle = r.handler->GetAssetBundle();
    ASSERT_NE(bundle, nullptr) << "the entry was unlocked, not lost";
    UnloadAssetBundleFiles(bundle, true);
}

// A failed download says why once, where it failed (the feed or the finish, on the transfer's
// thread); reading its bundle afterwards gives null and adds no line, however often it is read.
TEST_F(WebAssetBundles, FailedBundleDownloadsLogOnceAndTheirBundleReadsSilently)
{
    std::ifstream in(folder / "level.bundle", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case
    {
        const char* name;
        std::string data;
        uint32_t crc;
        WebError result;
        const char* downloading;  // the feed's or the finish's error
    };
    const Case cases[] = {
        // The conversion runs on its own thread, so both fail when the content ends: the transfer
        // itself succeeded.
        {"bad.bundle", std::string(5000, 'x'), 0, kWebErrorOK, "Failed to decompress data for the AssetBundle"},
        {"crc.bundle", bytes, crc ^ 1u, kWebErrorOK, "CRC Mismatch. Provided"},
    };
    for (const Case& c : cases)
    {
        const std::string path = (folder / c.name).string();
        std::ofstream(path, std::ios::binary) << c.data;
        LogEntryRecorder log;
        BundleRequest r("file://" + path, NewWebObject<DownloadHandlerAssetBundle>(("file://" + path).c_str(), c.crc));
        ASSERT_TRUE(r.Run());
        EXPECT_EQ(r.request->GetResult(), c.result) << c.name;
        const size_t beforeReading = log.Entries().size();
        EXPECT_EQ(r.handler->GetAssetBundle(), nullptr) << c.name;
        EXPECT_EQ(r.handler->GetAssetBundle(), nullptr) << c.name;
        EXPECT_EQ(log.Entries().size(), beforeReading) << c.name << ": reading the failed bundle logs nothing";
        int downloading = 0, getting = 0;
        for (const auto& entry : log.Entries())
        {
            const std::string& text = entry.first;
            if (text.rfind("Error while downloading Asset Bundle: ", 0) == 0)
                downloading += text.find(c.downloading) != std::string::npos ? 1 : 100;
            if (text.rfind("Error while getting Asset Bundle: ", 0) == 0)
                ++getting;
        }
        EXPECT_EQ(downloading, 1) << c.name;
        EXPECT_EQ(getting, 0) << c.name;
    }
}
// Quitting while a script handler's transfer waits for room in its ring (nothing pumps it): the
// shutdown stops the handler, the transfer fails and the queue's workers join.
TEST_F(WebRequestBindings, ShutdownEndsAStalledScriptDownload)
{
    WebCheck("StartScriptDownload", server.Url("/stream/2000000"));
    // Bytes reach the ring; with nobody pumping, the writer stalls once 64 KiB are held.
    auto* handler = reinterpret_cast<DownloadHandlerScript*>(std::strtoll(WebCheck("ScriptHandlerAddress").c_str(), nullptr, 10));
    for (int i = 0; i < 10000 && !handler->HasPendingData(); ++i)
        Thread::Sleep(0.001);
    ASSERT_TRUE(handler->HasPendingData());
    WebRequestSystem::Shutdown();
    EXPECT_EQ(WebRequestSystem::GetQueue(), nullptr);
    EXPECT_EQ(WebCheck("NextFrame"), "True");
    const std::vector<std::string> report = Lines(WebCheck("ScriptDownloadReport"));
    ASSERT_FALSE(report.empty());
    // Nothing delivered, an error, no status (the hop did not finish), "Unable to write data".
    EXPECT_EQ(report.back(), "bytes 0 True True 0 Unable to write data False 1");
    // The later tests send again.
    WebRequestSystem::Initialize();
    WebRequestSystem::CreateJobQueue();
}

// Empty downloads answer "" (the buffer's address is null when nothing arrived; the runtime used to
// be handed it), and the audio-clip handler's clip is an AudioClip that a source plays, mixed by an
// audio manager of the test's own into the WAV writer.
TEST_F(WebRequestBindings, EmptyBodiesGiveTheEmptyTextAndADownloadedWaveClipPlays)
{
    const std::string wav = (std::filesystem::path(::testing::TempDir()) / ("qorva-webaudio-" + std::to_string(getpid()) + ".wav")).string();
    setenv("QORVA_AUDIO_OUTPUT", "wav", 1);
    setenv("QORVA_AUDIO_WAV_FILE", wav.c_str(), 1);
    ASSERT_EQ(GetManagerFromContext(kAudioManager), nullptr);
    AudioManager* manager = new AudioManager(kMemAudio, kCreateObjectDefault);
    manager->Reset();
    SetManagerInContext(kAudioManager, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);

    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/";
    EXPECT_EQ(WebCheck("StartEmptyAndAudioDownloads", server.Url("") + "|" + closed), "unsent '' True");
    ASSERT_TRUE(FramesUntil("EmptyAndAudioDownloadsDone"));
    // The server's frames are round(10000 sin(2 pi 440 i / 8000)).
    std::string clip = "clip 200 8000 1 800 True";
    for (int i = 0; i < 4; ++i)
        clip += " " + std::to_string((int)std::lround(10000.0 * std::sin(2.0 * M_PI * 440.0 * i / 8000.0)));
    const std::vector<std::string> expected = {
        "204 none '' True 0",
        "200 none '' True 0",
        "0 Cannot connect to destination host '' True 0",
        clip,
    };
    EXPECT_EQ(Lines(WebCheck("EmptyAndAudioReport")), expected);
    for (int i = 0; i < 4; ++i)
        manager->Update();
    EXPECT_EQ(WebCheck("WebClipPlayback").substr(0, 13), "playing True ");

    manager->MainThreadCleanup();
    SetManagerInContext(kAudioManager, nullptr);
    delete manager;
    unsetenv("QORVA_AUDIO_OUTPUT");
    unsetenv("QORVA_AUDIO_WAV_FILE");
    std::filesystem::remove(wav);
}
}  // namespace
