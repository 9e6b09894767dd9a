// Web requests against libcurl's easy interface, in the same run: 64 GETs of 4 MiB from an
// in-process loopback server (kernel-chosen port), through QorvaWebRequest with buffer download
// handlers on the 16 "QorvaWebRequestJobs" workers, and through 16 threads each running its easy
// handle over a quarter of the same URLs. Reported: both wall times and their ratio.
#include <benchmark/benchmark.h>

#include "BenchmarkSmoke.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Web/DownloadHandler.h"
#include "Web/QorvaWebRequest.h"
#include "Web/UploadHandler.h"
#include "Web/WebRequestSystem.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Answers every request on a connection with the same body (keep-alive, Content-Length).
class LoopbackServer
{
public:
    explicit LoopbackServer(size_t bodySize) : m_Body(bodySize, 'w')
    {
        m_Listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Listen, (sockaddr*)&address, sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_Listen, (sockaddr*)&address, &length);
        m_Port = ntohs(address.sin_port);
        listen(m_Listen, 64);
        m_Header = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodySize) + "\r\n\r\n";
        m_Accept = std::thread([this] { AcceptLoop(); });
    }
    ~LoopbackServer()
    {
        m_Stop = true;
        shutdown(m_Listen, SHUT_RDWR);
        close(m_Listen);
        m_Accept.join();
        for (std::thread& t : m_Connections)
            t.join();
    }
    std::string Url(int i) const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/file" + std::to_string(i); }

private:
    void AcceptLoop()
    {
        while (!m_Stop)
        {
            const int fd = accept(m_Listen, nullptr, nullptr);
            if (fd < 0)
                return;
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            m_Connections.emplace_back([this, fd] { Serve(fd); });
        }
    }
    void Serve(int fd)
    {
        std::string request;
        char buffer[4096];
        for (;;)
        {
            const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            request.append(buffer, (size_t)n);
            size_t end;
            while ((end = request.find("\r\n\r\n")) != std::string::npos)
            {
                request.erase(0, end + 4);
                if (!SendAll(fd, m_Header.data(), m_Header.size()) || !SendAll(fd, m_Body.data(), m_Body.size()))
                {
                    close(fd);
                    return;
                }
            }
        }
        close(fd);
    }
    static bool SendAll(int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= (size_t)n;
        }
        return true;
    }

    std::string m_Body;
    std::string m_Header;
    int m_Listen = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Accept;
    std::vector<std::thread> m_Connections;
};

double QorvaGets(const LoopbackServer& server, int count, size_t expected)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<QorvaWebRequest*> requests;
    std::vector<DownloadHandlerBuffer*> handlers;
    for (int i = 0; i < count; ++i)
    {
        QorvaWebRequest* request = QorvaWebRequest::Create();
        DownloadHandlerBuffer* handler = NewWebObject<DownloadHandlerBuffer>();
        request->SetUrl(server.Url(i).c_str());
        request->SetDownloadHandler(handler);
        request->Begin();
        requests.push_back(request);
        handlers.push_back(handler);
    }
    for (QorvaWebRequest* request : requests)
        while (!request->IsDoneOrError())
        {
            ExecuteOneMainThreadJob();
            std::this_thread::yield();
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int i = 0; i < count; ++i)
    {
        if (handlers[i]->GetDataLength() != expected)
            std::abort();
        handlers[i]->Release();
        requests[i]->Release();
    }
    return seconds;
}

size_t AppendBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

double CurlGets(const LoopbackServer& server, int count, size_t expected)
{
    const auto start = std::chrono::steady_clock::now();
    const int threads = 16;
    std::vector<std::thread> workers;
    std::atomic<int> next{0};
    std::atomic<bool> wrong{false};
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            CURL* curl = curl_easy_init();
            for (int i; (i = next.fetch_add(1)) < count;)
            {
                std::string body;
                const std::string url = server.Url(i);
                curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
                curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
                curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
                curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
                curl_easy_perform(curl);
                if (body.size() != expected)
                    wrong = true;
            }
            curl_easy_cleanup(curl);
        });
    for (std::thread& t : workers)
        t.join();
    if (wrong)
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WebRequest_64GetsOf4MiB_AgainstCurlEasyOn16Threads(benchmark::State& state)
{
    const int count = (int)SmokeSize(64, 16);
    const size_t size = (size_t)SmokeSize(4 << 20, 16);
    LoopbackServer server(size);
    double qorva = 0, curl = 0;
    for (auto _ : state)
    {
        qorva += QorvaGets(server, count, size);
        curl += CurlGets(server, count, size);
    }
    state.counters["qorva_ms"] = 1000.0 * qorva / (double)state.iterations();
    state.counters["curl_ms"] = 1000.0 * curl / (double)state.iterations();
    state.counters["ratio"] = curl > 0 ? qorva / curl : 0;
    state.SetBytesProcessed((int64_t)state.iterations() * count * (int64_t)size * 2);
}
BENCHMARK(BM_WebRequest_64GetsOf4MiB_AgainstCurlEasyOn16Threads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    CreateJobSystem();
    WebRequestSystem::Initialize();
    WebRequestSystem::CreateJobQueue();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    WebRequestSystem::Shutdown();
    DestroyJobSystem();
    return 0;
}
