#pragma once
#include "Math/Vector3.h"
#include "Math/Quaternion.h"

class Matrix4x4f;

// Axis-aligned box given by its centre and half-size per axis. A zero extent marks "no bounds"
// where a routine says so.
class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() = default;
    AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    void SetCenterAndExtent(const Vector3f& c, const Vector3f& e) { m_Center = c; m_Extent = e; }

    // x varies fastest, then y, then z: (−,−,−), (+,−,−), (−,+,−), (+,+,−), (−,−,+), ...
    void GetCorners(Vector3f out[8]) const;
    // Faces included.
    bool ContainsPoint(const Vector3f& p) const;

    bool operator==(const AABB& b) const { return m_Center == b.m_Center && m_Extent == b.m_Extent; }

    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }
};

// Box given by its minimum and maximum corners; reset state is min = +inf, max = −inf.
class MinMaxAABB
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    MinMaxAABB() { Init(); }
    MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Init()
    {
        m_Min = Vector3f::infinityVec;
        m_Max = -Vector3f::infinityVec;
    }
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }
    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
    Vector3f GetCenter() const { return (m_Max + m_Min) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }

    // Circles each z face: (min.x, min.y), (max.x, min.y), (max.x, max.y), (min.x, max.y),
    // first at min.z, then at max.z.
    void GetCorners(Vector3f out[8]) const;
};

inline AABB ToAABB(const MinMaxAABB& box) { return AABB(box.GetCenter(), box.GetExtent()); }
