// Chooses one crowd member's velocity for the frame: candidates in rings around a biased copy of
// the desired velocity, the one of least penalty (distance to the desired and current velocity,
// nearness of the first predicted contact with a member, an obstacle or a wall) refined over
// levels. All geometry is in the x-z plane; the record is flat, one per job of the crowd update.
#pragma once

#include "Math/Vector2.h"
#include "Math/Vector3.h"

#include <cstdint>

struct AvoidanceQualityParams
{
    float velocityBias;
    float desiredVelocityWeight;
    float currentVelocityWeight;
    float impactWeight;
    uint8_t divisions;
    uint8_t rings;
    uint8_t depth;
    uint8_t spare;
};

// The table a new crowd starts with (entry 0 for every type) and the navigation manager's
// entries 1 to 4.
AvoidanceQualityParams DefaultAvoidanceQuality();
AvoidanceQualityParams AvoidanceQualityForType(int type);

// An obstacle as the crowd records it.
struct AvoidanceObstacle
{
    Vector3f position;
    Vector3f size;
    Vector3f axisX, axisY, axisZ;
};

class AvoidanceSampler
{
public:
    static constexpr int kMaxEntries = 104;

    struct Circle
    {
        Vector2f position, velocity;
        float radius, weight;
    };
    struct Wall
    {
        Vector2f p, q;
        float timeFactor;
        uint8_t touching;
    };
    struct Rectangle
    {
        Vector2f start, end, velocity, centre, direction;
        float halfLength, radius, weight;
    };

    void Begin(const Vector3f& position, float radius, float height);
    void PutCircle(const Vector3f& position, const Vector3f& velocity, float radius, float weight);
    void PutWall(const Vector3f& p, const Vector3f& q);
    void PutCapsule(const AvoidanceObstacle& obstacle, const Vector3f& velocity);
    void PutBox(const AvoidanceObstacle& obstacle, const Vector3f& velocity);
    // The new velocity (y 0) and the number of candidates evaluated.
    Vector3f Sample(const Vector3f& velocity, const Vector3f& desiredVelocity, float speedLimit, float horizon,
                    const AvoidanceQualityParams& quality, int* outCandidates);

    int CircleCount() const { return m_CircleCount; }
    int WallCount() const { return m_WallCount; }
    int RectangleCount() const { return m_RectangleCount; }
    const Circle& CircleAt(int i) const { return m_Circles[i]; }
    const Wall& WallAt(int i) const { return m_Walls[i]; }
    const Rectangle& RectangleAt(int i) const { return m_Rectangles[i]; }

private:
    void PutRectangle(const Vector2f& start, const Vector2f& end, const Vector3f& velocity, float radius, float weight);
    float Penalty(const Vector2f& c, const Vector2f& v, const Vector2f& dv, float vmax) const;

    Circle m_Circles[kMaxEntries];
    Wall m_Walls[kMaxEntries];
    Rectangle m_Rectangles[kMaxEntries];
    AvoidanceQualityParams m_Quality = {};
    Vector3f m_Position;
    float m_Radius = 0.0f, m_Height = 0.0f;
    float m_Horizon = 0.0f, m_InvHorizon = 0.0f, m_InvSpeedLimit = 0.0f;
    int m_CircleCount = 0, m_WallCount = 0, m_RectangleCount = 0;
};
