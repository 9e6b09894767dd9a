/*
 * Fetches one page twice over TLS from a local server, first with the server's self-signed
 * certificate named in SSL_CERT_FILE, then without it. The first fetch must succeed; the second
 * must end in a certificate error with an empty body. Both share one server and certificate, so
 * the environment variable is what differs.
 */
#include "WebTestSupport.h"

#include "Foundation/Tests/ScopedEnvironmentVariable.h"
#include "Web/DownloadHandler.h"
#include "Web/UploadHandler.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// A certificate for 127.0.0.1 made by openssl for this run; it is its own authority.
struct TestCertificate
{
    std::string cert = WebTestFolder() + "/server-cert.pem";
    std::string key = WebTestFolder() + "/server-key.pem";
    // Must stay declared after cert and key: members initialize in declaration order, and this
    // command reads both paths. "-nodes" leaves the key without a passphrase.
    bool made = RunProgram({QORVA_OPENSSL_TOOL, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                            "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                            "-addext", "subjectAltName=IP:127.0.0.1"}) == 0;
};

int32_t FetchOverTLS(const RecordingServer& server, WebError& result, std::string& body)
{
    QorvaWebRequest* request = QorvaWebRequest::Create();
    DownloadHandlerBuffer* download = NewWebObject<DownloadHandlerBuffer>();
    request->SetUrl(server.Url("/text").c_str());
    request->SetDownloadHandler(download);
    // Non-fatal, since gtest's ASSERT macros need a void function; the releases below still run.
    EXPECT_TRUE(RunToCompletion(*request));
    result = request->GetResult();
    WebByteArray bytes(kMemWebRequest);
    download->CopyData(bytes);
    body.assign((const char*)bytes.data(), bytes.size());
    const int32_t status = request->GetLastResponseCode();
    download->Release();
    request->Release();
    return status;
}

TEST(WebRequestTLS, TheServerIsVerifiedAgainstTheTrustedStore)
{
    TestCertificate certificate;
    ASSERT_TRUE(certificate.made);
    RecordingServer server(certificate.cert, certificate.key);
    ASSERT_TRUE(server.IsRunning());
    {
        ScopedEnvironmentVariable trust("SSL_CERT_FILE", certificate.cert.c_str());
        WebError result;
        std::string body;
        EXPECT_EQ(FetchOverTLS(server, result, body), 200);
        EXPECT_EQ(result, kWebErrorOK);
        EXPECT_EQ(body, "hello from the test server");
    }
    {
        // Debian's bundle does not know the test's certificate.
        ScopedEnvironmentVariable noTrust("SSL_CERT_FILE", nullptr);
        WebError result;
        std::string body;
        // The status is ignored: verification fails in the handshake, before an HTTP response, so
        // the error and empty body are checked instead.
        FetchOverTLS(server, result, body);
        EXPECT_EQ(result, kWebErrorSSLCACertError);
        EXPECT_STREQ(WebErrorName(result), "SSL CA certificate error");
        EXPECT_EQ(body, "");
    }
}

}  // namespace
