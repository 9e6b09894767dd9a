// Tile blobs and the tiled mesh: the insert statuses (format, size, duplicates, malformed contents),
// surfaces that never link, slot salts, links across borders with their covered stretch and the
// height rule, byte-order conversion, box queries with and without a tree, and running out of memory.
#include "Navigation/Mesh/NavMeshTileData.h"
#include "Navigation/Mesh/TiledNavMesh.h"
#include "Navigation/Tests/NavMeshTestSupport.h"
#include "Navigation/Tests/NavMeshTileWriter.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace
{
// The default of 10 matches the 10-unit squares most tests build. The last value, 0.2, is the cell
// size on which the border height test bases its steps.
NavMeshParams TestParams(float tileSize = 10.0f)
{
    return NavMeshParams{tileSize, 2.0f, 0.5f, 0.4f, 0.2f};
}

// Gathers references over all batches of one query and counts the batches, so a test can check
// both the result and how it was delivered. The order of arrival is kept, and duplicates are not
// removed here.
struct RefCollector : NavMeshPolygonCollector
{
    std::vector<NavMeshPolyRef> refs;
    int batches = 0;
    void ProcessPolygons(const NavMeshTile*, const NavMeshPolyRef* r, const NavMeshPolygon* const*, int count) override
    {
        ++batches;
        EXPECT_LE(count, 32);
        refs.insert(refs.end(), r, r + count);
    }
};

// Ties a mesh to a scope. The destructor runs when the test body ends, which is before the
// fixture's TearDown compares the live block count with 0, so memory the mesh still holds at that
// check counts as a leak.
struct MeshHolder
{
    TiledNavMesh* mesh = CreateTiledNavMesh();
    explicit MeshHolder(const NavMeshParams& p = TestParams()) { EXPECT_EQ(mesh->Init(p), kStatusSuccess); }
    ~MeshHolder() { DestroyTiledNavMesh(mesh); }
    NavMeshStatus Insert(TileBlob& blob, int surface = 0, NavMeshPolyRef* ref = nullptr, int32_t size = -1)
    {
        // Flags of 0 leave the blob with the caller: the mesh works on this very buffer and
        // EraseTile hands the same pointer back. A negative size stands for the blob's own size.
        return mesh->InsertTile(blob.data(), size < 0 ? blob.size : size, 0, surface, ref);
    }
};

// Walks the polygon's chain through the next indices until LinkAt gives null. The result is in
// chain order, so a test with more than one link has to sort or search it.
std::vector<const NavMeshLink*> LinksOf(const TiledNavMesh& mesh, NavMeshPolyRef ref)
{
    std::vector<const NavMeshLink*> out;
    for (const NavMeshLink* l = mesh.FirstLinkOf(ref); l != nullptr; l = mesh.LinkAt(l->next))
        out.push_back(l);
    return out;
}

uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }
} // namespace

using NavMeshTiles = NavMeshHooksTest;

// Each case takes a valid one-polygon tile, spoils one thing and expects the matching status. A
// failed insert must leave no trace: a zeroed reference, no tile, no link and empty grid bounds.
TEST_F(NavMeshTiles, InsertStatusesLeaveTheMeshUnchangedOnFailure)
{
    struct Case
    {
        // The spoiler may change the bytes, the size passed to InsertTile, or both; the size cases
        // leave the blob itself intact.
        const char* name;
        std::function<void(TileBlob&, int32_t&)> spoil;
        NavMeshStatus expected;
    };
    const NavMeshStatus bad = kStatusFailure | kStatusInvalidParam;
    // The first polygon starts after the 72-byte header and four vertices of 12 bytes each, at
    // offset 120. The longer offsets below go on from there: 32 bytes of polygon, 12 of detail
    // mesh, 16 for two detail triangles, then the tree.
    auto poly0 = [](TileBlob& b) { return reinterpret_cast<NavMeshPolygon*>(b.data() + 72 + 12 * 4); };
    // Inner neighbours are stored as polygon index plus one, so in a one-polygon tile 1 names the
    // polygon itself and 2 is already past the end. With four corners and no detail vertices,
    // triangle corner 4 is the first bad one. A triBase of 2 plus two triangles ends at 4, but the
    // section holds 2. A skip of 4 overshoots the three tree nodes.
    const Case cases[] = {
        {"wrong magic", [](TileBlob& b, int32_t&) { b.words[0] = 0x12345678; }, 0x80000001},
        {"other byte order", [](TileBlob& b, int32_t& s) { ASSERT_TRUE(dtNavMeshDataSwapEndian(b.data(), size_t(s)));
                                                             // The header goes last, because the data routine
                                                             // needs a header it can still read in machine order.
                                                             // The swapped magic then gives the same status as a
                                                             // wrong one.
                                                             ASSERT_TRUE(dtNavMeshHeaderSwapEndian(b.data(), size_t(s))); }, 0x80000001},
        {"version 15", [](TileBlob& b, int32_t&) { b.words[1] = 15; }, 0x80000002},
        {"one byte too many", [](TileBlob&, int32_t& s) { ++s; }, 0x80000000},
        {"one byte short", [](TileBlob&, int32_t& s) { --s; }, 0x80000000},
        {"negative count", [](TileBlob& b, int32_t&) { b.words[9] = uint32_t(-1); }, bad},
        {"vertex index past vertCount", [&](TileBlob& b, int32_t&) { poly0(b)->verts[2] = 4; }, bad},
        {"seven corners", [&](TileBlob& b, int32_t&) { poly0(b)->vertCount = 7; }, bad},
        {"two corners", [&](TileBlob& b, int32_t&) { poly0(b)->vertCount = 2; }, bad},
        {"area 32", [&](TileBlob& b, int32_t&) { poly0(b)->area = 32; }, bad},
        {"neighbour past polyCount", [&](TileBlob& b, int32_t&) { poly0(b)->neis[1] = 2; }, bad},
        {"its own neighbour", [&](TileBlob& b, int32_t&) { poly0(b)->neis[1] = 1; }, bad},
        {"border side 9", [&](TileBlob& b, int32_t&) { poly0(b)->neis[1] = 0x8009; }, bad},
        {"detail triangle past its vertices",
         [](TileBlob& b, int32_t&) { reinterpret_cast<NavMeshDetailTri*>(b.data() + 72 + 48 + 32 + 12)->v[2] = 4; }, bad},
        {"detail range past its section",
         [](TileBlob& b, int32_t&) { reinterpret_cast<NavMeshDetailMesh*>(b.data() + 72 + 48 + 32)->triBase = 2; }, bad},
        {"tree leaf past polyCount",
         [](TileBlob& b, int32_t&) { reinterpret_cast<NavMeshBVNode*>(b.data() + 72 + 48 + 32 + 12 + 16)[1].i = 1; }, bad},
        {"tree skip past its section",
         [](TileBlob& b, int32_t&) { reinterpret_cast<NavMeshBVNode*>(b.data() + 72 + 48 + 32 + 12 + 16)[0].i = -4; }, bad},
        {"infinite vertex", [](TileBlob& b, int32_t&) { b.words[18] = 0x7F800000; }, bad},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshHolder m;
        TileBlob good = WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f));
        // The sum is 228 bytes: header, four vertices, one polygon, one detail mesh, two triangles
        // and three tree nodes. The fixed offsets in the cases hold only for this layout, so a
        // change of format stops the test here.
        ASSERT_EQ(good.size, 72 + 48 + 32 + 12 + 16 + 3 * 16);
        TileBlob blob = good;
        int32_t size = blob.size;
        c.spoil(blob, size);
        // Starts non-zero, so the zero expected below proves that the failed insert wrote it.
        NavMeshPolyRef ref = 1;
        EXPECT_EQ(m.mesh->InsertTile(blob.data(), size, 0, 0, &ref), c.expected);
        EXPECT_EQ(ref, 0u);
        EXPECT_EQ(m.mesh->TileCount(), 0);
        EXPECT_EQ(m.mesh->FindTileAt(0, 0, 0), 0u);
        EXPECT_EQ(m.mesh->LinksInUse(), 0);
        int32_t minX, minY, maxX, maxY;
        m.mesh->GridBounds(minX, minY, maxX, maxY);
        // An empty mesh reports an inverted range, minimum above maximum, so a cell the failed
        // insert had recorded would show up here.
        EXPECT_EQ(minX, INT_MAX);
        EXPECT_EQ(maxX, INT_MIN);
        // The untouched blob still goes in afterwards.
        EXPECT_EQ(m.Insert(good), kStatusSuccess);
        EXPECT_EQ(m.mesh->TileCount(), 1);
    }
}

// Three tiles share two surfaces: cell (2, 3) is taken on surfaces 7 and 8, and cell (3, 3) on
// surface 8 only. The cell is therefore occupied per surface, and links stay within one surface.
TEST_F(NavMeshTiles, DuplicateCellFailsAnotherSurfaceIsKeptApart)
{
    MeshHolder m;
    TileBlob a = WriteNavMeshTile(SquareTile(2, 3, 10.0f, 0.0f));
    // Separate buffers, since an inserted tile goes on using the blob it was given.
    TileBlob b = a;
    TileBlob c = a;
    TileBlob east = WriteNavMeshTile(SquareTile(3, 3, 10.0f, 0.0f));
    NavMeshPolyRef ra = 0, rc = 0, re = 0;
    ASSERT_EQ(m.Insert(a, 7, &ra), kStatusSuccess);
    EXPECT_EQ(m.Insert(b, 7), kStatusFailure);
    ASSERT_EQ(m.Insert(c, 8, &rc), kStatusSuccess);
    ASSERT_EQ(m.Insert(east, 8, &re), kStatusSuccess);
    EXPECT_EQ(m.mesh->FindTileAt(7, 2, 3), ra);
    EXPECT_EQ(m.mesh->FindTileAt(8, 2, 3), rc);
    EXPECT_EQ(m.mesh->FindTileAt(9, 2, 3), 0u);
    EXPECT_NE(ra, rc);
    // Surface 8's two tiles link across their border; surface 7's tile links to nothing.
    EXPECT_TRUE(LinksOf(*m.mesh, ra).empty());
    const auto lc = LinksOf(*m.mesh, rc);
    ASSERT_EQ(lc.size(), 1u);
    EXPECT_EQ(lc[0]->ref, re);
    // Side 0 faces larger x, and edge 2 of the square runs along x = 30 from z = 40 to z = 30.
    // Seen from the eastern tile the same border is side 4 and its edge 0, so the two sides differ
    // by 4.
    EXPECT_EQ(lc[0]->side, 0);
    EXPECT_EQ(lc[0]->edge, 2);
    const auto le = LinksOf(*m.mesh, re);
    ASSERT_EQ(le.size(), 1u);
    EXPECT_EQ(le[0]->ref, rc);
    EXPECT_EQ(le[0]->side, 4);
    EXPECT_EQ(le[0]->edge, 0);
    // Removing the neighbour takes the reverse link with it.
    EXPECT_EQ(m.mesh->EraseTile(re, nullptr, nullptr), kStatusSuccess);
    EXPECT_TRUE(LinksOf(*m.mesh, rc).empty());
    // Both directions of the link are back in the pool, not just the one owned by the erased tile.
    EXPECT_EQ(m.mesh->LinksInUse(), 0);
}

// Erases and refills one slot until its salt has run through the whole range, then checks how the
// reference calls treat zero, stale and out-of-range references.
TEST_F(NavMeshTiles, SaltsWrapToOneAndStaleReferencesFail)
{
    MeshHolder m;
    TileBlob blob = WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f));
    NavMeshPolyRef first = 0;
    ASSERT_EQ(m.Insert(blob, 0, &first), kStatusSuccess);
    EXPECT_EQ(PolyRefSalt(first), 1u);
    EXPECT_EQ(PolyRefSlot(first), 0u);
    unsigned char* back = nullptr;
    int32_t backSize = 0;
    ASSERT_EQ(m.mesh->EraseTile(first, &back, &backSize), kStatusSuccess);
    // The blob was inserted with flags 0, so erasing returns the caller's own pointer and size and
    // frees nothing.
    EXPECT_EQ(back, blob.data());
    EXPECT_EQ(backSize, blob.size);
    // The reference dies with its tile; a second erase must not touch the empty slot.
    EXPECT_EQ(m.mesh->EraseTile(first, nullptr, nullptr), kStatusFailure | kStatusInvalidParam);
    const NavMeshTile* tile;
    const NavMeshPolygon* poly;
    NavMeshPolyRef ref = 0;
    // The first insert had salt 1, so round n expects salt n up to 65535. Round 65536 expects 1
    // rather than 0: the 16-bit salt skips zero when it wraps.
    for (int reuse = 2; reuse <= 65536; ++reuse)
    {
        ASSERT_EQ(m.Insert(blob, 0, &ref), kStatusSuccess);
        ASSERT_EQ(PolyRefSlot(ref), 0u);
        ASSERT_EQ(PolyRefSalt(ref), reuse == 65536 ? 1u : uint32_t(reuse));
        // The last round leaves its tile in place, since the checks after the loop need a live
        // one.
        if (reuse != 65536)
        {
            ASSERT_EQ(m.mesh->EraseTile(ref, nullptr, nullptr), kStatusSuccess);
        }
    }
    // After the wrap the first reference is the same bits again; one before it is stale.
    EXPECT_EQ(ref, first);
    EXPECT_EQ(m.mesh->ResolvePolyRef(ref, &tile, &poly), kStatusSuccess);
    // Salt 65535 belonged to the tile erased one round earlier in the same slot, so only the salt
    // tells this reference from the live one.
    const NavMeshPolyRef stale = EncodePolyRef(65535, 0, kPolyKindGround, 0);
    EXPECT_EQ(m.mesh->ResolvePolyRef(stale, &tile, &poly), kStatusFailure | kStatusInvalidParam);
    EXPECT_EQ(tile, nullptr);
    EXPECT_EQ(poly, nullptr);
    // The zero reference gives plain failure without the invalid-parameter bit, unlike the stale
    // and out-of-range ones.
    EXPECT_EQ(m.mesh->ResolvePolyRef(0, &tile, &poly), kStatusFailure);
    // The low bits hold the polygon index, so this asks for polygon 1 of a tile whose only polygon
    // is 0.
    EXPECT_EQ(m.mesh->ResolvePolyRef(ref | 1, &tile, &poly), kStatusFailure | kStatusInvalidParam);
    // Slot 9 was never used; the salt of 1 alone must not make it resolve.
    EXPECT_EQ(m.mesh->ResolvePolyRef(EncodePolyRef(1, 9, 0, 0), &tile, &poly), kStatusFailure | kStatusInvalidParam);
    EXPECT_FALSE(m.mesh->IsPolyRefValid(stale));
    EXPECT_EQ(m.mesh->PolyFlagsOf(stale), 0u);
    EXPECT_EQ(m.mesh->TileByRef(stale), nullptr);
    EXPECT_EQ(m.mesh->EraseTile(stale, nullptr, nullptr), kStatusFailure | kStatusInvalidParam);
}

TEST_F(NavMeshTiles, BorderLinksCoverTheSharedStretch)
{
    // West tile: one square. East tile: two polygons splitting the shared border at z = 5.
    MeshHolder m;
    TileBlob west = WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f));
    TileWriterInput e;
    e.x = 1;
    e.y = 0;
    // Vertices 0 to 2 go up the shared border at x = 10, and 3 to 5 come back down at x = 20.
    // South takes z 0 to 5, north takes z 5 to 10.
    e.verts = {10, 0, 0, 10, 0, 5, 10, 0, 10, 20, 0, 10, 20, 0, 5, 20, 0, 0};
    TileWriterPoly south, north;
    south.verts = {0, 1, 4, 5};
    // One entry per edge, starting at the corner of the same index. 0x8000 marks a tile border
    // with the side in the low bits; 2 is the north polygon, index 1 plus one.
    south.neis = {0x8004, 2, 0x8000, 0x8006};
    north.verts = {1, 2, 3, 4};
    north.neis = {0x8004, 0x8002, 0x8000, 1};
    e.polys = {south, north};
    TileBlob east = WriteNavMeshTile(e);
    NavMeshPolyRef rw = 0, re = 0;
    ASSERT_EQ(m.Insert(west, 0, &rw), kStatusSuccess);
    ASSERT_EQ(m.Insert(east, 0, &re), kStatusSuccess);

    // The west edge 2 runs from (10, 10) to (10, 0): the south polygon covers t 0.5..1, the north 0..0.5.
    auto lw = LinksOf(*m.mesh, rw);
    ASSERT_EQ(lw.size(), 2u);
    // The chain order is not part of the contract. South is polygon 0, so its reference sorts
    // before re | 1.
    std::sort(lw.begin(), lw.end(), [](auto a, auto b) { return a->ref < b->ref; });
    EXPECT_EQ(lw[0]->ref, re);
    // The stretch is stored in a byte: 0.5 * 255 = 127.5 is cut to 127. North ends on the same
    // 127, so the two stretches meet without a gap.
    EXPECT_EQ(lw[0]->bmin, 127);
    EXPECT_EQ(lw[0]->bmax, 255);
    EXPECT_EQ(lw[1]->ref, re | 1);
    EXPECT_EQ(lw[1]->bmin, 0);
    EXPECT_EQ(lw[1]->bmax, 127);
    // Each east polygon covers its whole west edge: 0 and 255; plus the internal link between them.
    for (NavMeshPolyRef r : {re, re | 1})
    {
        const auto l = LinksOf(*m.mesh, r);
        ASSERT_EQ(l.size(), 2u);
        int external = 0;
        for (const NavMeshLink* link : l)
        {
            if (link->side == kNavMeshLinkInternal)
            {
                // The two polygons differ only in the lowest index bit, so flipping it names the
                // other one.
                EXPECT_EQ(link->ref, r ^ 1);
                // An internal link spans its whole edge, and its stretch fields stay 0, unlike the
                // 0 to 255 of a fully covered border edge.
                EXPECT_EQ(link->bmin, 0);
                EXPECT_EQ(link->bmax, 0);
                continue;
            }
            ++external;
            EXPECT_EQ(link->ref, rw);
            EXPECT_EQ(link->side, 4);
            EXPECT_EQ(link->bmin, 0);
            EXPECT_EQ(link->bmax, 255);
        }
        // Exactly one of the two links leads out, so the other was the internal one checked in the
        // loop.
        EXPECT_EQ(external, 1);
    }
    // Room for four edges with two neighbours each. Edge e starts at index 2 * e, so the west
    // tile's edge 2 fills entries 4 and 5.
    NavMeshPolyRef neighbours[4 * 2];
    float verts[6 * 3];
    ASSERT_EQ(m.mesh->PolyGeometryOf(rw, verts, neighbours, 2), 4);
    // Corner 2 starts at float 6, so entries 6 and 8 are its x and z: the point (10, 10) where
    // edge 2 begins.
    EXPECT_EQ(verts[6], 10.0f);
    EXPECT_EQ(verts[8], 10.0f);
    // Compared as a set, because the order of neighbours on one edge follows the links.
    EXPECT_EQ((std::set<NavMeshPolyRef>{neighbours[4], neighbours[5]}), (std::set<NavMeshPolyRef>{re, re | 1}));
    EXPECT_EQ(neighbours[0] + neighbours[1] + neighbours[2] + neighbours[3], 0u);
}

TEST_F(NavMeshTiles, BordersAtDifferentHeightsLinkWithinCellSize)
{
    struct Case
    {
        // The west border slopes from westY0 at z = 0 to westY1 at z = 10, while the east one is
        // flat at eastY. For 0 to 1 against 1.15 the nearest gap is 0.15, which links; against
        // 1.25 it is 0.25, which does not. From -1 to 1 against 0 both ends are a full unit away,
        // but the lines cross in the middle.
        float westY0, westY1, eastY;
        bool linked;
    };
    // cellSize 0.2: a step of 0.19 links, 0.21 does not, a border that crosses the other links.
    const Case cases[] = {{0.0f, 0.0f, 0.19f, true}, {0.0f, 0.0f, 0.21f, false}, {0.0f, 0.0f, -0.21f, false},
                          {-1.0f, 1.0f, 0.0f, true}, {0.0f, 1.0f, 2.0f, false}, {0.0f, 1.0f, 1.15f, true}, {0.0f, 1.0f, 1.25f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.westY0 << " " << c.westY1 << " " << c.eastY);
        MeshHolder m;
        TileWriterInput w = SquareTile(0, 0, 10.0f, 0.0f);
        // West edge 2 runs from vertex 2 (z 10) to vertex 3 (z 0).
        w.verts[2 * 3 + 1] = c.westY1;
        w.verts[3 * 3 + 1] = c.westY0;
        TileBlob west = WriteNavMeshTile(w);
        TileBlob east = WriteNavMeshTile(SquareTile(1, 0, 10.0f, c.eastY));
        NavMeshPolyRef rw = 0, re = 0;
        ASSERT_EQ(m.Insert(west, 0, &rw), kStatusSuccess);
        ASSERT_EQ(m.Insert(east, 0, &re), kStatusSuccess);
        // Both tiles are checked, since a link has to exist in both directions or in neither.
        EXPECT_EQ(LinksOf(*m.mesh, rw).size(), c.linked ? 1u : 0u);
        EXPECT_EQ(LinksOf(*m.mesh, re).size(), c.linked ? 1u : 0u);
    }
}

TEST_F(NavMeshTiles, DetailVerticesOnTheBorderShapeThePortal)
{
    // The west tile's border bulges up to 1 in its middle through a detail vertex; the east tile
    // is flat at 0.9: the plain edges (at 0 and 0.9) would not link, the detail polyline crosses.
    MeshHolder m;
    TileWriterInput w = SquareTile(0, 0, 10.0f, 0.0f);
    // The point lies at (10, 5), halfway along the border. The writer builds its triangles from
    // corners only, so this vertex can count only through its position on the edge.
    w.polys[0].detailVerts = {10.0f, 1.0f, 5.0f};
    TileBlob west = WriteNavMeshTile(w);
    TileBlob east = WriteNavMeshTile(SquareTile(1, 0, 10.0f, 0.9f));
    NavMeshPolyRef rw = 0;
    ASSERT_EQ(m.Insert(west, 0, &rw), kStatusSuccess);
    ASSERT_EQ(m.Insert(east, 0), kStatusSuccess);
    // The west border now goes 0, 1, 0 and passes 0.9 twice, yet the two polygons share a single
    // link.
    EXPECT_EQ(LinksOf(*m.mesh, rw).size(), 1u);
    // Without the detail vertex the same heights do not link.
    MeshHolder plain;
    TileBlob west2 = WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f));
    TileBlob east2 = WriteNavMeshTile(SquareTile(1, 0, 10.0f, 0.9f));
    ASSERT_EQ(plain.Insert(west2, 0, &rw), kStatusSuccess);
    ASSERT_EQ(plain.Insert(east2, 0), kStatusSuccess);
    EXPECT_TRUE(LinksOf(*plain.mesh, rw).empty());
}

// Converts a tile to the other byte order and back, checking the stored form in between and the
// refusals at the end.
TEST_F(NavMeshTiles, ByteOrderConversionRoundTrips)
{
    TileWriterInput in = SquareTile(-3, 5, 10.0f, 1.5f);
    // Cell (-3, 5) spans x -30 to -20 and z 50 to 60, so this point is its centre. It gives the
    // detail vertex section something to swap.
    in.polys[0].detailVerts = {-25.0f, 1.5f, 55.0f};
    in.polys[0].area = 3;
    TileBlob blob = WriteNavMeshTile(in);
    const TileBlob original = blob;
    const size_t size = size_t(blob.size);
    // Prepared for the other order: data first, then the header.
    ASSERT_TRUE(dtNavMeshDataSwapEndian(blob.data(), size));
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(blob.data(), size));
    // The header is 72 bytes, 18 words of four bytes, and all of them are swapped alike.
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(blob.words[size_t(i)], Swap32(original.words[size_t(i)])) << i;
    // Vertices swap as words, polygon indices as half-words, the two bytes at 28 stay.
    EXPECT_EQ(blob.words[18], Swap32(original.words[18]));
    const unsigned char* p = blob.data() + 72 + 48;
    const unsigned char* q = original.data() + 72 + 48;
    EXPECT_EQ(p[0], q[1]);
    EXPECT_EQ(p[1], q[0]);
    EXPECT_EQ(p[28], q[28]);
    EXPECT_EQ(p[29], q[29]);
    // The data routine refuses a header in the other order.
    EXPECT_FALSE(dtNavMeshDataSwapEndian(blob.data(), size));
    // Read back: header first, then data.
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(blob.data(), size));
    ASSERT_TRUE(dtNavMeshDataSwapEndian(blob.data(), size));
    EXPECT_EQ(0, std::memcmp(blob.data(), original.data(), size));
    // A size that does not match swaps nothing.
    EXPECT_FALSE(dtNavMeshDataSwapEndian(blob.data(), size + 4));
    EXPECT_EQ(0, std::memcmp(blob.data(), original.data(), size));
    // Other headers are left alone.
    blob.words[1] = 15;
    // Version 15 is refused before anything is written, so the magic still reads in machine order.
    EXPECT_FALSE(dtNavMeshHeaderSwapEndian(blob.data(), size));
    EXPECT_EQ(blob.words[0], kNavMeshMagic);
}

// Runs the same boxes over two copies of one grid. Without a tree the result must equal the
// vertex-bounds overlap exactly; with a tree it may hold a little more but must miss nothing.
TEST_F(NavMeshTiles, BoxQueriesWithAndWithoutTree)
{
    // A 4 x 4 grid of unit squares at rising heights in cell (0, 0) of a 4-unit tile.
    auto grid = [](bool tree) {
        TileWriterInput in;
        in.tree = tree;
        // Tree bounds are stored in steps of 1/8 unit, which sets how far the tree may overreach.
        in.quantFactor = 8.0f;
        for (int z = 0; z <= 4; ++z)
            for (int x = 0; x <= 4; ++x)
                in.verts.insert(in.verts.end(), {float(x), 0.1f * float(x + z), float(z)});
        for (int z = 0; z < 4; ++z)
            for (int x = 0; x < 4; ++x)
            {
                TileWriterPoly p;
                // Rows have five vertices, so a + 5 is the corner one row up in z. Square (1, 2)
                // starts at vertex 11 and uses 11, 16, 17 and 12; as a polygon it has index 2 * 4
                // + 1 = 9.
                const uint16_t a = uint16_t(z * 5 + x);
                p.verts = {a, uint16_t(a + 5), uint16_t(a + 6), uint16_t(a + 1)};
                in.polys.push_back(p);
            }
        return in;
    };
    // The tile size of 4 makes the whole grid fit cell (0, 0).
    MeshHolder plain(TestParams(4.0f)), treed(TestParams(4.0f));
    TileBlob a = WriteNavMeshTile(grid(false)), b = WriteNavMeshTile(grid(true));
    NavMeshPolyRef ra = 0, rb = 0;
    ASSERT_EQ(plain.Insert(a, 0, &ra), kStatusSuccess);
    ASSERT_EQ(treed.Insert(b, 0, &rb), kStatusSuccess);
    struct Box
    {
        float c[3], e[3];
    };
    // The second box is a point in plan at (2, 2) and touches polygons 5, 6, 9 and 10. The third
    // covers the row z = 3 in plan but ends at height 0.15, below that row's lowest 0.3, so
    // nothing matches. The fifth floats above the grid's top of 0.8, and the last takes all 16.
    const Box boxes[] = {{{1.5f, 0.3f, 1.5f}, {0.2f, 1.0f, 0.2f}}, {{2.0f, 0.4f, 2.0f}, {0.0f, 1.0f, 0.0f}},
                         {{0.5f, 0.1f, 3.5f}, {3.0f, 0.05f, 0.1f}}, {{9.0f, 0.0f, 9.0f}, {1.0f, 1.0f, 1.0f}},
                         {{2.0f, 5.0f, 2.0f}, {10.0f, 0.1f, 10.0f}}, {{2.0f, 0.0f, 2.0f}, {10.0f, 10.0f, 10.0f}}};
    for (const Box& box : boxes)
    {
        SCOPED_TRACE(testing::Message() << box.c[0] << "," << box.c[2]);
        // Expected: polygons whose vertex bounds touch or overlap the box.
        std::set<uint32_t> expected;
        for (int z = 0; z < 4; ++z)
            for (int x = 0; x < 4; ++x)
            {
                // Height grows with both x and z, so the lowest and highest corners of a square
                // are its first and its opposite one.
                const float lo[3] = {float(x), 0.1f * float(x + z), float(z)};
                const float hi[3] = {float(x + 1), 0.1f * float(x + z + 2), float(z + 1)};
                bool overlap = true;
                for (int k = 0; k < 3; ++k)
                    overlap = overlap && lo[k] <= box.c[k] + box.e[k] && hi[k] >= box.c[k] - box.e[k];
                if (overlap)
                    expected.insert(uint32_t(z * 4 + x));
            }
        RefCollector ca, cb;
        EXPECT_EQ(plain.mesh->CollectPolygonsInBox(box.c, box.e, ca), kStatusSuccess);
        EXPECT_EQ(treed.mesh->CollectPolygonsInBox(box.c, box.e, cb), kStatusSuccess);
        std::set<uint32_t> gotA, gotB;
        for (NavMeshPolyRef r : ca.refs)
            gotA.insert(PolyRefIndex(r));
        for (NavMeshPolyRef r : cb.refs)
            gotB.insert(PolyRefIndex(r));
        EXPECT_EQ(gotA, expected);
        // Node bounds are rounded outwards, so extra polygons are allowed here but missing ones
        // are not.
        EXPECT_TRUE(std::includes(gotB.begin(), gotB.end(), expected.begin(), expected.end()));
        // The tree may add only neighbours one quantisation step away.
        for (uint32_t i : gotB)
        {
            const float x = float(i % 4), z = float(i / 4);
            // One step for the rounded node and one for a rounded box make 0.25, and 0.3 leaves a
            // little room above that. Heights of extra polygons are not checked.
            EXPECT_LE(x, box.c[0] + box.e[0] + 0.3f);
            EXPECT_GE(x + 1, box.c[0] - box.e[0] - 0.3f);
            EXPECT_LE(z, box.c[2] + box.e[2] + 0.3f);
            EXPECT_GE(z + 1, box.c[2] - box.e[2] - 0.3f);
        }
    }
}

// A strip of 40 polygons, more than one batch holds: 32 go out first and the remaining 8 as a
// second, partly filled batch.
TEST_F(NavMeshTiles, BoxQueryHandsOverBatchesOf32)
{
    TileWriterInput in;
    in.tree = false;
    // Two vertices per column, at z = 0 and z = 1, so column x owns indices 2x and 2x + 1, and
    // polygon x joins columns x and x + 1.
    for (int x = 0; x <= 40; ++x)
        in.verts.insert(in.verts.end(), {float(x) * 0.25f, 0.0f, 0.0f, float(x) * 0.25f, 0.0f, 1.0f});
    for (int x = 0; x < 40; ++x)
    {
        TileWriterPoly p;
        p.verts = {uint16_t(2 * x), uint16_t(2 * x + 1), uint16_t(2 * x + 3), uint16_t(2 * x + 2)};
        in.polys.push_back(p);
    }
    MeshHolder m;
    TileBlob blob = WriteNavMeshTile(in);
    ASSERT_EQ(m.Insert(blob), kStatusSuccess);
    RefCollector c;
    // The box reaches from x = -1 to 11, past both ends of the 10-unit strip, so no polygon is
    // left out.
    const float center[3] = {5.0f, 0.0f, 0.5f}, ext[3] = {6.0f, 1.0f, 1.0f};
    m.mesh->CollectPolygonsInBox(center, ext, c);
    EXPECT_EQ(c.refs.size(), 40u);
    EXPECT_EQ(c.batches, 2);
}

// Lets the insert fail at each of its first allocations in turn and then retries on the same mesh,
// so a half-done insert must leave the mesh usable and leak nothing.
TEST_F(NavMeshTiles, OutOfMemoryKeepsNothing)
{
    TileBlob blob = WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f));
    for (long allowed = 0; allowed < 3; ++allowed)
    {
        SCOPED_TRACE(allowed);
        MeshHolder m;
        // Set after the mesh exists, so creating it does not use up the allowance. The limit must
        // be lifted before the next round for the same reason.
        NavMeshCountingHooks::FailAfter(allowed);
        NavMeshPolyRef ref = 5;
        // Allocation 1 is the slot array, 2 the first-link array.
        EXPECT_EQ(m.Insert(blob, 0, &ref), allowed < 2 ? (kStatusFailure | kStatusOutOfMemory) : kStatusSuccess);
        EXPECT_EQ(m.mesh->TileCount(), allowed < 2 ? 0 : 1);
        NavMeshCountingHooks::FailAfter(-1);
        // After a failure the cell must still be free, so the retry succeeds. After a success the
        // same cell is taken, and the retry fails as a duplicate.
        EXPECT_EQ(m.Insert(blob, 0, &ref), allowed < 2 ? kStatusSuccess : kStatusFailure);
    }
    NavMeshCountingHooks::FailAfter(0);
    EXPECT_EQ(CreateTiledNavMesh(), nullptr);
    NavMeshCountingHooks::FailAfter(-1);
}

// With kTileFreeData the mesh takes over the memory, and both ways out are tested: one tile is
// erased, the other is still in the mesh when it is destroyed.
TEST_F(NavMeshTiles, OwnedBlobsAreFreedWithTheTileAndTheMesh)
{
    MeshHolder m;
    TileBlob a = WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f));
    TileBlob b = WriteNavMeshTile(SquareTile(0, 1, 10.0f, 0.0f));
    // The copies come from the navigation allocator, because the mesh releases them through the
    // same hooks. The blobs' own vector memory would not match that free or its count.
    unsigned char* ca = CopyToNavMeshMemory(a);
    unsigned char* cb = CopyToNavMeshMemory(b);
    NavMeshPolyRef ra = 0, rb = 0;
    ASSERT_EQ(m.mesh->InsertTile(ca, a.size, kTileFreeData, 0, &ra), kStatusSuccess);
    ASSERT_EQ(m.mesh->InsertTile(cb, b.size, kTileFreeData, 0, &rb), kStatusSuccess);
    // Side 2 of (0, 0) meets side 6 of (0, 1).
    ASSERT_EQ(LinksOf(*m.mesh, ra).size(), 1u);
    EXPECT_EQ(LinksOf(*m.mesh, ra)[0]->side, 2);
    // Both outputs start with other values, so null and 0 show that EraseTile wrote them. It has
    // no block to hand back, since it freed the tile's data itself.
    unsigned char* back = ca;
    int32_t size = 1;
    ASSERT_EQ(m.mesh->EraseTile(ra, &back, &size), kStatusSuccess);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(size, 0);
    // cb is freed by the mesh's destruction (the fixture checks that nothing is left).
}

namespace
{
// Loads a stored tile into a word-aligned blob. A file that cannot be opened marks the test as
// failed and gives back a blob without data.
TileBlob ReadSeed(const char* name)
{
    TileBlob blob;
    const std::string path = std::string(QORVA_NAVIGATION_TEST_DATA) + "/Fuzz/navmesh_tile/" + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (f == nullptr)
        return blob;
    std::vector<unsigned char> bytes;
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    blob.size = int32_t(bytes.size());
    // The byte size is kept apart, as the word count cannot express it. Rounding down and adding 2
    // covers a trailing part word with space to spare: 229 bytes give 59 words, or 236 bytes.
    blob.words.resize(bytes.size() / 4 + 2);
    std::memcpy(blob.words.data(), bytes.data(), bytes.size());
    return blob;
}
} // namespace

// The Python writer (Tests/Data/navmesh_tiles.py) lays tiles out from the stored format alone; its
// blobs equal ours byte for byte, convert from the other byte order and load with the statuses
// the format asks.
TEST_F(NavMeshTiles, IndependentWriterBlobsMatchAndLoad)
{
    TileBlob square = ReadSeed("square.bin");
    TileBlob ours = WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f));
    // The sizes must agree first, as the comparison below reads that many bytes from both blobs.
    ASSERT_EQ(square.size, ours.size);
    EXPECT_EQ(0, std::memcmp(square.data(), ours.data(), size_t(ours.size)));
    TileWriterInput detailed = SquareTile(0, 0, 10.0f, 0.0f);
    detailed.polys[0].detailVerts = {10.0f, 1.0f, 5.0f};
    TileBlob detail = ReadSeed("square_detail.bin");
    TileBlob oursDetail = WriteNavMeshTile(detailed);
    ASSERT_EQ(detail.size, oursDetail.size);
    EXPECT_EQ(0, std::memcmp(detail.data(), oursDetail.data(), size_t(detail.size)));

    struct Case
    {
        const char* name;
        bool swap;
        NavMeshStatus expected;
    };
    // The swapped square appears twice: refused as it is, accepted after conversion.
    const Case cases[] = {{"square.bin", false, kStatusSuccess},        {"square_swapped.bin", false, 0x80000001},
                          {"square_swapped.bin", true, kStatusSuccess}, {"split_swapped.bin", true, kStatusSuccess},
                          {"split.bin", false, kStatusSuccess},         {"square_no_tree.bin", false, kStatusSuccess},
                          {"version15.bin", false, 0x80000002},         {"one_byte_more.bin", false, 0x80000000},
                          {"triangle.bin", false, kStatusSuccess},      {"cut_short.bin", false, 0x80000000},
                          {"self_neighbour.bin", false, kStatusFailure | kStatusInvalidParam}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TileBlob blob = ReadSeed(c.name);
        if (c.swap)
        {
            // Header before data, the order for reading a foreign tile: the data routine relies on
            // counts that are already in machine order.
            ASSERT_TRUE(dtNavMeshHeaderSwapEndian(blob.data(), size_t(blob.size)));
            ASSERT_TRUE(dtNavMeshDataSwapEndian(blob.data(), size_t(blob.size)));
        }
        MeshHolder m;
        EXPECT_EQ(m.Insert(blob), c.expected);
    }
    // The converted split tile equals the one written in machine order at the same cell.
    TileBlob swapped = ReadSeed("split_swapped.bin");
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(swapped.data(), size_t(swapped.size)));
    ASSERT_TRUE(dtNavMeshDataSwapEndian(swapped.data(), size_t(swapped.size)));
    TileBlob split = ReadSeed("split.bin");
    EXPECT_EQ(swapped.size, split.size);
    NavMeshTileHeader* h = reinterpret_cast<NavMeshTileHeader*>(swapped.data());
    EXPECT_EQ(h->x, 3);
    EXPECT_EQ(h->polyCount, 2);
    // The two files hold the same tile at different cells, so the converted one is moved before
    // comparing. From x = 3 to -1 is four cells of 10 units, hence 40; the 30 in z is three cells.
    h->x = -1;
    h->y = 0;
    const float shift[2] = {40.0f, 30.0f};
    float* v = reinterpret_cast<float*>(swapped.data() + 72);
    // Only the six vertices and the header bounds are absolute positions. Tree bounds count from
    // bmin, so they stay the same when the tile moves.
    for (int i = 0; i < 6; ++i)
        v[i * 3] -= shift[0], v[i * 3 + 2] -= shift[1];
    h->bmin[0] -= shift[0], h->bmax[0] -= shift[0], h->bmin[2] -= shift[1], h->bmax[2] -= shift[1];
    EXPECT_EQ(0, std::memcmp(swapped.data(), split.data(), size_t(split.size)));
}
