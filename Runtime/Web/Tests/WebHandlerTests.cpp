/*
 * Drives the raw upload handler and the buffering download handler directly, with no request or
 * server. The tests stand in for the transport: they pull payload bytes with Read, or push a body
 * through OnReceiveContentLength, OnReceiveData and OnCompleteContent, and check progress, counts
 * and contents between the steps. Handlers are reference counted, so a test gives back what
 * NewWebObject returned with Release rather than delete.
 */
#include "Web/DownloadHandler.h"
#include "Web/UploadHandler.h"
#include "Foundation/Memory/SystemHeap.h"
#include "Foundation/Tests/OutputCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
TEST(UploadHandlerRaw, ReadsInPiecesReportsProgressAndResets)
{
    const std::string payload = "0123456789";
    UploadHandlerRaw* handler = NewWebObject<UploadHandlerRaw>(payload.data(), payload.size());
    EXPECT_EQ(handler->GetRemaining(), 10u);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.0f);
    char buffer[16] = {};
    EXPECT_EQ(handler->Read(buffer, 1, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // 4 of 10 bytes are out, hence 0.4.
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.4f);
    EXPECT_EQ(handler->GetBytesSent(), 4u);
    // Asks for 2 × 8 = 16 bytes with 6 left; the result counts bytes (6), not items of the given
    // size (3).
    EXPECT_EQ(handler->Read(buffer, 2, 8), 6u);  // size × count beyond what is left
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(handler->GetRemaining(), 0u);
    EXPECT_EQ(handler->Read(buffer, 1, 16), 0u);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
    handler->Reset();
    EXPECT_EQ(handler->GetRemaining(), 10u);
    EXPECT_EQ(std::memcmp(handler->GetData(), payload.data(), 10), 0);
    EXPECT_NE(handler->GetData(), (const uint8_t*)payload.data());  // a copy
    handler->Release();
}

// A seek moves the read position anywhere within the payload, its end included; beyond it the
// handler refuses and the position stays.
TEST(UploadHandlerRaw, SeeksWithinThePayloadAndRefusesBeyondIt)
{
    const std::string payload = "0123456789";
    UploadHandlerRaw* handler = NewWebObject<UploadHandlerRaw>(payload.data(), payload.size());
    char buffer[16] = {};
    ASSERT_EQ(handler->Read(buffer, 1, 16), 10u);
    // The rows share one handler and run in order, and the Read after each seek drains the
    // payload. The two refused seeks therefore start from position 10, which is why they expect 0
    // remaining and an empty read. UINT64_MAX makes sure that a huge position is not wrapped into
    // range.
    struct Case
    {
        uint64_t position;
        bool accepted;
        uint64_t remaining;
        std::string next;
    } cases[] = {{0, true, 10, "0123456789"}, {7, true, 3, "789"}, {10, true, 0, ""}, {11, false, 0, ""}, {UINT64_MAX, false, 0, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(handler->Seek(c.position), c.accepted);
        EXPECT_EQ(handler->GetRemaining(), c.remaining);
        const size_t n = handler->Read(buffer, 1, 16);
        EXPECT_EQ(std::string(buffer, n), c.next);
    }
    handler->Release();
}

TEST(UploadHandlerRaw, WithoutPayloadAnnouncesNothingAndRefusesReads)
{
    // Two ways to have no payload: a real pointer with length 0, and a null pointer with length 5.
    for (size_t length : {size_t(0), size_t(5)})
    {
        UploadHandlerRaw* handler = NewWebObject<UploadHandlerRaw>(length == 0 ? "x" : nullptr, length);
        char buffer[4];
        EXPECT_EQ(handler->GetRemaining(), 0u);
        EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
        // The refusal value differs from the 0 that a drained handler returns, so a caller can
        // tell "no payload" from "all sent".
        EXPECT_EQ(handler->Read(buffer, 1, 4), 0xFFFFFFFFu);
        EXPECT_EQ(handler->GetData(), nullptr);
        handler->Release();
    }
}

// A new handler starts with one reference, so Retain makes two. The first Release only drops the
// count to one, and the payload must still be there; the second gives up the last reference.
TEST(UploadHandler, ReferencesKeepTheHandlerAlive)
{
    UploadHandlerRaw* handler = NewWebObject<UploadHandlerRaw>("ab", 2);
    handler->Retain();
    EXPECT_EQ(handler->GetReferenceCount(), 2);
    handler->Release();
    EXPECT_EQ(handler->GetReferenceCount(), 1);
    EXPECT_EQ(handler->GetRemaining(), 2u);
    handler->Release();
}

TEST(DownloadHandlerBuffer, AnnouncedLengthGivesTheProgressFraction)
{
    DownloadHandlerBuffer* handler = NewWebObject<DownloadHandlerBuffer>();
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.0f);
    handler->OnReceiveContentLength(1000);
    EXPECT_EQ(handler->GetExpectedLength(), 1000u);
    const std::string half(500, 'q');
    EXPECT_EQ(handler->OnReceiveData(half.data(), half.size()), 500u);
    // 500 of the announced 1000 bytes have arrived.
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.5f);
    EXPECT_EQ(handler->GetBytesReceived(), 500u);
    EXPECT_FALSE(handler->IsDone());
    // Completion decides the outcome, not the byte count: progress goes from 0.5 to 1 although
    // half of the announced length never came.
    handler->OnCompleteContent();
    EXPECT_TRUE(handler->IsDone());
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
    WebByteArray copy(kMemWebRequest);
    handler->CopyData(copy);
    EXPECT_EQ(std::string((const char*)copy.data(), copy.size()), half);
    handler->Release();
}

TEST(DownloadHandlerBuffer, GrowsByDoublingWithoutAnAnnouncement)
{
    DownloadHandlerBuffer* handler = NewWebObject<DownloadHandlerBuffer>();
    std::string all;
    // Each piece has its own letter, 'a' to 'j', so bytes lost or misplaced while the buffer grows
    // show up in the final comparison.
    for (int i = 0; i < 10; ++i)
    {
        const std::string piece(100, (char)('a' + i));
        handler->OnReceiveData(piece.data(), piece.size());
        all += piece;
        // Capacity at least the size, at most twice the larger of the old capacity and the size.
        EXPECT_GE(handler->GetExpectedLength(), all.size());
        EXPECT_LE(handler->GetProgress(), 1.0f);
    }
    EXPECT_EQ(handler->GetDataLength(), 1000u);
    EXPECT_EQ(std::string((const char*)handler->GetData(), 1000), all);
    handler->Release();
}

TEST(DownloadHandlerBuffer, AnAnnouncedLengthIsReservedWholeAndFilledInPlace)
{
    DownloadHandlerBuffer* handler = NewWebObject<DownloadHandlerBuffer>();
    const size_t announced = 300000;
    handler->OnReceiveContentLength(announced);
    EXPECT_EQ(handler->GetCapacity(), announced);
    EXPECT_FALSE(handler->HasFailedAllocation());
    // Taken before any data is written, so a later reallocation would show as a different address.
    const uint8_t* block = handler->GetData();
    std::string all;
    for (size_t i = 0; all.size() < announced; ++i)
    {
        // The last piece is cut to fit: 18 pieces of 16384 bytes make 294912, which leaves 5088 to
        // reach exactly 300000.
        const std::string piece(std::min<size_t>(16384, announced - all.size()), char('a' + i % 26));
        ASSERT_EQ(handler->OnReceiveData(piece.data(), piece.size()), piece.size());
        all += piece;
    }
    // One block of exactly the announced size, never moved.
    EXPECT_EQ(handler->GetData(), block);
    EXPECT_EQ(handler->GetCapacity(), announced);
    EXPECT_EQ(std::string((const char*)handler->GetData(), handler->GetDataLength()), all);
    handler->Release();
}

TEST(DownloadHandlerBuffer, ALengthBeyondTheMachineIsRefusedWithoutReserving)
{
    DownloadHandlerBuffer* handler = NewWebObject<DownloadHandlerBuffer>();
    const uint64_t huge = 1ull << 60;  // a server claiming an exabyte
    EXPECT_FALSE(MachineCanHoldDownload(huge));
    EXPECT_TRUE(MachineCanHoldDownload(1u << 20));
    // The announcement itself reports nothing to the caller; the handler remembers the failure in
    // its flag and reserves no memory.
    handler->OnReceiveContentLength(huge);
    EXPECT_TRUE(handler->HasFailedAllocation());
    EXPECT_EQ(handler->GetCapacity(), 0u);
    // The transfer is failed by the next write: nothing is taken.
    const std::string piece(1000, 'x');
    EXPECT_EQ(handler->OnReceiveData(piece.data(), piece.size()), 0u);
    EXPECT_EQ(handler->GetDataLength(), 0u);
    EXPECT_EQ(handler->GetBytesReceived(), 0u);
    handler->Release();
}

// Returns true to refuse a block. The comparison is strict, so a block of exactly 1 MiB (1048576
// bytes) still passes.
bool RefuseBlocksOverAMegabyte(size_t size) { return size > (1u << 20); }

TEST(DownloadHandlerBuffer, AGrowthTheMemoryRefusesFailsTheWriteAndKeepsTheBytes)
{
    DownloadHandlerBuffer* handler = NewWebObject<DownloadHandlerBuffer>();
    const std::string piece(300000, 'g');
    std::string all;
    all.reserve(4u << 20);  // the test's own copy must not need a refused block
    // The hook is process-wide state, so both ways out of this test, the skip and the normal path,
    // must clear it before anything else allocates large blocks.
    SetSystemHeapRefusalHook(RefuseBlocksOverAMegabyte);
    OutputCapture quiet;  // the allocator's probe lines
    // The sanitizer builds put every label on the system heap, which the hook does not reach.
    if (void* probe = malloc_internal(2u << 20, 16, kMemWebRequest, kAllocateOptionsCanFail, __FILE__, __LINE__))
    {
        // GTEST_SKIP returns from the test, so the capture, the hook, the probe block and the
        // handler are all dealt with before it.
        quiet.Stop();
        SetSystemHeapRefusalHook(nullptr);
        free_alloc_internal(probe, kMemWebRequest);
        handler->Release();
        GTEST_SKIP() << "large blocks of this build do not pass the system heap's refusal hook";
    }
    size_t taken = 0;
    // Ends at the first write that is not taken whole, and a piece joins the test's copy only
    // after it was accepted. Three pieces (900000 bytes) fit under the limit and four (1200000)
    // cannot, so the refusal comes by the fourth write at the latest; the bound of 8 only keeps a
    // handler that never refuses from looping on.
    for (int i = 0; i < 8 && (taken = handler->OnReceiveData(piece.data(), piece.size())) == piece.size(); ++i)
        all += piece;
    // Capturing stops before the checks so that their failure messages reach the real output.
    quiet.Stop();
    SetSystemHeapRefusalHook(nullptr);
    EXPECT_EQ(taken, 0u);
    EXPECT_TRUE(handler->HasFailedAllocation());
    // The refused growth must leave the old block in place, with its size and bytes unchanged.
    EXPECT_LE(handler->GetCapacity(), size_t(1u << 20));
    EXPECT_EQ(handler->GetDataLength(), all.size());
    EXPECT_EQ(std::string((const char*)handler->GetData(), handler->GetDataLength()), all);
    EXPECT_EQ(handler->GetBytesReceived(), all.size());
    // Once failed, later writes are refused too.
    EXPECT_EQ(handler->OnReceiveData("x", 1), 0u);
    handler->Release();
}

// Neither a length nor data arrives before completion. Progress must still end at 1, and CopyData
// must cope with a buffer that was never filled.
TEST(DownloadHandlerBuffer, AnEmptyBodyEndsDoneWithNoData)
{
    DownloadHandlerBuffer* handler = NewWebObject<DownloadHandlerBuffer>();
    handler->OnCompleteContent();
    EXPECT_EQ(handler->GetDataLength(), 0u);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
    WebByteArray copy(kMemWebRequest);
    handler->CopyData(copy);
    EXPECT_TRUE(copy.empty());
    handler->Release();
}
}  // namespace
