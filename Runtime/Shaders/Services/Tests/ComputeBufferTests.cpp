// ComputeBuffer as the device calls it makes, on the recording device.
#include <gtest/gtest.h>

#include "ServicesTestSupport.h"
#include "Shaders/Services/ComputeBuffer.h"
#include "Foundation/Containers/MainThreadMessageQueue.h"
#include "Foundation/Threads/Thread.h"

#include <string>
#include <thread>
#include <vector>

namespace
{
// Decimal text of an id, as it appears in the recorded calls, so that expected strings can be
// built from ids known only at run time.
std::string IdText(ComputeBufferID id) { return std::to_string(id); }
}  // namespace

// Ids are compared relative to the first buffer's, because the number it starts from depends on
// what ran before. With a at n, the others get n+1, n+2 and, although n+1 has been released by
// then, n+3.
TEST(ComputeBufferRecord, IdsComeInSequenceAndAreNeverReused)
{
    ScopedServicesRecordingDevice scope;
    ComputeBuffer a(10, 8, kComputeBufferDefault);
    ComputeBuffer b(4, 16, kComputeBufferAppend);
    ComputeBuffer c(1, 4, kComputeBufferRaw | kComputeBufferIndirectArguments);
    EXPECT_EQ(b.GetBufferID(), a.GetBufferID() + 1);
    EXPECT_EQ(c.GetBufferID(), a.GetBufferID() + 2);
    // Copied before the release, which sets the buffer's own id to 0; the checks on the destroy
    // and free calls below still need it.
    const ComputeBufferID released = b.GetBufferID();
    b.Release();
    EXPECT_EQ(b.GetBufferID(), 0u);
    ComputeBuffer d(2, 4, 0);
    EXPECT_EQ(d.GetBufferID(), a.GetBufferID() + 3);
    EXPECT_NE(d.GetBufferID(), released);

    const std::vector<std::string> created = scope.device.CallsOf(kGfxOp_CreateComputeBuffer);
    ASSERT_EQ(created.size(), 4u);
    EXPECT_EQ(created[0], "CreateComputeBuffer(" + IdText(a.GetBufferID()) + ", 10, 8, 0)");
    // The usage flags reach the device combined in one number, here 257.
    EXPECT_EQ(created[2], "CreateComputeBuffer(" + IdText(c.GetBufferID()) + ", 1, 4, 257)");
    // A release makes two device calls, one for the buffer and one for its id. The other three
    // buffers are still held here, so b's calls stand alone.
    EXPECT_EQ(scope.device.CallsOf(kGfxOp_DestroyComputeBuffer), std::vector<std::string>{"DestroyComputeBuffer(" + IdText(released) + ")"});
    EXPECT_EQ(scope.device.CallsOf(kGfxOp_FreeComputeBufferID), std::vector<std::string>{"FreeComputeBufferID(" + IdText(released) + ")"});
    a.Release();
    c.Release();
    d.Release();
}

// The size passed on is the smaller of the request and count × stride, rounded down to a multiple
// of the stride. For 10 elements of 4 bytes, a request of 10 is under the limit of 40 and is cut
// to 8.
TEST(ComputeBufferRecord, DataMovesInWholeElements)
{
    struct Case
    {
        int count, stride;
        uint64_t size;
        uint64_t passed;
    };
    const Case cases[] = {
        {10, 8, 100, 80},  // at most count × stride
        {10, 4, 10, 8},    // cut to whole elements
        {10, 4, 3, 0},     // less than one element passes 0
        {10, 8, 40, 40},
        {10, 0, 40, 0},    // a stride of 0 passes 0
    };
    // Larger than the largest size in the table (100), so no case reads or writes past the end,
    // even if the clamping fails.
    std::vector<uint8_t> bytes(200, 0x5a);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.stride << ", " << c.size);
        // A new device for each case, so that exactly one call of each kind is expected below.
        ScopedServicesRecordingDevice scope;
        ComputeBuffer buffer(c.count, c.stride, 0);
        buffer.SetData(bytes.data(), c.size);
        buffer.GetData(bytes.data(), c.size);
        const std::vector<std::string> set = scope.device.CallsOf(kGfxOp_SetComputeBufferData);
        const std::vector<std::string> get = scope.device.CallsOf(kGfxOp_GetComputeBufferData);
        // A size cut down to 0 still makes its device call, unlike a requested size of 0, which is
        // tested after the loop.
        ASSERT_EQ(set.size(), 1u);
        ASSERT_EQ(get.size(), 1u);
        // The colon ends the number, so an expected 8 cannot match a recorded 80.
        EXPECT_NE(set[0].find("data[" + std::to_string(c.passed) + ":"), std::string::npos) << set[0];
        // The size is the last argument of the recorded call: the text after the last comma,
        // closing bracket included.
        EXPECT_EQ(get[0].substr(get[0].rfind(", ") + 2), std::to_string(c.passed) + ")");
        buffer.Release();
    }

    // Null data, a size of 0 and a released buffer reach nothing.
    ScopedServicesRecordingDevice scope;
    ComputeBuffer buffer(10, 4, 0);
    buffer.SetData(nullptr, 40);
    buffer.SetData(bytes.data(), 0);
    buffer.GetData(nullptr, 40);
    buffer.GetData(bytes.data(), 0);
    buffer.Release();
    buffer.SetData(bytes.data(), 40);
    buffer.GetData(bytes.data(), 40);
    buffer.Release();
    EXPECT_TRUE(scope.device.CallsOf(kGfxOp_SetComputeBufferData).empty());
    EXPECT_TRUE(scope.device.CallsOf(kGfxOp_GetComputeBufferData).empty());
    EXPECT_EQ(scope.device.CallsOf(kGfxOp_DestroyComputeBuffer).size(), 1u) << "a second release does nothing";
}

// Append and counter buffers pass their value on; default and raw ones drop the call silently. The
// comparison is of the whole list, so an extra call or a changed order fails too.
TEST(ComputeBufferRecord, CounterCallsOnlyForBuffersWithAHiddenCounter)
{
    ScopedServicesRecordingDevice scope;
    ComputeBuffer plain(4, 4, kComputeBufferDefault);
    ComputeBuffer raw(4, 4, kComputeBufferRaw);
    ComputeBuffer append(4, 4, kComputeBufferAppend);
    ComputeBuffer counter(4, 4, kComputeBufferCounter);
    ComputeBuffer arguments(4, 4, kComputeBufferIndirectArguments);
    plain.SetCounterValue(7);
    raw.SetCounterValue(7);
    append.SetCounterValue(7);
    counter.SetCounterValue(9);
    EXPECT_EQ(scope.device.CallsOf(kGfxOp_SetComputeBufferCounterValue),
              (std::vector<std::string>{"SetComputeBufferCounterValue(" + IdText(append.GetBufferID()) + ", 7)",
                                        "SetComputeBufferCounterValue(" + IdText(counter.GetBufferID()) + ", 9)"}));

    // The first three copies each lack something: a source with a counter, a destination, a
    // source. The next two are complete and are the ones expected below.
    ComputeBuffer::CopyCount(&plain, &arguments, 4);
    ComputeBuffer::CopyCount(&counter, nullptr, 4);
    ComputeBuffer::CopyCount(nullptr, &arguments, 4);
    ComputeBuffer::CopyCount(&counter, &arguments, 4);
    ComputeBuffer::CopyCount(&append, &arguments, 8);
    // Kept because the release zeroes the buffer's id, while the expected text of the earlier copy
    // still names it.
    const ComputeBufferID appendID = append.GetBufferID();
    append.Release();
    // A released source makes no copy, and setting its counter is dropped as well.
    ComputeBuffer::CopyCount(&append, &arguments, 12);
    append.SetCounterValue(1);
    EXPECT_EQ(scope.device.CallsOf(kGfxOp_CopyComputeBufferCount),
              (std::vector<std::string>{
                  "CopyComputeBufferCount(" + IdText(counter.GetBufferID()) + ", " + IdText(arguments.GetBufferID()) + ", 4)",
                  "CopyComputeBufferCount(" + IdText(appendID) + ", " + IdText(arguments.GetBufferID()) + ", 8)"}));
    for (ComputeBuffer* b : {&plain, &raw, &counter, &arguments})
        b->Release();
}

// A buffer its owner never released: the device's teardown releases its device buffer while the
// device stands, and the owner's late release after the device is gone touches no device.
TEST(ComputeBufferRecord, TheDeviceTeardownReleasesBuffersNobodyReleased)
{
    // Taken as a baseline, since buffers from elsewhere may be alive; the test looks at
    // differences only.
    const int liveBefore = ComputeBuffer::GetLiveCount();
    ComputeBuffer* kept = nullptr;
    {
        ScopedServicesRecordingDevice scope;
        // On the heap because it has to outlive the device scope below, whose end stands for the
        // device going away.
        kept = new ComputeBuffer(4, 4, kComputeBufferDefault);
        ComputeBuffer released(2, 4, kComputeBufferDefault);
        released.Release();
        // The count follows unreleased buffers, not objects: the second one still exists here but
        // no longer counts.
        EXPECT_EQ(ComputeBuffer::GetLiveCount(), liveBefore + 1);
        const ComputeBufferID id = kept->GetBufferID();
        EXPECT_TRUE(GetBeforeMainGfxDeviceDestroyedCallbacks().IsRegistered(&ComputeBuffer::ReleaseAll));
        // Drops the calls made by the explicit release above, so that the lists below hold only
        // what the teardown does.
        scope.device.ClearCalls();
        ComputeBuffer::ReleaseAll();  // what the device's teardown runs first
        EXPECT_EQ(kept->GetBufferID(), 0u);
        EXPECT_EQ(ComputeBuffer::GetLiveCount(), liveBefore);
        EXPECT_EQ(scope.device.CallsOf(kGfxOp_DestroyComputeBuffer), std::vector<std::string>{"DestroyComputeBuffer(" + IdText(id) + ")"});
        EXPECT_EQ(scope.device.CallsOf(kGfxOp_FreeComputeBufferID), std::vector<std::string>{"FreeComputeBufferID(" + IdText(id) + ")"});
    }
    // The teardown left the id at 0, so this release finds nothing to do. The live count below
    // shows that it is not lowered a second time.
    kept->Release();
    delete kept;
    EXPECT_EQ(ComputeBuffer::GetLiveCount(), liveBefore);
}

// An owner letting its buffer go on a thread without a device (the finalizer thread): no device
// call there; the main thread's message queue releases the device buffer.
TEST(ComputeBufferRecord, AReleaseOnAThreadWithoutADeviceIsDoneOnTheMainThread)
{
    ASSERT_TRUE(Thread::CurrentThreadIsMainThread());
    MainThreadMessageQueue* queue = GetMainThreadMessageQueue();
    ASSERT_NE(queue, nullptr);
    ScopedServicesRecordingDevice scope;
    ComputeBuffer* buffer = new ComputeBuffer(8, 4, kComputeBufferDefault);
    const ComputeBufferID id = buffer->GetBufferID();
    scope.device.ClearCalls();
    std::thread finalizer([buffer] {
        buffer->Release();
        // The object is gone before the queue runs, so the queued work must not depend on it; the
        // id is enough for both device calls.
        delete buffer;
    });
    // Joined before the checks, so the absence of a destroy call is not just a matter of timing.
    finalizer.join();
    EXPECT_TRUE(scope.device.CallsOf(kGfxOp_DestroyComputeBuffer).empty());
    queue->ProcessMessages();
    EXPECT_EQ(scope.device.CallsOf(kGfxOp_DestroyComputeBuffer), std::vector<std::string>{"DestroyComputeBuffer(" + IdText(id) + ")"});
    EXPECT_EQ(scope.device.CallsOf(kGfxOp_FreeComputeBufferID), std::vector<std::string>{"FreeComputeBufferID(" + IdText(id) + ")"});
}
