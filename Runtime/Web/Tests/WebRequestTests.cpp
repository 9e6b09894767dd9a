#include "WebTestSupport.h"
#include "Web/Tests/WWWTestSupport.h"

#include "Files/Archive/ArchiveFormat.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Web/DownloadHandler.h"
#include "Web/QorvaWebRequest.h"
#include "Web/UploadHandler.h"
#include "Web/WebRequestSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace
{
// A request with a buffer download handler, released with the fixture.
struct Request
{
    QorvaWebRequest* request = QorvaWebRequest::Create();
    DownloadHandlerBuffer* download = NewWebObject<DownloadHandlerBuffer>();

    explicit Request(const std::string& url, bool withDownload = true)
    {
        request->SetUrl(url.c_str());
        if (withDownload)
            request->SetDownloadHandler(download);
    }
    ~Request()
    {
        download->Release();
        request->Release();
    }
    std::string Body() const
    {
        WebByteArray bytes(kMemWebRequest);
        download->CopyData(bytes);
        return std::string((const char*)bytes.data(), bytes.size());
    }
    void Upload(const std::string& body, const char* contentType = "")
    {
        UploadHandlerRaw* upload = NewWebObject<UploadHandlerRaw>(body.data(), body.size());
        upload->SetContentType(contentType);
        request->SetUploadHandler(upload);
        upload->Release();
    }
};

class WebRequestTest : public ::testing::Test
{
protected:
    RecordingServer server;

    void SetUp() override { ASSERT_TRUE(server.IsRunning()); }

    // What the curl command line sends with the same options, as the server recorded it.
    RecordedRequest CurlReference(std::vector<std::string> options, const std::string& path)
    {
        server.ClearRecords();
        std::vector<std::string> arguments = {QORVA_CURL_TOOL, "-s", "-o", "/dev/null", "--compressed", "-A", GetWebRequestUserAgent()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(server.Url(path));
        EXPECT_EQ(RunProgram(arguments), 0);
        std::vector<RecordedRequest> records = server.Records();
        EXPECT_EQ(records.size(), 1u);
        server.ClearRecords();
        return records.empty() ? RecordedRequest() : records.back();
    }

    RecordedRequest Sent()
    {
        std::vector<RecordedRequest> records = server.Records();
        EXPECT_EQ(records.size(), 1u);
        server.ClearRecords();
        return records.empty() ? RecordedRequest() : records.back();
    }
};

void ExpectSameRequest(const RecordedRequest& ours, const RecordedRequest& reference)
{
    EXPECT_EQ(ours.requestLine, reference.requestLine);
    EXPECT_EQ(ours.headers, reference.headers);
    EXPECT_EQ(ours.body, reference.body);
}

TEST_F(WebRequestTest, GetIsSentAsTheCurlToolSendsItAndReadsStatusBodyAndHeaders)
{
    Request r(server.Url("/text"));
    ASSERT_TRUE(RunToCompletion(*r.request));
    EXPECT_EQ(r.request->GetState(), kWebRequestDone);
    EXPECT_EQ(r.request->GetResult(), kWebErrorOK);
    EXPECT_EQ(r.request->GetLastResponseCode(), 200);
    EXPECT_EQ(r.Body(), "hello from the test server");
    QorvaStr header;
    ASSERT_TRUE(r.request->FindLastResponseHeader("x-test-header", header));
    EXPECT_EQ(header, "present");
    EXPECT_TRUE(r.download->IsDone());
    const RecordedRequest ours = Sent();
    EXPECT_EQ(ours.Header("X-Qorva-Version"), kEngineVersionString);
    EXPECT_EQ(ours.Header("User-Agent"), GetWebRequestUserAgent());
    const std::string version = std::string("X-Qorva-Version: ") + kEngineVersionString;
    ExpectSameRequest(ours, CurlReference({"-H", "Expect:", "-H", version}, "/text"));
}

TEST_F(WebRequestTest, MethodsAndBodiesMatchTheCurlTool)
{
    const std::string version = std::string("X-Qorva-Version: ") + kEngineVersionString;
    const std::string form = "name=qorva&value=42";
    const std::string bodyFile = WebTestFolder() + "/body.bin";
    const std::string emptyFile = WebTestFolder() + "/empty.bin";
    const std::string big = PatternBytes(2 * 1024 * 1024 + 7);
    const std::string bigFile = WebTestFolder() + "/big.bin";
    WriteFileBytes(bodyFile, form);
    WriteFileBytes(emptyFile, "");
    WriteFileBytes(bigFile, big);

    struct Case
    {
        const char* name;
        int32_t method;
        const char* custom;
        std::string body;
        const char* contentType;
        bool useContinue;
        std::vector<std::string> curlOptions;
    };
    const std::vector<Case> cases = {
        {"post form", kWebRequestMethodPost, "", form, "application/x-www-form-urlencoded", true,
         {"--data-binary", "@" + bodyFile, "-H", "Content-Type: application/x-www-form-urlencoded", "-H", version}},
        {"post, default content type", kWebRequestMethodPost, "", form, "", true,
         {"--data-binary", "@" + bodyFile, "-H", "Content-Type: application/octet-stream", "-H", version}},
        {"put", kWebRequestMethodPut, "", form, "text/plain", true, {"-T", bodyFile, "-H", "Content-Type: text/plain", "-H", version}},
        {"put without a body", kWebRequestMethodPut, "", "", nullptr, true, {"-T", emptyFile, "-H", "Expect:", "-H", version}},
        {"head", kWebRequestMethodHead, "", "", nullptr, true, {"-I", "-H", "Expect:", "-H", version}},
        {"custom with a body", kWebRequestMethodCustom, "PATCH", form, "text/plain", true,
         {"-X", "PATCH", "-T", bodyFile, "-H", "Content-Type: text/plain", "-H", version}},
        {"custom without a body", kWebRequestMethodCustom, "DELETE", "", nullptr, true,
         {"-X", "DELETE", "-T", emptyFile, "-H", "Expect:", "-H", version}},
        {"large put asks to continue", kWebRequestMethodPut, "", big, "application/octet-stream", true,
         {"-T", bigFile, "-H", "Content-Type: application/octet-stream", "-H", version}},
        {"large put, continue off", kWebRequestMethodPut, "", big, "application/octet-stream", false,
         {"-T", bigFile, "-H", "Expect:", "-H", "Content-Type: application/octet-stream", "-H", version}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Request r(server.Url("/echo"));
        if (c.method == kWebRequestMethodCustom)
            r.request->SetCustomMethod(c.custom);
        else
            r.request->SetMethod(c.method);
        if (c.contentType != nullptr)
            r.Upload(c.body, c.contentType);
        r.request->SetUseHttpContinue(c.useContinue);
        ASSERT_TRUE(RunToCompletion(*r.request));
        EXPECT_EQ(r.request->GetState(), kWebRequestDone);
        EXPECT_EQ(r.request->GetLastResponseCode(), 200);
        if (c.method != kWebRequestMethodHead)
        {
            EXPECT_EQ(r.Body(), c.body);
        }
        const RecordedRequest ours = Sent();
        EXPECT_EQ(ours.body, c.body);
        ExpectSameRequest(ours, CurlReference(c.curlOptions, "/echo"));
        if (c.body.size() > 1024 * 1024)
        {
            EXPECT_EQ(ours.HasHeader("Expect"), c.useContinue);
        }
    }
}

TEST_F(WebRequestTest, AnErrorStatusIsDoneWithItsStatusAndBody)
{
    Request r(server.Url("/status/404"));
    ASSERT_TRUE(RunToCompletion(*r.request));
    EXPECT_EQ(r.request->GetState(), kWebRequestDone);
    EXPECT_EQ(r.request->GetLastResponseCode(), 404);
    EXPECT_EQ(r.Body(), "status 404");
}

TEST_F(WebRequestTest, AClosedPortCannotConnectAndLeavesOneEmptyResponse)
{
    Request r("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/");
    ASSERT_TRUE(RunToCompletion(*r.request));
    EXPECT_EQ(r.request->GetState(), kWebRequestError);
    EXPECT_EQ(r.request->GetResult(), kWebErrorCannotConnectToHost);
    EXPECT_STREQ(WebErrorName(r.request->GetResult()), "Cannot connect to destination host");
    EXPECT_EQ(r.request->GetResponseCodes(), std::vector<int32_t>{0});
    EXPECT_FALSE(r.download->IsDone());
}

TEST_F(WebRequestTest, RedirectsChangeMethodAndBodyByStatus)
{
    struct Case
    {
        int status;
        const char* method;
        bool bodyKept;
    } cases[] = {{301, "POST", false}, {302, "GET", false}, {303, "GET", false}, {305, "POST", false}, {307, "POST", true}, {308, "POST", true}};
    for (const std::string& payload : {std::string("payload bytes"), PatternBytes(300 * 1024 + 11)})
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.status) + ", " + std::to_string(payload.size()) + " bytes");
        Request r(server.Url("/redirect/" + std::to_string(c.status) + "?to=" + server.Url("/echo")));
        r.request->SetMethod(kWebRequestMethodPost);
        r.Upload(payload, "text/plain");
        ASSERT_TRUE(RunToCompletion(*r.request));
        EXPECT_EQ(r.request->GetState(), kWebRequestDone);
        EXPECT_EQ(r.request->GetResponseCodes(), (std::vector<int32_t>{c.status, 200}));
        EXPECT_EQ(std::string(r.request->GetUrl().c_str()), server.Url("/echo"));
        EXPECT_EQ(r.request->GetRedirectsFollowed(), 1u);
        const std::vector<RecordedRequest> records = server.Records();
        server.ClearRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].method, "POST");
        EXPECT_EQ(records[0].body, payload);
        EXPECT_EQ(records[1].method, c.method);
        EXPECT_TRUE(records[1].body == (c.bodyKept ? payload : "")) << records[1].body.size();
        // The redirect's own body ("redirect body") never reached the handler.
        EXPECT_TRUE(r.Body() == (c.bodyKept ? payload : "")) << r.Body().size();
    }
}

// The redirected hop goes over the kept connection, which the server closes after reading the
// request, without an answer: libcurl sends the Post again on a new connection, the body rewound
// through the seek callback, and the server records it three times whole. (libcurl retries a Post
// so, not a Put, as the curl tool shows on the same server.)
TEST_F(WebRequestTest, ABodySentAgainOnANewConnectionWithinAHopIsTheSameBody)
{
    const std::string payload = PatternBytes(200000);
    Request r(server.Url("/redirect/307?to=" + server.Url("/dropfirst/request")));
    r.request->SetMethod(kWebRequestMethodPost);
    r.Upload(payload, "application/octet-stream");
    ASSERT_TRUE(RunToCompletion(*r.request));
    EXPECT_EQ(r.request->GetState(), kWebRequestDone);
    EXPECT_EQ(r.request->GetResult(), kWebErrorOK);
    EXPECT_EQ(r.request->GetResponseCodes(), (std::vector<int32_t>{307, 200}));
    EXPECT_TRUE(r.Body() == payload) << r.Body().size();
    const std::vector<RecordedRequest> records = server.Records();
    ASSERT_EQ(records.size(), 3u);
    for (const RecordedRequest& record : records)
    {
        EXPECT_EQ(record.method, "POST") << record.path;
        EXPECT_TRUE(record.body == payload) << record.path << " " << record.body.size();
    }
    EXPECT_EQ(records[1].path, "/dropfirst/request");
    EXPECT_EQ(records[2].path, "/dropfirst/request");
}

// A URL that redirects n times before it answers as /text.
std::string RedirectChain(const RecordingServer& server, int n) { return server.Url("/chain/" + std::to_string(n)); }

TEST_F(WebRequestTest, RedirectLimits)
{
    struct Case
    {
        int limit;
        int redirects;
        WebError result;
    } cases[] = {{0, 1, kWebErrorTooManyRedirects}, {-1, 40, kWebErrorOK}, {-7, 3, kWebErrorOK},
                 {128, 128, kWebErrorOK}, {2, 3, kWebErrorTooManyRedirects}, {3, 3, kWebErrorOK}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.limit);
        Request r(RedirectChain(server, c.redirects));
        ASSERT_EQ(r.request->SetRedirectLimit(c.limit), kWebErrorOK);
        EXPECT_EQ(r.request->GetRedirectLimit(), c.limit < 0 ? -1 : c.limit);
        ASSERT_TRUE(RunToCompletion(*r.request));
        EXPECT_EQ(r.request->GetResult(), c.result);
        if (c.result == kWebErrorOK)
        {
            EXPECT_EQ(r.Body(), "hello from the test server");
        }
        server.ClearRecords();
    }
    Request r(server.Url("/text"));
    EXPECT_EQ(r.request->SetRedirectLimit(129), kWebErrorRedirectLimitInvalid);
    EXPECT_EQ(r.request->GetRedirectLimit(), 32);
}

TEST_F(WebRequestTest, BadRedirectTargets)
{
    struct Case
    {
        std::string path;
        WebError result;
        std::string errorText;
    } cases[] = {
        {"/noloc/302", kWebErrorInvalidRedirect, "Encountered invalid redirect (missing Location header?)"},
        {"/redirect/302?to=file%3A%2F%2F%2Fetc%2Fpasswd", kWebErrorInvalidRedirect,
         "Encountered invalid redirect (refused scheme \"file\"; only http and https are followed)"},
        {"/redirect/301?to=FTP%3A%2F%2F127.0.0.1%2Fx", kWebErrorInvalidRedirect,
         "Encountered invalid redirect (refused scheme \"ftp\"; only http and https are followed)"},
        {"/redirect/307?to=ftps%3A%2F%2F127.0.0.1%2Fx", kWebErrorInvalidRedirect,
         "Encountered invalid redirect (refused scheme \"ftps\"; only http and https are followed)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        Request r(server.Url(c.path));
        ASSERT_TRUE(RunToCompletion(*r.request));
        EXPECT_EQ(r.request->GetState(), kWebRequestError);
        EXPECT_EQ(r.request->GetResult(), c.result);
        EXPECT_EQ(std::string(r.request->GetErrorText().c_str()), c.errorText);
        EXPECT_EQ(std::string(r.request->GetUrl().c_str()), server.Url(c.path));  // not followed
        EXPECT_EQ(r.Body(), "");
    }
}

// A Location relative to the request (HTTP/1.1 allows any reference) is followed to its target:
// each case's hops as the server recorded them, and the URL the request ends at.
TEST_F(WebRequestTest, RelativeLocationsAreFollowedToTheirTargets)
{
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    struct Case
    {
        std::string path;
        std::vector<std::string> hops;  // every path requested, the first one included
        std::string final;
    } cases[] = {
        // An absolute path.
        {"/redirect/302?to=%2Fecho%2Frel", {"/redirect/302?to=%2Fecho%2Frel", "/echo/rel"}, "/echo/rel"},
        // A relative path: beside the request's last segment ("/redirect/"), then an absolute path.
        {"/redirect/302?to=307%3Fto%3D%252Ftext", {"/redirect/302?to=307%3Fto%3D%252Ftext", "/redirect/307?to=%2Ftext", "/text"}, "/text"},
        // Up a level with "../", "./" and a dot segment of its own.
        {"/redirect/301?to=..%2Fecho%2F.%2Fa%2F..%2Frel", {"/redirect/301?to=..%2Fecho%2F.%2Fa%2F..%2Frel", "/echo/rel"}, "/echo/rel"},
        // Only a query: the request's path with the new query.
        {"/redirect/303?to=%3Fto%3D%252Ftext", {"/redirect/303?to=%3Fto%3D%252Ftext", "/redirect/303?to=%2Ftext", "/text"}, "/text"},
        // Scheme-relative: the request's scheme, the reference's host.
        {"/redirect/307?to=%2F%2F" + host + "%2Fecho%2Frel", {"/redirect/307?to=%2F%2F" + host + "%2Fecho%2Frel", "/echo/rel"}, "/echo/rel"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        server.ClearRecords();
        Request r(server.Url(c.path));
        ASSERT_TRUE(RunToCompletion(*r.request));
        EXPECT_EQ(r.request->GetState(), kWebRequestDone);
        EXPECT_EQ(r.request->GetResult(), kWebErrorOK);
        EXPECT_EQ(r.request->GetLastResponseCode(), 200);
        EXPECT_EQ(r.request->GetRedirectsFollowed(), c.hops.size() - 1);
        EXPECT_EQ(std::string(r.request->GetUrl().c_str()), server.Url(c.final));
        std::vector<std::string> hops;
        for (const RecordedRequest& record : server.Records())
            hops.push_back(record.path);
        EXPECT_EQ(hops, c.hops);
        EXPECT_EQ(r.Body(), c.final == "/text" ? "hello from the test server" : "");
    }
    // A request URL without a scheme, which libcurl sends over http: the target is on that scheme.
    server.ClearRecords();
    Request r(host + "/redirect/302?to=..%2Ftext");
    ASSERT_TRUE(RunToCompletion(*r.request));
    EXPECT_EQ(r.request->GetResult(), kWebErrorOK);
    EXPECT_EQ(std::string(r.request->GetUrl().c_str()), server.Url("/text"));
    EXPECT_EQ(r.Body(), "hello from the test server");
    EXPECT_EQ(server.Records().size(), 2u);
}

// A server that redirects a URL to itself: the request stops at its limit, after the first request
// and one per redirect followed.
TEST_F(WebRequestTest, ARedirectLoopEndsAtTheLimit)
{
    Request r(server.Url("/loop"));
    ASSERT_TRUE(RunToCompletion(*r.request));
    EXPECT_EQ(r.request->GetState(), kWebRequestError);
    EXPECT_EQ(r.request->GetResult(), kWebErrorTooManyRedirects);
    EXPECT_STREQ(WebErrorName(r.request->GetResult()), "Redirect limit exceeded");
    EXPECT_EQ(server.Records().size(), size_t(kDefaultRedirectLimit) + 1);
}

// A server announcing a body the machine cannot hold (and never sending it) fails that request with
// "Out of memory"; nothing of that size is reserved and the next request runs as usual.
TEST_F(WebRequestTest, AnAnnouncedLengthBeyondTheMachineFailsOnlyThatRequest)
{
    const unsigned long long huge = 1ull << 60;
    ASSERT_FALSE(MachineCanHoldDownload(huge));
    Request r(server.Url("/claim/" + std::to_string(huge)));
    ASSERT_TRUE(RunToCompletion(*r.request));
    EXPECT_EQ(r.request->GetState(), kWebRequestError);
    EXPECT_EQ(r.request->GetResult(), kWebErrorOutOfMemory);
    EXPECT_STREQ(WebErrorName(r.request->GetResult()), "Out of memory");
    EXPECT_TRUE(r.download->HasFailedAllocation());
    EXPECT_EQ(r.download->GetCapacity(), 0u);
    EXPECT_EQ(r.download->GetDataLength(), 0u);

    // A length the machine can hold is reserved whole at once, however large (the server then
    // sends 16 bytes of it and closes: the transfer fails, having taken one block of that size).
    const size_t large = 80u << 20;
    Request cut(server.Url("/claim/" + std::to_string(large)));
    ASSERT_TRUE(RunToCompletion(*cut.request));
    EXPECT_EQ(cut.request->GetState(), kWebRequestError);
    EXPECT_NE(cut.request->GetResult(), kWebErrorOutOfMemory);
    EXPECT_FALSE(cut.download->HasFailedAllocation());
    EXPECT_EQ(cut.download->GetCapacity(), large);
    EXPECT_EQ(cut.Body(), PatternBytes(16));

    Request next(server.Url("/bytes/100000"));
    ASSERT_TRUE(RunToCompletion(*next.request));
    EXPECT_EQ(next.request->GetResult(), kWebErrorOK);
    EXPECT_EQ(next.Body(), PatternBytes(100000));
    // The announced length was reserved whole, in one block of its size.
    EXPECT_EQ(next.download->GetCapacity(), 100000u);
}

TEST_F(WebRequestTest, SettersRefuseOnceSentAndBeginOnlyOnce)
{
    Request r(server.Url("/text"));
    ASSERT_EQ(r.request->Begin(), kWebErrorOK);
    EXPECT_EQ(r.request->Begin(), kWebErrorAlreadySent);
    EXPECT_EQ(r.request->SetUrl("http://x/"), kWebErrorCannotModifyRequest);
    EXPECT_EQ(r.request->SetMethod(kWebRequestMethodPost), kWebErrorCannotModifyRequest);
    EXPECT_EQ(r.request->SetRequestHeader("A", "b"), kWebErrorCannotModifyRequest);
    EXPECT_EQ(r.request->SetRedirectLimit(1), kWebErrorCannotModifyRequest);
    EXPECT_EQ(r.request->SetDownloadHandler(nullptr), kWebErrorCannotModifyRequest);
    ASSERT_TRUE(RunToCompletion(*r.request));
    EXPECT_EQ(r.request->Begin(), kWebErrorAlreadySent);
    EXPECT_EQ(r.request->SetChunkedTransfer(false), kWebErrorCannotModifyRequest);
    EXPECT_EQ(r.request->GetState(), kWebRequestDone);
}

TEST_F(WebRequestTest, AnAbortBeforeSendingEndsWithoutAResponse)
{
    Request r(server.Url("/text"));
    r.request->Abort();
    ASSERT_TRUE(RunToCompletion(*r.request));
    EXPECT_EQ(r.request->GetState(), kWebRequestError);
    EXPECT_EQ(r.request->GetResult(), kWebErrorAborted);
    EXPECT_EQ(r.request->GetResponseCount(), 0u);
    EXPECT_TRUE(server.Records().empty());
}

TEST_F(WebRequestTest, MethodProblemsEndWithInvalidMethod)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        Request r(server.Url("/text"));
        if (pass == 0)
            r.request->SetCustomMethod("");
        else
            r.request->SetMethod(9);
        ASSERT_TRUE(RunToCompletion(*r.request));
        EXPECT_EQ(r.request->GetResult(), kWebErrorInvalidMethod);
        EXPECT_STREQ(WebErrorName(kWebErrorInvalidMethod), "Invalid HTTP Method");
    }
}

TEST_F(WebRequestTest, TheAsyncOperationCompletesOnTheMainThreadAndReleasesTheRequest)
{
    Request r(server.Url("/bytes/3000"));
    WebRequestAsyncOperation* operation = QORVA_NEW(WebRequestAsyncOperation, kMemLoadingOperation)(r.request);
    r.request->SetAsyncOperation(operation);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.0f);
    EXPECT_EQ(r.request->GetReferenceCount(), 2);
    ASSERT_TRUE(RunToCompletion(*r.request));
    // The completion job runs once the transfer job has ended and drops the request's reference.
    for (int i = 0; i < 10000 && operation->GetReferenceCount() != 1; ++i)
    {
        RunMainThreadJobs();
        usleep(1000);
    }
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(r.Body(), PatternBytes(3000));
    operation->Release();
    EXPECT_EQ(r.request->GetReferenceCount(), 1);
}

TEST_F(WebRequestTest, ALongStreamWithoutLengthArrivesWhole)
{
    Request r(server.Url("/stream/300000"));
    ASSERT_TRUE(RunToCompletion(*r.request));
    EXPECT_EQ(r.request->GetState(), kWebRequestDone);
    EXPECT_EQ(r.Body(), PatternBytes(300000));
    EXPECT_EQ(r.download->GetBytesReceived(), 300000u);
}

TEST(WebRequestSystem, LiveRequestsAndLibraryUsesAreCounted)
{
    const size_t live = WebRequestSystem::GetLiveRequestCount();
    const int uses = WebRequestSystem::GetTransferLibraryUseCount();
    QorvaWebRequest* request = QorvaWebRequest::Create();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(WebRequestSystem::GetLiveRequestCount(), live + 1);
    EXPECT_EQ(WebRequestSystem::GetTransferLibraryUseCount(), uses + 2);
    EXPECT_EQ(request->GetState(), kWebRequestModifiable);
    EXPECT_EQ(request->GetMethod(), kWebRequestMethodGet);
    EXPECT_EQ(request->GetRedirectLimit(), 32);
    EXPECT_TRUE(request->GetChunkedTransfer());
    EXPECT_TRUE(request->GetUseHttpContinue());
    request->Release();
    EXPECT_EQ(WebRequestSystem::GetLiveRequestCount(), live);
    EXPECT_EQ(WebRequestSystem::GetTransferLibraryUseCount(), uses);
}

TEST(WebErrorNames, EveryCodeHasItsName)
{
    EXPECT_EQ(WebErrorName(0), nullptr);
    EXPECT_EQ(WebErrorName(1), nullptr);
    EXPECT_EQ(WebErrorName(39), nullptr);
    EXPECT_EQ(WebErrorName(-1), nullptr);
    EXPECT_STREQ(WebErrorName(2), "Unknown Error");
    EXPECT_STREQ(WebErrorName(25), "SSL CA certificate error");
    EXPECT_STREQ(WebErrorName(30), "Encountered invalid redirect (missing Location header?)");
    EXPECT_STREQ(WebErrorName(38), "No Internet Connection");
    for (int code = 2; code <= 38; ++code)
        EXPECT_NE(WebErrorName(code), nullptr) << code;
    // libcurl's numbers as its header gives them.
    const int mapping[][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 5}, {5, 6}, {6, 7}, {7, 8}, {9, 9}, {22, 10}, {23, 11}, {26, 12}, {27, 13},
                              {28, 14}, {34, 15}, {35, 16}, {42, 17}, {47, 18}, {52, 19}, {53, 20}, {54, 20}, {64, 20}, {66, 20},
                              {55, 21}, {56, 22}, {58, 23}, {59, 24}, {60, 25}, {61, 26}, {67, 27}, {80, 28}, {4, 2}, {77, 2}, {99, 2}};
    for (const auto& m : mapping)
        EXPECT_EQ(WebResultFromCurl(m[0]), m[1]) << m[0];
}
}  // namespace

namespace
{
// Writes down what the transfer hands it, in order.
class RecordingDownloadHandler : public DownloadHandlerBuffer
{
public:
    std::vector<std::string> events;
    size_t OnReceiveData(const void* data, size_t length) override
    {
        if (events.empty() || events.back() != "data")
            events.push_back("data");
        return DownloadHandlerBuffer::OnReceiveData(data, length);
    }
    void OnReceiveContentLength(uint64_t length) override
    {
        events.push_back("length " + std::to_string(length));
        DownloadHandlerBuffer::OnReceiveContentLength(length);
    }
};

TEST_F(WebRequestTest, TheContentLengthIsHeardOnceBeforeTheDataAndOnlyWhenAnnounced)
{
    struct Case
    {
        const char* path;
        std::vector<std::string> events;
        int32_t method = kWebRequestMethodGet;
    } cases[] = {
        {"/bytes/300000", {"length 300000", "data"}},
        {"/stream/300000", {"data"}},
        {"/status/404", {"length 10", "data"}},
        {"/bytes/0", {}},
        // A HEAD announces the resource's length, but no body follows: the handler hears nothing
        // (a resource larger than the machine can hold is no failure of a HEAD).
        {"/bytes/300000", {}, kWebRequestMethodHead},
        {"/redirect/302?to=%2Fbytes%2F300000", {"length 300000", "data"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        RecordingDownloadHandler* handler = NewWebObject<RecordingDownloadHandler>();
        Request r(server.Url(c.path), false);
        r.request->SetMethod(c.method);
        r.request->SetDownloadHandler(handler);
        ASSERT_TRUE(RunToCompletion(*r.request));
        EXPECT_EQ(handler->events, c.events);
        handler->Release();
    }
}
}  // namespace

namespace
{
TEST_F(WebRequestTest, AnAbortDuringTheTransferEndsItAndFailsTheHandler)
{
    Request r(server.Url("/hold/400000"));
    ASSERT_EQ(r.request->Begin(), kWebErrorOK);
    // The server holds the second half back: the first half arrives, then the abort comes.
    for (int i = 0; i < 10000 && r.download->GetBytesReceived() == 0; ++i)
        usleep(1000);
    ASSERT_GT(r.download->GetBytesReceived(), 0u);
    r.request->Abort();
    server.Release();
    ASSERT_TRUE(RunToCompletion(*r.request));
    EXPECT_EQ(r.request->GetState(), kWebRequestError);
    // The progress callback answers 17, the write callback 11, whichever libcurl calls first.
    EXPECT_TRUE(r.request->GetResult() == kWebErrorAborted || r.request->GetResult() == kWebErrorWriteError) << r.request->GetResult();
    EXPECT_FALSE(r.download->IsDone());
    EXPECT_LT(r.download->GetBytesReceived(), 400000u);
}
// The queue's 16 workers start with the first request after the graphics are ready, not with the
// graphics: before that there is no queue (a request is refused), the graphics callback only makes
// it available, and the first GetQueue makes it once.
TEST(WebRequestSystem, JobQueueIsMadeByTheFirstUseAfterTheGraphicsAreReady)
{
    WebRequestSystem::Shutdown();
    WebRequestSystem::Initialize();
    EXPECT_TRUE(GlobalCallbacks::Get().gfxInitializedCallbacks.IsRegistered(&WebRequestSystem::MakeJobQueueAvailable));
    EXPECT_EQ(WebRequestSystem::GetQueue(), nullptr) << "no queue before the graphics are ready";
    {
        LogCapture log;
        QorvaWebRequest* request = QorvaWebRequest::Create();
        EXPECT_EQ(request->Begin(), kWebErrorSDKError);
        EXPECT_EQ(log.Count("Cannot send a web request before the engine's graphics are initialized"), 1);
        request->Release();
    }
    EXPECT_FALSE(WebRequestSystem::IsJobQueueMade());
    WebRequestSystem::MakeJobQueueAvailable();
    EXPECT_FALSE(WebRequestSystem::IsJobQueueMade()) << "the graphics callback starts no workers";
    JobQueue* queue = WebRequestSystem::GetQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(WebRequestSystem::IsJobQueueMade());
    EXPECT_EQ(WebRequestSystem::GetQueue(), queue);
    WebRequestSystem::CreateJobQueue();
    EXPECT_EQ(WebRequestSystem::GetQueue(), queue) << "an explicit creation keeps the queue made";
    WebRequestSystem::Shutdown();
    EXPECT_FALSE(WebRequestSystem::IsJobQueueMade());
    EXPECT_EQ(WebRequestSystem::GetQueue(), nullptr) << "shutdown takes the availability back";
    WebRequestSystem::Initialize();
    WebRequestSystem::CreateJobQueue();
}

// At shutdown a script's upload in flight is aborted at once, the engine's report is let finish. Both
// go to the server's /stall answer, which stops reading after 64 KiB: the report's is released only
// once the script's request has ended (so an abort that waited for the grace to run out leaves the
// report stalled too, and both fail). The script's request ends "Request aborted", named in the log
// without its query, its connection closed before the whole body; the report's body arrives whole.
TEST_F(WebRequestTest, AtShutdownAScriptsUploadIsAbortedAtOnceAndAReportIsLetFinish)
{
    WebRequestSystem::SetShutdownGraceSeconds(60.0);  // a bound against a broken shutdown only
    const std::string big = PatternBytes(32u << 20);
    const std::string small = PatternBytes(200000);
    Request script(server.Url("/stall/script?first=65536&token=secret"));
    script.request->SetMethod(kWebRequestMethodPost);
    script.Upload(big);
    Request report(server.Url("/stall/report?first=65536"));
    report.request->SetMethod(kWebRequestMethodPost);
    report.request->SetEngineReport(true);
    report.Upload(small);
    ASSERT_EQ(script.request->Begin(), kWebErrorOK);
    ASSERT_EQ(report.request->Begin(), kWebErrorOK);
    const bool bothStalled = server.WaitForStall("script") && server.WaitForStall("report");
    std::thread releaser([&] {
        for (int i = 0; i < 120000 && !script.request->IsDoneOrError(); ++i)
            usleep(1000);
        server.Release("report");
    });
    LogCapture log;
    WebRequestSystem::Shutdown();
    releaser.join();
    WebRequestSystem::SetShutdownGraceSeconds(2.0);
    ASSERT_TRUE(bothStalled);

    EXPECT_EQ(script.request->GetState(), kWebRequestError);
    EXPECT_EQ(script.request->GetResult(), kWebErrorAborted);
    EXPECT_EQ(log.Count("Web request aborted at shutdown: POST " + server.Url("/stall/script") + " ("), 1);
    EXPECT_EQ(log.Count("secret"), 0);
    EXPECT_EQ(log.Count("/stall/report"), 0);
    EXPECT_EQ(report.request->GetState(), kWebRequestDone);
    EXPECT_EQ(report.request->GetLastResponseCode(), 200);
    EXPECT_EQ(report.Body(), "whole");
    EXPECT_EQ(server.StallOutcome("report"), std::to_string(small.size()) + " complete");
    server.Release("script");
    std::istringstream outcome(server.StallOutcome("script"));
    size_t received = 0;
    std::string end;
    ASSERT_TRUE(outcome >> received >> end) << outcome.str();
    EXPECT_LT(received, big.size());
    EXPECT_NE(end, "complete");

    WebRequestSystem::Initialize();
    WebRequestSystem::CreateJobQueue();
}

// A request still held when the system shuts down is named in the log (the leak check of the test
// games); one released before is not.
TEST(WebRequestSystem, RequestsStillAliveAtShutdownAreCounted)
{
    ASSERT_EQ(WebRequestSystem::GetLiveRequestCount(), 0u);
    QorvaWebRequest* released = QorvaWebRequest::Create();
    released->Release();
    QorvaWebRequest* held = QorvaWebRequest::Create();
    {
        LogCapture log;
        WebRequestSystem::Shutdown();
        EXPECT_EQ(log.Count("Web requests still alive at shutdown: 1"), 1);
    }
    held->Release();
    WebRequestSystem::Initialize();
    WebRequestSystem::CreateJobQueue();
    LogCapture log;
    WebRequestSystem::Shutdown();
    EXPECT_EQ(log.Count("Web requests still alive at shutdown"), 0);
    WebRequestSystem::Initialize();
    WebRequestSystem::CreateJobQueue();
}
}  // namespace
