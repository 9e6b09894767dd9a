/*
 * Races two attached threads into the first FindScriptFieldCommands call on a fresh
 * MonoScriptCache and expects both to get the same pointer, which a later call on the main thread
 * must return too.
 */
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"

#include "Mono/MonoFunctions.h"
#include "Mono/MonoScriptCache.h"
#include "ScriptSerialization/ScriptFieldCommand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Two loading threads that meet a script class's first instances at once end with one cache.
TEST(ScriptFieldCommandCache, TwoThreadsBuildingAtOnceInstallOneCache)
{
    // A cache can race only on its first lookup, so each round makes a new one.
    for (int round = 0; round < 20; ++round)
    {
        MonoScriptCache* scriptCache = CreateMonoScriptCache(TestClass("FieldZoo"), nullptr);
        MonoDomain* domain = mono_domain_get();
        std::atomic<int> ready{0};
        const dynamic_array<ScriptFieldCommand>* found[2] = {nullptr, nullptr};
        auto build = [&](int index) {
            MonoThread* thread = mono_thread_attach(domain);
            ready.fetch_add(1);
            // Spins until both threads have attached, so that a slow attach does not let the other
            // finish its lookup alone.
            while (ready.load() < 2)
            {
            }
            found[index] = FindScriptFieldCommands(scriptCache, kScriptTransferStreamedRead);
            mono_thread_detach(thread);
        };
        std::thread first(build, 0), second(build, 1);
        first.join();
        second.join();
        ASSERT_NE(found[0], nullptr);
        EXPECT_EQ(found[0], found[1]);
        EXPECT_EQ(FindScriptFieldCommands(scriptCache, kScriptTransferStreamedRead), found[0]);
        scriptCache->Release();
    }
}
