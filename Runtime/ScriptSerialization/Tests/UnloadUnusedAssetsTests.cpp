/*
 * Checks that unloading unused assets is a queued operation which collects once, when the preload
 * manager integrates it, and that its references are given back. Collection is replaced by a
 * function that records the flag it gets, so each run is seen as an entry in a list.
 */
#include "ScriptSerialization/UnloadUnusedAssets.h"
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"

#include "GameManagers/Loading/LoadObjectsOperation.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "Mono/ScriptingAPI.h"
#include "Serialization/PersistentManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The replacement is a plain function without a context argument, so its record has to be global;
// SetUp clears it for each test.
std::vector<int> gCollections;
void NoteCollection(int flag) { gCollections.push_back(flag); }

AsyncOperation* NativeOf(MonoObject* managed)
{
    AsyncOperation* operation = nullptr;
    // The native pointer is stored right after the managed object's header, two pointers or 16
    // bytes in a 64-bit process.
    std::memcpy(&operation, reinterpret_cast<char*>(managed) + 16, sizeof(operation));
    return operation;
}

class UnloadUnusedAssetsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        scripting_add_internal_call("QorvaEngine.AsyncOperation::InternalDestroy",
                                    reinterpret_cast<const void*>(&AsyncOperation_InternalDestroy));
    }
    void SetUp() override
    {
        // Noted so that TearDown destroys the manager only if this fixture made it.
        m_CreatedPersistentManager = GetPersistentManagerPtr() == nullptr;
        if (m_CreatedPersistentManager)
            CreatePersistentManager();
        gCollections.clear();
        SetUnloadUnusedAssetsImmediateFunction(NoteCollection);
    }
    void TearDown() override
    {
        // The preload manager goes first, while the collection function and the persistent manager
        // are still in place.
        ReleasePreloadManager();
        SetUnloadUnusedAssetsImmediateFunction(nullptr);
        if (m_CreatedPersistentManager)
            DestroyPersistentManager();
    }
    bool m_CreatedPersistentManager = false;
};

TEST_F(UnloadUnusedAssetsTest, TheManagedOperationIsDoneOnlyOnceTheMainThreadIntegratedIt)
{
    MonoObject* managed = Resources_UnloadUnusedAssets();
    ASSERT_NE(nullptr, managed);
    EXPECT_EQ(scripting_class_get_name(scripting_object_get_class(managed)), std::string("AsyncOperation"));
    AsyncOperation* operation = NativeOf(managed);
    ASSERT_NE(nullptr, operation);
    EXPECT_EQ(0, operation->GetPriority());
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(0.0f, operation->GetProgress());
    EXPECT_TRUE(gCollections.empty());

    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());
    EXPECT_EQ(std::vector<int>{1}, gCollections);
    // The queue's reference is gone; the managed object's one goes with its finalizer.
    EXPECT_EQ(1, operation->GetReferenceCount());
    AsyncOperation_InternalDestroy(managed);
    EXPECT_EQ(nullptr, NativeOf(managed));
    AsyncOperation_InternalDestroy(managed);  // a second call finds nothing to release
}

TEST_F(UnloadUnusedAssetsTest, TwoRequestsAreTwoOperationsEachCollectingOnce)
{
    UnloadUnusedAssetsOperation* first = UnloadUnusedAssetsAsync(1);
    UnloadUnusedAssetsOperation* second = UnloadUnusedAssetsAsync(1);
    ASSERT_NE(first, second);
    // One reference is the caller's and one the queue's. Waiting ends the queue's, so each
    // operation is released once below.
    EXPECT_EQ(2, first->GetReferenceCount());
    EXPECT_FALSE(first->AllowParallelExecution());
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(second->IsDone());
    EXPECT_EQ((std::vector<int>{1, 1}), gCollections);
    first->Release();
    second->Release();
}
}  // namespace
