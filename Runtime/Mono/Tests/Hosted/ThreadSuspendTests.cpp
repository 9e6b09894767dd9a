// A collection must not wait for engine threads that are attached to the domain and blocked in a
// native wait: the player's preload thread spends its life like that, and a collection that waited
// for it stopped the player after a few thousand frames.

#include "Mono/Tests/Hosted/HostedTestSupport.h"

#include "Foundation/Threads/Semaphore.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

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
