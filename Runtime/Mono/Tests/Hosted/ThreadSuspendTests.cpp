// A collection must not wait for engine threads that are attached to the domain and blocked in a
// native wait: the player's preload thread spends its life like that, and a collection that waited
// for it stopped the player after a few thousand frames. And the runtime's fault handlers pass a
// fault under a mapped-read guard on to the guard.

#include "Mono/Tests/Hosted/HostedTestSupport.h"

#include "Foundation/Memory/MappedReadGuard.h"
#include "Foundation/Threads/Semaphore.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

TEST(ThreadSuspension, ACollectionCompletesWhileAnAttachedThreadBlocksInANativeWait)
{
    ASSERT_NE(std::getenv("MONO_THREADS_SUSPEND"), nullptr);
    EXPECT_STREQ(std::getenv("MONO_THREADS_SUSPEND"), "preemptive");

    MonoDomain* domain = mono_domain_get();
    Semaphore release;
    std::atomic<bool> attached{false};
    std::thread blocked([&] {
        AttachCurrentThreadToScripting(domain);
        attached = true;
        release.WaitForSignal();
        DetachCurrentThreadFromScripting();
    });
    while (!attached)
        std::this_thread::yield();

    std::atomic<bool> collected{false};
    std::thread collector([&] {
        AttachCurrentThreadToScripting(domain);
        mono_gc_collect(mono_gc_max_generation());
        collected = true;
        DetachCurrentThreadFromScripting();
    });

    // A generous bound: a collection of this small heap takes milliseconds; a stuck one never ends.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!collected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(collected.load()) << "the collection waited for the blocked attached thread";

    release.Signal();
    blocked.join();
    collector.join();
}

TEST(RuntimeSignals, AFaultUnderAMappedReadGuardComesBackToTheReadThroughTheRuntimesHandler)
{
    struct sigaction current;
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &current), 0);
    ASSERT_TRUE(current.sa_flags & SA_SIGINFO) << "the runtime's handler is installed";
    char path[] = "/tmp/qorva_mapped_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    ASSERT_EQ(ftruncate(fd, 2 * 4096), 0);
    const char* mapped = static_cast<const char*>(mmap(nullptr, 2 * 4096, PROT_READ, MAP_SHARED, fd, 0));
    ASSERT_NE(mapped, MAP_FAILED);
    volatile char byte = 1;
    EXPECT_TRUE(CallGuardingMappedRead(mapped, 2 * 4096, [&] { byte = mapped[4096]; }));
    EXPECT_EQ(byte, 0);
    ASSERT_EQ(ftruncate(fd, 0), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(CallGuardingMappedRead(mapped, 2 * 4096, [&] { byte = mapped[4096]; })) << i;
    mono_gc_collect(mono_gc_max_generation());
    munmap(const_cast<char*>(mapped), 2 * 4096);
    close(fd);
}
