// Queries on a generated mesh of 8 x 8 tiles (holes, steps, three area costs, off-mesh links)
// against an independent Python model of the same rules (Tests/Data/path_reference.py, with
// networkx for reachability): 500 random cases of nearest polygons, paths with their partial and
// out-of-nodes bits, corners with their flags (off-mesh link starts flagged 4), heights and
// raycasts (fraction, wall normal, last polygon, the one beyond, the polygons crossed); every
// search run in 7-iteration slices gives the one-shot answer.
#include "Navigation/Mesh/NavMeshQuery.h"
#include "Navigation/Tests/NavMeshTestSupport.h"
#include "Navigation/Tests/NavigationObjectSupport.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
// One line of path_cases.txt: the inputs of a case together with the model's answers. Polygons are
// kept as text in the spelling of GeneratedMesh::Name, so that they can be compared without
// knowing any reference value.
struct GeneratedPathCase
{
    int index = 0;
    uint32_t mask = 0;
    // Picks the query object: 64 means the one created with 64 nodes, any other value the one with
    // 4096.
    int pool = 0;
    float start[3], end[3];
    std::string startName, endName;
    float startPoint[3], endPoint[3];
    bool partial = false, outOfNodes = false;
    std::vector<std::string> path;
    std::vector<std::array<float, 3> > corners;
    std::vector<int> cornerFlags;
    float height = 0.0f;
    float rayStart[3], rayEnd[3];
    float rayT = 0.0f, rayNormalX = 0.0f, rayNormalZ = 0.0f;
    std::string rayLast, rayBeyond;
    std::vector<std::string> rayVisited;
};

void ReadCasePoint(std::istream& in, float* p) { in >> p[0] >> p[1] >> p[2]; }

// Reads one case per line. The order of the extractions is the format: labels and separators land
// in `word` and are dropped, so a field added to the script needs its extraction at the same place
// here. A file that cannot be opened gives an empty list, which the count check in the test
// catches.
std::vector<GeneratedPathCase> ReadGeneratedCases(const std::string& path)
{
    std::vector<GeneratedPathCase> cases;
    std::ifstream file(path);
    std::string line, word;
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        GeneratedPathCase c;
        in >> word >> c.index >> word >> c.mask >> word >> c.pool >> word;
        ReadCasePoint(in, c.start);
        in >> word;
        ReadCasePoint(in, c.end);
        in >> word >> word >> c.startName;
        ReadCasePoint(in, c.startPoint);
        in >> c.endName;
        ReadCasePoint(in, c.endPoint);
        int partial = 0, oon = 0;
        in >> word >> word >> partial >> oon;
        c.partial = partial != 0, c.outOfNodes = oon != 0;
        // The corridor has no count in front; it runs up to the next bar, which this loop
        // consumes. The next word is therefore already the label of the corners.
        while (in >> word && word != "|")
            c.path.push_back(word);
        int count = 0;
        in >> word >> count;
        for (int i = 0; i < count; ++i)
        {
            std::array<float, 3> p;
            int flag = 0;
            in >> p[0] >> p[1] >> p[2] >> flag;
            c.corners.push_back(p);
            c.cornerFlags.push_back(flag);
        }
        in >> word >> word >> c.height >> word >> word;
        ReadCasePoint(in, c.rayStart);
        ReadCasePoint(in, c.rayEnd);
        in >> c.rayT >> c.rayNormalX >> c.rayNormalZ >> c.rayLast >> c.rayBeyond;
        // The crossed polygons have neither count nor end mark and take the rest of the line, so
        // they must stay the last field.
        while (in >> word)
            c.rayVisited.push_back(word);
        cases.push_back(c);
    }
    return cases;
}

// Owns the mesh built from the script's two files and names its polygons the way the model does.
// Queries made on the mesh have to be destroyed before this object is.
class GeneratedMesh
{
public:
    explicit GeneratedMesh(const std::string& folder)
    {
        NavMeshParams params = {4.0f, 2.0f, 0.5f, 0.4f, 0.1f};
        mesh = CreateTiledNavMesh();
        // The checks here are EXPECT because GoogleTest's ASSERT macros cannot be used in a
        // constructor; the test asserts the tile and link counts afterwards.
        EXPECT_EQ(mesh->Init(params), kStatusSuccess);
        std::ifstream tiles(folder + "/path_tiles.bin", std::ios::binary);
        int32_t size = 0;
        // Records follow each other as a 4-byte size in machine order and then that many bytes.
        // The loop ends when no complete size is left.
        while (tiles.read(reinterpret_cast<char*>(&size), 4))
        {
            // Allocated with the mesh's own allocator and inserted with kTileFreeData; nothing in
            // this class frees the blob itself.
            unsigned char* blob = static_cast<unsigned char*>(NavMeshAlloc(size_t(size)));
            tiles.read(reinterpret_cast<char*>(blob), size);
            EXPECT_EQ(mesh->InsertTile(blob, size, kTileFreeData, 0, nullptr), kStatusSuccess);
        }
        std::ifstream links(folder + "/path_links.txt");
        OffMeshLinkParams link = {};
        int area = 0, both = 0;
        while (links >> link.startPos[0] >> link.startPos[1] >> link.startPos[2] >> link.endPos[0] >> link.endPos[1] >> link.endPos[2] >>
               area >> both)
        {
            link.radius = 0.5f;
            link.costOverride = -1.0f;
            link.direction = uint8_t(both);
            link.area = uint8_t(area);
            // One flag bit per area: a link of area 2 gets 1u << 2 = 4.
            link.flags = 1u << area;
            // User ids start at 1, while the model numbers links from 0; Name takes the 1 off
            // again, so the first link in the file is "L0".
            link.userId = ++linkCount;
            EXPECT_NE(mesh->AddOffMeshLink(link), 0u);
        }
    }
    ~GeneratedMesh() { DestroyTiledNavMesh(mesh); }

    // Gives "L" and the link's number for an off-mesh link, or "x,y,index" for a polygon of a
    // tile: "2,3,5" is polygon 5 of the tile at column 2, row 3. A reference without a tile
    // becomes "?", which shows up as an ordinary text difference in the failing check.
    std::string Name(NavMeshPolyRef ref) const
    {
        if (PolyRefKind(ref) == kPolyKindOffMeshLink)
        {
            uint32_t id = 0;
            mesh->OffMeshLinkUserIdOf(ref, &id);
            return "L" + std::to_string(int(id) - 1);
        }
        // Clearing the low 16 bits leaves the part of the reference that identifies the tile.
        const NavMeshTile* tile = mesh->TileByRef(ref & ~NavMeshPolyRef(0xFFFF));
        if (tile == nullptr)
            return "?";
        return std::to_string(tile->header->x) + "," + std::to_string(tile->header->y) + "," + std::to_string(PolyRefIndex(ref));
    }

    TiledNavMesh* mesh = nullptr;
    uint32_t linkCount = 0;
};

void ExpectCaseNear(const float* a, const float* b, float tolerance, const char* what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], b[k], tolerance) << what << " axis " << k;
}

using NavMeshReference = NavMeshHooksTest;

// Each case goes through nearest polygon, height, raycast, path, sliced path and corners, and
// later steps use the references and points found by the earlier ones. Calls whose results are
// needed further on are therefore ASSERT, while plain comparisons are EXPECT, so one wrong value
// does not hide the others of the same case.
TEST_F(NavMeshReference, QueriesAgreeWithTheIndependentModel)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::string folder = std::string(testing::TempDir()) + "/qorva_nav_reference_" + std::to_string(getpid());
    RunNavigationScript("path_reference.py", folder);
    const std::vector<GeneratedPathCase> cases = ReadGeneratedCases(folder + "/path_cases.txt");
    ASSERT_EQ(cases.size(), 500u);
    {
        // The inner scope ends the life of the mesh before the folder is removed.
        GeneratedMesh world(folder);
        ASSERT_EQ(world.mesh->TileCount(), 64);
        ASSERT_GE(world.linkCount, 6u);
        NavMeshQuery* query = CreateNavMeshQuery(world.mesh, 4096);
        // So small a pool makes some searches run out of nodes, which the outOfNodes count below
        // relies on.
        NavMeshQuery* small = CreateNavMeshQuery(world.mesh, 64);
        ASSERT_NE(query, nullptr);
        ASSERT_NE(small, nullptr);
        const float extents[3] = {0.6f, 1.5f, 0.6f};
        int partials = 0, outOfNodes = 0, offMeshCorners = 0, sliced = 0, walls = 0;
        for (const GeneratedPathCase& c : cases)
        {
            SCOPED_TRACE("case " + std::to_string(c.index));
            NavMeshQueryFilter filter = {};
            // The filter starts zeroed, so every area needs a cost. Areas 2 and 4 then get their
            // own, and these numbers have to be the ones the model uses.
            for (float& cost : filter.areaCost)
                cost = 1.0f;
            filter.areaCost[2] = 2.0f;
            filter.areaCost[4] = 3.0f;
            filter.includeMask = c.mask;
            NavMeshQuery& q = c.pool == 64 ? *small : *query;

            NavMeshPolyRef startRef = 0, endRef = 0;
            float startPoint[3], endPoint[3];
            ASSERT_TRUE(NavMeshStatusSucceeded(q.FindNearestPolygon(c.start, extents, filter, &startRef, startPoint)));
            ASSERT_TRUE(NavMeshStatusSucceeded(q.FindNearestPolygon(c.end, extents, filter, &endRef, endPoint)));
            EXPECT_EQ(world.Name(startRef), c.startName);
            EXPECT_EQ(world.Name(endRef), c.endName);
            ExpectCaseNear(startPoint, c.startPoint, 1e-5f, "nearest start");
            ExpectCaseNear(endPoint, c.endPoint, 1e-5f, "nearest end");
            float height = 0.0f;
            // The height is asked at the raw start position of the case, not at the nearest point
            // found above.
            ASSERT_TRUE(NavMeshStatusSucceeded(q.PolygonHeightAt(startRef, c.start, &height)));
            EXPECT_NEAR(height, c.height, 1e-5f);

            // The raycast between the two nearest points (moved 1e-3 inwards by the model).
            NavMeshQuery::RaycastHit hit;
            NavMeshPolyRef visited[256];
            int visitedCount = 0;
            // The ray's ends come from the file rather than from the points just computed, so both
            // sides trace exactly the same ray and small differences in the nearest points do not
            // add up.
            ASSERT_TRUE(NavMeshStatusSucceeded(q.RaycastAlongSurface(startRef, c.rayStart, c.rayEnd, filter, &hit, visited, &visitedCount, 256)));
            EXPECT_NEAR(hit.t, c.rayT, 1e-5f);
            EXPECT_NEAR(hit.normalX, c.rayNormalX, 1e-5f);
            EXPECT_NEAR(hit.normalZ, c.rayNormalZ, 1e-5f);
            EXPECT_EQ(world.Name(hit.lastPoly), c.rayLast);
            // The file writes "-" where no polygon lies beyond the end of the ray.
            EXPECT_EQ(hit.polyBeyond == 0 ? std::string("-") : world.Name(hit.polyBeyond), c.rayBeyond);
            std::vector<std::string> crossed;
            for (int i = 0; i < visitedCount; ++i)
                crossed.push_back(world.Name(visited[i]));
            EXPECT_EQ(crossed, c.rayVisited);
            walls += hit.t < 1.0f ? 1 : 0;

            // One shot.
            NavMeshStatus status = q.BeginPathSearch(startRef, endRef, startPoint, endPoint, filter);
            // The status of the first two calls is overwritten; the one from FinishPathSearch is
            // checked and carries the partial and out-of-nodes bits.
            status = q.ContinuePathSearch(65535, nullptr);
            int length = 0;
            status = q.FinishPathSearch(&length);
            ASSERT_TRUE(NavMeshStatusSucceeded(status));
            // One slot more than the reported length keeps the buffer non-empty even for length 0;
            // the copied count then trims it.
            std::vector<NavMeshPolyRef> path(size_t(length) + 1);
            int count = 0;
            ASSERT_TRUE(NavMeshStatusSucceeded(q.CopyPathResult(path.data(), &count, int(path.size()))));
            path.resize(size_t(count));
            std::vector<std::string> names;
            for (NavMeshPolyRef ref : path)
                names.push_back(world.Name(ref));
            EXPECT_EQ(names, c.path);
            EXPECT_EQ(NavMeshStatusDetail(status, kStatusPartialResult), c.partial);
            EXPECT_EQ(NavMeshStatusDetail(status, kStatusOutOfNodes), c.outOfNodes);
            partials += c.partial ? 1 : 0;
            outOfNodes += c.outOfNodes ? 1 : 0;

            // Seven iterations at a time: the same corridor and bits.
            NavMeshStatus slicedStatus = q.BeginPathSearch(startRef, endRef, startPoint, endPoint, filter);
            int slices = 0;
            // A search that takes 20 iterations needs three slices (7 + 7 + 6). One that is
            // already finished after BeginPathSearch skips the loop and does not count as sliced.
            while (NavMeshStatusInProgress(slicedStatus))
            {
                slicedStatus = q.ContinuePathSearch(7, nullptr);
                ++slices;
            }
            slicedStatus = q.FinishPathSearch(&length);
            std::vector<NavMeshPolyRef> slicedPath(size_t(length) + 1);
            q.CopyPathResult(slicedPath.data(), &count, int(slicedPath.size()));
            slicedPath.resize(size_t(count));
            EXPECT_EQ(slicedPath, path);
            // The whole status is compared, not just its two detail bits.
            EXPECT_EQ(slicedStatus, status);
            sliced += slices > 1 ? 1 : 0;

            // Corners towards the goal, or towards the nearest point of the last polygon of a partial path.
            float target[3];
            std::memcpy(target, endPoint, sizeof(target));
            // A partial path stops in a polygon other than the goal's, so endPoint does not lie on
            // it and the last corner has to be its projection onto path.back().
            if (NavMeshStatusDetail(status, kStatusPartialResult))
            {
                ASSERT_TRUE(NavMeshStatusSucceeded(q.ClosestPointOnPolygon(path.back(), endPoint, target)));
            }
            float corners[64 * 3];
            uint8_t flags[64];
            NavMeshPolyRef refs[64];
            int cornerCount = 0;
            ASSERT_TRUE(NavMeshStatusSucceeded(
                q.BuildCorners(startPoint, target, path.data(), int(path.size()), corners, flags, refs, &cornerCount, 64)));
            EXPECT_EQ(size_t(cornerCount), c.corners.size());
            // Bounded by both counts, since a difference between them was only an EXPECT and must
            // not lead to reading past the shorter list.
            for (int i = 0; i < cornerCount && i < int(c.corners.size()); ++i)
            {
                ExpectCaseNear(&corners[i * 3], c.corners[size_t(i)].data(), 1e-5f, "corner");
                EXPECT_EQ(int(flags[i]), c.cornerFlags[size_t(i)]) << "corner " << i;
                // The reference given with such a corner is the link itself, not the polygon in
                // front of it.
                if (flags[i] == 4)
                {
                    EXPECT_EQ(PolyRefKind(refs[i]), kPolyKindOffMeshLink);
                    ++offMeshCorners;
                }
            }
        }
        // The cases cover what they are meant to.
        EXPECT_GE(partials, 10);
        // These lower limits keep the test meaningful when the script changes: without them, cases
        // that are all short and complete would pass too.
        EXPECT_GE(outOfNodes, 10);
        EXPECT_GE(offMeshCorners, 5);
        EXPECT_GE(sliced, 400);
        EXPECT_GE(walls, 100);  // rays stopped by a wall
        // At most one wall is counted per case, so the unsigned subtraction cannot wrap.
        EXPECT_GE(cases.size() - size_t(walls), 50u);  // and rays that reached their end
        // Both queries go before the mesh they search, which is destroyed at the closing brace.
        DestroyNavMeshQuery(small);
        DestroyNavMeshQuery(query);
    }
    // Reached only if no ASSERT has returned earlier; otherwise the generated folder stays on
    // disk.
    std::filesystem::remove_all(folder);
}
}  // namespace
