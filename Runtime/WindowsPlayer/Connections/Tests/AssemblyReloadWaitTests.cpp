// The player's assembly reload waits for the pending loads: the shell installs the preload
// manager's wait in the runtime host, and it finishes an operation still queued.
#include "GameManagers/Loading/AsyncOperation.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "Mono/MonoManager.h"
#include "WindowsPlayer/Connections/ScriptingRuntimePlayerConnection.h"

#include <atomic>

#include <gtest/gtest.h>

namespace
{
class CountingOperation : public PreloadManagerOperation
{
public:
    void Perform() override { ++performed; }
    void IntegrateMainThread() override { ++integrated; }
    std::atomic<int> performed{0};
    int integrated = 0;
};

TEST(AssemblyReloadWait, TheInstalledWaitFinishesEveryQueuedLoad)
{
    WaitForAsyncOperationsFunction wait = GetMonoManagerWaitForAsyncOperations();
    ASSERT_EQ(wait, &WaitForPendingLoadsBeforeReload);
    // Without a preload manager there is nothing to wait for, and none is made.
    ReleasePreloadManager();
    wait();
    EXPECT_EQ(GetPreloadManagerPtr(), nullptr);

    CountingOperation* first = QORVA_NEW(CountingOperation, kMemLoadingOperation)();
    CountingOperation* second = QORVA_NEW(CountingOperation, kMemLoadingOperation)();
    GetPreloadManager().AddToQueue(first);
    GetPreloadManager().AddToQueue(second);
    EXPECT_FALSE(first->IsDone());
    wait();
    for (CountingOperation* op : {first, second})
    {
        EXPECT_TRUE(op->IsDone());
        EXPECT_EQ(op->performed.load(), 1);
        EXPECT_EQ(op->integrated, 1);
    }
    ReleasePreloadManager();
    first->Release();
    second->Release();
}
}  // namespace
