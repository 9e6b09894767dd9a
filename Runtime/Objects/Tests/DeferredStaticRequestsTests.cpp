// Requests that static initialisation records for later: property names and vertex formats.

#include "Objects/Startup/DeferredStaticRequests.h"
#include "Objects/Tests/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// gInterned logs every call, repeats included, while gIds holds each distinct name once. Both
// outlive a single test, and only gInterned is ever cleared.
std::vector<std::string> gInterned;
std::map<std::string, int> gIds;

// Stands in for the name table: sequential ids in order of first appearance.
void FakeIntern(int* index, const char* name)
{
    gInterned.push_back(name);
    // The size is read before the insertion, so the first name gets 0 and the next new one 1. For
    // a known name emplace inserts nothing and returns the existing entry, hence the old id.
    auto inserted = gIds.emplace(name, (int)gIds.size());
    *index = inserted.first->second;
}

// The added 16 keeps mask 0 from giving a null pointer, which would look unresolved. Mask 7 gives
// 128 and mask 159 gives 2560.
const void* FakeResolve(uint32_t mask) { return reinterpret_cast<const void*>(uintptr_t(mask) * 16 + 16); }

TEST(DeferredStaticRequests, PropertyNamesWaitAtMinusOneAndCompleteInRecordingOrder)
{
    // No graphics layer in this program: the engine's own names are still pending.
    EXPECT_EQ(GetEngineStaticPropertyName(0), -1);
    // This holds only while nothing has completed the list, so the check must come before the
    // CompletePendingPropertyNames call below.
    EXPECT_EQ(GetPendingPropertyNameCount(), (uint32_t)kEngineStaticPropertyNameRequestCount);

    // Recording keeps the addresses of these locals and completion writes through them, so the
    // list must be completed before they go out of scope.
    int mine = -1, again = -1;
    ASSERT_TRUE(RecordPendingPropertyName(&mine, "_TestOnlyName"));
    ASSERT_TRUE(RecordPendingPropertyName(&again, "_MainTex"));
    EXPECT_EQ(mine, -1);

    CompletePendingPropertyNames(FakeIntern);
    EXPECT_EQ(GetPendingPropertyNameCount(), 0u);
    ASSERT_EQ(gInterned.size(), (size_t)kEngineStaticPropertyNameRequestCount + 2);
    EXPECT_EQ(gInterned[0], "_CameraDepthTexture");
    EXPECT_EQ(gInterned.back(), "_MainTex");
    EXPECT_EQ(GetEngineStaticPropertyName(0), 0);
    // The engine's distinct names were recorded earlier and took ids 0 to 129, so the first new
    // text gets 130.
    EXPECT_EQ(mine, kEngineStaticPropertyNameCount) << "the first name after the engine's 130";
    EXPECT_EQ(again, GetEngineStaticPropertyName(5)) << "the same text, the same index";
    // Only "_TestOnlyName" adds an id; "_MainTex" was already among the engine's names.
    EXPECT_EQ(gIds.size(), (size_t)kEngineStaticPropertyNameCount + 1);
}

TEST(DeferredStaticRequests, ThePendingListHoldsFiveHundredEntries)
{
    // One variable more than the list can hold, so at least one request is refused even if the
    // list starts empty. The vector is never resized, which keeps the recorded addresses valid.
    std::vector<int> variables(kMaxPendingPropertyNames + 1, -1);
    LogCapture log;
    uint32_t start = GetPendingPropertyNameCount();
    uint32_t accepted = 0;
    for (int& v : variables)
        accepted += RecordPendingPropertyName(&v, "_Overflow") ? 1 : 0;
    EXPECT_EQ(accepted, (uint32_t)kMaxPendingPropertyNames - start);
    EXPECT_GE(log.Count("Too many shader property names"), 1);
    // Drops names logged by an earlier test, so that the size below counts this completion alone.
    gInterned.clear();
    CompletePendingPropertyNames(FakeIntern);
    EXPECT_EQ(gInterned.size(), (size_t)(start + accepted)) << "everything pending, in recording order";
}

TEST(DeferredStaticRequests, VertexFormatsResolveByMaskWhenTheResolverExists)
{
    EXPECT_EQ(GetVertexFormatRequestCount(), (uint32_t)kEngineStaticVertexFormatCount);
    ResolveStaticVertexFormats();  // no resolver: nothing happens
    EXPECT_EQ(GetEngineStaticVertexFormat(4).format, nullptr);
    EXPECT_EQ(GetEngineStaticVertexFormat(4).channelMask, 159u);

    // Static because the registered request must outlive the test body.
    static VertexFormatRequest extra;
    ASSERT_TRUE(RegisterVertexFormatRequest(extra, 7));
    SetVertexFormatResolver(FakeResolve);
    ResolveStaticVertexFormats();
    // Takes the fake away again for whatever runs later; formats already resolved stay in their
    // requests.
    SetVertexFormatResolver(nullptr);
    EXPECT_EQ(extra.format, FakeResolve(7));
    // Both requests carry the same channel mask, so they resolve to the same format.
    EXPECT_EQ(GetEngineStaticVertexFormat(0).format, GetEngineStaticVertexFormat(13).format);
    EXPECT_EQ(GetEngineStaticVertexFormat(4).format, FakeResolve(159));

    static VertexFormatRequest more[kMaxVertexFormatRequests];  // the list keeps their addresses
    LogCapture log;
    int accepted = 0;
    for (VertexFormatRequest& r : more)
        accepted += RegisterVertexFormatRequest(r, 1) ? 1 : 0;
    // The engine's requests and the one named extra already hold slots. As many entries of the
    // array are refused as slots were taken, each with its own message.
    EXPECT_EQ(accepted, kMaxVertexFormatRequests - kEngineStaticVertexFormatCount - 1);
    EXPECT_EQ(log.Count("Too many static vertex format requests."), 1 * (kEngineStaticVertexFormatCount + 1));
}
}  // namespace
