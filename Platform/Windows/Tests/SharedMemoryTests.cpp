/*
 * Checks Windows-style memory mappings and mutexes on a POSIX system, using threads and a forked
 * child besides the test process itself. The mapping tests open one name twice, write through one
 * view and read through the other, and expect null for requests that cannot be met. The mutex
 * tests go through recursion, a foreign thread, an owner that dies and made-up handle values.
 * Where GetLastError matters it is read right after the call it describes, because a later call
 * may change it.
 */
#include "Platform/Windows/NamedMutex.h"
#include "Platform/Windows/SharedMemory.h"
#include "Platform/Windows/WinKernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
std::string UniqueName(const char* what)
{
    // The pid separates test processes running at once, the counter separates calls inside one: in
    // process 812 the first two names end in "812-1" and "812-2".
    static int serial = 0;
    return std::string("Local\\QorvaTest") + what + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

HANDLE CreateMapping(const std::string& name, DWORD size)
{
    return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str());
}
} // namespace

TEST(SharedMemory, TwoOpeningsOfOneNameShareTheBytes)
{
    const std::string name = UniqueName("Share");
    HANDLE first = CreateMapping(name, 8192);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateMapping(name, 8192);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_GE(reinterpret_cast<intptr_t>(first), 1);  // small positive numbers, as the callers store them in 32 bits

    auto* a = static_cast<uint8_t*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 8192));
    auto* b = static_cast<uint8_t*>(MapViewOfFile(second, FILE_MAP_ALL_ACCESS, 0, 0, 8192));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[8191], 0);  // a new block is zeroed
    a[8191] = 0x5A;
    EXPECT_EQ(b[8191], 0x5A);
    EXPECT_TRUE(UnmapViewOfFile(a));
    // An address counts as a view only until its first unmap; the view at b is not affected.
    EXPECT_FALSE(UnmapViewOfFile(a));
    EXPECT_TRUE(UnmapViewOfFile(b));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_FALSE(CloseHandle(first));

    // The creator's close removed the name: the next opening makes a new block.
    HANDLE again = CreateMapping(name, 4096);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(again);
}

TEST(SharedMemory, ABlockSmallerThanAskedIsNotMappedBeyondItsEnd)
{
    const std::string name = UniqueName("Small");
    HANDLE small = CreateMapping(name, 4096);
    ASSERT_NE(small, nullptr);
    // Asking for 1 MiB does not grow the existing block of 4096 bytes, and the call still
    // succeeds. The mismatch shows only when a view is mapped.
    HANDLE large = CreateMapping(name, 1 << 20);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Touching pages past the end of a POSIX shared object raises SIGBUS, so the refusal has to
    // come here and not at the first access.
    EXPECT_EQ(MapViewOfFile(large, FILE_MAP_ALL_ACCESS, 0, 0, 1 << 20), nullptr);
    void* whole = MapViewOfFile(large, FILE_MAP_ALL_ACCESS, 0, 0, 0);  // the real size
    EXPECT_NE(whole, nullptr);
    UnmapViewOfFile(whole);
    CloseHandle(large);
    CloseHandle(small);
}

TEST(SharedMemory, InvalidMappingRequestsAreRefused)
{
    EXPECT_EQ(CreateFileMappingA(nullptr, nullptr, PAGE_READWRITE, 0, 4096, "Local\\x"), nullptr);  // file-backed
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "Local\\x"), nullptr);
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, ""), nullptr);
    EXPECT_EQ(MapViewOfFile(reinterpret_cast<HANDLE>(static_cast<intptr_t>(63)), FILE_MAP_ALL_ACCESS, 0, 0, 0), nullptr);
    EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_ALL_ACCESS, 0, 0, 0), nullptr);
}

TEST(SharedMutex, WaitReleaseAndOwnership)
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    // Two waits by one thread need two releases before another thread can get in; a third release
    // is refused.
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_OBJECT_0);  // recursive, as Windows mutexes are

    // Both start values are the opposite of what is expected, so a result that was never stored
    // fails the checks.
    std::atomic<DWORD> otherWait{0};
    std::atomic<BOOL> otherRelease{TRUE};
    // Needs a second thread, since the same wait on this one would succeed as a further recursion.
    // The 20 ms limit lets the join return although the mutex stays held.
    std::thread other([&] {
        otherRelease = ReleaseMutex(mutex);  // not the owner
        otherWait = WaitForSingleObject(mutex, 20);
    });
    other.join();
    EXPECT_FALSE(otherRelease);
    EXPECT_EQ(otherWait.load(), WAIT_TIMEOUT);

    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    std::thread later([&] {
        otherWait = WaitForSingleObject(mutex, 1000);
        // Without this release the thread would end as owner and leave the mutex abandoned.
        ReleaseMutex(mutex);
    });
    later.join();
    EXPECT_EQ(otherWait.load(), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_FAILED);  // its object is gone
}

TEST(SharedMutex, AnOwnerThatDiesLeavesItAbandonedNotLocked)
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    // The child inherits the handle value, and its lock is seen here only if the mutex state is
    // shared between the processes. _exit skips the exit handlers and destructors copied from the
    // parent.
    pid_t child = fork();
    if (child == 0)
        _exit(WaitForSingleObject(mutex, 1000) == WAIT_OBJECT_0 ? 0 : 1);  // dies holding it
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // WAIT_ABANDONED still grants ownership, so the release that follows succeeds.
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_OBJECT_0);  // consistent again
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(SharedMutex, HandleValuesFromElsewhereAreCheckedBeforeUse)
{
    // A forged value of the right shape whose object does not exist, one with a wrong-sized object
    // behind it, and values that are not mutex handles at all.
    const uint64_t tag = 1ull << 62;
    // The handle is bit 62, the pid from bit 32 up and the serial in the low 32 bits: pid 812
    // (0x32C) with the serial below gives 0x4000032C7FFFFFF0.
    const uint64_t pid = static_cast<uint64_t>(getpid());
    HANDLE missing = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(tag | (pid << 32) | 0x7ffffff0u));
    EXPECT_EQ(WaitForSingleObject(missing, 10), WAIT_FAILED);

    const uint32_t serial = 0x7ffffff1u;
    char name[64];
    // Uses the same pid and serial as the handle, so that the lookup finds this object and gets as
    // far as its size.
    std::snprintf(name, sizeof(name), "/qorva-mtx-%u-%u", static_cast<unsigned>(pid), serial);
    int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 8), 0);
    close(fd);
    HANDLE wrongSize = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(tag | (pid << 32) | serial));
    EXPECT_EQ(WaitForSingleObject(wrongSize, 10), WAIT_FAILED);
    EXPECT_FALSE(ReleaseMutex(wrongSize));
    // A POSIX shared object outlives its process unless it is unlinked.
    shm_unlink(name);

    const uintptr_t others[] = {0, 1, 0xdeadbeef, static_cast<uintptr_t>(tag), ~static_cast<uintptr_t>(0)};
    for (uintptr_t value : others)
        EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(value), 0), WAIT_FAILED) << value;
}
