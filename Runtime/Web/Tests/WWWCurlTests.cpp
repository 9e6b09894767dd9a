// The legacy download over libcurl against the recording server on loopback: requests as sent,
// refusals, errors, the data block, proxies, streaming into asset bundles, the delayed completion
// callbacks and the forwarding file entries.
#include "WebTestSupport.h"

#include "Files/Archive/ArchiveFormat.h"
#include "Files/Archive/ArchiveStorageCreator.h"
#include "Files/FileSystem/MemoryBuffer.h"
#include "Files/FileSystem/MemoryFileStream.h"
#include "AssetBundles/Tests/AssetBundleTestBundles.h"
#include "GameManagers/AssetCache.h"
#include "GameManagers/Downloads/AssetBundleDownloadStream.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Web/ForwardingFileEntry.h"
#include "Web/Tests/WWWTestSupport.h"
#include "Web/QorvaWebRequest.h"
#include "Web/WWWCurl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <unistd.h>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace
{
WWWCurl* Get(const std::string& url, const WWW::HeaderMap& headers = WWW::HeaderMap())
{
    return static_cast<WWWCurl*>(WWW::Create(url.c_str(), nullptr, -1, headers, false, false, Hash128(), 0));
}

// Waits (bounded) until the predicate holds; false when it never did.
template<class F>
bool WaitFor(F predicate)
{
    for (int i = 0; i < 20000; ++i)
    {
        if (predicate())
            return true;
        Thread::Sleep(0.001);
    }
    return false;
}

std::string Data(WWW& www) { return std::string(reinterpret_cast<const char*>(www.GetData()), www.GetSize()); }

class WWWTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SetUpWWWObjectSystem(); }
    void SetUp() override { ASSERT_TRUE(server.IsRunning()); }

    RecordingServer server;
    // No proxy from the machine's environment reaches these requests.
    ScopedEnv noProxy{"QORVA_PROXYSERVER", nullptr};
    ScopedEnv noHttpProxy{"http_proxy", nullptr};
    ScopedEnv noHttpProxyUpper{"HTTP_PROXY", nullptr};
};

// A real bundle "web" with a resource of the given size, made by the engine's archive writer.
std::string MakeBundle(const std::string& path, size_t resourceSize, int compression = kCompressionNone, uint32_t* crc = nullptr)
{
    return assetbundletests::WriteTestAssetBundle(path, "web", compression, resourceSize, crc) ? ReadFileBytes(path) : std::string();
}

// The downloads' bundle tests: the bundle loads installed, the disk cache in a scratch folder.
class WWWBundleTest : public WWWTest
{
protected:
    void SetUp() override
    {
        WWWTest::SetUp();
        GetCachingManager().SetUp();
        GetCachingManager().GetCurrentCache().WaitUntilReady();
    }
    void TearDown() override { ReleaseAllDownloadStreams(); }

    ScopedEnv dataHome{"XDG_DATA_HOME", (WebTestFolder() + "/xdg").c_str()};
    assetbundletests::ScopedBundleLoads loads;
};
} // namespace

TEST_F(WWWTest, GetAndPostAreSentWithTheirHeadersInByteOrder)
{
    WWW::HeaderMap headers;
    headers["b-second"] = "2";
    headers["A-first"] = "1";
    headers["a-third"] = "3";
    WWWCurl* get = Get(server.Url("/text"), headers);
    EXPECT_EQ(Data(*get), "hello from the test server");
    EXPECT_TRUE(get->IsDone());
    EXPECT_TRUE(get->GetError().empty()) << get->GetError().c_str();
    EXPECT_EQ(get->GetProgress(), 1.0f);
    EXPECT_EQ(get->GetETA(), 0.0);
    const std::string responseHeaders = get->GetResponseHeaders().c_str();
    EXPECT_EQ(responseHeaders.rfind("HTTP/1.1 200 OK\r\n\r\n", 0), 0u) << responseHeaders;
    EXPECT_NE(responseHeaders.find("X-Test-Header: present\r\n\r\n"), std::string::npos) << responseHeaders;
    get->Release();

    const std::string body = "player=qorva&score=42";
    WWW* post = WWW::Create(server.Url("/echo").c_str(), body.data(), int(body.size()), headers, false, false, Hash128(), 0);
    EXPECT_EQ(Data(*post), body);
    EXPECT_EQ(post->GetUploadProgress(), 1.0f);
    post->Release();

    const std::vector<RecordedRequest> records = server.Records();
    ASSERT_EQ(records.size(), 2u);
    for (const RecordedRequest& record : records)
    {
        std::vector<std::string> ours;
        for (const auto& header : record.headers)
            if (header.first == "A-first" || header.first == "X-Qorva-Version" || header.first == "a-third" || header.first == "b-second")
                ours.push_back(header.first + "=" + header.second);
        const std::vector<std::string> expected = {"A-first=1", std::string("X-Qorva-Version=") + kEngineVersionString, "a-third=3",
                                                   "b-second=2"};
        EXPECT_EQ(ours, expected) << record.requestLine;
        EXPECT_EQ(record.Header("User-Agent"), std::string("QorvaPlayer/") + kEngineVersionString + " (http://www.qorva3d.com)");
        EXPECT_FALSE(record.HasHeader("Expect"));
    }
    EXPECT_EQ(records[0].method, "GET");
    EXPECT_EQ(records[1].method, "POST");
    EXPECT_EQ(records[1].Header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(records[1].body, body);
}

TEST_F(WWWTest, TheVersionHeaderGoesOnlyToHttpAndHttpsURLs)
{
    struct Case { std::string url; bool versioned; };
    const std::string file = WebTestFolder() + "/version.txt";
    WriteFileBytes(file, "local");
    const Case cases[] = {{"file://" + file, false}, {server.Url("/text"), true}, {"https://127.0.0.1:1/none", true}, {"htt", false}};
    for (const Case& c : cases)
    {
        WWWCurl* www = Get(c.url);
        www->BlockUntilDone();
        EXPECT_EQ(www->GetRequestHeaders().count("X-Qorva-Version"), c.versioned ? 1u : 0u) << c.url;
        www->Release();
    }
}

TEST_F(WWWTest, RedirectsAreFollowedAndTheLastStatusDecides)
{
    WWWCurl* followed = Get(server.Url("/redirect/302?to=" + server.Url("/text")));
    EXPECT_EQ(Data(*followed), "hello from the test server");
    EXPECT_TRUE(followed->GetError().empty()) << followed->GetError().c_str();
    followed->Release();

    struct Case { std::string path; };
    for (const std::string& path : {std::string("/status/404"), "/redirect/302?to=" + server.Url("/status/404")})
    {
        WWWCurl* missing = Get(server.Url(path));
        missing->BlockUntilDone();
        EXPECT_EQ(std::string(missing->GetError().c_str()), "404 Not Found\r") << path;
        EXPECT_EQ(Data(*missing), "status 404");
        LogCapture log;
        EXPECT_FALSE(missing->HasDownloadedOrMayBlock());
        EXPECT_EQ(log.Count("You are trying to load data from a www stream which had the following error when downloading.\n404 Not Found\r"), 1);
        missing->Release();
    }
}

// A POST the server redirects, followed by libcurl: after a 307 or 308 the same POST with the same
// bytes (rewound through the seek callback; a body of several reads as well as a short one), after a
// 301, 302 or 303 a GET without a body (HTTP's rule). What the server recorded of each hop is the
// reference, and the body that came back from the new address.
TEST_F(WWWTest, RedirectedPostsSendTheirBodyAgainAfter307And308AndAGetAfterTheOthers)
{
    struct Case
    {
        int status;
        bool bodyKept;
    } cases[] = {{301, false}, {302, false}, {303, false}, {307, true}, {308, true}};
    const std::string bodies[] = {"player=qorva&score=42", PatternBytes(300 * 1024 + 11)};
    for (const std::string& body : bodies)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.status) + ", " + std::to_string(body.size()) + " bytes");
            server.ClearRecords();
            WWW* post = WWW::Create(server.Url("/redirect/" + std::to_string(c.status) + "?to=" + server.Url("/echo")).c_str(), body.data(),
                                    int(body.size()), WWW::HeaderMap(), false, false, Hash128(), 0);
            const std::string data = Data(*post);
            EXPECT_TRUE(post->GetError().empty()) << post->GetError().c_str();
            EXPECT_TRUE(data == (c.bodyKept ? body : std::string())) << data.size();
            post->Release();
            const std::vector<RecordedRequest> records = server.Records();
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[0].method, "POST");
            EXPECT_TRUE(records[0].body == body);
            EXPECT_EQ(records[1].path, "/echo");
            EXPECT_EQ(records[1].method, c.bodyKept ? "POST" : "GET");
            EXPECT_TRUE(records[1].body == (c.bodyKept ? body : std::string())) << records[1].body.size();
            EXPECT_EQ(records[1].Header("Content-Length"), c.bodyKept ? std::to_string(body.size()) : std::string());
        }
}

// The redirected POST's second hop goes over the kept connection, which the server closes after
// reading the request, without an answer: libcurl sends it a third time on a new connection, the
// body rewound again.
TEST_F(WWWTest, APostSentAgainOnANewConnectionCarriesTheSameBody)
{
    const std::string body = PatternBytes(200000);
    WWW* post = WWW::Create(server.Url("/redirect/307?to=" + server.Url("/dropfirst/www")).c_str(), body.data(), int(body.size()),
                            WWW::HeaderMap(), false, false, Hash128(), 0);
    const std::string data = Data(*post);
    EXPECT_TRUE(post->GetError().empty()) << post->GetError().c_str();
    EXPECT_TRUE(data == body) << data.size();
    post->Release();
    const std::vector<RecordedRequest> records = server.Records();
    ASSERT_EQ(records.size(), 3u);
    for (const RecordedRequest& record : records)
    {
        EXPECT_EQ(record.method, "POST") << record.path;
        EXPECT_TRUE(record.body == body) << record.path << " " << record.body.size();
    }
    EXPECT_EQ(records[1].path, "/dropfirst/www");
    EXPECT_EQ(records[2].path, "/dropfirst/www");
}

// A loopback listener that stands for an FTP server: it greets each connection with a refusal
// ("421") and closes it, counting the connections. The kernel picks its port.
class FtpStandIn
{
public:
    FtpStandIn()
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(m_Socket, 4) == 0 &&
            getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~FtpStandIn()
    {
        m_Stop = true;
        m_Thread.join();
        close(m_Socket);
    }
    int Port() const { return m_Port; }
    int Connections() const { return m_Connections.load(); }

private:
    void Serve()
    {
        while (!m_Stop)
        {
            pollfd waiting{m_Socket, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = accept(m_Socket, nullptr, nullptr);
            if (client < 0)
                continue;
            ++m_Connections;
            const char greeting[] = "421 Service not available\r\n";
            (void)!write(client, greeting, sizeof(greeting) - 1);
            close(client);
        }
    }
    int m_Socket = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Connections{0};
    std::thread m_Thread;
};

// A server's redirect to ftp or ftps is refused by libcurl before it connects; libcurl's message
// names the protocol, and the first response's status (a redirect) sets no error of its own.
TEST_F(WWWTest, RedirectsToFtpAndFtpsAreRefused)
{
    FtpStandIn ftp;
    ASSERT_GT(ftp.Port(), 0);
    for (const char* scheme : {"ftp", "ftps", "FTP"})
    {
        const std::string target = std::string(scheme) + "://127.0.0.1:" + std::to_string(ftp.Port()) + "/file";
        WWWCurl* www = Get(server.Url("/redirect/302?to=" + target));
        www->BlockUntilDone();
        std::string lower = scheme;
        for (char& c : lower)
            c = (char)std::tolower((unsigned char)c);
        EXPECT_EQ(std::string(www->GetError().c_str()), "Protocol \"" + lower + "\" not supported or disabled in libcurl") << scheme;
        EXPECT_EQ(www->GetTransferResult(), 1) << "CURLE_UNSUPPORTED_PROTOCOL";
        www->Release();
    }
    EXPECT_EQ(ftp.Connections(), 0) << "no download went to the other protocol";
}

TEST_F(WWWTest, RefusalsAtCreationAreDoneAtOnceWithTheirTexts)
{
    const char zero = 0;
    struct Case { const void* data; int length; const char* error; };
    const Case cases[] = {
        {&zero, 0, "Error when creating request. POST request with a zero-sized post buffer is not supported."},
        {nullptr, 5, "Internal error when creating request. Post data is NULL but length is larger than 0"},
    };
    for (const Case& c : cases)
    {
        WWWCurl* www = static_cast<WWWCurl*>(
            WWW::Create(server.Url("/echo").c_str(), c.data, c.length, WWW::HeaderMap(), false, false, Hash128(), 0));
        EXPECT_TRUE(www->IsDone());
        EXPECT_TRUE(www->IsDownloadDone());
        EXPECT_EQ(std::string(www->GetError().c_str()), c.error);
        EXPECT_EQ(www->GetProgress(), 1.0f);
        EXPECT_EQ(www->GetTransferResult(), -1);
        EXPECT_EQ(www->GetSize(), 0u);
        www->Release();
    }
    EXPECT_TRUE(server.Records().empty());
}

TEST_F(WWWTest, CancelEndsARunningTransferAndTheLastReleaseJoinsIt)
{
    WWWCurl* www = Get(server.Url("/hold/200000"));
    ASSERT_TRUE(WaitFor([&] {
        www->LockPartialData();
        const size_t n = www->GetPartialSize();
        www->UnlockPartialData();
        return n > 0;
    }));
    EXPECT_FALSE(www->IsDone());
    {
        LogCapture log;
        EXPECT_FALSE(www->HasDownloadedOrMayBlock());
        EXPECT_EQ(log.Count("You are trying to load data from a www stream which has not completed the download yet.\nYou need to "
                            "yield the download or wait until isDone returns true."),
                  1);
    }
    EXPECT_TRUE(www->Cancel());
    EXPECT_EQ(std::string(www->GetError().c_str()), "WWW request was cancelled");
    www->BlockUntilDone();
    EXPECT_TRUE(www->IsDone());
    EXPECT_NE(www->GetTransferResult(), 0);
    EXPECT_FALSE(www->Cancel());  // not running any more
    www->Release();

    // A running download released without a cancel: the destructor aborts and joins.
    WWWCurl* running = Get(server.Url("/hold/200000"));
    ASSERT_TRUE(WaitFor([&] { return running->GetProgress() > 0.0f; }));
    running->Release();
    server.Release();
}

TEST_F(WWWTest, AnnouncedBodiesTakeOneBlockAndOthersGrow)
{
    WWWCurl* announced = Get(server.Url("/bytes/300000"));
    EXPECT_EQ(Data(*announced), PatternBytes(300000));
    EXPECT_EQ(announced->GetCapacity(), 300000u);
    announced->Release();

    WWWCurl* streamed = Get(server.Url("/stream/300000"));
    EXPECT_EQ(Data(*streamed), PatternBytes(300000));
    EXPECT_GE(streamed->GetCapacity(), 300000u);
    // Each growth is capacity x 1.5 + the chunk, never more than one such step past the size.
    EXPECT_LE(double(streamed->GetCapacity()), 300000.0 * 1.5 + 65536.0 * 2);
    streamed->Release();
}

// The whole announced length is one block from the first header on, however large; a length the
// machine cannot hold ends that download with the out-of-memory error, the process goes on.
TEST_F(WWWTest, AnnouncedLengthsAreReservedWholeOrRefused)
{
    const size_t large = 80u << 20;
    WWWCurl* cut = Get(server.Url("/claim/" + std::to_string(large)));
    cut->BlockUntilDone();
    EXPECT_EQ(cut->GetCapacity(), large);
    EXPECT_EQ(cut->GetPartialSize(), 16u);
    EXPECT_NE(std::string(cut->GetError().c_str()), "WWW: out of memory");
    cut->Release();

    LogCapture log;
    WWWCurl* huge = Get(server.Url("/claim/" + std::to_string(1ull << 60)));
    huge->BlockUntilDone();
    EXPECT_EQ(std::string(huge->GetError().c_str()), "WWW: out of memory");
    EXPECT_EQ(huge->GetCapacity(), 0u);
    EXPECT_EQ(huge->GetPartialSize(), 0u);
    EXPECT_EQ(log.Count("WWW: out of memory"), 1);
    huge->Release();
}

// A redirect loop ends where a web request's default limit ends it, with that request's error text;
// a chain of exactly that many redirects is followed to its end.
TEST_F(WWWTest, RedirectsStopAtTheWebRequestLimitWithItsError)
{
    WWWCurl* loop = Get(server.Url("/loop"));
    loop->BlockUntilDone();
    EXPECT_EQ(std::string(loop->GetError().c_str()), "Redirect limit exceeded");
    EXPECT_EQ(server.Records().size(), size_t(kDefaultRedirectLimit) + 1);
    loop->Release();
    server.ClearRecords();

    WWWCurl* longest = Get(server.Url("/chain/" + std::to_string(kDefaultRedirectLimit)));
    EXPECT_EQ(Data(*longest), "hello from the test server");
    EXPECT_TRUE(longest->GetError().empty()) << longest->GetError().c_str();
    EXPECT_EQ(server.Records().size(), size_t(kDefaultRedirectLimit) + 1);
    longest->Release();
    server.ClearRecords();

    WWWCurl* tooLong = Get(server.Url("/chain/" + std::to_string(kDefaultRedirectLimit + 1)));
    tooLong->BlockUntilDone();
    EXPECT_EQ(std::string(tooLong->GetError().c_str()), "Redirect limit exceeded");
    EXPECT_EQ(server.Records().size(), size_t(kDefaultRedirectLimit) + 1);
    tooLong->Release();
}

// A redirect relative to the request is followed to its target, as for a web request.
TEST_F(WWWTest, RelativeRedirectsAreFollowed)
{
    for (const char* path : {"/redirect/302?to=%2Ftext", "/redirect/301?to=..%2Fchain%2F.%2F0", "/redirect/302?to=%3Fto%3D%252Ftext"})
    {
        SCOPED_TRACE(path);
        WWWCurl* www = Get(server.Url(path));
        EXPECT_EQ(Data(*www), "hello from the test server");
        EXPECT_TRUE(www->GetError().empty()) << www->GetError().c_str();
        www->Release();
    }
}

TEST(WWWEstimates, SecondsRemainingAtTheCurrentRate)
{
    struct Case { double received, total, start, now, expected; };
    const Case cases[] = {
        {50, 100, 0, 1, 1.0},        // 50 left at 50 per second
        {50, 100, 0, 0.01, 0.1},     // elapsed counts as at least 0.1 s
        {150, 100, 0, 2, 0.0},       // more than announced: nothing left
        {25, 100, 10, 12, 6.0},      // 75 left at 12.5 per second
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(WWWCurl::EstimateSecondsRemaining(c.received, c.total, c.start, c.now), c.expected) << c.received;
    EXPECT_TRUE(std::isinf(WWWCurl::EstimateSecondsRemaining(0, 100, 0, 1)));
}

TEST_F(WWWTest, AFileURLMayBeReadBeforeItEnds)
{
    const std::string path = WebTestFolder() + "/big.bin";
    WriteFileBytes(path, PatternBytes(3 * 1024 * 1024));
    WWWCurl* www = Get("file://" + path);
    LogCapture log;
    EXPECT_TRUE(www->HasDownloadedOrMayBlock());
    EXPECT_EQ(log.Entries().size(), 0u);
    EXPECT_EQ(Data(*www), PatternBytes(3 * 1024 * 1024));
    EXPECT_TRUE(www->GetError().empty());
    www->Release();

    WWWCurl* missing = Get("file://" + WebTestFolder() + "/not-there.bin");
    missing->BlockUntilDone();
    EXPECT_NE(std::string(missing->GetError().c_str()).find("Couldn't open file"), std::string::npos) << missing->GetError().c_str();
    missing->Release();
}

TEST_F(WWWTest, ProxiesFromTheEnvironmentSeeAbsoluteRequests)
{
    const std::string proxy = "http://127.0.0.1:" + std::to_string(server.Port());
    {
        ScopedEnv env("QORVA_PROXYSERVER", ("http://player:secret@127.0.0.1:" + std::to_string(server.Port())).c_str());
        OutputCapture capture;
        WWWCurl* www = Get("http://downloads.invalid/text");
        EXPECT_EQ(Data(*www), "hello from the test server");
        www->Release();
        const std::string console = capture.Stop();
        const std::string line = "Setting up proxyserver from QORVA_PROXYSERVER environment variable. Setting to: http://***@127.0.0.1:" +
                                 std::to_string(server.Port()) + "\n";
        EXPECT_NE(console.find(line), std::string::npos) << console;
        EXPECT_EQ(console.find(line), console.rfind(line)) << "once per transfer";
        EXPECT_EQ(console.find("secret"), std::string::npos);
    }
    {
        ScopedEnv env("http_proxy", proxy.c_str());
        OutputCapture capture;
        WWWCurl* www = Get("http://downloads.invalid/bytes/10");
        EXPECT_EQ(Data(*www), PatternBytes(10));
        www->Release();
        EXPECT_EQ(capture.Stop().find("Setting up proxyserver"), std::string::npos);
    }
    const std::vector<RecordedRequest> records = server.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].requestLine, "GET http://downloads.invalid/text HTTP/1.1");
    EXPECT_EQ(records[1].requestLine, "GET http://downloads.invalid/bytes/10 HTTP/1.1");
}

TEST(WWWProxyList, TheHttpEntryOrAnEntryForEveryScheme)
{
    struct Case { const char* list; const char* proxy; };
    const Case cases[] = {
        {"", ""},
        {"proxy:8080", "proxy:8080"},
        {"proxy:8080;other:1", "proxy:8080"},
        {"https=secure:443;http=plain:80;ftp=f:21", "plain:80"},
        {"http=plain:80", "plain:80"},
        {"https=secure:443;ftp=f:21", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WWWCurl::ProxyFromList(c.list), c.proxy) << c.list;
    EXPECT_EQ(WWWCurl::MaskProxyCredentials("http://u:p@host:3128"), "http://***@host:3128");
    EXPECT_EQ(WWWCurl::MaskProxyCredentials("u:p@host:3128"), "***@host:3128");
    EXPECT_EQ(WWWCurl::MaskProxyCredentials("http://host:3128"), "http://host:3128");
}

TEST_F(WWWBundleTest, AnArchiveStreamsIntoItsWriterWhileItArrivesAndGivesItsBundleOnce)
{
    const std::string path = WebTestFolder() + "/streamed.bundle";
    uint32_t crc = 0;
    const std::string bytes = MakeBundle(path, 200000, kCompressionLz4, &crc);
    ASSERT_FALSE(bytes.empty());

    // The first half arrives, the rest is held: the writer exists and was fed before the end.
    WWWCurl* www = static_cast<WWWCurl*>(WWW::Create(server.Url("/holdfile?path=" + path + "&first=" + std::to_string(bytes.size() / 2) + "&key=half").c_str(),
                                                      nullptr, -1, WWW::HeaderMap(), false, false, Hash128(), crc));
    ASSERT_TRUE(WaitFor([&] { return www->GetStreamLoader() != nullptr && www->GetStreamLoader()->GetBytesFed() > 0; }));
    EXPECT_FALSE(www->IsDone());
    EXPECT_LT(www->GetStreamLoader()->GetBytesFed(), bytes.size());
    server.Release("half");
    ASSERT_TRUE(WaitFor([&] { return www->IsDone(); }));
    EXPECT_TRUE(www->GetError().empty()) << www->GetError().c_str();
    EXPECT_EQ(www->GetStreamLoader()->GetBytesFed(), bytes.size());
    EXPECT_EQ(www->GetStreamLoader()->GetExpectedSize(), bytes.size()) << "from the archive's header";
    EXPECT_FALSE(www->IsCached()) << "a plain download is kept in memory";
    Object* object = www->GetAssetBundle();
    AssetBundle* bundle = dynamic_cast<AssetBundle*>(object);
    ASSERT_NE(bundle, nullptr) << www->GetAssetBundleError().c_str();
    EXPECT_EQ(www->GetAssetBundle(), object) << "made once";
    EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "web");
    EXPECT_EQ(bundle->GetDataFolder().substr(0, 12), "mem:/CAB-web") << "converted into memory";
    // The download keeps its bytes as data too.
    EXPECT_EQ(Data(*www), bytes);
    UnloadAssetBundleFiles(bundle, true);
    www->Release();

    // A first chunk shorter than any signature is never streamed: the bytes stay plain data.
    WWWCurl* plain = Get(server.Url("/holdfile?path=" + path + "&first=3&key=three&length=0"));
    ASSERT_TRUE(WaitFor([&] {
        plain->LockPartialData();
        const size_t n = plain->GetPartialSize();
        plain->UnlockPartialData();
        return n == 3;
    }));
    server.Release("three");
    EXPECT_EQ(Data(*plain), bytes);
    EXPECT_EQ(plain->GetStreamLoader(), nullptr);
    plain->Release();
}

TEST_F(WWWBundleTest, ACachedDownloadsWriterStoresTheBundleAsItsCacheEntry)
{
    const std::string path = WebTestFolder() + "/stored.bundle";
    const std::string bytes = MakeBundle(path, 150000);
    ASSERT_FALSE(bytes.empty());
    const std::string url = "file://" + path;
    const Hash128 version(3, 4);
    WWW* www = WWW::Create(url.c_str(), nullptr, -1, WWW::HeaderMap(), false, true, version, 0);
    ASSERT_TRUE(WaitFor([&] { return www->IsDone(); }));
    EXPECT_TRUE(www->GetError().empty()) << www->GetError().c_str();
    EXPECT_TRUE(www->IsCached());
    AssetBundle* bundle = dynamic_cast<AssetBundle*>(www->GetAssetBundle());
    ASSERT_NE(bundle, nullptr) << www->GetAssetBundleError().c_str();
    EXPECT_TRUE(bundle->IsDataFolderCached());
    EXPECT_TRUE(IsVersionCached(QorvaStr(url.c_str()), version));
    UnloadAssetBundleFiles(bundle, true);
    www->Release();
}

TEST_F(WWWBundleTest, BytesThatBreakTheWriterGiveItsErrorWithTheURLAndNoBundle)
{
    const std::string path = WebTestFolder() + "/broken.bundle";
    uint32_t crc = 0;
    std::string bytes = MakeBundle(path, 100000, kCompressionNone, &crc);
    ASSERT_FALSE(bytes.empty());
    struct Case
    {
        std::string name;
        std::string data;
        uint32_t crc;
        const char* error;
    };
    const Case cases[] = {
        {"cut.bundle", bytes.substr(0, bytes.size() / 2), 0, "Failed to decompress data for the AssetBundle"},
        {"crc.bundle", bytes, crc ^ 1u, "CRC Mismatch. Provided"},
    };
    for (const Case& c : cases)
    {
        WriteFileBytes(WebTestFolder() + "/" + c.name, c.data);
        const std::string url = "file://" + WebTestFolder() + "/" + c.name;
        LogCapture log;
        WWW* www = WWW::Create(url.c_str(), nullptr, -1, WWW::HeaderMap(), false, false, Hash128(), c.crc);
        ASSERT_TRUE(WaitFor([&] { return www->IsDone(); })) << c.name;
        const std::string error = www->GetError().c_str();
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_NE(error.find(" URL: " + url), std::string::npos) << error;
        EXPECT_EQ(www->GetAssetBundle(), nullptr) << c.name;
        EXPECT_EQ(www->GetAssetBundle(), nullptr) << c.name;
        EXPECT_EQ(log.Count(c.error), 1) << c.name << ": logged once, when the load is completed";
        www->Release();
    }
}

namespace
{
struct DoneTrace
{
    int calls = 0;
    int cleanups = 0;
    Object* object = reinterpret_cast<Object*>(1);
};
int RecordDone(Object* object, void* userData)
{
    DoneTrace* trace = static_cast<DoneTrace*>(userData);
    ++trace->calls;
    trace->object = object;
    return 1;
}
void RecordCleanup(void* userData) { ++static_cast<DoneTrace*>(userData)->cleanups; }

int gFrame = 0;
double Zero() { return 0.0; }
int Frame() { return gFrame; }

class WWWCallWhenDone : public WWWTest
{
protected:
    void SetUp() override
    {
        WWWTest::SetUp();
        static const DelayedCallClock clock = {Zero, Zero, Zero, Frame};
        SetDelayedCallClock(&clock);
        gFrame = 0;
        m_Manager = static_cast<DelayedCallManager*>(Object::Produce(kClassIDDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kDelayedCallManager, m_Manager);
        m_Target = Object::Produce(kClassIDGameObject, 0, kMemBaseObject, kCreateObjectDefault);
    }
    void TearDown() override
    {
        m_Manager->ClearAll();
        if (m_Target != nullptr)
            DestroySingleObject(m_Target);
        SetManagerInContext(kDelayedCallManager, nullptr);
        DestroySingleObject(m_Manager);
        SetDelayedCallClock(nullptr);
    }
    void NextFrame()
    {
        ++gFrame;
        m_Manager->Update(kRunDynamicFrameRate);
    }
    DelayedCallManager* m_Manager = nullptr;
    Object* m_Target = nullptr;
};
} // namespace

TEST_F(WWWCallWhenDone, AFinishedDownloadIsCalledBackAtTheFirstRunNotAtOnce)
{
    WWWCurl* www = Get(server.Url("/text"));
    www->BlockUntilDone();
    DoneTrace trace;
    WWW::CallWhenDone(www, RecordDone, m_Target, &trace, RecordCleanup);
    EXPECT_EQ(trace.calls, 0);
    EXPECT_EQ(www->GetReferenceCount(), 2);
    m_Manager->Update(kRunDynamicFrameRate);  // same frame: not yet
    EXPECT_EQ(trace.calls, 0);
    NextFrame();
    EXPECT_EQ(trace.calls, 1);
    EXPECT_EQ(trace.object, m_Target);
    EXPECT_EQ(trace.cleanups, 1);
    EXPECT_EQ(www->GetReferenceCount(), 1);
    EXPECT_EQ(m_Manager->GetQueuedCallCount(), 0u);
    NextFrame();
    EXPECT_EQ(trace.calls, 1);
    www->Release();
}

TEST_F(WWWCallWhenDone, ARunningDownloadIsPolledEachFrameAndAWaitWithoutObjectGetsNone)
{
    WWWCurl* www = Get(server.Url("/hold/1000"));
    DoneTrace trace;
    WWW::CallWhenDone(www, RecordDone, nullptr, &trace, RecordCleanup);
    NextFrame();
    NextFrame();
    EXPECT_EQ(trace.calls, 0);
    EXPECT_EQ(m_Manager->GetQueuedCallCount(), 1u);
    server.Release();
    www->BlockUntilDone();
    NextFrame();
    EXPECT_EQ(trace.calls, 1);
    EXPECT_EQ(trace.object, nullptr);
    EXPECT_EQ(trace.cleanups, 1);
    EXPECT_EQ(www->GetReferenceCount(), 1);
    www->Release();
}

TEST_F(WWWCallWhenDone, TheCleanupRunsHoweverTheWaitEnds)
{
    WWWCurl* www = Get(server.Url("/text"));
    www->BlockUntilDone();
    // The object goes before the first run: no callback, the clean-up and the release still run.
    DoneTrace destroyed;
    WWW::CallWhenDone(www, RecordDone, m_Target, &destroyed, RecordCleanup);
    DestroySingleObject(m_Target);
    m_Target = nullptr;
    NextFrame();
    EXPECT_EQ(destroyed.calls, 0);
    EXPECT_EQ(destroyed.cleanups, 1);
    // Cancelled by its user data; and one left when the manager is cleared.
    DoneTrace cancelled, cleared;
    WWW::CallWhenDone(www, RecordDone, nullptr, &cancelled, RecordCleanup);
    WWW::CallWhenDone(www, RecordDone, nullptr, &cleared, RecordCleanup);
    EXPECT_EQ(www->GetReferenceCount(), 3);
    WWW::CancelCallWhenDone(nullptr, &cancelled);
    EXPECT_EQ(cancelled.cleanups, 1);
    EXPECT_EQ(cleared.cleanups, 0);
    m_Manager->ClearAll();
    EXPECT_EQ(cleared.cleanups, 1);
    EXPECT_EQ(cancelled.calls + cleared.calls, 0);
    EXPECT_EQ(www->GetReferenceCount(), 1);
    www->Release();
}

TEST(ForwardingFileEntry, ReadsAMemoryFileThroughAnAccessorOwnedOrNot)
{
    const std::string bytes("QorvaFS\0 and what follows", 25);
    for (bool owns : {true, false})
    {
        FlatMemoryBuffer* buffer = QORVA_NEW(FlatMemoryBuffer, kMemTempAlloc)(kMemTempAlloc, const_cast<char*>(bytes.data()), bytes.size(), false);
        MemoryFileStream* stream = QORVA_NEW(MemoryFileStream, kMemTempAlloc)(kMemTempAlloc, buffer, kFilePermissionRead);
        buffer->Release();
        {
            FileSystemEntry entry;
            MakeForwardingFileEntry(entry, kMemTempAlloc, stream, owns);
            FileAccessor file;
            ASSERT_TRUE(file.Open(entry, kFilePermissionRead));
            EXPECT_EQ(file.Size(), bytes.size());
            char text[8] = {};
            uint64_t read = 0;
            ASSERT_TRUE(file.Seek(4, kFileSeekBegin));
            ASSERT_TRUE(file.Read(3, text, &read));
            EXPECT_EQ(read, 3u);
            EXPECT_EQ(std::string(text), "aFS");
            EXPECT_EQ(file.Position(), 7u);
            EXPECT_TRUE(file.Close());
        }
        if (!owns)
        {
            // Still alive and open for its owner.
            EXPECT_TRUE(stream->IsOpen());
            EXPECT_EQ(stream->Size(), bytes.size());
            QORVA_DELETE(stream, kMemTempAlloc);
        }
    }
}
