/*
 * Starts the job system and the web request system once around the whole test program, and gives
 * the tests what they need to drive requests against a recording server. A RecordingServer owns a
 * child process and talks to it through files: the records come back as one JSON object a line,
 * and files beside the record file, told apart by their suffix, serve as signals in both
 * directions. RunToCompletion works on the caller's thread, where it runs main-thread jobs between
 * short naps until the request ends.
 */
#include "WebTestSupport.h"

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Threads/Thread.h"
#include "Web/WebRequestSystem.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The system for the whole program: the engine's job queue (main-thread jobs) and the web
// request system with its queue, as the player has them once its graphics are initialised.
class WebSystemEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!JobSystemExists())
            CreateJobSystem("Qorva Job System", "Worker Thread", 2);
        WebRequestSystem::Initialize();
        WebRequestSystem::CreateJobQueue();
    }
    void TearDown() override
    {
        // The order matters: main-thread jobs still queued after the shutdown are run while the
        // job system that holds them exists.
        WebRequestSystem::Shutdown();
        RunMainThreadJobs();
        DestroyJobSystem();
        std::error_code error;
        std::filesystem::remove_all(WebTestFolder(), error);
    }
};
::testing::Environment* const gWebEnvironment = ::testing::AddGlobalTestEnvironment(new WebSystemEnvironment);

// Reads two digits at a time, so "4869" becomes "Hi". Both characters of a pair are tested before
// use, so a single digit left at the end is dropped and the terminator is never passed.
std::string HexToBytes(const char* hex)
{
    std::string bytes;
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2)
    {
        char pair[3] = {hex[i], hex[i + 1], 0};
        bytes.push_back((char)std::strtol(pair, nullptr, 16));
    }
    return bytes;
}
}  // namespace

std::string RecordedRequest::Header(const std::string& name) const
{
    for (const auto& header : headers)
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
            return header.second;
    return "";
}

bool RecordedRequest::HasHeader(const std::string& name) const
{
    for (const auto& header : headers)
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

const std::string& WebTestFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/qorva-web-tests-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

int RunProgram(const std::vector<std::string>& arguments, std::string* output)
{
    int fd;
    const pid_t pid = SpawnWithOutputPipe(arguments, fd);
    if (pid < 0)
        return -1;
    std::string text;
    char buffer[4096];
    ssize_t n;
    // The pipe is read to its end before waitpid: a child with more output than the pipe holds
    // blocks in its write, and would never exit if it were waited for first.
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        text.append(buffer, (size_t)n);
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output != nullptr)
        *output = text;
    // A child ended by a signal has no exit status and gives -1, which no exit status (0 to 255)
    // can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

RecordingServer::RecordingServer(const std::string& tlsCert, const std::string& tlsKey) : m_Tls(!tlsCert.empty())
{
    static int serial = 0;
    // The process id and the serial number give each server its own record file, even when two
    // servers or two runs of the tests overlap.
    m_RecordFile = WebTestFolder() + "/records-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".jsonl";
    std::remove(m_RecordFile.c_str());
    std::vector<std::string> extra;
    if (m_Tls)
        extra = {"--tls", tlsCert, tlsKey};
    m_Process.reset(new TestServerProcess(QORVA_PYTHON3, QORVA_WEB_TEST_SERVER, m_RecordFile, extra));
    // The process object has already read the child's first line, so the port is final here. It
    // stays 0 when the child did not start or printed nothing, and IsRunning is then false.
    m_Port = m_Process->Port();
}

RecordingServer::~RecordingServer()
{
    // The child is ended and waited for first, so it cannot write to the files again after they
    // are removed.
    m_Process.reset();
    std::remove(m_RecordFile.c_str());
    std::remove((m_RecordFile + ".release").c_str());
}

std::string RecordingServer::Url(const std::string& path) const
{
    return std::string(m_Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) + path;
}

std::vector<RecordedRequest> RecordingServer::Records() const
{
    std::vector<RecordedRequest> records;
    std::ifstream in(m_RecordFile);
    std::string line;
    while (std::getline(in, line))
    {
        rapidjson::Document doc;
        doc.Parse(line.c_str());
        // A line that is not a complete JSON object is skipped; the server may still be writing
        // it.
        if (doc.HasParseError() || !doc.IsObject())
            continue;
        RecordedRequest r;
        r.requestLine = doc["requestline"].GetString();
        r.method = doc["method"].GetString();
        r.path = doc["path"].GetString();
        for (const auto& h : doc["headers"].GetArray())
            r.headers.emplace_back(h[0].GetString(), h[1].GetString());
        r.body = HexToBytes(doc["body"].GetString());
        records.push_back(r);
    }
    return records;
}

void RecordingServer::ClearRecords() const { std::remove(m_RecordFile.c_str()); }

void RecordingServer::Release() const { WriteFileBytes(m_RecordFile + ".release", ""); }
void RecordingServer::Release(const std::string& key) const { WriteFileBytes(m_RecordFile + "." + key, ""); }

bool RecordingServer::WaitForStall(const std::string& key) const
{
    const std::string path = m_RecordFile + ".stalled-" + key;
    // The naps add up to at least a minute. The loop ends on the file or on the bound, so the last
    // access call tells the two apart.
    for (int i = 0; i < 60000 && access(path.c_str(), F_OK) != 0; ++i)
        usleep(1000);
    return access(path.c_str(), F_OK) == 0;
}

std::string RecordingServer::StallOutcome(const std::string& key) const
{
    const std::string path = m_RecordFile + ".stall-" + key;
    for (int i = 0; i < 60000; ++i)
    {
        std::ifstream in(path);
        std::string line;
        // The file can exist before its line is written, so an empty read is tried again instead
        // of being returned.
        if (in && std::getline(in, line) && !line.empty())
            return line;
        usleep(1000);
    }
    return std::string();
}

void RunMainThreadJobs()
{
    while (ExecuteOneMainThreadJob())
    {
    }
}

bool RunToCompletion(QorvaWebRequest& request)
{
    if (request.GetState() == kWebRequestModifiable && request.Begin() != kWebErrorOK)
        return false;
    // Ten thousand 5 ms naps: a bound for a hung transfer, not a time the test relies on.
    for (int i = 0; i < 10000 && !request.IsDoneOrError(); ++i)
    {
        RunMainThreadJobs();
        Thread::Sleep(0.005);
    }
    // Jobs queued during the last nap run before the caller looks at the request.
    RunMainThreadJobs();
    return request.IsDoneOrError();
}

std::string PatternBytes(size_t n)
{
    // Byte 250 is 250 and byte 251 is 0 again. The period is no power of two, so a lost or
    // repeated block of 256 bytes shifts the pattern by 5 and a comparison shows it.
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = (char)(i % 251);
    return bytes;
}
