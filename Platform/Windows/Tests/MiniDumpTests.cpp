// Minidumps are checked with LLVM's obj2yaml, which reads the published format and rejects
// malformed streams.
#include "Platform/Windows/MiniDump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <vector>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// Runs the tool through the shell with its error output folded into the text, so the message about
// a rejected dump comes back to the caller. The path is put between single quotes and must not
// contain one itself. `status` is what pclose answers, 0 only when the command exited with 0, or
// -1 when no pipe could be opened.
std::string RunObj2Yaml(const std::string& path, int& status)
{
    std::string output;
    FILE* pipe = popen(("obj2yaml '" + path + "' 2>&1").c_str(), "r");
    if (pipe == nullptr)
    {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

// Upper-case digits without leading zeros, so 77 gives 0x4D. The tests look for this text
// literally in the tool's output, so case and padding matter.
std::string Hex(uint64_t value)
{
    char text[32];
    snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
    return text;
}
} // namespace

TEST(MiniDump, ObjToYamlReadsEveryStreamOfACapturedContext)
{
    if (system("command -v obj2yaml > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "obj2yaml (package llvm) is not installed";
    const std::string path = std::string(testing::TempDir()) + "/minidump_" + std::to_string(getpid()) + ".dmp";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);

    // Captured from the running thread, so Rip and Rsp are real addresses that the dump's text is
    // compared with further down.
    CONTEXT context;
    RtlCaptureContext(&context);
    // No access violation takes place; the record is filled in by hand. For this code the first
    // parameter 1 stands for a write and the second is the address. The tool counts parameters
    // from 0, so 0x1234 is expected as Parameter 1.
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = 1;
    record.ExceptionInformation[1] = 0x1234;
    EXCEPTION_POINTERS pointers = {&record, &context};
    // 77 is a made-up thread id, looked for below as 0x4D, so the id has to come from this
    // structure and not from the system. FALSE says that the pointers belong to the address space
    // of the process that writes the dump.
    MINIDUMP_EXCEPTION_INFORMATION information = {77, &pointers, FALSE};
    ASSERT_TRUE(MiniDumpWriteDump(GetCurrentProcess(), getpid(), HandleFromFileDescriptor(fd), MiniDumpNormal,
                                  &information, nullptr, nullptr));
    close(fd);

    int status = 0;
    const std::string yaml = RunObj2Yaml(path, status);
    ASSERT_EQ(status, 0) << yaml;
    EXPECT_NE(yaml.find("--- !minidump"), std::string::npos) << yaml.substr(0, 2000);
    for (const char* stream : {"Type:            ThreadList", "Type:            ModuleList", "Type:            MemoryList",
                               "Type:            Exception", "Type:            SystemInfo"})
        EXPECT_NE(yaml.find(stream), std::string::npos) << stream << "\n" << yaml.substr(0, 3000);
    EXPECT_NE(yaml.find("Processor Arch:  AMD64"), std::string::npos);
    EXPECT_NE(yaml.find("Platform ID:     Linux"), std::string::npos);
    EXPECT_NE(yaml.find("Thread Id:       0x4D"), std::string::npos);
    EXPECT_NE(yaml.find("Exception Code:  0xC0000005"), std::string::npos);
    EXPECT_NE(yaml.find("Parameter 1:     0x1234"), std::string::npos);
    EXPECT_NE(yaml.find("Exception Address: " + Hex(context.Rip)), std::string::npos);
    // The thread's stack from just below the stack pointer (its red zone), listed in the memory list too.
    const std::string stack = "Start of Memory Range: " + Hex(context.Rsp - 128);
    // The second search starts one character past the first hit, so it succeeds only when the same
    // range is listed twice: once with the thread and once in the memory list.
    const size_t first = yaml.find(stack);
    ASSERT_NE(first, std::string::npos) << yaml.substr(0, 1000);
    EXPECT_NE(yaml.find(stack, first + 1), std::string::npos);
    // The loaded modules by name, the test executable first.
    char self[1024];
    // readlink adds no terminating zero. One byte of the buffer is held back so that the zero
    // written at `length` still fits when the path fills the rest.
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    EXPECT_NE(yaml.find(std::string("Module Name:     '") + self + "'"), std::string::npos)
        << yaml.substr(0, 3000);
    EXPECT_NE(yaml.find("libc.so.6"), std::string::npos);
    // After a failed check the dump stays on disk, where it can be examined.
    if (!HasFailure())
        std::filesystem::remove(path);
}

namespace
{
// Each thread has an entry named by its number under /proc/self/task; testing for a leading digit
// leaves out "." and "..". The answer is 0 when the directory can't be opened, and it is a
// snapshot that holds only while no thread starts or ends.
int CountProcessThreads()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const struct dirent* entry = readdir(tasks))
            count += entry->d_name[0] >= '0' && entry->d_name[0] <= '9';
        closedir(tasks);
    }
    return count;
}

// Writes a dump of this process from the calling thread; the obj2yaml text ("" when it failed).
std::string DumpAndRead(const std::string& path)
{
    // O_TRUNC lets a test dump to the same path twice without bytes of a longer earlier dump
    // remaining at the end.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return "";
    CONTEXT context;
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
    EXCEPTION_POINTERS pointers = {&record, &context};
    // The calling thread's real id this time, because the caller checks which thread leads the
    // list.
    MINIDUMP_EXCEPTION_INFORMATION information = {static_cast<DWORD>(syscall(SYS_gettid)), &pointers, FALSE};
    const BOOL written = MiniDumpWriteDump(GetCurrentProcess(), getpid(), HandleFromFileDescriptor(fd), MiniDumpNormal,
                                           &information, nullptr, nullptr);
    close(fd);
    int status = 0;
    const std::string yaml = RunObj2Yaml(path, status);
    return written && status == 0 ? yaml : "";
}

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}
} // namespace

// A process of more threads than a dump lists: the dump holds 2,048 (the dumping thread first), the
// rest are counted as left out; a dump of fewer leaves none out.
TEST(MiniDump, ThreadsPastTheListsRoomAreCountedAsLeftOut)
{
    if (system("command -v obj2yaml > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "obj2yaml (package llvm) is not installed";
    const std::string path = std::string(testing::TempDir()) + "/minidump_many_" + std::to_string(getpid()) + ".dmp";
    std::string yaml = DumpAndRead(path);
    ASSERT_FALSE(yaml.empty());
    EXPECT_EQ(GetMiniDumpThreadsLeftOut(), 0u);
    // The threads are counted after the dump was written, so the two numbers agree only if no
    // thread starts or ends in between.
    EXPECT_EQ(CountOf(yaml, "Thread Id:"), static_cast<size_t>(CountProcessThreads()));

    // Threads that wait until released, on small stacks.
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t released = PTHREAD_COND_INITIALIZER;
    bool release = false;
    // pthread_create hands over a single pointer, so the addresses of the three locals travel
    // together. The threads work on the test's own lock and flag, not on copies.
    struct Shared
    {
        pthread_mutex_t* lock;
        pthread_cond_t* released;
        bool* release;
    } shared = {&lock, &released, &release};
    // Captures nothing, which lets it convert to the plain function pointer that pthread_create
    // takes.
    auto wait = [](void* argument) -> void* {
        Shared* s = static_cast<Shared*>(argument);
        pthread_mutex_lock(s->lock);
        // The flag decides, not the wakeup: a condition wait may return without a signal, and a
        // thread that gets the lock only after the release must not wait at all.
        while (!*s->release)
            pthread_cond_wait(s->released, s->lock);
        pthread_mutex_unlock(s->lock);
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // At 64 KB each, 2,085 stacks take about 130 MB of address space, far less than with the usual
    // default size.
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    std::vector<pthread_t> threads;
    // 37 more than the list holds, without counting the test's own thread: if that is the only
    // other one, the total is 2,086 and 38 are left out.
    const int kExtra = 2048 + 37;
    for (int i = 0; i < kExtra; ++i)
    {
        pthread_t thread;
        // A refused thread is no failure here; the loop ends and the total decides whether there
        // are enough for the checks.
        if (pthread_create(&thread, &attributes, wait, &shared) != 0)
            break;
        threads.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
    const int total = CountProcessThreads();
    // Exactly 2,048 threads still fit, so there is something to check only from 2,049 on, where
    // one is left out.
    if (total > 2048)
    {
        yaml = DumpAndRead(path);
        EXPECT_FALSE(yaml.empty());
        EXPECT_EQ(GetMiniDumpThreadsLeftOut(), static_cast<uint32_t>(total - 2048));
        EXPECT_EQ(CountOf(yaml, "Thread Id:"), 2048u);
        // The dumping thread leads the list.
        const std::string first = "Thread Id:       " + Hex(static_cast<uint64_t>(syscall(SYS_gettid))) + "\n";
        const size_t firstThread = yaml.find("Thread Id:");
        ASSERT_NE(firstThread, std::string::npos);
        // The compared text ends with the line break, so a longer id that merely begins with the
        // same digits does not match.
        EXPECT_EQ(yaml.compare(firstThread, first.size(), first), 0) << yaml.substr(firstThread, 80);
    }
    // The flag changes under the lock; otherwise a thread that has just read it as false, but does
    // not wait yet, could miss the broadcast and sleep on.
    pthread_mutex_lock(&lock);
    release = true;
    pthread_cond_broadcast(&released);
    pthread_mutex_unlock(&lock);
    for (pthread_t thread : threads)
        pthread_join(thread, nullptr);
    // GTEST_SKIP returns from the test, so it comes after the threads are released and joined.
    if (total <= 2048)
        GTEST_SKIP() << "only " << total << " threads could be started";
    if (!HasFailure())
        std::filesystem::remove(path);
}

