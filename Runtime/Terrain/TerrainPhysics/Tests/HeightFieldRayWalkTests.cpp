// The height field's ray cast walks the cells under the ray from grid line to grid line; here it is
// checked against every triangle of the field tested in double precision (the nearest crossing,
// edges included): the same hits and misses and distances, and the same triangle wherever one
// triangle is nearest by a clear margin and the crossing is not on its edge. The rays: downward at random points and on grid lines
// and vertices, slanted from above, long grazing rays across the whole field (some rising), rays
// from below, rays cut short, rays starting over the field and leaving it, on a field with
// unequal, one with negative cell sizes.
#include "Platform/PhysicsKit/BulletHeightFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
struct Lcg
{
    uint32_t state;
    double Next(double lo, double hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * double(state >> 8) / 16777216.0;
    }
};

struct D3
{
    double x, y, z;
};
D3 Sub(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Every triangle of the field, in double precision: the nearest crossing within the length, its
// triangle, and how much farther the nearest crossing of any other triangle lies.
struct Crossing
{
    bool hit = false;
    double t = 0, margin = 1e30;
    double inside = 0;  // the nearest crossing's least barycentric coordinate (0 on an edge)
    uint32_t triangle = 0;
};

Crossing EveryTriangle(const PxHeightFieldGeometry& g, const PxVec3& o, const PxVec3& d, double length)
{
    const PxHeightField& field = *g.heightField;
    const uint32_t rows = field.getNbRows(), columns = field.getNbColumns();
    const auto vertex = [&](uint32_t r, uint32_t c) {
        return D3{double(r) * g.rowScale, double(field.getSample(r, c).height) * g.heightScale, double(c) * g.columnScale};
    };
    const D3 origin{o.x, o.y, o.z}, dir{d.x, d.y, d.z};
    Crossing best;
    double second = 1e30;
    for (uint32_t c = 0; c + 1 < columns; ++c)
        for (uint32_t r = 0; r + 1 < rows; ++r)
        {
            const D3 a = vertex(r, c), b = vertex(r + 1, c), cc = vertex(r + 1, c + 1), dd = vertex(r, c + 1);
            const D3 corners[2][3] = {{a, b, cc}, {a, cc, dd}};
            for (int k = 0; k < 2; ++k)
            {
                const D3 e1 = Sub(corners[k][1], corners[k][0]), e2 = Sub(corners[k][2], corners[k][0]);
                const D3 p = Cross(dir, e2);
                const double det = Dot(e1, p);
                if (det == 0)
                    continue;
                const D3 s = Sub(origin, corners[k][0]);
                const double u = Dot(s, p) / det;
                const D3 q = Cross(s, e1);
                const double v = Dot(dir, q) / det;
                const double t = Dot(e2, q) / det;
                if (u < 0 || v < 0 || u + v > 1 || t < 0 || t > length)
                    continue;
                if (!best.hit || t < best.t)
                {
                    second = best.hit ? best.t : second;
                    best.hit = true;
                    best.t = t;
                    best.inside = std::fmin(std::fmin(u, v), 1 - u - v);
                    best.triangle = 2 * (c * (rows - 1) + r) + uint32_t(k);
                }
                else
                    second = std::fmin(second, t);
            }
        }
    best.margin = second - best.t;
    return best;
}

int16_t Height(uint32_t r, uint32_t c)
{
    return int16_t(2000.0 * std::sin(0.31 * r) * std::cos(0.17 * c) + 13.0 * double((r * 7 + c * 3) % 11));
}

struct FieldCase
{
    const char* name;
    float heightScale, rowScale, columnScale;
};

class HeightFieldRays : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(HeightFieldRays, TheCellWalkHitsWhatEveryTriangleSays)
{
    const FieldCase& fieldCase = GetParam();
    const uint32_t rows = 41, columns = 29;
    std::vector<PxHeightFieldSample> samples(size_t(rows) * columns);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            samples[size_t(r) * columns + c].height = Height(r, c);
    PxHeightFieldDesc desc;
    desc.nbRows = rows;
    desc.nbColumns = columns;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    desc.samples.count = rows * columns;
    BulletHeightField* field = BulletCreateHeightField(desc);
    ASSERT_NE(field, nullptr);
    const PxHeightFieldGeometry geometry(field, 0, fieldCase.heightScale, fieldCase.rowScale, fieldCase.columnScale);
    const double sx = double(rows - 1) * fieldCase.rowScale, sz = double(columns - 1) * fieldCase.columnScale;
    const double top = 2200.0 * fieldCase.heightScale;

    struct Ray
    {
        PxVec3 origin, dir;
        float length;
    };
    std::vector<Ray> rays;
    Lcg random{7};
    auto add = [&](double ox, double oy, double oz, double dx, double dy, double dz, float length) {
        const double n = std::sqrt(dx * dx + dy * dy + dz * dz);
        rays.push_back(Ray{PxVec3(float(ox), float(oy), float(oz)), PxVec3(float(dx / n), float(dy / n), float(dz / n)), length});
    };
    for (int i = 0; i < 200; ++i)  // straight down at random points, also beyond the field
        add(random.Next(-0.1, 1.1) * sx, top + 1.0, random.Next(-0.1, 1.1) * sz, 0, -1, 0, 1e4f);
    for (uint32_t r = 0; r < rows; r += 3)  // down on grid lines and vertices
        for (uint32_t c = 0; c < columns; c += 4)
        {
            add(r * double(fieldCase.rowScale), top + 1.0, (c + 0.37) * fieldCase.columnScale, 0, -1, 0, 1e4f);
            add(r * double(fieldCase.rowScale), top + 1.0, c * double(fieldCase.columnScale), 0, -1, 0, 1e4f);
        }
    for (int i = 0; i < 200; ++i)  // slanted from above
        add(random.Next(0, 1) * sx, top + random.Next(0.5, 5), random.Next(0, 1) * sz, random.Next(-1, 1), -random.Next(0.2, 1),
            random.Next(-1, 1), 1e4f);
    for (int i = 0; i < 100; ++i)  // grazing across the field from outside, some rising
        add(-0.2 * sx, random.Next(-0.5, 1.0) * top, random.Next(0, 1) * sz, sx * 1.4, random.Next(-0.6, 0.2) * top,
            random.Next(-0.5, 0.5) * sz, 1e4f);
    for (int i = 0; i < 50; ++i)  // along a grid line, grazing
        add(double(1 + i % (rows - 2)) * fieldCase.rowScale, random.Next(0, 1) * top, -0.1 * sz, 0, random.Next(-0.4, 0) * top, sz, 1e4f);
    for (int i = 0; i < 50; ++i)  // from below, up
        add(random.Next(0, 1) * sx, -top - 1.0, random.Next(0, 1) * sz, random.Next(-0.3, 0.3), 1, random.Next(-0.3, 0.3), 1e4f);
    for (int i = 0; i < 50; ++i)  // cut short
        add(random.Next(0, 1) * sx, top + 1.0, random.Next(0, 1) * sz, random.Next(-1, 1), -1, random.Next(-1, 1),
            float(random.Next(0.5, 2.5) * top));

    int hits = 0, misses = 0, sameTriangle = 0;
    for (size_t i = 0; i < rays.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Ray& ray = rays[i];
        float distance = 0, u = 0, v = 0;
        PxVec3 normal;
        PxU32 triangle = 0;
        const bool found = BulletRaycastHeightField(geometry, ray.origin, ray.dir, ray.length, distance, normal, triangle, u, v);
        const Crossing expected = EveryTriangle(geometry, ray.origin, ray.dir, ray.length);
        ASSERT_EQ(found, expected.hit);
        if (!found)
        {
            ++misses;
            continue;
        }
        ++hits;
        const double tolerance = 1e-4 * (1.0 + expected.t);
        EXPECT_NEAR(distance, expected.t, tolerance);
        EXPECT_LE(normal.dot(ray.dir), 0.0f);
        // The triangle is the same unless another lies about as near, or the crossing lies on an
        // edge (where the walk's edge allowance may give the neighbour).
        if (expected.margin > 1e-3 && expected.inside > 1e-4)
        {
            EXPECT_EQ(triangle, expected.triangle);
            ++sameTriangle;
        }
    }
    EXPECT_GT(hits, 400);
    EXPECT_GT(misses, 40);
    EXPECT_GT(sameTriangle, 300);
    field->release();
}

INSTANTIATE_TEST_SUITE_P(Fields, HeightFieldRays,
                         ::testing::Values(FieldCase{"unequal", 0.002f, 0.75f, 1.25f}, FieldCase{"negative", 0.003f, -0.5f, 0.8f},
                                           FieldCase{"coarse", 0.01f, 3.0f, 2.5f}),
                         [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });
}  // namespace
