#pragma once
// The plain records of baked light probes that the asset stores and the render loops read: the
// cells of the tetrahedralization, each probe's occlusion by one baked light, and the search that
// walks the cells to the one containing a position. Kept free of the asset so the loops' per-frame
// snapshot can point straight into the asset's arrays.

#include "Math/Vector3.h"

#include <cstdint>

// 3 rows × 4 columns.
struct Matrix3x4f
{
    float e[3][4];
};

// One cell: an inner tetrahedron, or (indices[3] < 0) an outer cell swept from a hull triangle
// along the probes' hull rays: -1 marks a cubic in the sweep parameter, other negatives a quadratic.
struct Tetrahedron
{
    int32_t indices[4];    // corners (probe indices)
    int32_t neighbors[4];  // the cell across the face opposite corner k
    Matrix3x4f matrix;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(Tetrahedron) == 80, "cells are 80 bytes");

// The fraction of one baked light that reaches a probe. The stored form keeps both values as
// lists of at most one element; a fresh entry names light -2 at full strength.
struct LightProbeOcclusion
{
    int32_t m_BakedLightIndex = -2;
    float m_Occlusion = 1.0f;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The arrays one search reads (the asset's or a snapshot's).
struct LightProbeSearchData
{
    const Tetrahedron* cells = nullptr;
    int32_t cellCount = 0;
    const Vector3f* positions = nullptr;
    int32_t positionCount = 0;
    const Vector3f* hullRays = nullptr;
    int32_t hullRayCount = 0;
};

// One real root of t³ + a·t² + b·t + c = 0 (the largest when there are three), in double precision.
float CubicRoot(double a, double b, double c);
// A root of a·t² + b·t + c = 0 with tolerance 1e-5 (0 when there is none).
float QuadraticRoot(float a, float b, float c);
// Both roots and their number (0 without a root, 1 for the linear case, 2 otherwise).
int QuadraticRoots(float a, float b, float c, float& root0, float& root1);
// The barycentric coordinates of q in the triangle (w0 for q0, w1 for q1, then 1 - w0 - w1).
void TriangleBarycentric(const Vector3f& q, const Vector3f& q0, const Vector3f& q1, const Vector3f& q2, float out[3]);

// The weights of one cell for a position (outer cells also give the sweep parameter t). Corner
// indices outside the arrays read as the origin; the cell index must be in range.
void GetTetrahedronWeights(const LightProbeSearchData& data, int cell, const Vector3f& position, float weights[4], float& t);

// Walks from `index` (a start outside the cells starts at 0) to the cell containing the position.
// Leaves `index` on the cell whose weights it reports, also when the step limit, a walk going back
// and forth, or a neighbour outside the cells ends it. No cells: index 0, weights and t untouched.
// Returns the number of cells visited.
int FindTetrahedronWeights(const LightProbeSearchData& data, const Vector3f& position, int& index, float weights[4], float& t);
