#pragma once
#include <iterator>   // DynamicArray.h uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Math/Vector2.h"
#include <cstdint>

// One point of an outline, in mask units (x right, y up).
struct ContourPoint
{
    float x, y;
    float nx, ny;          // normal, pointing away from the enclosed region
    int32_t convexity;     // −1 convex, +1 reflex
    float error;           // removal costs charged to this point
    float cost;            // −1: may not be removed
    float push;            // how far the neighbours move when this convex point is removed

    ContourPoint() : x(0), y(0), nx(0), ny(0), convexity(0), error(0), cost(0), push(0) {}
    ContourPoint(float px, float py) : x(px), y(py), nx(0), ny(0), convexity(0), error(0), cost(0), push(0) {}
    Vector2f Position() const { return Vector2f(x, y); }
    Vector2f Normal() const { return Vector2f(nx, ny); }
};
static_assert(sizeof(ContourPoint) == 32, "ContourPoint is a 32-byte record");

enum OutlineSide
{
    kOutlineSideLeft = 1,
    kOutlineSideRight = 2,
    kOutlineSideTop = 4,
    kOutlineSideBottom = 8
};

enum
{
    kOutlineSignOuter = 43,   // '+'
    kOutlineSignHole = 45     // '-'
};

// One closed outline: outer contours run counter-clockwise and holes clockwise, so the enclosed
// region is always on the left.
class OutlineContour
{
public:
    typedef dynamic_array<ContourPoint> Points;

    Points m_Points;
    int m_Width = 0;
    int m_Height = 0;
    int m_Sign = kOutlineSignOuter;
    float m_Area = 0.0f;
    float m_MinX = 0.0f, m_MinY = 0.0f, m_MaxX = 0.0f, m_MaxY = 0.0f;
    Points m_BasePoints;
    dynamic_array<int> m_Dirty;

    OutlineContour() : m_Points(kMemDefault), m_BasePoints(kMemDefault), m_Dirty(kMemDefault) {}

    int GetPointCount() const { return int(m_Points.size()); }
    ContourPoint& Point(int i) { int n = GetPointCount(); return m_Points[size_t(((i % n) + n) % n)]; }
    const ContourPoint& Point(int i) const { int n = GetPointCount(); return m_Points[size_t(((i % n) + n) % n)]; }

    void SetSize(int width, int height);
    void UpdateBounds();
    void ComputeNormal(int i);
    void ComputeConvexity(int i);
    void ComputeConvexCost(int i);
    void ComputeReflexCost(int i);
    int FindCheapestVertex() const;
    bool RemoveOneVertex();
    bool IntersectsContour(const Vector2f& a, const Vector2f& b) const;
    void ClipToBounds(int side);
    // Rebuilds the points from the base points and thins them: method 1 removes vertices, any
    // other method refines from the two farthest points.
    void Simplify(float reduction, int method);
    int FindFarthestVertex(int from) const;
    // Keeps the corners and the chain points that stand out, computes normals and moves every
    // point `offset` along its normal.
    void Preprocess(float offset);

private:
    void SplitChain(int start, int end, dynamic_array<int>& out) const;
    void RemoveVertices(int target);
    void Refine(int target);
};

bool SegmentsIntersect(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d);
float PointSegmentDistance(const Vector2f& p, const Vector2f& a, const Vector2f& b);
void RemoveCollinearPoints(OutlineContour::Points& points, float limit);
// Where p–q crosses one side of the contour's bounds.
Vector2f IntersectSide(const OutlineContour& bounds, const Vector2f& p, const Vector2f& q, int side);
// Direction code 0..7 of a vector from the signs of its components, −1 for the zero vector.
int OutlineDirectionCode(float dx, float dy);
