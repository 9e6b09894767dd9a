// Off-mesh link records: adding before and after tiles, attaching ends within walkableRadius and
// walkableClimb, one-way and two-way links, ends in the order of travel, cost overrides, detaching
// when a tile goes and attaching again when it comes back, removal with salts, and the change stamp.
#include "Navigation/Mesh/TiledNavMesh.h"
#include "Navigation/Tests/NavMeshTestSupport.h"
#include "Navigation/Tests/NavMeshTileWriter.h"

#include <vector>

namespace
{
// walkableRadius 0.5, walkableClimb 0.4.
const NavMeshParams kLinkParams = {10.0f, 2.0f, 0.5f, 0.4f, 0.2f};

// Builds parameters whose radius equals the walkableRadius of kLinkParams. The negative
// costOverride leaves the cost to the area, and userId 77 is read back in the test of costs and
// flags.
OffMeshLinkParams LinkBetween(float x0, float y0, float z0, float x1, float y1, float z1, bool twoWay, uint8_t area = 2)
{
    OffMeshLinkParams p = {};
    p.startPos[0] = x0, p.startPos[1] = y0, p.startPos[2] = z0;
    p.endPos[0] = x1, p.endPos[1] = y1, p.endPos[2] = z1;
    p.radius = 0.5f;
    p.costOverride = -1.0f;
    p.direction = twoWay ? 1 : 0;
    p.area = area;
    // Area 3 gives flags 8. Shifting a 32-bit value by 32 or more is undefined, so such an area
    // gets flags 0; the test of the refused area 32 relies on this.
    p.flags = area < 32 ? 1u << area : 0u;
    p.userId = 77;
    return p;
}

// Walks the chain of links leaving `from` and counts those that reach `to`. It is a count and not
// a yes or no because a two-way link with both ends on one polygon is entered from it twice.
int LinksTo(const TiledNavMesh& mesh, NavMeshPolyRef from, NavMeshPolyRef to)
{
    int n = 0;
    for (const NavMeshLink* l = mesh.FirstLinkOf(from); l != nullptr; l = mesh.LinkAt(l->next))
        n += l->ref == to ? 1 : 0;
    return n;
}

// A mesh with two tiles to insert on demand: west covers x 0 to 10 at height 0, far covers x 20 to
// 30 at height 1, and nothing lies between. The blobs are members, so they are freed only after
// the destructor's body has destroyed the mesh that was given their memory.
struct LinkMesh
{
    TiledNavMesh* mesh = CreateTiledNavMesh();
    TileBlob west = WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f));
    TileBlob far = WriteNavMeshTile(SquareTile(2, 0, 10.0f, 1.0f));
    NavMeshPolyRef westRef = 0, farRef = 0;
    LinkMesh() { EXPECT_EQ(mesh->Init(kLinkParams), kStatusSuccess); }
    ~LinkMesh() { DestroyTiledNavMesh(mesh); }
    // ASSERT leaves only this helper, not the test that called it. Each insertion writes the
    // tile's reference anew, so a tile that comes back is compared by its current reference.
    void InsertWest() { ASSERT_EQ(mesh->InsertTile(west.data(), west.size, 0, 0, &westRef), kStatusSuccess); }
    void InsertFar() { ASSERT_EQ(mesh->InsertTile(far.data(), far.size, 0, 0, &farRef), kStatusSuccess); }
};
} // namespace

using OffMeshLinks = NavMeshHooksTest;

// Follows a one-way link through its whole life: refused, half attached, fully attached, half
// detached by an erased tile, attached again and removed. The link counts and the change stamp are
// checked against values taken just before the steps they measure.
TEST_F(OffMeshLinks, EndsAttachWhenTheirTileArrivesAndDetachWhenItGoes)
{
    LinkMesh m;
    // Start height 0.3 is within the climb of 0.4 above the west tile, so end 0 attaches and its
    // snapped height becomes 0. End 1 lies at the far tile's own height.
    const OffMeshLinkParams params = LinkBetween(5, 0.3f, 5, 25, 1.0f, 5, false);
    EXPECT_EQ(m.mesh->AddOffMeshLink(params), 0u) << "no tile yet";
    m.InsertWest();
    const int linksBefore = m.mesh->LinksInUse();
    const uint32_t stamp0 = m.mesh->OffMeshLinkChangeStamp();
    // One attached end is enough for the link to exist; the same call returned 0 while neither end
    // had a tile.
    const NavMeshPolyRef link = m.mesh->AddOffMeshLink(params);
    ASSERT_NE(link, 0u);
    EXPECT_EQ(PolyRefKind(link), kPolyKindOffMeshLink);
    EXPECT_EQ(PolyRefSlot(link), 0u);
    EXPECT_EQ(m.mesh->OffMeshLinkChangeStamp(), stamp0 + 1);
    const OffMeshLinkRecord* r = m.mesh->OffMeshLinkOf(link);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ends[0].polyRef, m.westRef);
    EXPECT_FLOAT_EQ(r->ends[0].snapped[1], 0.0f);
    EXPECT_FLOAT_EQ(r->ends[0].snapped[0], 5.0f);
    EXPECT_EQ(r->ends[1].polyRef, 0u) << "no tile under end 1 yet";
    EXPECT_EQ(m.mesh->PolyAreaOf(link), 2u);
    EXPECT_EQ(m.mesh->PolyFlagsOf(link), 4u);
    EXPECT_TRUE(m.mesh->IsPolyRefValid(link));

    m.InsertFar();
    r = m.mesh->OffMeshLinkOf(link);
    EXPECT_EQ(r->ends[1].polyRef, m.farRef);
    // One-way: end 0's polygon enters the link, end 1's does not; the link reaches both.
    EXPECT_EQ(LinksTo(*m.mesh, m.westRef, link), 1);
    EXPECT_EQ(LinksTo(*m.mesh, m.farRef, link), 0);
    EXPECT_EQ(LinksTo(*m.mesh, link, m.westRef), 1);
    EXPECT_EQ(LinksTo(*m.mesh, link, m.farRef), 1);

    float start[3], end[3];
    ASSERT_EQ(m.mesh->OffMeshLinkEndsFrom(m.westRef, link, start, end), kStatusSuccess);
    EXPECT_EQ(start[0], 5.0f);
    EXPECT_EQ(end[0], 25.0f);
    // Asking from end 1's polygon swaps the ends even though the link is one-way: the call gives
    // the order of travel and does not check whether travel that way is allowed.
    ASSERT_EQ(m.mesh->OffMeshLinkEndsFrom(m.farRef, link, start, end), kStatusSuccess);
    EXPECT_EQ(start[0], 25.0f);
    EXPECT_EQ(end[0], 5.0f);

    // The tile under end 1 goes: end 1 and its links go, end 0 stays; it comes back and end 1 too.
    ASSERT_EQ(m.mesh->EraseTile(m.farRef, nullptr, nullptr), kStatusSuccess);
    r = m.mesh->OffMeshLinkOf(link);
    EXPECT_EQ(r->ends[1].polyRef, 0u);
    EXPECT_EQ(r->ends[0].polyRef, m.westRef);
    EXPECT_EQ(LinksTo(*m.mesh, link, m.westRef), 1);
    // Two links remain, west to link and link to west.
    EXPECT_EQ(m.mesh->LinksInUse(), linksBefore + 2);
    m.InsertFar();
    EXPECT_EQ(m.mesh->OffMeshLinkOf(link)->ends[1].polyRef, m.farRef);
    // The third is link to far. A one-way link has no link from far back into it, so the count is
    // 3 and not 4.
    EXPECT_EQ(m.mesh->LinksInUse(), linksBefore + 3);

    // Removal frees every link and changes the salt.
    const uint32_t stamp1 = m.mesh->OffMeshLinkChangeStamp();
    ASSERT_EQ(m.mesh->RemoveOffMeshLink(link), kStatusSuccess);
    EXPECT_EQ(m.mesh->OffMeshLinkChangeStamp(), stamp1 + 1);
    EXPECT_EQ(m.mesh->LinksInUse(), linksBefore);
    EXPECT_EQ(m.mesh->OffMeshLinkOf(link), nullptr);
    EXPECT_FALSE(m.mesh->IsPolyRefValid(link));
    EXPECT_EQ(m.mesh->RemoveOffMeshLink(link), kStatusFailure | kStatusInvalidParam);
    // The freed record is used again with its salt raised by one, which is why the new reference
    // has the same index while the old one stays invalid.
    const NavMeshPolyRef again = m.mesh->AddOffMeshLink(params);
    EXPECT_EQ(PolyRefIndex(again), PolyRefIndex(link));
    EXPECT_EQ(PolyRefSalt(again), PolyRefSalt(link) + 1);
}

TEST_F(OffMeshLinks, TwoWayLinksAreEnteredFromBothEnds)
{
    LinkMesh m;
    m.InsertWest();
    m.InsertFar();
    const NavMeshPolyRef link = m.mesh->AddOffMeshLink(LinkBetween(5, 0, 5, 25, 1, 5, true));
    EXPECT_EQ(LinksTo(*m.mesh, m.westRef, link), 1);
    EXPECT_EQ(LinksTo(*m.mesh, m.farRef, link), 1);
    float start[3], end[3];
    ASSERT_EQ(m.mesh->OffMeshLinkEndsFrom(m.farRef, link, start, end), kStatusSuccess);
    EXPECT_EQ(start[0], 25.0f);
    EXPECT_EQ(end[0], 5.0f);
    // A polygon attached to neither end.
    TileBlob other = WriteNavMeshTile(SquareTile(0, 1, 10.0f, 5.0f));
    // This tile borders the west one but lies at height 5, far beyond the climb from either end,
    // so its polygon is attached to neither.
    NavMeshPolyRef otherRef = 0;
    ASSERT_EQ(m.mesh->InsertTile(other.data(), other.size, 0, 0, &otherRef), kStatusSuccess);
    // The link reference is valid here, so the status is a bare failure; a bad link reference also
    // carries kStatusInvalidParam.
    EXPECT_EQ(m.mesh->OffMeshLinkEndsFrom(otherRef, link, start, end), kStatusFailure);
    // Erasing a tile under a two-way end removes the links both ways.
    ASSERT_EQ(m.mesh->EraseTile(m.westRef, nullptr, nullptr), kStatusSuccess);
    EXPECT_EQ(m.mesh->OffMeshLinkOf(link)->ends[0].polyRef, 0u);
    EXPECT_EQ(LinksTo(*m.mesh, link, m.farRef), 1);
    // Counts the whole chain and not just links to known polygons, so a leftover link to the
    // erased tile would show up as a second one.
    int fromLink = 0;
    for (const NavMeshLink* l = m.mesh->FirstLinkOf(link); l != nullptr; l = m.mesh->LinkAt(l->next))
        ++fromLink;
    EXPECT_EQ(fromLink, 1);
}

TEST_F(OffMeshLinks, EndsSnapWithinRadiusAndClimb)
{
    struct Case
    {
        float x, y, z;
        bool attached;
    };
    // The west tile covers x, z in [0, 10] at height 0; radius 0.5, climb 0.4.
    const Case cases[] = {
        {5.0f, 0.4f, 5.0f, true},     // exactly walkableClimb above
        {5.0f, -0.4f, 5.0f, true},    // and below
        {5.0f, 0.45f, 5.0f, false},   // above the climb
        {10.45f, 0.0f, 5.0f, true},   // 0.45 beside the border
        {10.75f, 0.0f, 5.0f, false},  // 1.5 x walkableRadius beside it
        {10.4f, 0.0f, 10.4f, false},  // inside the search box, 0.57 from the corner
    };
    // A fresh mesh for each case keeps the links of one case from affecting the next.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        LinkMesh m;
        m.InsertWest();
        // End 1 is placed on the west tile in every case, so the link is created even when end 0
        // finds no polygon and the record can be examined.
        const NavMeshPolyRef link = m.mesh->AddOffMeshLink(LinkBetween(c.x, c.y, c.z, 5, 0, 5, false));
        ASSERT_NE(link, 0u);
        const OffMeshLinkRecord* r = m.mesh->OffMeshLinkOf(link);
        EXPECT_EQ(r->ends[0].polyRef != 0, c.attached);
        EXPECT_EQ(r->ends[1].polyRef, m.westRef);
        if (c.attached)
        {
            // Beside the border the end snaps to the nearest point of the polygon: x 10.45 becomes
            // 10.
            EXPECT_FLOAT_EQ(r->ends[0].snapped[0], c.x > 10.0f ? 10.0f : c.x);
            EXPECT_FLOAT_EQ(r->ends[0].snapped[1], 0.0f);
        }
    }
}

TEST_F(OffMeshLinks, CostsFlagsAndInvalidReferences)
{
    LinkMesh m;
    m.InsertWest();
    NavMeshQueryFilter filter = {};
    // Each area costs its index plus one, so a cost shows which area it came from: 4 for the
    // link's area 3, and 1 for the west polygon's area 0.
    for (int i = 0; i < 32; ++i)
        filter.areaCost[i] = float(i + 1);
    filter.includeMask = ~0u;
    const NavMeshPolyRef link = m.mesh->AddOffMeshLink(LinkBetween(5, 0, 5, 6, 0, 6, true, 3));
    ASSERT_NE(link, 0u);
    EXPECT_EQ(m.mesh->PolyCostOf(filter, link), 4.0f);
    EXPECT_EQ(m.mesh->PolyCostOf(filter, m.westRef), 1.0f);
    const uint32_t stamp = m.mesh->OffMeshLinkChangeStamp();
    // Zero is a real override and makes the link free to cross. Any negative value means no
    // override: -3 is stored as -1 and the area's cost of 4 applies again.
    ASSERT_EQ(m.mesh->SetOffMeshLinkCostOverride(link, 0.0f), kStatusSuccess);
    EXPECT_EQ(m.mesh->PolyCostOf(filter, link), 0.0f);
    ASSERT_EQ(m.mesh->SetOffMeshLinkCostOverride(link, -3.0f), kStatusSuccess);
    EXPECT_EQ(m.mesh->OffMeshLinkOf(link)->costOverride, -1.0f);
    EXPECT_EQ(m.mesh->PolyCostOf(filter, link), 4.0f);
    ASSERT_EQ(m.mesh->SetOffMeshLinkFlags(link, 0), kStatusSuccess);
    EXPECT_EQ(m.mesh->PolyFlagsOf(link), 0u);
    // Two cost changes and one flag change, each counted once, even where the new cost only clears
    // the override.
    EXPECT_EQ(m.mesh->OffMeshLinkChangeStamp(), stamp + 3);
    uint32_t user = 0;
    ASSERT_EQ(m.mesh->OffMeshLinkUserIdOf(link, &user), kStatusSuccess);
    EXPECT_EQ(user, 77u);

    // An area past the 32 costs is refused.
    EXPECT_EQ(m.mesh->AddOffMeshLink(LinkBetween(5, 0, 5, 6, 0, 6, true, 32)), 0u);

    // The live link with bit 48 flipped, a link reference made with the number 9000 where only one
    // record exists, a tile's polygon, the null reference, and the live link with bit 20 set.
    // Every call must refuse each of them.
    const NavMeshPolyRef bad[] = {link ^ (NavMeshPolyRef(1) << 48), EncodePolyRef(1, 0, kPolyKindOffMeshLink, 9000),
                                  m.westRef, 0, link | (NavMeshPolyRef(1) << 20)};
    float a[3], b[3];
    for (NavMeshPolyRef ref : bad)
    {
        SCOPED_TRACE(ref);
        EXPECT_EQ(m.mesh->RemoveOffMeshLink(ref), kStatusFailure | kStatusInvalidParam);
        EXPECT_EQ(m.mesh->SetOffMeshLinkCostOverride(ref, 1.0f), kStatusFailure | kStatusInvalidParam);
        EXPECT_EQ(m.mesh->SetOffMeshLinkFlags(ref, 1), kStatusFailure | kStatusInvalidParam);
        EXPECT_EQ(m.mesh->OffMeshLinkUserIdOf(ref, &user), kStatusFailure | kStatusInvalidParam);
        EXPECT_EQ(m.mesh->OffMeshLinkEndsFrom(m.westRef, ref, a, b), kStatusFailure | kStatusInvalidParam);
        EXPECT_EQ(m.mesh->OffMeshLinkOf(ref), nullptr);
    }
    // Neither the refused area nor the failed calls above moved the stamp.
    EXPECT_EQ(m.mesh->OffMeshLinkChangeStamp(), stamp + 3);

    // The stamp skips 0 when it wraps, so 0 never comes up as the stamp of a change.
    EXPECT_EQ(NextOffMeshLinkStamp(0xFFFFFFFFu), 1u);
    EXPECT_EQ(NextOffMeshLinkStamp(1u), 2u);
}

TEST_F(OffMeshLinks, ManyRecordsGrowThePoolAndStayAddressable)
{
    LinkMesh m;
    m.InsertWest();
    std::vector<NavMeshPolyRef> refs;
    // Start x runs from 1.0 to 8.8, so both ends of all 40 links lie on the west polygon. Even i
    // makes a two-way link, which gives 20 of each sort.
    for (int i = 0; i < 40; ++i)
        refs.push_back(m.mesh->AddOffMeshLink(LinkBetween(1.0f + 0.2f * float(i), 0, 1, 9, 0, 9, i % 2 == 0)));
    // Checked in a second loop, after all the additions, so that a record lost or moved wrongly
    // while the pool grew would be noticed.
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_NE(refs[size_t(i)], 0u);
        EXPECT_EQ(m.mesh->OffMeshLinkOf(refs[size_t(i)])->ends[0].pos[0], 1.0f + 0.2f * float(i));
        EXPECT_EQ(m.mesh->OffMeshLinkOf(refs[size_t(i)])->ends[1].polyRef, m.westRef);
    }
    // 40 into the west polygon from end 0, 20 more from the two-way ends 1.
    EXPECT_EQ(LinksTo(*m.mesh, m.westRef, refs[0]), 2);
    int into = 0;
    for (const NavMeshLink* l = m.mesh->FirstLinkOf(m.westRef); l != nullptr; l = m.mesh->LinkAt(l->next))
        ++into;
    EXPECT_EQ(into, 60);
    for (NavMeshPolyRef r : refs)
        ASSERT_EQ(m.mesh->RemoveOffMeshLink(r), kStatusSuccess);
    // The lone tile has no neighbour to link to, so nothing may be left once the off-mesh links
    // are gone.
    EXPECT_EQ(m.mesh->LinksInUse(), 0);
}
