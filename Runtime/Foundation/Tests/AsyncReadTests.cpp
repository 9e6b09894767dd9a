/*
 * Runs the asynchronous file reader against real files in a temporary directory, through open,
 * read and close functions that count their calls per path. The fixture installs these functions
 * before it creates the manager and takes them away after destroying it, so the counts cover the
 * manager's whole life. A test fills in a command, requests it, waits for it, then compares its
 * status, the bytes in the buffer and the open and close counts. Two atomic flags let a test stall
 * the read thread inside an open, which makes the shutdown order testable. The StreamedResource
 * test at the end needs no manager.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/AsyncIO/AsyncReadManager.h"
#include "Foundation/AsyncIO/StreamedResource.h"
#include "Foundation/Threads/Mutex.h"
#include "LogEntryRecorder.h"

namespace
{
// A file access over the local disk that counts opens and closes per path, and can hold the read
// thread inside an open until released.
struct CountingAccess
{
    // Guards the three maps, which the read thread changes while test threads look up counts.
    static inline Mutex mutex;
    static inline std::map<std::string, int> opens;
    static inline std::map<std::string, int> closes;
    // Close receives only the handle, so this finds the path whose close count must go up.
    static inline std::map<intptr_t, std::string> paths;
    static inline std::atomic<bool> holdOpens{false};
    static inline std::atomic<bool> insideOpen{false};

    static void Reset()
    {
        Mutex::AutoLock lock(mutex);
        opens.clear();
        closes.clear();
        paths.clear();
    }
    static int Opens(const std::string& p)
    {
        Mutex::AutoLock lock(mutex);
        // operator[] adds a zero entry for a path not seen before, so even this lookup writes to
        // the map and needs the lock.
        return opens[p];
    }
    static int Closes(const std::string& p)
    {
        Mutex::AutoLock lock(mutex);
        return closes[p];
    }

    static void* Open(const char* path)
    {
        // Raised before the wait, so a test that sees it knows the read thread has arrived here.
        // The lock is taken only after the wait, so the counts stay readable while an open is
        // held.
        insideOpen = true;
        while (holdOpens)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        insideOpen = false;
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        Mutex::AutoLock lock(mutex);
        // Counted before the result is checked: failed opens count too, which the missing-file
        // test relies on.
        ++opens[path];
        if (fd < 0)
            return nullptr;
        // The handle is the descriptor plus one, because descriptor 0 would otherwise become the
        // null pointer that reports failure. Descriptor 5 is handed out as 6, and Read and Close
        // subtract the one again.
        paths[fd + 1] = path;
        return reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
    }
    static uint64_t Read(void* file, uint64_t offset, void* buffer, uint64_t size)
    {
        // An error (-1) and the end of the file (0) both come back as 0 bytes. A read that crosses
        // the end returns what there is: 200 bytes at 900 of a 1000-byte file give 100.
        const ssize_t n = pread(static_cast<int>(reinterpret_cast<intptr_t>(file) - 1), buffer, size, offset);
        return n > 0 ? static_cast<uint64_t>(n) : 0;
    }
    static void Close(void* file)
    {
        const intptr_t key = reinterpret_cast<intptr_t>(file);
        close(static_cast<int>(key - 1));
        Mutex::AutoLock lock(mutex);
        // The path must be looked up before its entry goes. The entry is then erased because the
        // system reuses descriptor numbers, and the same key may soon stand for another file.
        ++closes[paths[key]];
        paths.erase(key);
    }
};

const AsyncReadFileAccess kCountingAccess = {&CountingAccess::Open, &CountingAccess::Read, &CountingAccess::Close};

class AsyncReadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/qorva-asyncread-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        CountingAccess::Reset();
        SetAsyncReadFileAccess(&kCountingAccess);
        CreateAsyncReadManager();
    }

    void TearDown() override
    {
        // Destroyed while the counting functions are still installed, so files still open are
        // closed by the code that understands their handles. One test has already destroyed the
        // manager itself, so this may also run without one.
        DestroyAsyncReadManager();
        SetAsyncReadFileAccess(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_Root, ignored);
    }

    // A file of n bytes where byte i is (i * 7 + seed) mod 256.
    std::string MakeFile(const std::string& name, size_t n, int seed = 0)
    {
        // With seed 3, byte 2 is 17. The stream is closed when the function returns, so the whole
        // content is written before a test requests it.
        const std::string path = m_Root + "/" + name;
        std::ofstream out(path, std::ios::binary);
        for (size_t i = 0; i < n; ++i)
            out.put(static_cast<char>((i * 7 + seed) & 0xFF));
        return path;
    }

    // bytes[0] is compared with the file's byte at offset, not with its first byte: for offset 10
    // and seed 0 it must be 70. A count of 0 matches trivially.
    static bool Matches(const std::vector<uint8_t>& bytes, size_t offset, size_t count, int seed = 0)
    {
        for (size_t i = 0; i < count; ++i)
            if (bytes[i] != static_cast<uint8_t>(((offset + i) * 7 + seed) & 0xFF))
                return false;
        return true;
    }

    // The command's kind is left as it is, so callers pass one that still stands for a read. All
    // fields are set before the request, because the read thread may pick the command up from then
    // on.
    static AsyncReadCommand::Status ReadAndWait(AsyncReadCommand& command, const std::string& path, uint64_t offset,
                                                uint64_t size, void* buffer)
    {
        command.fileName = path.c_str();
        command.offset = offset;
        command.size = size;
        command.buffer = buffer;
        AsyncReadManager::Request(command);
        command.WaitForCompletion();
        return command.GetStatus();
    }

    std::string m_Root;
};
} // namespace

TEST_F(AsyncReadTest, ReadsRangesAndFailsShortReads)
{
    const std::string path = MakeFile("data.bin", 1000);
    struct Case
    {
        uint64_t offset;
        uint64_t size;
        AsyncReadCommand::Status status;
        uint64_t bytesExpected; // bytes that must have arrived in the buffer
    } const cases[] = {
        {0, 1000, AsyncReadCommand::kStatusCompleted, 1000},
        {10, 90, AsyncReadCommand::kStatusCompleted, 90},
        {999, 1, AsyncReadCommand::kStatusCompleted, 1},
        {0, 0, AsyncReadCommand::kStatusCompleted, 0},
        {900, 200, AsyncReadCommand::kStatusFailed, 100}, // past the end: what was read stays
        {5000, 10, AsyncReadCommand::kStatusFailed, 0},
    };
    AsyncReadCommand command;
    EXPECT_EQ(command.GetStatus(), AsyncReadCommand::kStatusIdle);
    for (const Case& c : cases)
    {
        // The extra byte is a guard that shows writes past the range, and it keeps the vector
        // non-empty for the zero-size case.
        std::vector<uint8_t> buffer(c.size + 1, 0xEE);
        EXPECT_EQ(ReadAndWait(command, path, c.offset, c.size, buffer.data()), c.status) << c.offset << "+" << c.size;
        EXPECT_TRUE(Matches(buffer, c.offset, c.bytesExpected)) << c.offset << "+" << c.size;
        EXPECT_EQ(buffer[c.size], 0xEE); // nothing beyond the range
    }
    EXPECT_EQ(CountingAccess::Opens(path), 1); // one open for every range of the file
}

TEST_F(AsyncReadTest, KeepsTheFiveMostRecentlyUsedFilesOpen)
{
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i)
        files.push_back(MakeFile("f" + std::to_string(i), 64, i));
    AsyncReadCommand command;
    uint8_t buffer[16];
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(ReadAndWait(command, files[i], 0, 16, buffer), AsyncReadCommand::kStatusCompleted);
    // f0 is used again, so f1 is now the least recently used.
    ASSERT_EQ(ReadAndWait(command, files[0], 16, 16, buffer), AsyncReadCommand::kStatusCompleted);
    // A sixth file exceeds the limit of five, so the least recently used one, f1, has to go.
    ASSERT_EQ(ReadAndWait(command, files[5], 0, 16, buffer), AsyncReadCommand::kStatusCompleted);

    EXPECT_EQ(CountingAccess::Closes(files[1]), 1);
    for (int i : {0, 2, 3, 4, 5})
    {
        EXPECT_EQ(CountingAccess::Opens(files[i]), 1) << i;
        EXPECT_EQ(CountingAccess::Closes(files[i]), 0) << i;
    }
    // From oldest to newest the open files are now f2, f3, f4, f0, f5, so opening f1 again pushes
    // out f2.
    ASSERT_EQ(ReadAndWait(command, files[1], 0, 16, buffer), AsyncReadCommand::kStatusCompleted);
    EXPECT_EQ(CountingAccess::Opens(files[1]), 2);
    EXPECT_EQ(CountingAccess::Closes(files[2]), 1);
}

TEST_F(AsyncReadTest, CloseCommandsAndWaitsThatReturnAtOnce)
{
    const std::string a = MakeFile("a", 32);
    const std::string b = MakeFile("b", 32);
    AsyncReadCommand command;
    command.WaitForCompletion(); // idle: returns at once
    uint8_t buffer[8];
    ASSERT_EQ(ReadAndWait(command, a, 0, 8, buffer), AsyncReadCommand::kStatusCompleted);
    command.WaitForCompletion(); // finished: returns at once

    AsyncReadManager::CloseCachedFile(b.c_str()); // not open: nothing closed
    EXPECT_EQ(CountingAccess::Closes(b), 0);
    EXPECT_EQ(CountingAccess::Closes(a), 0);
    // The count is checked right after the call with no wait between, so the file must be closed
    // by the time it returns.
    AsyncReadManager::CloseCachedFile(a.c_str());
    EXPECT_EQ(CountingAccess::Closes(a), 1);

    ASSERT_EQ(ReadAndWait(command, a, 0, 8, buffer), AsyncReadCommand::kStatusCompleted);
    ASSERT_EQ(ReadAndWait(command, b, 0, 8, buffer), AsyncReadCommand::kStatusCompleted);
    AsyncReadCommand closeAll;
    closeAll.kind = AsyncReadCommand::kCloseAllFiles;
    AsyncReadManager::Request(closeAll);
    closeAll.WaitForCompletion();
    EXPECT_EQ(closeAll.GetStatus(), AsyncReadCommand::kStatusCompleted);
    EXPECT_EQ(CountingAccess::Closes(a), 2);
    EXPECT_EQ(CountingAccess::Closes(b), 1);

    AsyncReadCommand unknown;
    // A kind the manager does not handle must still reach a final status, or the wait below would
    // never end.
    unknown.kind = static_cast<AsyncReadCommand::Kind>(7);
    AsyncReadManager::Request(unknown);
    unknown.WaitForCompletion();
    EXPECT_EQ(unknown.GetStatus(), AsyncReadCommand::kStatusFailed);
}

TEST_F(AsyncReadTest, MissingFileFailsWithAnErrorEachTime)
{
    const std::string missing = m_Root + "/missing.bin";
    LogEntryRecorder log;
    AsyncReadCommand command;
    uint8_t buffer[4];
    EXPECT_EQ(ReadAndWait(command, missing, 0, 4, buffer), AsyncReadCommand::kStatusFailed);
    EXPECT_EQ(ReadAndWait(command, missing, 0, 4, buffer), AsyncReadCommand::kStatusFailed);
    EXPECT_EQ(CountingAccess::Opens(missing), 2); // tried again, not remembered as open
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "Could not open file " + missing + " for read");
    EXPECT_EQ(entries[0].second, kLogTypeError);
}

TEST_F(AsyncReadTest, ManyThreadsRequestAndWait)
{
    const std::string path = MakeFile("shared.bin", 4096, 3);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            AsyncReadCommand command;
            std::vector<uint8_t> buffer(64);
            for (int i = 0; i < 50; ++i)
            {
                // The largest offset is (3 * 50 + 49) * 13 = 2587, so all 64-byte ranges lie
                // within the 4096 bytes and no read may fail.
                const uint64_t offset = static_cast<uint64_t>((t * 50 + i) * 13 % 4000);
                if (ReadAndWait(command, path, offset, 64, buffer.data()) != AsyncReadCommand::kStatusCompleted ||
                    !Matches(buffer, offset, 64, 3))
                    ++failures;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(AsyncReadTest, DestroyFailsCommandsStillQueuedAndWakesTheirWaiters)
{
    const std::string path = MakeFile("slow.bin", 64);
    AsyncReadCommand first, queued;
    uint8_t a[8], b[8];
    first.fileName = path.c_str();
    first.buffer = a;
    first.size = 8;
    // Set before the request, or the read thread could get through the open before the test holds
    // it.
    CountingAccess::holdOpens = true;
    AsyncReadManager::Request(first);
    while (!CountingAccess::insideOpen)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The read thread is busy with the first command; this one waits in the queue.
    queued.fileName = path.c_str();
    queued.buffer = b;
    queued.size = 8;
    AsyncReadManager::Request(queued);
    // Shows only that the waiter thread has started, not that it is blocked yet; the sleep below
    // gives it time for that.
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
        waiting = true;
        queued.WaitForCompletion();
    });
    while (!waiting)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the waiter block
    // Runs on its own thread because destroying waits for the read thread, which stays in the held
    // open until this test releases it. Called directly, it would deadlock.
    std::thread destroyer([] { DestroyAsyncReadManager(); });
    // The destroyer fails the queued command before it stops the thread; only then may the first
    // read end (else the thread could take the queued command up and run it).
    while (queued.GetStatus() != AsyncReadCommand::kStatusFailed)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CountingAccess::holdOpens = false;
    destroyer.join();
    waiter.join();
    // The read already under way is finished, not aborted, when the manager goes.
    EXPECT_EQ(first.GetStatus(), AsyncReadCommand::kStatusCompleted);
    EXPECT_EQ(queued.GetStatus(), AsyncReadCommand::kStatusFailed);
    EXPECT_EQ(CountingAccess::Closes(path), 1); // the thread closed its files on the way out

    // Without a manager a request cannot run and fails at once.
    AsyncReadCommand late;
    late.fileName = path.c_str();
    late.buffer = a;
    late.size = 8;
    AsyncReadManager::Request(late);
    EXPECT_EQ(late.GetStatus(), AsyncReadCommand::kStatusFailed);
    late.WaitForCompletion();
}

TEST(StreamedResource, EqualityAndTransferredFields)
{
    StreamedResource a;
    a.m_Source = "sharedassets0.resource";
    a.m_Offset = 4096;
    a.m_Size = 1000;
    StreamedResource b = a;
    EXPECT_TRUE(a == b);
    b.m_Size = 1001;
    EXPECT_FALSE(a == b);
    b = a;
    // Differs only in the case of the last letter, so the comparison must be case-sensitive.
    b.m_Source = "sharedassets0.resourcE";
    EXPECT_TRUE(a != b);
    b = a;
    b.m_Offset = 0;
    EXPECT_NE(a, b);

    // The fields, their order, flags and the alignment after the string.
    struct RecordingTransfer
    {
        std::vector<std::string> calls;
        // Each call is recorded as name:type:flags:value. The overloads take non-const references,
        // so a field of another integer type would not compile instead of being converted
        // silently.
        void Transfer(QorvaStr& s, const char* name, TransferMetaFlags flags)
        {
            calls.push_back(std::string(name) + ":string:" + std::to_string(static_cast<uint32_t>(flags)) + ":" + s.c_str());
        }
        void Transfer(uint64_t& v, const char* name, TransferMetaFlags flags)
        {
            calls.push_back(std::string(name) + ":UInt64:" + std::to_string(static_cast<uint32_t>(flags)) + ":" + std::to_string(v));
        }
        void Align() { calls.push_back("align"); }
    } transfer;
    a.Transfer(transfer);
    EXPECT_EQ(transfer.calls, (std::vector<std::string>{"m_Source:string:1:sharedassets0.resource", "align",
                                                         "m_Offset:UInt64:1:4096", "m_Size:UInt64:1:1000"}));
}
