/*
 * Tests vertex welding, the two-way links of user lists, and application info with its advertising
 * requests. Welding compacts the vertex array in place and fills a remap table from old to new
 * index; user lists must keep both ends of a link in step whichever side changes; advertising
 * requests are answered or queued depending on the stored result and its age. The last test puts
 * its own settings into manager slot 0 and restores the previous entry before it destroys them.
 */
#include "GameManagers/ApplicationInfo.h"
#include "GameManagers/PlayerSettings.h"
#include "GameManagers/UserList.h"
#include "GameManagers/WeldVertexArray.h"

#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
template<class T>
std::vector<T> ToVector(const dynamic_array<T>& a) { return std::vector<T>(a.begin(), a.end()); }

// The two weights add up to 1 and the second bone is fixed, so two influences differ only by what
// the caller passes.
BoneInfluence Influence(float w0, int b0)
{
    return BoneInfluence{{w0, 1.0f - w0, 0, 0}, {b0, 1, 0, 0}};
}
}  // namespace

TEST(WeldVertexArray, MergesEqualPositionsAndRewritesIndices)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    for (Vector3f v : {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(1, 2, 3), Vector3f(0, 0, 1)})
        vertices.push_back(v);
    dynamic_array<uint16_t> indices(kMemTempAlloc), remap(kMemTempAlloc);
    for (uint16_t i : {0, 1, 2, 3})
        indices.push_back(i);
    // Returns true when something was merged. Vertex 2 equals vertex 0 and is dropped, so vertex 3
    // moves down to place 2, which gives the remap {0, 1, 0, 2}.
    EXPECT_TRUE(WeldVertexArray(vertices, indices, remap));
    EXPECT_EQ(3u, vertices.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 0, 2}), ToVector(remap));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 0, 2}), ToVector(indices));
    EXPECT_EQ(0.0f, vertices[2].x);
    EXPECT_EQ(1.0f, vertices[2].z);

    // No duplicates, an empty array, NaN and signed zero.
    dynamic_array<Vector3f> unique(kMemTempAlloc);
    unique.push_back(Vector3f(0, 0, 0));
    unique.push_back(Vector3f(1, 0, 0));
    indices.clear();
    indices.push_back(1);
    EXPECT_FALSE(WeldVertexArray(unique, indices, remap));
    EXPECT_EQ(2u, unique.size());
    EXPECT_EQ(1, indices[0]);
    dynamic_array<Vector3f> empty(kMemTempAlloc);
    EXPECT_FALSE(WeldVertexArray(empty, indices, remap));
    // The remap table is emptied, not left with the entries of the call before.
    EXPECT_EQ(0u, remap.size());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    dynamic_array<Vector3f> special(kMemTempAlloc);
    for (Vector3f v : {Vector3f(nan, 0, 0), Vector3f(nan, 0, 0), Vector3f(0.0f, 1, 1), Vector3f(-0.0f, 1, 1)})
        special.push_back(v);
    indices.clear();
    // Works without indices too, as the remap table is built from the vertices alone.
    EXPECT_TRUE(WeldVertexArray(special, indices, remap));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2}), ToVector(remap));  // NaN never matches; zeros do
}

TEST(WeldVertexArray, InfluencesMustAgree)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<BoneInfluence> influences(kMemTempAlloc);
    // All positions are equal, so the influences alone decide what merges.
    for (int i = 0; i < 3; ++i)
        vertices.push_back(Vector3f(1, 1, 1));
    influences.push_back(Influence(0.5f, 3));
    influences.push_back(Influence(0.5000005f, 3));  // within 1e-6: merges
    influences.push_back(Influence(0.5f, 4));        // other bone: stays
    dynamic_array<uint16_t> indices(kMemTempAlloc), remap(kMemTempAlloc);
    EXPECT_TRUE(WeldVertexArray(vertices, influences, indices, remap));
    EXPECT_EQ((std::vector<uint16_t>{0, 0, 1}), ToVector(remap));
    EXPECT_EQ(2u, vertices.size());
    // Influences are compacted together with the vertices: the third pair moves to index 1 and
    // brings its bone 4 along.
    ASSERT_EQ(2u, influences.size());
    EXPECT_EQ(4, influences[1].boneIndex[0]);

    // Indices past the vertex count are left alone instead of reading past the remap table.
    dynamic_array<Vector3f> twins(kMemTempAlloc);
    twins.push_back(Vector3f(2, 2, 2));
    twins.push_back(Vector3f(2, 2, 2));
    indices.clear();
    indices.push_back(1);
    indices.push_back(9);
    // The twins merge, so index 1 becomes 0, while 9 has no entry in the two-element table and
    // stays.
    EXPECT_TRUE(WeldVertexArray(twins, indices, remap));
    EXPECT_EQ((std::vector<uint16_t>{0, 9}), ToVector(indices));
}

TEST(UserList, LinksStayConsistentBothWays)
{
    UserList a(nullptr), b(nullptr), c(nullptr);
    a.AddUser(b);
    a.AddUser(c);
    b.AddUser(c);
    ASSERT_EQ(2u, a.GetSize());
    EXPECT_EQ(&b, b.GetEntryInOther(0).other);  // a's record of the link points at b
    // Clearing one list also removes its links from the lists at the other end. In b and in c the
    // link to a came first, so the link between b and c moves from index 1 to 0 on both sides.
    a.Clear();
    EXPECT_EQ(0u, a.GetSize());
    EXPECT_EQ(1u, b.GetSize());
    ASSERT_EQ(1u, c.GetSize());
    // The remaining link b-c still points both ways.
    EXPECT_EQ(&c, b.GetEntry(0).other);
    EXPECT_EQ(&b, c.GetEntry(0).other);
    // The record kept in c must follow that move, or c would go on pointing at b's old index 1.
    EXPECT_EQ(0, b.GetEntryInOther(0).indexInOther);

    UserListNode n1(nullptr), n2(nullptr), n3(nullptr);
    UserList list(nullptr), other(nullptr);
    list.AddUser(n1);
    list.AddUser(n2);
    list.AddUser(n3);
    n1.Clear();
    EXPECT_EQ(2u, list.GetSize());
    // The last entry fills the gap left by n1, so a list does not keep the order in which nodes
    // were added.
    EXPECT_EQ(0, n3.GetIndex());
    EXPECT_EQ(&n3, list.GetEntry(0).other);
    // A node belongs to one list at a time, so adding it here takes it out of the first.
    other.AddUser(n2);  // moves it
    EXPECT_EQ(1u, list.GetSize());
    EXPECT_EQ(&other, n2.GetList());
    list.Clear();
    EXPECT_FALSE(n3.IsConnected());
    EXPECT_EQ(-1, n3.GetIndex());
}

TEST(ApplicationInfo, SettingsAndAdvertisingRequests)
{
    PlayerSettings* settings = static_cast<PlayerSettings*>(Object::Produce(ClassID(PlayerSettings), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    // Kept so that slot 0 can be put back as it was; the info object reads its values from
    // whatever settings are installed there.
    Object* previous = GetManagerPtrFromContext(0);
    SetManagerInContext(0, settings);
    EXPECT_EQ("com.Company.ProductName", GetApplicationInfo().GetBundleIdentifier());
    EXPECT_EQ("1.0", GetApplicationInfo().GetVersion());
    EXPECT_EQ(0, GetApplicationInfo().GetInstallMode());
    SetManagerInContext(0, previous);
    DestroySingleObject(settings);

    // Static, so the lambdas below can use both without a capture.
    static double now = 1000.0;
    static std::vector<int> answered;
    AdvertisingIdentifierRequests requests;
    requests.SetClock([] { return now; });
    // The handle is simply the pointer's value, so the made-up pointers 1 to 4 serve as request
    // numbers and are never dereferenced.
    AdvertisingManagedDelegates delegates = {
        [](MonoObject* d) { return (uint64_t)(uintptr_t)d; }, [](uint64_t) {},
        [](uint64_t h, const QorvaStr&, bool, const QorvaStr&) {
            // Recorded before the result is returned, so delegate 2 appears among the answered
            // ones although its call reports a failure.
            answered.push_back((int)h);
            return h != 2;  // delegate 2 throws; the next is still answered
        }};
    requests.SetManagedDelegates(&delegates);

    // No source on this platform: false, queued, never called.
    EXPECT_FALSE(requests.RequestManaged(reinterpret_cast<MonoObject*>(1)));
    EXPECT_FALSE(requests.RequestManaged(reinterpret_cast<MonoObject*>(2)));
    EXPECT_TRUE(answered.empty());
    EXPECT_EQ(1, requests.GetStatus());

    requests.StoreResult("id", true, "");
    now += 119.0;
    // The stored result is 119 s old and still good. By the time this returns, the two queued
    // requests have been answered too, in the order they were made.
    EXPECT_TRUE(requests.RequestManaged(reinterpret_cast<MonoObject*>(3)));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), answered);
    EXPECT_EQ(0u, requests.GetQueuedManagedCount());
    // Age counts from StoreResult and not from the last use, so the request just answered did not
    // extend it. The new one is queued again.
    now += 2.0;  // 121 s old: dropped
    EXPECT_FALSE(requests.RequestManaged(reinterpret_cast<MonoObject*>(4)));
    EXPECT_EQ(1u, requests.GetQueuedManagedCount());
}
