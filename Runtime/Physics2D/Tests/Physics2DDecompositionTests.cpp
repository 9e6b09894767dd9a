// The polygon collider's convex pieces of long and awkward outlines: each piece convex, of at most
// Box2D's eight vertices, and together covering the region exactly, checked with shapely (the
// union of the pieces against the odd-rule region, and the pieces' area sum against that union,
// so that no two overlap); the merge alone on small triangle sets whose pieces are known.
#include "Math/Geometry/PolygonTessellator.h"
#include "Physics2D/PolygonCollider2D.h"
#include "Physics2D/Tests/Physics2DTestSupport.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace
{
typedef std::vector<Vector2f> Path;

double Area(const Path& p)
{
    double twice = 0.0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const Vector2f &a = p[i], &b = p[(i + 1) % p.size()];
        twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    return 0.5 * twice;
}

// A closed outline of n points at radius r(angle) about the origin.
template<class Radius>
Path Outline(int n, Radius radius, bool clockwise = false)
{
    Path path;
    for (int i = 0; i < n; ++i)
    {
        const double angle = (clockwise ? -2.0 : 2.0) * M_PI * i / n;
        const double r = radius(angle, i);
        path.push_back(Vector2f(float(r * std::cos(angle)), float(r * std::sin(angle))));
    }
    return path;
}

// A comb: a bar along the bottom with `teeth` upright teeth, each tooth's sides in `steps` points
// (straight runs), n = 4 + teeth * (4 * steps - 2) or so points.
Path Comb(int teeth, int steps)
{
    Path path = {{0, 0}, {float(2 * teeth), 0}};
    for (int t = teeth - 1; t >= 0; --t)
    {
        const float right = float(2 * t) + 1.5f, left = float(2 * t) + 0.5f;
        for (int s = 0; s <= steps; ++s)
            path.push_back(Vector2f(right, 1.0f + 4.0f * float(s) / float(steps)));
        for (int s = steps; s >= 0; --s)
            path.push_back(Vector2f(left, 1.0f + 4.0f * float(s) / float(steps)));
    }
    path.push_back(Vector2f(0, 1));
    return path;
}

struct Cover
{
    double region = -1.0;    // the odd-rule region of the paths
    double unionArea = -1.0; // the pieces' union
    double sum = -1.0;       // the pieces' areas summed
    double apart = -1.0;     // the area of the symmetric difference of region and union
};

// shapely's areas of the region, the pieces' union, their sum and the difference of the two shapes.
Cover ShapelyCover(const std::vector<Path>& paths, const std::vector<Path>& pieces)
{
    const std::string script = testing::TempDir() + "cover_" + std::to_string(getpid()) + ".py";
    const std::string out = script + ".out";
    std::ofstream py(script);
    py.precision(9);
    py << "from shapely.geometry import Polygon\nfrom shapely.ops import unary_union\nregion = None\n";
    auto ring = [&](const Path& path) {
        py << "Polygon([";
        for (const Vector2f& v : path)
            py << "(" << v.x << "," << v.y << "),";
        py << "])";
    };
    for (const Path& path : paths)
    {
        py << "p = ";
        ring(path);
        py << ".buffer(0)\nregion = p if region is None else region.symmetric_difference(p)\n";
    }
    py << "pieces = [\n";
    for (const Path& piece : pieces)
    {
        ring(piece);
        py << ",\n";
    }
    py << "]\nu = unary_union(pieces)\n";
    py << "open('" << out << "', 'w').write('%.12g %.12g %.12g %.12g' % (region.area, u.area, sum(p.area for p in pieces), "
          "region.symmetric_difference(u).area))\n";
    py.close();
    const std::string command = std::string(QORVA_PYTHON3) + " " + script;
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    Cover cover;
    std::ifstream(out) >> cover.region >> cover.unionArea >> cover.sum >> cover.apart;
    std::filesystem::remove(script);
    std::filesystem::remove(out);
    return cover;
}

double Turn(const Vector2f& o, const Vector2f& a, const Vector2f& b)
{
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

// The pairs of the tessellator's pieces of the paths (odd rule, at most eight corners) that share
// an edge and whose union would still be convex with at most eight bent corners: a merge that
// stopped early leaves some.
int JoinablePairs(const std::vector<Path>& paths)
{
    PolygonTessellator tessellator;
    tessellator.SetWindingRule(PolygonTessellator::kWindingOdd);
    for (const Path& path : paths)
        tessellator.AddContour(&path[0].x, path.size(), sizeof(Vector2f));
    dynamic_array<dynamic_array<Vector2f> > pieces(kMemTempAlloc);
    EXPECT_TRUE(tessellator.TessellateConvex(8, pieces));
    typedef std::pair<std::pair<float, float>, std::pair<float, float> > Edge;
    std::map<Edge, std::pair<size_t, size_t> > edges;  // piece, first corner
    auto key = [](const Vector2f& a, const Vector2f& b) { return Edge{{a.x, a.y}, {b.x, b.y}}; };
    for (size_t p = 0; p < pieces.size(); ++p)
        for (size_t i = 0; i < pieces[p].size(); ++i)
            edges[key(pieces[p][i], pieces[p][(i + 1) % pieces[p].size()])] = {p, i};
    int joinable = 0;
    for (size_t p = 0; p < pieces.size(); ++p)
    {
        const dynamic_array<Vector2f>& a = pieces[p];
        for (size_t i = 0; i < a.size(); ++i)
        {
            const auto other = edges.find(key(a[(i + 1) % a.size()], a[i]));
            if (other == edges.end() || other->second.first <= p)
                continue;
            const dynamic_array<Vector2f>& b = pieces[other->second.first];
            // a's corners from the edge's end round to its start, then b's between them.
            Path joined;
            for (size_t k = 1; k <= a.size(); ++k)
                joined.push_back(a[(i + k) % a.size()]);
            for (size_t k = 2; k < b.size(); ++k)
                joined.push_back(b[(other->second.second + k) % b.size()]);
            int bent = 0;
            bool convex = true;
            for (size_t k = 0; k < joined.size(); ++k)
            {
                const double turn = Turn(joined[(k + joined.size() - 1) % joined.size()], joined[k], joined[(k + 1) % joined.size()]);
                convex = convex && turn >= 0.0;
                bent += turn > 0.0;
            }
            joinable += convex && bent <= 8;
        }
    }
    return joinable;
}

TEST(Physics2DShapes, LongOutlinesBecomeConvexPiecesOfAtMostEightVerticesThatCoverTheRegionExactly)
{
    struct Case
    {
        const char* what;
        std::vector<Path> paths;
    };
    // Radii far enough apart for the collider's weld distance (0.0025) between neighbours.
    const Path wavy = Outline(2048, [](double a, int) { return 40.0 + 6.0 * std::sin(37.0 * a) + 2.0 * std::cos(91.0 * a); });
    const Path spiky = Outline(1024, [](double, int i) { return i % 2 ? 20.0 : 30.0 + (i % 7); }, true);
    const Path round = Outline(600, [](double, int) { return 30.0; });
    const Path hole = Outline(300, [](double a, int) { return 10.0 + std::sin(5.0 * a); });
    const Case cases[] = {
        {"a wavy outline of 2,048 points", {wavy}},
        {"a clockwise star of 1,024 points", {spiky}},
        {"a comb with straight runs", {Comb(40, 6)}},
        {"a convex outline of 600 points", {round}},
        {"a disc with a wavy hole", {round, hole}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Polygon2D polygon;
        polygon.SetPathCount(int(c.paths.size()));
        for (size_t i = 0; i < c.paths.size(); ++i)
        {
            Polygon2D::TPath path(kMemTempAlloc);
            path.assign(c.paths[i].begin(), c.paths[i].end());
            polygon.SetPath(int(i), path);
        }
        dynamic_array<b2PolygonShape> shapes(kMemTempAlloc);
        bool removed = true;
        ASSERT_TRUE(PolygonCollider2D::DecomposePolygon(polygon, Matrix4x4f(Matrix4x4f::kIdentity), Vector2f(0, 0), shapes, removed));
        EXPECT_FALSE(removed);
        std::vector<Path> pieces;
        int concave = 0;
        for (const b2PolygonShape& shape : shapes)
        {
            ASSERT_LE(shape.m_count, 8);
            Path piece;
            for (int i = 0; i < shape.m_count; ++i)
            {
                piece.push_back(Vector2f(shape.m_vertices[i].x, shape.m_vertices[i].y));
                const b2Vec2 a = shape.m_vertices[i], b = shape.m_vertices[(i + 1) % shape.m_count],
                             d = shape.m_vertices[(i + 2) % shape.m_count];
                concave += b2Cross(b - a, d - b) <= 0.0f;
            }
            pieces.push_back(piece);
        }
        EXPECT_EQ(concave, 0);
        size_t points = 0;
        double area = 0.0;
        for (const Path& path : c.paths)
            points += path.size(), area += std::fabs(Area(path));
        EXPECT_LT(pieces.size(), points) << "the merge joined few triangles";
        EXPECT_EQ(JoinablePairs(c.paths), 0);
        const Cover cover = ShapelyCover(c.paths, pieces);
        const double tolerance = 1e-6 * cover.region;
        EXPECT_NEAR(cover.unionArea, cover.region, tolerance);
        EXPECT_NEAR(cover.sum, cover.region, tolerance) << "pieces overlap";
        EXPECT_LT(cover.apart, tolerance) << "the pieces cover another shape";
        if (c.paths.size() == 1)
        {
            EXPECT_NEAR(cover.region, area, tolerance);
        }
    }
}

// The merge alone, on triangles whose best pieces are plain: each case's pieces by corner count
// and their area sum against the triangles'.
TEST(Physics2DShapes, TheMergeJoinsTrianglesAcrossSharedEdgesWhileConvexAndSmallEnough)
{
    auto fan = [](int n) {
        std::vector<Vector2f> t;
        for (int i = 1; i + 1 < n; ++i)
            for (double a : {0.0, double(i), double(i + 1)})
                t.push_back(Vector2f(float(std::cos(2 * M_PI * a / n)), float(std::sin(2 * M_PI * a / n))));
        return t;
    };
    struct Case
    {
        const char* what;
        std::vector<Vector2f> triangles;
        int maxVertices;
        std::vector<size_t> corners;  // of the pieces, sorted
    };
    const Case cases[] = {
        {"a square of two triangles", {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}, 8, {4}},
        {"the same, one triangle clockwise", {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {0, 1}, {1, 1}}, 8, {4}},
        {"a dart: its union is concave", {{0, 0}, {2, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 2}}, 8, {3, 3}},
        {"two triangles sharing only a corner", {{0, 0}, {1, 0}, {0, 1}, {0, 0}, {-1, 0}, {0, -1}}, 8, {3, 3}},
        {"a square cut through a point on its side: the straight corner goes",
         {{0, 0}, {1, 0}, {0.5f, 1}, {1, 0}, {1, 1}, {0.5f, 1}, {0, 0}, {0.5f, 1}, {0, 1}}, 8, {4}},
        {"a degenerate triangle is dropped", {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 1}, {2, 2}}, 8, {4}},
        {"a regular 14-gon fan, pieces of eight", fan(14), 8, {8, 8}},
        {"a regular 14-gon fan, pieces of three", fan(14), 3, std::vector<size_t>(12, 3)},
        {"a regular 8-gon fan in one piece", fan(8), 8, {8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dynamic_array<dynamic_array<Vector2f> > pieces(kMemTempAlloc);
        PolygonTessellator::MergeTrianglesConvex(c.triangles.data(), c.triangles.size(), c.maxVertices, pieces);
        std::vector<size_t> corners;
        double sum = 0.0, expected = 0.0;
        for (const dynamic_array<Vector2f>& piece : pieces)
        {
            corners.push_back(piece.size());
            const Path path(piece.begin(), piece.end());
            EXPECT_GT(Area(path), 0.0) << "counter-clockwise";
            sum += Area(path);
        }
        for (size_t t = 0; t + 2 < c.triangles.size(); t += 3)
            expected += std::fabs(Area({c.triangles[t], c.triangles[t + 1], c.triangles[t + 2]}));
        std::sort(corners.begin(), corners.end());
        EXPECT_EQ(corners, c.corners);
        EXPECT_NEAR(sum, expected, 1e-6);
    }
    dynamic_array<dynamic_array<Vector2f> > none(kMemTempAlloc);
    PolygonTessellator::MergeTrianglesConvex(nullptr, 0, 8, none);
    const Vector2f notFinite[3] = {{0, 0}, {NAN, 0}, {0, 1}};
    PolygonTessellator::MergeTrianglesConvex(notFinite, 3, 8, none);
    EXPECT_TRUE(none.empty());
}
} // namespace
