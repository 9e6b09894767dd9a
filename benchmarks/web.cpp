// Web requests against libcurl's easy interface, in the same run: 64 GETs of 4 MiB from an
// in-process loopback server (kernel-chosen port), through QorvaWebRequest with buffer download
// handlers on the 16 "QorvaWebRequestJobs" workers, and through 16 threads each running its easy
// handle over a quarter of the same URLs. Reported: both wall times and their ratio.
// Then one large download (300 MiB; 4.7 MiB in the smoke run) with a Content-Length, through a
// buffer download handler, through the legacy WWW and through libcurl alone writing into a block
// reserved from the same length: each one's peak resident growth over the body (the process's
// high-water mark, reset before each) and its throughput against libcurl's.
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
#include "Web/WWWCurl.h"
#include "Foundation/Memory/SystemHeap.h"
#include "GameManagers/Downloads/WWW.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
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
    // Binds to port 0 on loopback, so the kernel picks a free port, and getsockname reads it back
    // for Url. The accept thread starts last because it needs the listening socket, and the
    // threads it starts need the finished header.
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
    // shutdown wakes the accept call that the accept thread is blocked in. That thread is joined
    // first because it appends to m_Connections, which must not change while the loop walks it.
    // Serve returns only when recv yields nothing more or a send fails, so these joins wait until
    // the clients have closed their connections.
    ~LoopbackServer()
    {
        m_Stop = true;
        shutdown(m_Listen, SHUT_RDWR);
        close(m_Listen);
        m_Accept.join();
        for (std::thread& t : m_Connections)
            t.join();
    }
    // The index only makes the URLs differ. Serve never looks at the path and sends the same body
    // for each.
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
            // Turns off Nagle's algorithm, so a short last segment is not held back waiting for an
            // acknowledgement, which would distort the timings.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            m_Connections.emplace_back([this, fd] { Serve(fd); });
        }
    }
    // Runs on one thread per connection and answers requests until the client closes. Bytes
    // collect in a string because a request may arrive in pieces, or several may arrive in one
    // recv.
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
            // A blank line ends a request's headers. Removing everything up to it, plus its 4
            // bytes, keeps the start of a following request. Request bodies are not parsed, so
            // this suits GETs only.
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
    // send may take only part of the data, so this loops until all of it is handed over.
    // MSG_NOSIGNAL turns a closed peer into a false return where SIGPIPE would otherwise end the
    // process.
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

// Starts all requests at once and then waits for them in order, returning the wall time in
// seconds. The clock stops before the length checks and the releases, so neither counts.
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
            // The waiting thread runs main-thread jobs itself, so work queued for it during the
            // requests still gets done.
            ExecuteOneMainThreadJob();
            std::this_thread::yield();
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int i = 0; i < count; ++i)
    {
        // IsDoneOrError also ends the wait for a failed request, so the length check is what
        // catches one. Aborting keeps a broken transfer from being reported as a fast one.
        if (handlers[i]->GetDataLength() != expected)
            std::abort();
        handlers[i]->Release();
        requests[i]->Release();
    }
    return seconds;
}

// libcurl write callback. Returning anything but the full byte count would make libcurl abort the
// transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Sixteen threads draw URL numbers from a shared counter until it passes count. Each thread keeps
// one easy handle for all its requests, so libcurl can reuse the connection. The time includes
// starting and joining the threads.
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
            // Each index is handed out once. A thread stops at its first number that is not below
            // count, so with 64 URLs the counter ends at 80 after 16 threads have each drawn one
            // too many.
            for (int i; (i = next.fetch_add(1)) < count;)
            {
                std::string body;
                const std::string url = server.Url(i);
                curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
                curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
                // Set again for each request because body is a new string in every pass.
                curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
                // Keeps libcurl from using signals for timeouts, which is needed when several
                // threads run transfers.
                curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
                curl_easy_perform(curl);
                // The result of curl_easy_perform is not read; a failed or short transfer shows up
                // as a wrong length.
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

// Runs both clients one after the other in each iteration against one server, and sums their times
// separately. The library's own time therefore covers both, and the counters tell them apart.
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
    // A ratio of the summed times: 0.8 means the Qorva side needed 80% of libcurl's time.
    state.counters["ratio"] = curl > 0 ? qorva / curl : 0;
    // Times 2 because every iteration downloads the whole set twice, once per client.
    state.SetBytesProcessed((int64_t)state.iterations() * count * (int64_t)size * 2);
}
BENCHMARK(BM_WebRequest_64GetsOf4MiB_AgainstCurlEasyOn16Threads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Serves one body of the given size per connection, with a Content-Length, from a small block of
// the pattern (byte i is i % 251) sent over and over: the server holds no copy of the body.
class PatternServer
{
public:
    // A multiple of 251, so the pattern runs on unbroken from one copy of the block to the next.
    // That lets the server and IsBody both work block by block.
    static constexpr size_t kChunk = 251 * 4096;

    explicit PatternServer(size_t bodySize) : m_Size(bodySize), m_Chunk(kChunk, '\0')
    {
        for (size_t i = 0; i < kChunk; ++i)
            m_Chunk[i] = char(i % 251);
        m_Listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Listen, (sockaddr*)&address, sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_Listen, (sockaddr*)&address, &length);
        m_Port = ntohs(address.sin_port);
        listen(m_Listen, 16);
        m_Accept = std::thread([this] { AcceptLoop(); });
    }
    ~PatternServer()
    {
        shutdown(m_Listen, SHUT_RDWR);
        close(m_Listen);
        m_Accept.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/patch"; }

    // Whether the bytes are the body this server sends.
    bool IsBody(const uint8_t* data, size_t size) const
    {
        // A null pointer is accepted only for an empty body.
        if (size != m_Size || (size != 0 && data == nullptr))
            return false;
        for (size_t at = 0; at < size; at += kChunk)
        {
            // The last block may be partial: 300 MiB is 305 full blocks of 1,028,096 bytes and one
            // of 1,003,520.
            const size_t n = size - at < kChunk ? size - at : kChunk;
            if (std::memcmp(data + at, m_Chunk.data(), n) != 0)
                return false;
        }
        return true;
    }

private:
    // Serves connections on the accept thread itself, so the destructor has just one thread to
    // join. It ends when accept fails, which the destructor's shutdown brings about.
    void AcceptLoop()
    {
        for (;;)
        {
            const int fd = accept(m_Listen, nullptr, nullptr);
            if (fd < 0)
                return;
            // One connection at a time: the benchmark's clients download one after another.
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos)
            {
                const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
                if (n <= 0)
                    break;
                request.append(buffer, (size_t)n);
            }
            const std::string header =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_Size) + "\r\nConnection: close\r\n\r\n";
            bool sent = SendAll(fd, header.data(), header.size());
            for (size_t at = 0; sent && at < m_Size; at += kChunk)
                sent = SendAll(fd, m_Chunk.data(), m_Size - at < kChunk ? m_Size - at : kChunk);
            // Ends the sending side, then reads until the client closes. Closing with unread input
            // could reset the connection and cost the client the end of the body.
            shutdown(fd, SHUT_WR);
            while (recv(fd, buffer, sizeof(buffer), 0) > 0)
            {
            }
            close(fd);
        }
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

    size_t m_Size;
    std::string m_Chunk;
    int m_Listen = -1;
    int m_Port = 0;
    std::thread m_Accept;
};

// A kB figure from /proc/self/status ("VmRSS", "VmHWM"), in bytes.
uint64_t StatusBytes(const char* name)
{
    // A line such as "VmRSS:    1234 kB" gives 1234 * 1024 = 1,263,616, since stoull skips the
    // leading blanks and stops at the unit. The colon test makes the name match whole and not as a
    // prefix. A name that is not found gives 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(name);
    while (std::getline(status, line))
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return std::stoull(line.substr(length + 1)) * 1024;
    return 0;
}

// Peak resident growth of one download and its wall time: freed large blocks the heap keeps are
// given back and the high-water mark is reset to the current size before it starts.
struct DownloadCost
{
    uint64_t peakGrowth = 0;
    double seconds = 0;
};

// Runs the callable once between two readings of the process's memory. Whatever the callable does
// counts towards the time, including the body comparison that all three clients make.
template<class F>
DownloadCost MeasureDownload(F download)
{
    SystemHeapReleaseKeptBlocks();
    {
        // Writing 5 to clear_refs resets the peak resident size on Linux. The inner scope closes
        // the stream, which flushes the write before the sizes are read.
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const uint64_t before = StatusBytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    download();
    DownloadCost cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t peak = StatusBytes("VmHWM");
    // The values are unsigned, so a peak below the starting size must become 0 and not wrap round
    // to a huge number.
    cost.peakGrowth = peak > before ? peak - before : 0;
    return cost;
}

// The target that the two libcurl callbacks share: the header callback reserves it and the write
// callback fills it.
struct CurlBlock
{
    std::vector<uint8_t> bytes;
};

// libcurl alone: the body into one block reserved from its Content-Length.
size_t CurlBlockHeader(char* line, size_t size, size_t count, void* user)
{
    // libcurl calls this once per header line, and the line is not null-terminated, hence the
    // string copy. Lines other than Content-Length do not match and change nothing.
    unsigned long long length = 0;
    // Reserving the whole length up front keeps the later inserts from reallocating. A growing
    // vector would briefly hold the old and the new block together and raise the measured peak.
    if (std::sscanf(std::string(line, size * count).c_str(), "Content-Length: %llu", &length) == 1)
        static_cast<CurlBlock*>(user)->bytes.reserve(length);
    return size * count;
}

size_t CurlBlockWrite(char* data, size_t size, size_t count, void* user)
{
    std::vector<uint8_t>& bytes = static_cast<CurlBlock*>(user)->bytes;
    bytes.insert(bytes.end(), (const uint8_t*)data, (const uint8_t*)data + size * count);
    return size * count;
}

// Downloads the same body through three clients in turn, each measured on its own. Any wrong body
// stops the benchmark with an error before a counter is set.
void BM_LargeDownload_PeakResidentOverBody_BufferHandlerAndWWW_AgainstCurl(benchmark::State& state)
{
    const size_t size = (size_t)SmokeSize(300ll << 20, 64);
    PatternServer server(size);
    const std::string url = server.Url();
    DownloadCost buffer, www, curl;
    // Keeps the largest peak of all iterations but adds up the seconds, so the memory counters
    // show the worst case and the throughput counters an average.
    auto keepWorst = [](DownloadCost& worst, const DownloadCost& cost) {
        worst.peakGrowth = cost.peakGrowth > worst.peakGrowth ? cost.peakGrowth : worst.peakGrowth;
        worst.seconds += cost.seconds;
    };
    for (auto _ : state)
    {
        bool right = true;
        keepWorst(buffer, MeasureDownload([&] {
            QorvaWebRequest* request = QorvaWebRequest::Create();
            DownloadHandlerBuffer* handler = NewWebObject<DownloadHandlerBuffer>();
            request->SetUrl(url.c_str());
            request->SetDownloadHandler(handler);
            request->Begin();
            while (!request->IsDoneOrError())
            {
                ExecuteOneMainThreadJob();
                Thread::Sleep(0.001);
            }
            // Checked before the releases because the handler's data is read here. The result code
            // and the bytes must both be right.
            right = right && request->GetResult() == kWebErrorOK && server.IsBody(handler->GetData(), handler->GetDataLength());
            request->Release();
            handler->Release();
        }));
        keepWorst(www, MeasureDownload([&] {
            WWW* download = WWW::Create(url.c_str(), nullptr, -1, WWW::HeaderMap(), false, false, Hash128(), 0);
            // There is no wait loop on this path: the check passes only if GetSize gives the
            // complete length straight after Create.
            const size_t got = download->GetSize();
            right = right && download->GetError().empty() && server.IsBody(download->GetData(), got);
            download->Release();
        }));
        keepWorst(curl, MeasureDownload([&] {
            CurlBlock block;
            CURL* handle = curl_easy_init();
            curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
            curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CurlBlockHeader);
            curl_easy_setopt(handle, CURLOPT_HEADERDATA, &block);
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlBlockWrite);
            curl_easy_setopt(handle, CURLOPT_WRITEDATA, &block);
            curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
            // The easy interface blocks until the transfer ends, so the block is complete when it
            // is compared.
            right = right && curl_easy_perform(handle) == CURLE_OK && server.IsBody(block.bytes.data(), block.bytes.size());
            curl_easy_cleanup(handle);
        }));
        if (!right)
        {
            state.SkipWithError("a download did not deliver the body");
            return;
        }
    }
    const double body = (double)size;
    const double n = (double)state.iterations();
    state.counters["body_MiB"] = body / (1 << 20);
    // Growth relative to the body: 1.0 means the process grew by one body's size at its peak, 2.0
    // by two.
    state.counters["buffer_peak_over_body"] = (double)buffer.peakGrowth / body;
    state.counters["www_peak_over_body"] = (double)www.peakGrowth / body;
    state.counters["curl_peak_over_body"] = (double)curl.peakGrowth / body;
    // The seconds are a sum, so the bytes must be too: 3 iterations of 300 MiB in 1.5 seconds give
    // 600 MiB/s.
    state.counters["buffer_MiBps"] = n * body / (1 << 20) / buffer.seconds;
    state.counters["www_MiBps"] = n * body / (1 << 20) / www.seconds;
    state.counters["curl_MiBps"] = n * body / (1 << 20) / curl.seconds;
    // Throughput of each against libcurl's on the same server (above 1: faster than libcurl).
    state.counters["buffer_vs_curl"] = curl.seconds / buffer.seconds;
    state.counters["www_vs_curl"] = curl.seconds / www.seconds;
}
// Real time is used because much of the work happens on other threads, which the main thread's CPU
// time would miss.
BENCHMARK(BM_LargeDownload_PeakResidentOverBody_BufferHandlerAndWWW_AgainstCurl)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(IsBenchmarkSmokeRun() ? 1 : 3);
}  // namespace

// Has its own main because the engine must be running before the benchmarks and be shut down after
// them. This thread is recorded as the main thread, and the benchmarks, run from here, execute the
// main-thread jobs on it. The web system starts after the job system and stops before it.
int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    CreateJobSystem();
    WebRequestSystem::Initialize();
    WebRequestSystem::CreateJobQueue();
    InstallWWWCurl();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    WebRequestSystem::Shutdown();
    DestroyJobSystem();
    return 0;
}
