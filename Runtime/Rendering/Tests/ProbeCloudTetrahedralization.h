#pragma once
// Builds the stored light-probe geometry of a random probe cloud from CGAL's Delaunay
// tetrahedralization: inner tetrahedra with their weight matrices, and one outer cell per hull
// triangle, swept along hull rays (from the cloud's centroid through each hull probe) with
// the cubic (or quadratic) in the sweep parameter written as affine functions of the position.
// Shared by the light probe tests and the probe walk benchmark.

#include "Rendering/Lighting/LightProbes.h"

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_cell_base_with_info_3.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>

#include <cmath>
#include <utility>
#include <vector>

namespace probecloud
{
typedef CGAL::Exact_predicates_inexact_constructions_kernel Kernel;
typedef CGAL::Triangulation_vertex_base_with_info_3<int, Kernel> VertexBase;
typedef CGAL::Triangulation_cell_base_with_info_3<int, Kernel> CellBase;
typedef CGAL::Triangulation_data_structure_3<VertexBase, CellBase> DataStructure;
typedef CGAL::Delaunay_triangulation_3<Kernel, DataStructure> Delaunay;
typedef Kernel::Point_3 Point;

inline double Det(const double a[3], const double b[3], const double c[3])
{
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}
inline void CrossD(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
inline double DotD(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Fills `out` (positions, hull rays, cells) from the points; `delaunay` keeps CGAL's own
// triangulation (for the benchmark's anchor).
inline void Build(const std::vector<Vector3f>& points, LightProbeTetrahedralization& out, Delaunay& delaunay)
{
    std::vector<std::pair<Point, int> > input;
    for (size_t i = 0; i < points.size(); ++i)
        input.emplace_back(Point(points[i].x, points[i].y, points[i].z), (int)i);
    delaunay.clear();
    delaunay.insert(input.begin(), input.end());

    out.positions = points;
    out.hullRays.assign(points.size(), Vector3f(0, 0, 0));
    out.tetrahedra.clear();
    int index = 0;
    for (auto c = delaunay.all_cells_begin(); c != delaunay.all_cells_end(); ++c)
        c->info() = index++;
    out.tetrahedra.resize((size_t)index);

    Vector3f centroid(0, 0, 0);
    for (const Vector3f& p : points)
        centroid = centroid + p;
    centroid = centroid * (1.0f / (float)points.size());

    // Hull triangles with outward winding: (v0, v1, v2) such that (V2 - V0) × (V1 - V0) points out.
    struct Outer
    {
        int cell;
        int v[3];
        CellBase* handle;
    };
    std::vector<Outer> outers;
    std::vector<double> rays(points.size() * 3, 0.0);
    for (auto c = delaunay.all_cells_begin(); c != delaunay.all_cells_end(); ++c)
    {
        Tetrahedron& tet = out.tetrahedra[(size_t)c->info()];
        if (!delaunay.is_infinite(c))
        {
            for (int k = 0; k < 4; ++k)
            {
                tet.indices[k] = c->vertex(k)->info();
                tet.neighbors[k] = c->neighbor(k)->info();
            }
            const Vector3f o = points[(size_t)tet.indices[3]];
            double m[3][3];
            for (int k = 0; k < 3; ++k)
            {
                const Vector3f e = points[(size_t)tet.indices[k]] - o;
                m[0][k] = e.x, m[1][k] = e.y, m[2][k] = e.z;
            }
            const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                {
                    const int r1 = (k + 1) % 3, r2 = (k + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                    tet.matrix.e[r][k] = (float)((m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det);
                }
            for (int r = 0; r < 3; ++r)
                tet.matrix.e[r][3] = 0.0f;
            continue;
        }
        const int infinite = c->index(delaunay.infinite_vertex());
        Outer outer;
        outer.cell = c->info();
        int n = 0;
        for (int k = 0; k < 4; ++k)
            if (k != infinite)
                outer.v[n++] = k;
        const Vector3f v0 = points[(size_t)c->vertex(outer.v[0])->info()];
        const Vector3f v1 = points[(size_t)c->vertex(outer.v[1])->info()];
        const Vector3f v2 = points[(size_t)c->vertex(outer.v[2])->info()];
        Vector3f normal = Cross(v2 - v0, v1 - v0);
        if (Dot(centroid - v0, normal) > 0.0f)
        {
            std::swap(outer.v[1], outer.v[2]);
            normal = normal * -1.0f;
        }
        tet.indices[3] = -1;
        tet.neighbors[3] = c->neighbor(infinite)->info();
        for (int k = 0; k < 3; ++k)
        {
            tet.indices[k] = c->vertex(outer.v[k])->info();
            tet.neighbors[k] = c->neighbor(outer.v[k])->info();
        }
        const double length = std::sqrt((double)Dot(normal, normal));
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                rays[(size_t)tet.indices[k] * 3 + (size_t)a] += (a == 0 ? normal.x : (a == 1 ? normal.y : normal.z)) / length;
        outers.push_back(outer);
    }
    // Radial rays (from the cloud's centroid through each hull probe): the swept hull triangles
    // are the hull triangles scaled about the centroid, so the outer cells tile the outside.
    for (size_t i = 0; i < points.size(); ++i)
        if (rays[i * 3] != 0.0 || rays[i * 3 + 1] != 0.0 || rays[i * 3 + 2] != 0.0)
            out.hullRays[i] = points[i] - centroid;
    // det(Q1 - Q0, Q2 - Q0, q - Q0) with Qk = Vk + t Rk, as k3 t³ + k2 t² + k1 t + k0, each an
    // affine function of q.
    for (const Outer& outer : outers)
    {
        Tetrahedron& tet = out.tetrahedra[(size_t)outer.cell];
        double V[3][3], R[3][3];
        for (int k = 0; k < 3; ++k)
        {
            const Vector3f p = points[(size_t)tet.indices[k]], r = out.hullRays[(size_t)tet.indices[k]];
            V[k][0] = p.x, V[k][1] = p.y, V[k][2] = p.z;
            R[k][0] = r.x, R[k][1] = r.y, R[k][2] = r.z;
        }
        double A[3], a[3], B[3], b[3], c[3];
        for (int i = 0; i < 3; ++i)
        {
            A[i] = V[1][i] - V[0][i];
            a[i] = R[1][i] - R[0][i];
            B[i] = V[2][i] - V[0][i];
            b[i] = R[2][i] - R[0][i];
            c[i] = -R[0][i];
        }
        double AxB[3], Axb[3], axB[3], axb[3], mid[3];
        CrossD(A, B, AxB);
        CrossD(A, b, Axb);
        CrossD(a, B, axB);
        CrossD(a, b, axb);
        for (int i = 0; i < 3; ++i)
            mid[i] = Axb[i] + axB[i];
        const double k3 = DotD(axb, c);
        // Rows: (vector part, constant part) of k2, k1, k0.
        const double* vectors[3] = {axb, mid, AxB};
        const double constants[3] = {-DotD(axb, V[0]) + DotD(mid, c), -DotD(mid, V[0]) + DotD(AxB, c), -DotD(AxB, V[0])};
        const bool cubic = std::fabs(k3) > 1e-9;
        const double scale = cubic ? 1.0 / k3 : 1.0;
        if (!cubic)
            tet.indices[3] = -2;
        for (int r = 0; r < 3; ++r)
        {
            for (int i = 0; i < 3; ++i)
                tet.matrix.e[r][i] = (float)(vectors[r][i] * scale);
            tet.matrix.e[r][3] = (float)(constants[r] * scale);
        }
    }
}
}  // namespace probecloud
