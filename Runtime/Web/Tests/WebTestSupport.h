#pragma once
// What the web request tests share: the recording server (a Python process on a kernel-chosen
// loopback port), the requests it recorded, commands run for their output, and a running system.

#include "Web/QorvaWebRequest.h"
#include "Web/Tests/WebTestServer.h"

#include <memory>

#include <string>
#include <utility>
#include <vector>

struct RecordedRequest
{
    std::string requestLine;
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of a header (names compared without regard to case), or "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

class RecordingServer
{
public:
    // tlsCert and tlsKey empty: plain HTTP.
    explicit RecordingServer(const std::string& tlsCert = "", const std::string& tlsKey = "");
    ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    bool IsRunning() const { return m_Port > 0; }
    int Port() const { return m_Port; }
    // "http://127.0.0.1:<port>" + path (https with TLS).
    std::string Url(const std::string& path) const;
    // Every request recorded so far, in arrival order.
    std::vector<RecordedRequest> Records() const;
    void ClearRecords() const;
    // The record file; the /config answers serve RecordFile() + ".config".
    const std::string& RecordFile() const { return m_RecordFile; }
    // Lets /hold answers send the rest of their body.
    void Release() const;
    // Lets /holdfile answers with this key send the rest of their body (and /stall answers read
    // the rest of theirs).
    void Release(const std::string& key) const;
    // Waits (bounded) until a /stall request with this key has read its first bytes; false when
    // none did.
    bool WaitForStall(const std::string& key) const;
    // Waits (bounded) for the end of that request once released: "<bytes received> <how it ended>",
    // empty when it never ended.
    std::string StallOutcome(const std::string& key) const;

private:
    std::unique_ptr<TestServerProcess> m_Process;
    int m_Port = 0;
    bool m_Tls = false;
    std::string m_RecordFile;
};

// A scratch folder of this test program, made once.
const std::string& WebTestFolder();
// Runs a program with its arguments; returns its exit status and its standard output.
int RunProgram(const std::vector<std::string>& arguments, std::string* output = nullptr);
// The Python recording server's folder-free helper: writes bytes to a file.
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Sends the request and waits (running main-thread jobs) until it is Done or Error; false when it
// did not end within a generous bound (a hung transfer fails the test instead of the program).
bool RunToCompletion(QorvaWebRequest& request);
// Runs main-thread jobs until none is left.
void RunMainThreadJobs();

// The bytes of the server's /bytes/N answer.
std::string PatternBytes(size_t n);
