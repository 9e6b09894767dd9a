// Fences, pools, command lists, upload memory and the submission thread of the Direct3D 12 back end,
// on vkd3d and lavapipe. Where a case needs the graphics processor to be behind, the queue's fence
// signals are held by the test (HeldSignalQueue) until it lets them go, so no case depends on timing.
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDeviceObjects.h"
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12CommandList.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/D3D12DeviceFrames.h"
#include "GfxDevice/d3d12/D3D12Fence.h"
#include "GfxDevice/d3d12/D3D12FencedPool.h"
#include "GfxDevice/d3d12/D3D12ResourceStateMap.h"
#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/Direct3D12/D3D12ModuleRegistration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "D3D12TestSupport.h"

namespace
{
constexpr uint32_t kCommon = 0;
constexpr uint32_t kVertexAndConstant = 0x1;
constexpr uint32_t kRenderTarget = 0x4;
constexpr uint32_t kPixelShaderResource = 0x80;
constexpr uint32_t kCopyDest = 0x400;
constexpr uint32_t kCopySource = 0x800;
constexpr uint32_t kGenericRead = 0xAC3;

class D3D12Frames : public D3D12DeviceTest
{
protected:
    static d3d12::ID3D12Resource* MakeBuffer(d3d12::D3D12_HEAP_TYPE heap, uint64_t size, uint32_t state)
    {
        const d3d12::D3D12_HEAP_PROPERTIES properties = MakeD3D12HeapProperties(heap);
        const d3d12::D3D12_RESOURCE_DESC desc = MakeD3D12BufferDesc(size);
        d3d12::ID3D12Resource* resource = nullptr;
        GetD3D12Device()->CreateCommittedResource(&properties, d3d12::D3D12_HEAP_FLAG_NONE, &desc,
                                                  static_cast<d3d12::D3D12_RESOURCE_STATES>(state), nullptr,
                                                  d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&resource));
        return resource;
    }
    static d3d12::ID3D12Resource* MakeTarget()
    {
        d3d12::D3D12_HEAP_PROPERTIES properties{};
        properties.Type = d3d12::D3D12_HEAP_TYPE_DEFAULT;
        d3d12::D3D12_RESOURCE_DESC desc{};
        desc.Dimension = d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = 4;
        desc.Height = 4;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.Format = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.Flags = d3d12::D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        d3d12::ID3D12Resource* resource = nullptr;
        GetD3D12Device()->CreateCommittedResource(&properties, d3d12::D3D12_HEAP_FLAG_NONE, &desc, d3d12::D3D12_RESOURCE_STATE_RENDER_TARGET,
                                                  nullptr, d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&resource));
        return resource;
    }
};
}  // namespace

TEST(D3D12FencedPool, RecyclesTheFinishedPrefixInOrder)
{
    int items[4] = {};
    D3D12FencedPool<int> pool;
    EXPECT_EQ(nullptr, pool.Acquire());
    const uint64_t values[4] = {4, 5, 7, 8};
    for (int i = 0; i < 4; ++i)
        pool.Retire(values[i], &items[i]);
    pool.RecycleCompleted(5);
    ASSERT_EQ(2u, pool.GetFree().size());
    ASSERT_EQ(2u, pool.GetInFlight().size());
    EXPECT_EQ(7u, pool.GetInFlight()[0].fenceValue);
    EXPECT_EQ(&items[2], pool.GetInFlight()[0].item);
    EXPECT_EQ(8u, pool.GetInFlight()[1].fenceValue);
    // The last freed comes first.
    EXPECT_EQ(&items[1], pool.Acquire());
    EXPECT_EQ(&items[0], pool.Acquire());
    EXPECT_EQ(nullptr, pool.Acquire());
    pool.RecycleCompleted(6);
    EXPECT_EQ(2u, pool.GetInFlight().size());
    pool.RecycleCompleted(~uint64_t(0));
    EXPECT_TRUE(pool.GetInFlight().empty());
    EXPECT_EQ(2u, pool.GetFree().size());
}

TEST(D3D12ResourceStateMap, AgreesWithAnUnorderedMapAndKeepsItsSizes)
{
    // A random mix of insertions, look-ups and erasures against std::unordered_map.
    D3D12GlobalResourceStateMap map;
    std::unordered_map<d3d12::ID3D12Resource*, uint16_t> reference;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step)
    {
        auto* key = reinterpret_cast<d3d12::ID3D12Resource*>(uintptr_t(0x1000) + uintptr_t(random() % 700) * 16);
        const int op = static_cast<int>(random() % 3);
        if (op == 0)
        {
            map.Insert(key, 0) = static_cast<uint16_t>(step);
            reference[key] = static_cast<uint16_t>(step);
        }
        else if (op == 1)
        {
            EXPECT_EQ(reference.erase(key) == 1, map.Erase(key));
        }
        else
        {
            const uint16_t* found = map.Find(key);
            auto it = reference.find(key);
            ASSERT_EQ(it != reference.end(), found != nullptr);
            if (found)
            {
                EXPECT_EQ(it->second, *found);
            }
        }
        ASSERT_EQ(reference.size(), map.Size());
        ASSERT_LE(map.Size() * 2, map.BucketCount());
    }
    size_t visited = 0;
    map.ForEach([&](d3d12::ID3D12Resource* key, uint16_t value) {
        ++visited;
        EXPECT_EQ(reference[key], value);
    });
    EXPECT_EQ(reference.size(), visited);

    // Growing doubles; after erasures the map halves when few buckets are used, never below 32.
    D3D12GlobalResourceStateMap sizes;
    EXPECT_EQ(32u, sizes.BucketCount());
    for (uintptr_t i = 1; i <= 16; ++i)
        sizes.Insert(reinterpret_cast<d3d12::ID3D12Resource*>(i * 8), 1);
    EXPECT_EQ(32u, sizes.BucketCount());
    sizes.Insert(reinterpret_cast<d3d12::ID3D12Resource*>(17 * 8), 1);
    EXPECT_EQ(64u, sizes.BucketCount());
    for (uintptr_t i = 18; i <= 1000; ++i)
        sizes.Insert(reinterpret_cast<d3d12::ID3D12Resource*>(i * 8), 1);
    EXPECT_EQ(2048u, sizes.BucketCount());
    for (uintptr_t i = 1; i <= 995; ++i)
        sizes.Erase(reinterpret_cast<d3d12::ID3D12Resource*>(i * 8));
    for (uintptr_t i = 2000; i < 2010; ++i)
        sizes.Insert(reinterpret_cast<d3d12::ID3D12Resource*>(i * 8), 1);
    EXPECT_EQ(32u, sizes.BucketCount());
    EXPECT_EQ(15u, sizes.Size());
    sizes.Clear();
    EXPECT_EQ(32u, sizes.BucketCount());
    EXPECT_EQ(0u, sizes.Size());
}

TEST(D3D12ResourceStateMap, HintedInsertionsAgreeWithAnUnorderedMapThroughRehashesErasuresAndClears)
{
    // Three hints for keys that come back often (the first half of the steps draws from 8 keys) and
    // keys enough to make the map grow, halve and clear on the way: each insertion's value and
    // "inserted" must be the plain map's, and afterwards the key is found through its hints.
    D3D12GlobalResourceStateMap map;
    std::unordered_map<d3d12::ID3D12Resource*, uint16_t> reference;
    uint32_t hints[3] = {0, 7, 1u << 30};
    std::mt19937 random(11);
    int hits = 0;
    for (int step = 0; step < 20000; ++step)
    {
        auto* key = reinterpret_cast<d3d12::ID3D12Resource*>(uintptr_t(0x2000) + uintptr_t(random() % (step < 10000 ? 8 : 400)) * 16);
        const int op = static_cast<int>(random() % 8);
        if (op < 5)
        {
            const uint32_t before[3] = {hints[0], hints[1], hints[2]};
            bool inserted = false;
            uint16_t& value = map.InsertHinted(key, static_cast<uint16_t>(step), hints, 3, &inserted);
            const bool absent = reference.find(key) == reference.end();
            ASSERT_EQ(absent, inserted);
            if (absent)
                reference[key] = static_cast<uint16_t>(step);
            ASSERT_EQ(reference[key], value);
            // A hit leaves the hints alone; a miss names the key's bucket first.
            hits += std::memcmp(before, hints, sizeof(hints)) == 0 && !inserted;
            value = static_cast<uint16_t>(step + 1);
            reference[key] = static_cast<uint16_t>(step + 1);
            const uint32_t after[3] = {hints[0], hints[1], hints[2]};
            ASSERT_EQ(&value, &map.InsertHinted(key, 0, hints, 3));
            ASSERT_EQ(0, std::memcmp(after, hints, sizeof(hints)));
        }
        else if (op < 7)
        {
            EXPECT_EQ(reference.erase(key) == 1, map.Erase(key));
        }
        else if (random() % 500 == 0)
        {
            map.Clear();
            reference.clear();
        }
        ASSERT_EQ(reference.size(), map.Size());
    }
    size_t visited = 0;
    map.ForEach([&](d3d12::ID3D12Resource* key, uint16_t value) {
        ++visited;
        EXPECT_EQ(reference[key], value);
    });
    EXPECT_EQ(reference.size(), visited);
    EXPECT_GT(hits, 1000);
}

TEST_F(D3D12Frames, FenceWaitsPollFirstAndTimeOutAsALostDevice)
{
    D3D12Fence fence(3);
    ASSERT_TRUE(fence.IsValid());
    EXPECT_EQ(3u, fence.GetValue());
    EXPECT_EQ(3u, fence.GetCompletedValue());
    // A value already reached does not touch the event.
    EXPECT_EQ(3u, fence.Wait(3));
    EXPECT_EQ(0, fence.GetEventWaitCount());
    const uint64_t next = fence.NextValue();
    EXPECT_EQ(4u, next);
    {
        HeldSignalQueue held(GetD3D12DirectQueue());
        fence.Signal(next, &held);
        EXPECT_EQ(4u, fence.GetValue());
        EXPECT_EQ(3u, fence.GetCompletedValue());
        held.LetGo();
        EXPECT_EQ(4u, fence.Wait(4));
        EXPECT_EQ(4u, fence.GetCompletedValue());
    }
    // lavapipe is a software adapter: fence waits take the software time-out.
    EXPECT_FALSE(IsD3D12WarpAdapter());
    EXPECT_TRUE(IsD3D12SoftwareAdapter());
    EXPECT_EQ(60000u, GetD3D12FenceTimeoutMs());

    // A value nobody signals: after the time-out the device is lost.
    static std::string lost;
    SetD3D12DeviceLostHandler([](const char* message) { lost = message; });
    SetD3D12FenceTimeoutForTests(1);
    OutputCapture console;
    EXPECT_EQ(4u, fence.Wait(9));
    SetD3D12FenceTimeoutForTests(0);
    SetD3D12DeviceLostHandler(nullptr);
    const char* expected = "D3D12Fence::Wait(9) error: got 4. Possible device removal.\n";
    EXPECT_EQ(expected, console.Stop());
    EXPECT_EQ(expected, lost);
}

// vkd3d's fence thread can deliver an older value's completion after a newer one's, which sets the
// fence back (seen under load as waits for the last value that never end). Here the late delivery is
// made by hand: a signal of the older value from the processor side.
TEST_F(D3D12Frames, ACompletionDeliveredLateDoesNotSetTheFenceBack)
{
    D3D12Fence fence(0);
    ASSERT_TRUE(fence.IsValid());
    fence.Signal(fence.NextValue(), GetD3D12DirectQueue());
    fence.Signal(fence.NextValue(), GetD3D12DirectQueue());
    EXPECT_EQ(2u, fence.Wait(2));
    // vkd3d itself may already have set the fence back once here (the fault this mends).
    const uint32_t lateBefore = fence.GetLateCompletionCount();

    ASSERT_GE(fence.GetFence()->Signal(1), 0);
    ASSERT_EQ(1u, fence.GetFence()->GetCompletedValue());
    static std::string lost;
    lost.clear();
    SetD3D12DeviceLostHandler([](const char* message) { lost = message; });
    SetD3D12FenceTimeoutForTests(1);
    EXPECT_EQ(2u, fence.GetCompletedValue());
    EXPECT_EQ(2u, fence.Wait(2));
    EXPECT_EQ(2u, fence.Wait(1));
    EXPECT_GT(fence.GetLateCompletionCount(), lateBefore);
    // A value not signalled yet is still not reached.
    OutputCapture console;
    EXPECT_EQ(2u, fence.Wait(3));
    console.Stop();
    EXPECT_NE(std::string::npos, lost.find("D3D12Fence::Wait(3) error: got 2."));
    lost.clear();
    SetD3D12FenceTimeoutForTests(0);

    // The next value brings the fence itself past the mark again.
    fence.Signal(fence.NextValue(), GetD3D12DirectQueue());
    EXPECT_EQ(3u, fence.Wait(3));
    EXPECT_EQ(3u, fence.GetFence()->GetCompletedValue());
    SetD3D12DeviceLostHandler(nullptr);
    EXPECT_TRUE(lost.empty());

    // Marks of values that are never reached go with the fence (no leak; checked by the sanitizers).
    HeldSignalQueue held(GetD3D12DirectQueue());
    for (int i = 0; i < 3; ++i)
        fence.Signal(fence.NextValue(), &held);
    EXPECT_EQ(3u, held.HeldCount());
    EXPECT_EQ(3u, fence.GetCompletedValue());
}

TEST_F(D3D12Frames, TheThirdEndOfFrameWaitsForTheFirst)
{
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "direct");
        // The frame fence's signals are held: the graphics processor finishes nothing of the frames
        // until the wait that the third end of frame makes.
        HeldSignalQueue held(GetD3D12DirectQueue());
        D3D12DeviceFrames frames(threaded, nullptr, &held);
        ASSERT_TRUE(frames.Initialize());
        EXPECT_EQ(threaded, frames.GetSubmissionThread().IsThreaded());
        struct Observed
        {
            HeldSignalQueue* held;
            std::vector<uint64_t> waits;
        } observed{&held, {}};
        auto beforeWait = [](void* user, uint64_t value) {
            Observed* o = static_cast<Observed*>(user);
            o->waits.push_back(value);
            // (Threaded, the signals reach the queue on the submission thread: all three are there
            // before the wait, as the fence's completed value is still below them.)
            o->held->LetGo();
        };
        EXPECT_EQ(0u, frames.EndFrame(nullptr, beforeWait, &observed));
        EXPECT_EQ(0u, frames.EndFrame(nullptr, beforeWait, &observed));
        EXPECT_EQ(4u, frames.EndFrame(nullptr, beforeWait, &observed));
        ASSERT_EQ(1u, observed.waits.size());
        EXPECT_EQ(4u, observed.waits[0]);
        EXPECT_EQ(6u, frames.GetFrameFence().GetValue());
        EXPECT_EQ(0, frames.GetCurrentSlot());
        EXPECT_EQ(4u, frames.GetSlotFenceValue(0));
        EXPECT_EQ(5u, frames.GetSlotFenceValue(1));
        EXPECT_EQ(6u, frames.GetSlotFenceValue(2));
    }
}

TEST_F(D3D12Frames, CommandListsRecordBarriersOnlyWhenTheStateChanges)
{
    D3D12CommandList* list = CreateD3D12CommandList();
    ASSERT_NE(nullptr, list);
    EXPECT_TRUE(list->IsPlainList());
    EXPECT_EQ(kD3D12ListReset, list->GetRecordingState());
    d3d12::ID3D12Resource* target = MakeTarget();
    ASSERT_NE(nullptr, target);

    EXPECT_FALSE(list->Transition(target, kRenderTarget, kRenderTarget, 0));
    EXPECT_EQ(0, list->GetBarrierCount());
    EXPECT_EQ(kD3D12ListReset, list->GetRecordingState());
    // The first use records nothing: what the list needs is reconciled at submission.
    list->RequireState(target, kPixelShaderResource);
    EXPECT_EQ(0, list->GetBarrierCount());
    list->RequireState(target, kPixelShaderResource);
    EXPECT_EQ(0, list->GetBarrierCount());
    list->RequireState(target, kCopySource);
    EXPECT_EQ(1, list->GetBarrierCount());
    EXPECT_EQ(kD3D12ListRecording, list->GetRecordingState());
    const D3D12ResourceStates* states = list->GetResourceStates().Find(target);
    ASSERT_NE(nullptr, states);
    EXPECT_EQ(kPixelShaderResource, states->first);
    EXPECT_EQ(kCopySource, states->current);
    // Deferred: the barrier goes to the caller's array.
    dynamic_array<d3d12::D3D12_RESOURCE_BARRIER> barriers(kMemTempAlloc);
    list->RequireStateDeferred(target, kRenderTarget, barriers);
    ASSERT_EQ(1u, barriers.size());
    EXPECT_EQ(kCopySource, uint32_t(barriers[0].Transition.StateBefore));
    EXPECT_EQ(kRenderTarget, uint32_t(barriers[0].Transition.StateAfter));
    EXPECT_EQ(0xFFFFFFFFu, barriers[0].Transition.Subresource);
    EXPECT_EQ(1, list->GetBarrierCount());
    list->RecordBarriers(barriers.data(), 1);
    EXPECT_TRUE(list->Transition(target, kRenderTarget, kCopySource, 0));
    EXPECT_EQ(3, list->GetBarrierCount());

    // An open list keeps its commands on Reset; a closed one starts again.
    D3D12UploadChunk chunk;
    list->UploadChunk() = &chunk;
    list->Reset();
    EXPECT_EQ(kD3D12ListRecording, list->GetRecordingState());
    EXPECT_EQ(1u, list->GetResourceStates().Size());
    list->Close();
    EXPECT_EQ(kD3D12ListClosed, list->GetRecordingState());
    list->Reset();
    EXPECT_EQ(kD3D12ListReset, list->GetRecordingState());
    EXPECT_EQ(0u, list->GetResourceStates().Size());
    EXPECT_EQ(32u, list->GetResourceStates().BucketCount());
    EXPECT_EQ(nullptr, list->UploadChunk());
    DestroyD3D12CommandList(list);
    target->Release();
}

TEST_F(D3D12Frames, PerListUploadsComeFromChunks)
{
    D3D12FrameResources pool, frame;
    D3D12CommandList* list = CreateD3D12CommandList();
    ASSERT_NE(nullptr, list);
    // Exactly 1 MiB from a chunk; 1 MiB + 1 byte gets a buffer of its own, released with the frame.
    D3D12UploadAllocation whole = AllocateD3D12Upload(*list, 0x100000, 0, pool, frame);
    ASSERT_NE(nullptr, list->UploadChunk());
    EXPECT_EQ(list->UploadChunk()->resource, whole.resource);
    EXPECT_EQ(0u, whole.offset);
    EXPECT_EQ(1, frame.CountUploadChunks());
    D3D12UploadAllocation large = AllocateD3D12Upload(*list, 0x100001, 0, pool, frame);
    EXPECT_NE(list->UploadChunk()->resource, large.resource);
    EXPECT_NE(nullptr, large.resource);
    EXPECT_EQ(0u, large.offset);
    EXPECT_EQ(1, frame.CountDeferredReleases());
    EXPECT_EQ(1, frame.CountUploadChunks());
    // Two small allocations at 1024 share the chunk; one that does not fit the rest starts a new one.
    D3D12UploadAllocation a = AllocateD3D12Upload(*list, 100, 1024, pool, frame);
    EXPECT_EQ(2, frame.CountUploadChunks());
    D3D12UploadAllocation b = AllocateD3D12Upload(*list, 100, 1024, pool, frame);
    EXPECT_EQ(0u, a.offset);
    EXPECT_EQ(1024u, b.offset);
    EXPECT_EQ(a.resource, b.resource);
    EXPECT_EQ(a.cpuAddress + 1024, b.cpuAddress);
    D3D12UploadAllocation c = AllocateD3D12Upload(*list, 0x100000 - 1000, 256, pool, frame);
    EXPECT_EQ(0u, c.offset);
    EXPECT_NE(a.resource, c.resource);
    EXPECT_EQ(3, frame.CountUploadChunks());
    std::memset(c.cpuAddress, 0x5a, 0x100000 - 1000);
    // Recycling the slot returns its chunks to the pool and releases its buffers.
    frame.RecycleInto(pool);
    EXPECT_EQ(0, frame.CountUploadChunks());
    EXPECT_EQ(0, frame.CountDeferredReleases());
    EXPECT_EQ(3, pool.CountUploadChunks());
    DestroyD3D12CommandList(list);
}

TEST_F(D3D12Frames, TheUploadRingPlacesBehindItsOldestRecord)
{
    D3D12FrameResources frame;
    // The copy queue's fence signals are held until the first flush's copies are wanted done.
    HeldSignalQueue held(GetD3D12CopyQueue());
    D3D12UploadHeap heap(D3D12UploadHeap::kInitialSize, &held);
    ASSERT_TRUE(heap.IsValid());
    EXPECT_EQ(0x400000u, heap.GetSize());
    const uint32_t MiB = 0x100000;
    EXPECT_EQ(0u, heap.Allocate(3 * MiB, 0, frame).offset);
    heap.GetCopyList();
    EXPECT_EQ(1u, heap.Flush());
    EXPECT_EQ(3 * MiB, heap.Allocate(MiB, 0, frame).offset);
    held.LetGo();
    heap.GetUploadFence().Wait(1);
    // [0, 3 MiB) is done: the ring's end is full, so the next MiB goes to 0.
    EXPECT_EQ(0u, heap.Allocate(MiB, 0, frame).offset);
    // Records [3, 4) (oldest) and [0, 1): a MiB is placed at 1 MiB.
    ASSERT_EQ(2u, heap.GetRecords().size());
    EXPECT_EQ(3 * MiB, heap.GetRecords()[0].offset);
    EXPECT_EQ(MiB, heap.Allocate(MiB, 0, frame).offset);
    // A request larger than the ring replaces it.
    d3d12::ID3D12Resource* old = heap.GetRing();
    D3D12UploadAllocation big = heap.Allocate(5 * MiB, 0, frame);
    EXPECT_EQ(5 * MiB, heap.GetSize());
    EXPECT_NE(old, heap.GetRing());
    EXPECT_EQ(0u, big.offset);
    EXPECT_EQ(1, frame.CountDeferredReleases());
    std::memset(big.cpuAddress, 1, 5 * MiB);
}

TEST_F(D3D12Frames, BufferUploadsReachTheBufferOnBothQueues)
{
    D3D12DeviceFrames frames(false);
    ASSERT_TRUE(frames.Initialize());
    std::vector<uint8_t> data(4096);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    d3d12::ID3D12Resource* readback = MakeBuffer(d3d12::D3D12_HEAP_TYPE_READBACK, 2 * data.size(), kCopyDest);
    ASSERT_NE(nullptr, readback);

    // On the main thread through the copy queue: the next submission waits for the copy once.
    d3d12::ID3D12Resource* first = MakeBuffer(d3d12::D3D12_HEAP_TYPE_DEFAULT, data.size(), kCopyDest);
    {
        D3D12BufferUpload upload(frames, first, true, kCopyDest, kVertexAndConstant);
        EXPECT_TRUE(upload.UsesCopyQueue());
        D3D12UploadAllocation allocation = upload.Allocate(static_cast<uint32_t>(data.size()), 0);
        std::memcpy(allocation.cpuAddress, data.data(), data.size());
        upload.CopyBufferRegion(0, allocation.resource, allocation.offset, data.size());
        upload.Finish();
    }
    EXPECT_EQ(1u, frames.GetUploadHeap().GetUploadFence().GetValue());
    // On another thread the copy goes on the direct queue and the copy queue is not touched.
    d3d12::ID3D12Resource* second = MakeBuffer(d3d12::D3D12_HEAP_TYPE_DEFAULT, data.size(), kVertexAndConstant);
    std::thread worker([&] {
        D3D12BufferUpload upload(frames, second, true, kVertexAndConstant, kVertexAndConstant);
        EXPECT_FALSE(upload.UsesCopyQueue());
        D3D12UploadAllocation allocation = upload.Allocate(static_cast<uint32_t>(data.size()), 0);
        for (size_t i = 0; i < data.size(); ++i)
            allocation.cpuAddress[i] = static_cast<uint8_t>(~data[i]);
        upload.CopyBufferRegion(0, allocation.resource, allocation.offset, data.size());
        upload.Finish();
    });
    worker.join();
    EXPECT_EQ(1u, frames.GetUploadHeap().GetUploadFence().GetValue());
    EXPECT_EQ(1u, frames.GetUploadHeap().GetRecords().size());

    D3D12CommandList* context = frames.GetCurrentContext();
    context->Transition(first, kVertexAndConstant, kCopySource, 0xFFFFFFFFu);
    context->Transition(second, kVertexAndConstant, kCopySource, 0xFFFFFFFFu);
    context->GetList()->CopyBufferRegion(readback, 0, first, 0, data.size());
    context->GetList()->CopyBufferRegion(readback, data.size(), second, 0, data.size());
    frames.WaitForGPU();
    // (Whether that submission had to wait depends on whether the copy was done: at most once.)
    EXPECT_LE(frames.GetSubmissionThread().GetUploadWaitCount(), 1);
    void* mapped = nullptr;
    const d3d12::D3D12_RANGE range{0, 2 * data.size()};
    ASSERT_GE(readback->Map(0, &range, &mapped), 0);
    const uint8_t* bytes = static_cast<const uint8_t*>(mapped);
    for (size_t i = 0; i < data.size(); ++i)
    {
        ASSERT_EQ(data[i], bytes[i]) << i;
        ASSERT_EQ(static_cast<uint8_t>(~data[i]), bytes[data.size() + i]) << i;
    }
    readback->Unmap(0, nullptr);
    // The following submission makes no wait.
    frames.WaitForGPU();
    EXPECT_LE(frames.GetSubmissionThread().GetUploadWaitCount(), 1);
    first->Release();
    second->Release();
    readback->Release();
}

TEST_F(D3D12Frames, SubmissionReconcilesListsWithTheRegisteredStates)
{
    D3D12Fence frameFence(3);
    D3D12Fence uploadFence(0);
    D3D12SubmissionThread::Services services;
    services.directQueue = GetD3D12DirectQueue();
    services.frameFence = &frameFence;
    services.uploadFence = &uploadFence;
    D3D12SubmissionThread submission(false, services);
    EXPECT_EQ(nullptr, submission.GetThread());
    d3d12::ID3D12Resource* texture = MakeTarget();
    submission.SetResourceState(texture, kRenderTarget);

    auto makeList = [](d3d12::ID3D12Resource* resource, std::vector<uint32_t> states) {
        D3D12CommandList* list = CreateD3D12CommandList();
        for (uint32_t state : states)
            list->RequireState(resource, state);
        return list;
    };
    std::vector<D3D12CommandList*> made;
    auto execute = [&](std::vector<D3D12CommandList*> lists) {
        submission.ExecuteLists(frameFence.GetValue() + 1, lists.data(), static_cast<uint32_t>(lists.size()));
        made.insert(made.end(), lists.begin(), lists.end());
    };
    uint32_t state = 0;

    // A writes the target and leaves it readable; B reads it: no barrier between them, none before A.
    D3D12CommandList* a = makeList(texture, {kRenderTarget, kPixelShaderResource});
    D3D12CommandList* b = makeList(texture, {kPixelShaderResource});
    execute({a, b});
    EXPECT_EQ(1, a->GetBarrierCount());
    EXPECT_EQ(0, b->GetBarrierCount());
    EXPECT_EQ(2, submission.GetLastExecutedListCount());
    EXPECT_EQ(0, submission.GetFixUpListCount());
    ASSERT_TRUE(submission.GetResourceState(texture, &state));
    EXPECT_EQ(kPixelShaderResource, state);

    // When B first needs the target written again, the barrier goes at the end of A.
    D3D12CommandList* c = makeList(texture, {kCopySource});
    D3D12CommandList* d = makeList(texture, {kRenderTarget});
    execute({c, d});
    EXPECT_EQ(1, c->GetBarrierCount());
    EXPECT_EQ(0, d->GetBarrierCount());
    // ... and C itself needed one from the registered state: a fix-up list goes first.
    EXPECT_EQ(3, submission.GetLastExecutedListCount());
    EXPECT_EQ(1, submission.GetFixUpListCount());
    ASSERT_TRUE(submission.GetResourceState(texture, &state));
    EXPECT_EQ(kRenderTarget, state);

    // A forgotten resource is not reconciled any more.
    submission.ForgetResourceState(texture);
    D3D12CommandList* e = makeList(texture, {kCopySource});
    execute({e});
    EXPECT_EQ(1, submission.GetLastExecutedListCount());
    EXPECT_FALSE(submission.GetResourceState(texture, nullptr));

    // A pending upload value makes the next submission wait once on the graphics processor.
    submission.SetUploadWaitValue(5);
    execute({makeList(texture, {})});
    EXPECT_EQ(1, submission.GetUploadWaitCount());
    execute({makeList(texture, {})});
    EXPECT_EQ(1, submission.GetUploadWaitCount());
    uploadFence.GetFence()->Signal(5);

    // A plug-in's list: its expected state against the registered one.
    submission.SetResourceState(texture, kCopyDest);
    D3D12CommandList* external = CreateD3D12CommandList();
    external->GetList()->Close();
    const D3D12ResourceStateRecord records[] = {{texture, kCopySource, kGenericRead}};
    submission.ExecuteExternalList(frameFence.GetValue() + 1, external->GetList(), records, 1);
    EXPECT_EQ(2, submission.GetLastExecutedListCount());
    ASSERT_TRUE(submission.GetResourceState(texture, &state));
    EXPECT_EQ(kGenericRead, state);

    const uint64_t done = frameFence.NextValue();
    submission.SignalFrameFence(done);
    frameFence.Wait(done);
    for (D3D12CommandList* list : made)
        DestroyD3D12CommandList(list);
    DestroyD3D12CommandList(external);
    texture->Release();
}

TEST_F(D3D12Frames, TheSubmissionThreadRunsTheCommandsInOrder)
{
    D3D12Fence frameFence(3);
    D3D12SubmissionThread::Services services;
    services.directQueue = GetD3D12DirectQueue();
    services.frameFence = &frameFence;
    D3D12SubmissionThread submission(true, services);
    ASSERT_NE(nullptr, submission.GetThread());
    EXPECT_STREQ("D3D12 Submission Thread", submission.GetThread()->GetName());
    submission.Start();
    EXPECT_TRUE(submission.GetThread()->IsRunning());
    std::vector<D3D12CommandList*> lists;
    for (int frame = 0; frame < 20; ++frame)
    {
        D3D12CommandList* list = CreateD3D12CommandList();
        lists.push_back(list);
        submission.ExecuteLists(frameFence.GetValue() + 1, &list, 1);
        const uint64_t value = frameFence.NextValue();
        submission.SignalFrameFence(value);
    }
    // The last signal comes after every list: once it is reached, all twenty were executed.
    EXPECT_EQ(23u, frameFence.Wait(23));
    EXPECT_EQ(20, submission.GetExecuteCallCount());
    submission.Quit();
    EXPECT_FALSE(submission.GetThread()->IsRunning());
    for (D3D12CommandList* list : lists)
        DestroyD3D12CommandList(list);
}

TEST_F(D3D12Frames, ContextsTakeDescriptorPagesAndForgetThemOnReset)
{
    D3D12FrameResources pool, frame;
    D3D12CommandContext* context = CreateD3D12CommandContext();
    ASSERT_NE(nullptr, context);
    EXPECT_FALSE(context->IsPlainList());
    EXPECT_EQ(nullptr, context->GetCurrentResourcePage());
    // Room for 0 with no page yet: a page is taken, and kept by the frame.
    D3D12DescriptorHeap* page = context->GetResourceHeapPage(0, pool, frame);
    ASSERT_NE(nullptr, page);
    ASSERT_TRUE(page->IsValid());
    EXPECT_EQ(16384u, page->GetCapacity());
    EXPECT_EQ(1, frame.CountHeaps(false));
    page->SetUsed(16000);
    EXPECT_EQ(page, context->GetResourceHeapPage(384, pool, frame));
    // More than remains: a new page; the old one stays with the frame slot.
    D3D12DescriptorHeap* next = context->GetResourceHeapPage(385, pool, frame);
    EXPECT_NE(page, next);
    EXPECT_EQ(0u, next->GetUsed());
    EXPECT_EQ(2, frame.CountHeaps(false));
    D3D12DescriptorHeap* samplers = context->GetSamplerHeapPage(16, pool, frame);
    ASSERT_NE(nullptr, samplers);
    EXPECT_EQ(2048u, samplers->GetCapacity());
    EXPECT_EQ(1, frame.CountHeaps(true));
    // Reset of the closed context forgets both pages.
    context->Close();
    context->Reset();
    EXPECT_EQ(nullptr, context->GetCurrentResourcePage());
    EXPECT_EQ(nullptr, context->GetCurrentSamplerPage());
    // The slot's pages go back to the pool when it is recycled, and come out again.
    frame.RecycleInto(pool);
    EXPECT_EQ(2, pool.CountHeaps(false));
    EXPECT_EQ(1, pool.CountHeaps(true));
    DestroyD3D12CommandList(context);
}

namespace
{
struct CountedJobData : ThreadSharedObject
{
    explicit CountedJobData(std::atomic<int>& gone) : destroyed(gone) {}
    ~CountedJobData() override { ++destroyed; }
    std::atomic<int>& destroyed;
};

void* gReturnedJobDevice = nullptr;
std::atomic<bool> gJobMayEnd{false};
std::atomic<bool> gJobEnded{false};

void HeldJob(void*)
{
    while (!gJobMayEnd.load())
        std::this_thread::yield();
    gJobEnded = true;
}
}  // namespace

// The job commands in stream order, with and without the thread: a wait for a job group holds what
// is sent after it until the group is done (the sender's id cleared); job data loses one reference a
// release and is deleted with the last; a job device goes back to the idle pool.
TEST_F(D3D12Frames, JobGroupWaitsJobDataReleasesAndJobDeviceReturnsRunInStreamOrder)
{
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("D3D12 test jobs", "D3D12 test worker", 1);
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "inline");
        D3D12Fence frameFence(3);
        D3D12SubmissionThread::Services services;
        services.directQueue = GetD3D12DirectQueue();
        services.frameFence = &frameFence;
        services.returnJobDevice = [](void* device) { gReturnedJobDevice = device; };
        D3D12SubmissionThread submission(threaded, services);
        submission.Start();

        gJobMayEnd = !threaded;  // inline, the wait runs on this thread: the job must be free to end
        gJobEnded = false;
        JobFence group;
        ScheduleJobIntoFence(group, HeldJob, nullptr);
        ASSERT_FALSE(group.IsEmpty());
        submission.WaitForJobGroup(group);
        EXPECT_TRUE(group.IsEmpty()) << "the sender's id is cleared";
        submission.SignalFrameFence(4);
        if (threaded)
        {
            // The signal waits behind the job, which cannot end yet.
            EXPECT_EQ(3u, frameFence.GetCompletedValue());
            gJobMayEnd = true;
        }
        frameFence.Wait(4);
        EXPECT_TRUE(gJobEnded.load());

        std::atomic<int> destroyed{0};
        CountedJobData* data = QORVA_NEW(CountedJobData, kMemTempJobAlloc)(destroyed);
        data->AddRef();
        submission.ReleaseSharedJobData(data);
        int sentinel = 0;
        gReturnedJobDevice = nullptr;
        submission.ReturnJobDevice(&sentinel);
        submission.SignalFrameFence(5);
        frameFence.Wait(5);
        EXPECT_EQ(0, destroyed.load());
        EXPECT_EQ(1, data->GetRefCount());
        EXPECT_EQ(&sentinel, gReturnedJobDevice);
        submission.ReleaseSharedJobData(data);
        submission.ReleaseSharedJobData(nullptr);
        submission.SignalFrameFence(6);
        frameFence.Wait(6);
        EXPECT_EQ(1, destroyed.load());
        EXPECT_EQ(3, submission.GetSentCount(D3D12SubmissionThread::kCommandReleaseSharedJobData));
        EXPECT_EQ(1, submission.GetSentCount(D3D12SubmissionThread::kCommandWaitForJobGroup));
        EXPECT_EQ(1, submission.GetSentCount(D3D12SubmissionThread::kCommandReturnJobDevice));
        // An empty group waits for nothing.
        JobFence none;
        submission.WaitForJobGroup(none);
        submission.SignalFrameFence(7);
        frameFence.Wait(7);
        submission.Quit();
    }
    if (ownJobs)
        DestroyJobSystem();
}
