// Occlusion culling without a runtime: visibility lists merged without duplicates, portal states
// (the out-of-range text, open and closed bits), portal states built from the scene's portals
// (effective state of inactive portals, portals that no longer resolve), SceneSettings keeping its
// bytes and saying once that they are not used, and a portal that is not bound.
#include "Renderers/OcclusionCulling.h"

#include "Foundation/Log/Log.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace
{
// The list is a function-local static, so the sink and the tests share one instance that exists
// from the first call on.
std::vector<std::string>& OcclusionLog()
{
    static std::vector<std::string> lines;
    return lines;
}
// Formats each message once, since a va_list cannot be walked again. Text beyond 2047 characters
// is cut, and the log type is ignored, so the counts below cover messages of every type.
bool CaptureOcclusionLog(LogType, const char* format, va_list args)
{
    char buffer[2048];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    OcclusionLog().push_back(buffer);
    return true;
}
// Counts lines that contain the text, not occurrences: a line holding it twice still adds one.
size_t OcclusionLogCount(const std::string& text)
{
    size_t n = 0;
    for (const std::string& line : OcclusionLog())
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}
// The flag outlives a single test, so the sink is added once per process. A second registration
// could store a message twice and break the checks for exactly one line. The lines are cleared on
// every call.
void InstallOcclusionLog()
{
    static bool installed = false;
    if (!installed)
        AddLogSink(&CaptureOcclusionLog);
    installed = true;
    OcclusionLog().clear();
}

// The game object is appended to objects, and the caller must destroy it from there. The returned
// portal is a component of that object and goes with it.
OcclusionPortal* AddPortal(std::vector<GameObject*>& objects, bool open, bool active)
{
    GameObject& go = CreateGameObject("Portal", "OcclusionPortal", nullptr);
    objects.push_back(&go);
    OcclusionPortal* portal = static_cast<OcclusionPortal*>(go.QueryComponentExactTypeImplementation(kClassIDOcclusionPortal));
    portal->SetOpen(open);
    if (!active)
        go.SetSelfActive(false);
    return portal;
}
}  // namespace

TEST(OcclusionCulling, MergedVisibilityListsHoldEachIndexOnceInListOrder)
{
    struct MergeCase
    {
        std::vector<int> first;
        std::vector<std::vector<int>> others;
        // Bounds the indices as well as the length: accepted indices are unique and lie in 0 to
        // capacity - 1, so the merged list cannot outgrow the buffer.
        int capacity;
        std::vector<int> merged;
    };
    const MergeCase cases[] = {
        {{5, 1}, {{5, 7}}, 16, {5, 1, 7}},                 // object 5 in both: once
        {{}, {{3, 3, 2}, {2, 9, 3}}, 16, {3, 2, 9}},       // duplicates inside and across the others
        {{0}, {{1, 2, 3, 4}}, 3, {0, 1, 2}},               // the capacity bounds the list
        {{4}, {{-1, 20, 4}}, 8, {4}},                      // indices outside the capacity are dropped
    };
    for (const MergeCase& c : cases)
    {
        // The first list is also the output, so its buffer needs room for the whole capacity. The
        // -99 filler exposes an entry that was counted but never written.
        std::vector<int> first(size_t(std::max(c.capacity, 1)), -99);
        std::copy(c.first.begin(), c.first.end(), first.begin());
        std::vector<const int*> lists;
        std::vector<int> counts;
        for (const std::vector<int>& other : c.others)
        {
            // Only pointers are kept; they stay valid because the inner vectors belong to the case
            // table.
            lists.push_back(other.data());
            counts.push_back(int(other.size()));
        }
        // The result is the merged length. In the first case 5 and 1 stay in front, the second 5
        // is skipped and 7 is appended, giving 3.
        const int n = MergeVisibilityIndexLists(first.data(), int(c.first.size()), c.capacity, lists.data(), counts.data(), int(lists.size()));
        EXPECT_EQ(c.merged, std::vector<int>(first.begin(), first.begin() + n));
    }
}

TEST(OcclusionCulling, PortalStatesRefuseAnIndexOutsideThePortals)
{
    InstallOcclusionLog();
    // Forty portals take more than 32 bits. Index 33 lies beyond the first 32, and checking 0 and
    // 32 as well shows a write that landed on a neighbour or in the wrong word.
    OcclusionPortalStates states(40);
    EXPECT_FALSE(states.IsOpen(33));
    states.SetPortalOpen(33, true);
    states.SetPortalOpen(0, true);
    EXPECT_TRUE(states.IsOpen(33));
    EXPECT_TRUE(states.IsOpen(0));
    EXPECT_FALSE(states.IsOpen(32));
    states.SetPortalOpen(33, false);
    EXPECT_FALSE(states.IsOpen(33));
    EXPECT_TRUE(OcclusionLog().empty());
    // The first index past the end and the one just before the start.
    for (int bad : {40, -1})
    {
        OcclusionLog().clear();
        states.SetPortalOpen(bad, true);
        EXPECT_EQ(1u, OcclusionLogCount("Invalid portal index")) << bad;
    }
    // The refused writes left the state set earlier as it was.
    EXPECT_TRUE(states.IsOpen(0));
}

TEST(OcclusionCulling, PortalStatesFollowTheScenePortals)
{
    std::vector<GameObject*> objects;
    OcclusionPortal* closed = AddPortal(objects, false, true);
    OcclusionPortal* inactiveClosed = AddPortal(objects, false, false);
    OcclusionPortal* open = AddPortal(objects, true, true);
    OcclusionPortal* gone = AddPortal(objects, true, true);
    SceneSettings* settings = NewObject<SceneSettings>();
    dynamic_array<PPtr<Renderer> > renderers(kMemTempAlloc);
    // Null renderers are enough here; their number alone shifts the portals' user indices to start
    // at 2.
    renderers.resize_initialized(2, PPtr<Renderer>());
    dynamic_array<PPtr<OcclusionPortal> > portals(kMemTempAlloc);
    // This order fixes the user indices: closed 2, inactiveClosed 3, open 4, gone 5.
    for (OcclusionPortal* p : {closed, inactiveClosed, open, gone})
        portals.push_back(PPtr<OcclusionPortal>(p));
    settings->SetBakedData(dynamic_array<uint8_t>(kMemTempAlloc), renderers, portals);
    // Destroyed only after the settings hold a reference to it, which leaves that reference with
    // nothing to resolve to. It was added last, so pop_back keeps the cleanup loop from destroying
    // it again.
    DestroyObjectHighLevel(&gone->GetGameObject());
    objects.pop_back();

    // Portal p of the data has user index 2 + its position in the array (two baked renderers);
    // the data lists them in another order.
    const int userIndices[4] = {4, 2, 3, 5};
    OcclusionPortalStates states(4);
    // Entry 0 has user index 4, and 4 - 2 renderers gives array position 2, the open portal.
    // Entries 1, 2 and 3 lead to positions 0, 1 and 3 in the same way.
    BuildOcclusionPortalStates(*settings, userIndices, 4, states);
    EXPECT_TRUE(states.IsOpen(0));   // open
    EXPECT_FALSE(states.IsOpen(1));  // closed
    EXPECT_TRUE(states.IsOpen(2));   // closed, but on an inactive game object
    EXPECT_FALSE(states.IsOpen(3));  // its object is gone
    // Building also binds the portals: each one that resolves learns its position in the data, not
    // its position in the settings array.
    EXPECT_EQ(0, open->GetPortalIndex());
    EXPECT_EQ(1, closed->GetPortalIndex());
    EXPECT_EQ(2, inactiveClosed->GetPortalIndex());

    DestroySingleObject(settings);
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
}

TEST(OcclusionCulling, AnUnboundPortalChangesOnlyItsState)
{
    std::vector<GameObject*> objects;
    OcclusionPortal* portal = AddPortal(objects, true, true);
    // No states were built from this portal, so it still has the unbound index -1.
    EXPECT_EQ(-1, portal->GetPortalIndex());
    portal->SetOpen(false);
    EXPECT_FALSE(portal->GetOpen());
    // The game object is active, so the effective state follows the portal's own; on an inactive
    // object a closed portal counts as open.
    EXPECT_FALSE(portal->IsOpenEffective());
    EXPECT_EQ(-1, portal->GetPortalIndex());
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
}

TEST(OcclusionCulling, SceneSettingsKeepTheirBytesAndSayOnceThatTheyAreNotUsed)
{
    InstallOcclusionLog();
    // Without this, a message already given by an earlier test could suppress the one expected
    // below.
    ClearLogStringOnce();
    EXPECT_EQ(nullptr, GetIUmbra());  // no occlusion runtime in this player
    // Writes one object and reads the bytes into the other, returning the stored size. Writing has
    // to be finished before the reader is set up, because only then are the bytes and their count
    // complete.
    auto roundTrip = [](SceneSettings& from, SceneSettings& to) {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter out(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
        from.VirtualRedirectTransfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        to.VirtualRedirectTransfer(reader);
        return bytes.size();
    };
    SceneSettings* empty = NewObject<SceneSettings>();
    SceneSettings* emptyCopy = NewObject<SceneSettings>();
    // Each empty array stores just its 4-byte element count, so three of them take 12 bytes.
    EXPECT_EQ(12u, roundTrip(*empty, *emptyCopy));  // three empty arrays
    EXPECT_TRUE(OcclusionLog().empty());
    EXPECT_FALSE(emptyCopy->ShouldWriteForBuild());

    SceneSettings* baked = NewObject<SceneSettings>();
    dynamic_array<uint8_t> data(kMemTempAlloc);
    // Gives 0, 7, 14 up to 63, all different, so a lost or misplaced byte shows in the comparison.
    for (int i = 0; i < 10; ++i)
        data.push_back(uint8_t(i * 7));
    dynamic_array<PPtr<Renderer> > renderers(kMemTempAlloc);
    renderers.resize_initialized(3, PPtr<Renderer>());
    baked->SetBakedData(data, renderers, dynamic_array<PPtr<OcclusionPortal> >(kMemTempAlloc));
    EXPECT_EQ(1u, OcclusionLogCount("the scene's baked occlusion data (10 bytes, 3 renderers, 0 portals) is not used"));
    SceneSettings* copy = NewObject<SceneSettings>();
    roundTrip(*baked, *copy);
    // Reading the same data into the copy must not repeat the message, so the count is still one
    // after the round trip.
    EXPECT_EQ(1u, OcclusionLogCount("is not used"));  // once
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), std::vector<uint8_t>(copy->GetPVSData().begin(), copy->GetPVSData().end()));
    EXPECT_TRUE(copy->ShouldWriteForBuild());
    // The bytes survive for a later build, yet no occlusion data is made from them.
    EXPECT_EQ(nullptr, copy->GetOcclusionData());
    EXPECT_EQ(3, copy->GetPVSObjectCount());
    for (SceneSettings* s : {empty, emptyCopy, baked, copy})
        DestroySingleObject(s);
}
