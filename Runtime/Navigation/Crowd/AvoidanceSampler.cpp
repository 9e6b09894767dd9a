/*
 * Chooses a horizontal velocity for one agent by scoring candidates on how far they stray from the
 * desired and current velocities and how soon they lead to contact. Begin clears the lists and
 * fixes the agent's position, radius and height, which the wall, circle, capsule and box methods
 * read, so it must come first. Those methods fill fixed-size lists in the ground plane, where the
 * y of a Vector2f holds world z. Sample then completes the rectangles, stores the settings that
 * Penalty reads, and searches in ever smaller steps around the best candidate.
 */
#include "Navigation/Crowd/AvoidanceSampler.h"

#include "Navigation/Crowd/ObstacleShapes.h"
#include "Navigation/Mesh/NavMeshGeometry.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// 0.05 squared as the single-precision value 0x3B23D70B.
float TouchDistanceSq()
{
    const uint32_t bits = 0x3B23D70Bu;
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

Vector2f SamplerSub(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
float SamplerLen(const Vector2f& a) { return std::sqrt(Dot(a, a)); }

// Times at which P + t u is at distance radius from the centre; false when never.
bool RayCircle(const Vector2f& P, const Vector2f& u, const Vector2f& centre, float radius, float& t0, float& t1)
{
    const Vector2f s = SamplerSub(centre, P);
    const float uu = Dot(u, u);
    const float e = Dot(u, s);
    const float D = e * e - (Dot(s, s) - radius * radius) * uu;
    if (D < 0.0f)
        return false;
    const float root = std::sqrt(D);
    t0 = (e - root) / uu;
    t1 = (e + root) / uu;
    return true;
}
} // namespace

AvoidanceQualityParams DefaultAvoidanceQuality() { return {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3, 0}; }

// Changes just the sampling pattern and keeps the default weights. Types outside 0 to 4 are
// clamped, so -3 acts as 0 and 9 as 4. Type 1 tries at most 1 + 5 * 2 = 11 candidates in one
// level, types 0 and 4 at most 22 in each of three.
AvoidanceQualityParams AvoidanceQualityForType(int type)
{
    AvoidanceQualityParams q = DefaultAvoidanceQuality();
    static const uint8_t kShape[5][3] = {{7, 3, 3}, {5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    const int t = type < 0 ? 0 : (type > 4 ? 4 : type);
    q.divisions = kShape[t][0], q.rings = kShape[t][1], q.depth = kShape[t][2];
    return q;
}

void AvoidanceSampler::Begin(const Vector3f& position, float radius, float height)
{
    m_CircleCount = m_WallCount = m_RectangleCount = 0;
    m_Position = position;
    m_Radius = radius;
    m_Height = height;
}

void AvoidanceSampler::PutCircle(const Vector3f& position, const Vector3f& velocity, float radius, float weight)
{
    // Entries beyond the capacity are dropped silently, here and in the other lists, so what is
    // put first has priority.
    if (m_CircleCount >= kMaxEntries)
        return;
    // The agent's radius is added to the obstacle's, which lets Penalty treat the agent as a
    // point.
    m_Circles[m_CircleCount++] = {Vector2f(position.x, position.z), Vector2f(velocity.x, velocity.z), radius + m_Radius, weight};
}

// Walls are one-sided: p to q along +x is kept for an agent at lower or equal z and ignored from
// the other side. An agent within the touch distance keeps the wall from either side, and it is
// marked as touching. Swapping p and q therefore changes the behaviour.
void AvoidanceSampler::PutWall(const Vector3f& p, const Vector3f& q)
{
    if (m_WallCount >= kMaxEntries)
        return;
    const Vector2f P(m_Position.x, m_Position.z), a(p.x, p.z), b(q.x, q.z);
    const Vector2f d = SamplerSub(b, a);
    const float dd = Dot(d, d);
    Vector2f nearest = a;
    // A wall of zero length has no direction to project on and is treated as the point a.
    if (dd > 0.0f)
    {
        float t = Dot(SamplerSub(P, a), d) / dd;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        nearest = Vector2f(a.x + d.x * t, a.y + d.y * t);
    }
    const Vector2f off = SamplerSub(P, nearest);
    const bool touching = Dot(off, off) < TouchDistanceSq();
    if (!touching && (P.x - a.x) * (b.y - a.y) - (b.x - a.x) * (P.y - a.y) < 0.0f)
        return;
    // The 0.5 is the time factor by which Penalty divides, so a wall 2 seconds away counts as 4.
    m_Walls[m_WallCount++] = {a, b, 0.5f, uint8_t(touching ? 1 : 0)};
}

// Expects a radius that already includes the agent's. Centre, direction and half length stay zero
// until Sample derives them from start and end.
void AvoidanceSampler::PutRectangle(const Vector2f& start, const Vector2f& end, const Vector3f& velocity, float radius, float weight)
{
    if (m_RectangleCount >= kMaxEntries)
        return;
    Rectangle& r = m_Rectangles[m_RectangleCount++];
    r.start = start;
    r.end = end;
    r.velocity = Vector2f(velocity.x, velocity.z);
    r.centre = Vector2f(0.0f, 0.0f);
    r.direction = Vector2f(0.0f, 0.0f);
    r.halfLength = 0.0f;
    r.radius = radius;
    r.weight = weight;
}

void AvoidanceSampler::PutCapsule(const AvoidanceObstacle& obstacle, const Vector3f& velocity)
{
    Vector2f p0, p1;
    float rho = 0.0f;
    // Just the part of the capsule within the agent's height span matters. No points means no
    // overlap, one gives a circle, and two give a circle at each end with a rectangle between
    // them.
    const int n = SliceCapsule(obstacle.position, obstacle.size, obstacle.axisY, m_Position.y, m_Position.y + m_Height, p0, p1, rho);
    if (n == 0)
        return;
    const Vector3f v3 = velocity;
    auto circle = [&](const Vector2f& p) {
        if (m_CircleCount < kMaxEntries)
            m_Circles[m_CircleCount++] = {p, Vector2f(v3.x, v3.z), rho + m_Radius, 1.0f};
    };
    circle(p0);
    if (n == 2)
    {
        circle(p1);
        PutRectangle(p0, p1, velocity, rho + m_Radius, 1.0f);
    }
}

void AvoidanceSampler::PutBox(const AvoidanceObstacle& obstacle, const Vector3f& velocity)
{
    float corners[8][3];
    OrientedBoxCorners(corners, &obstacle.position.x, &obstacle.size.x, &obstacle.axisX.x, &obstacle.axisY.x, &obstacle.axisZ.x);
    float segments[kMaxBoxSlicePoints * 4];
    Vector2f V[kMaxBoxSlicePoints];
    const int m = BoxSliceSegments(segments, V, corners, m_Position.y, m_Position.y + m_Height, m_Radius);
    // Fewer than three points enclose no area, so the box adds nothing.
    if (m < 3)
        return;
    const Vector2f P(m_Position.x, m_Position.z);
    bool used[kMaxBoxSlicePoints];
    for (int k = 0; k < m; ++k)
    {
        const Vector2f& a = V[k];
        const Vector2f& b = V[(k + 1) % m];
        const Vector2f moveA(segments[k * 4], segments[k * 4 + 1]), moveB(segments[k * 4 + 2], segments[k * 4 + 3]);
        // A side is kept when this sign test puts the agent on its outer side, or when its moved
        // segment is within the touch distance.
        used[k] = (b.y - a.y) * (P.x - a.x) - (P.y - a.y) * (b.x - a.x) <= 0.0f ||
                  PointSegmentDistanceSq2D(moveA, moveB, P) < TouchDistanceSq();
    }
    // Needs all of used filled in, since corner 0 looks at the last side. One kept side gives one
    // rectangle and a circle at both of its ends, which rounds off the corners.
    for (int i = 0; i < m; ++i)
    {
        const int t = i == 0 ? m - 1 : i - 1;
        if (used[t])
            PutRectangle(V[t], V[i], velocity, m_Radius, 1.0f);
        if ((used[i] || used[t]) && m_CircleCount < kMaxEntries)
            m_Circles[m_CircleCount++] = {V[i], Vector2f(velocity.x, velocity.z), m_Radius, 1.0f};
    }
}

// Lower is better. The earliest contact time tmin starts at the horizon, so later contacts have no
// effect. Needs vmax above zero and the derived rectangle fields, both ensured by Sample.
float AvoidanceSampler::Penalty(const Vector2f& c, const Vector2f& v, const Vector2f& dv, float vmax) const
{
    const Vector2f P(m_Position.x, m_Position.z);
    float tmin = m_Horizon;
    for (int i = 0; i < m_CircleCount; ++i)
    {
        const Circle& cir = m_Circles[i];
        const float w = cir.weight;
        // The weight decides how much of the obstacle's own velocity counts. At 1 the motion is
        // simply relative to the obstacle; at 0.5 it is relative to the mean of both current
        // velocities, so each side is expected to do half of the avoiding.
        const Vector2f u(c.x - (w * cir.velocity.x + (1.0f - w) * v.x), c.y - (w * cir.velocity.y + (1.0f - w) * v.y));
        if (Dot(u, u) < 1e-4f)
            continue;
        float t0, t1;
        if (!RayCircle(P, u, cir.position, cir.radius, t0, t1))
            continue;
        // Already overlapping: the time is replaced by twice the ratio of time since entry to time
        // until exit. With -1 and 4 it becomes 0.5, with -4 and 1 it becomes 8, so candidates that
        // leave soon score better.
        if (t0 < 0.0f && t1 > 0.0f)
            t0 = t0 * -2.0f / t1;
        if (t0 >= 0.0f && t0 < tmin)
            tmin = t0;
    }
    for (int i = 0; i < m_RectangleCount; ++i)
    {
        const Rectangle& r = m_Rectangles[i];
        const float w = r.weight;
        const Vector2f u(c.x - (w * r.velocity.x + (1.0f - w) * v.x), c.y - (w * r.velocity.y + (1.0f - w) * v.y));
        float t0 = -FLT_MAX, t1 = FLT_MAX;
        bool hit;
        if (r.halfLength < 1e-6f)
        {
            if (Dot(u, u) < 1e-4f)
                continue;
            hit = RayCircle(P, u, r.centre, r.radius, t0, t1);
        }
        else
        {
            // Intersects the time intervals during which the agent is within the limits along and
            // across the rectangle. If u is too slow on both axes the interval is still unbounded,
            // and narrowed stops that from counting as a hit.
            bool narrowed = false;
            const Vector2f perp(-r.direction.y, r.direction.x);
            const Vector2f rel = SamplerSub(P, r.centre);
            const Vector2f axes[2] = {r.direction, perp};
            const float limits[2] = {r.halfLength, r.radius};
            for (int k = 0; k < 2; ++k)
            {
                const float speed = Dot(u, axes[k]);
                if (std::fabs(speed) <= 1e-6f)
                    continue;
                const float at = Dot(rel, axes[k]);
                float enter = (-limits[k] - at) / speed, exit = (limits[k] - at) / speed;
                if (enter > exit)
                    std::swap(enter, exit);
                t0 = enter > t0 ? enter : t0;
                t1 = exit < t1 ? exit : t1;
                narrowed = true;
            }
            hit = narrowed && t0 <= t1;
        }
        if (!hit)
            continue;
        if (t0 < 0.0f && t1 > 0.0f)
            t0 = t0 * -2.0f / t1;
        float s = 0.0f;
        const Vector2f d = SamplerSub(r.end, r.start);
        const float dd = Dot(d, d);
        if (dd > 0.0f)
        {
            const Vector2f at(P.x + t0 * u.x - r.start.x, P.y + t0 * u.y - r.start.y);
            s = Dot(at, d) / dd;
            s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
        }
        const float mid = 1.0f - 2.0f * s;
        // Weights the hit by its place along the segment: the time is unchanged at the ends and
        // halved in the middle. A hit at t0 = 2 counts as 1 at the centre, which favours going
        // round the nearer end.
        const float m = t0 * (0.5f + 0.5f * mid * mid);
        if (m >= 0.0f && m < tmin)
            tmin = m;
    }
    for (int i = 0; i < m_WallCount; ++i)
    {
        const Wall& wall = m_Walls[i];
        const Vector2f e = SamplerSub(wall.q, wall.p);
        if (wall.touching)
        {
            // Next to a wall, any candidate that does not move strictly away from it counts as
            // immediate contact, including standing still and sliding along it. Nothing can be
            // earlier than 0, so the loop ends.
            if (e.y * c.x - e.x * c.y <= 0.0f)
            {
                tmin = 0.0f;
                break;
            }
            continue;
        }
        // P + t c = p + s e: crossing on the segment (0 <= s <= 1) at t >= 0.
        const float den = c.x * e.y - c.y * e.x;
        if (std::fabs(den) < 1e-6f)
            continue;
        const Vector2f w = SamplerSub(wall.p, P);
        // With P = (0, -2), c = (0, 1) and a wall from (-1, 0) to (1, 0), den is -2, t is 2 and s
        // is 0.5: a hit at the middle of the wall.
        const float t = (w.x * e.y - w.y * e.x) / den;
        const float s = (w.x * c.y - w.y * c.x) / den;
        if (t < 0.0f || s < 0.0f || s > 1.0f)
            continue;
        const float scaled = t / wall.timeFactor;
        tmin = scaled < tmin ? scaled : tmin;
    }
    const Vector2f toDesired = SamplerSub(c, dv), toCurrent = SamplerSub(c, v);
    // The 0.1 keeps the last term finite: contact at time 0 costs 10 times the impact weight, no
    // contact within the horizon about 0.91 times.
    return m_Quality.desiredVelocityWeight * SamplerLen(toDesired) / vmax + m_Quality.currentVelocityWeight * SamplerLen(toCurrent) / vmax +
           m_Quality.impactWeight / (0.1f + tmin * m_InvHorizon);
}

Vector3f AvoidanceSampler::Sample(const Vector3f& velocity, const Vector3f& desiredVelocity, float vmax, float horizon,
                                  const AvoidanceQualityParams& quality, int* outCandidates)
{
    if (outCandidates != nullptr)
        *outCandidates = 0;
    for (int i = 0; i < m_RectangleCount; ++i)
    {
        Rectangle& r = m_Rectangles[i];
        r.centre = Vector2f(0.5f * (r.start.x + r.end.x), 0.5f * (r.start.y + r.end.y));
        const Vector2f d = SamplerSub(r.end, r.start);
        const float L = SamplerLen(d);
        if (L < 1e-6f)
        {
            r.direction = Vector2f(0.0f, 0.0f);
            r.halfLength = 0.0f;
        }
        else
        {
            r.direction = Vector2f(d.x / L, d.y / L);
            r.halfLength = 0.5f * L;
        }
    }
    m_Quality = quality;
    m_InvSpeedLimit = vmax > 0.0f ? 1.0f / vmax : 0.0f;
    m_Horizon = horizon;
    m_InvHorizon = horizon > 0.0f ? 1.0f / horizon : 0.0f;
    // Rectangles need no test of their own, because PutCapsule and PutBox add them alongside
    // circles. The desired velocity is returned as given, including its y, whereas a sampled
    // result has y = 0.
    if (horizon < 1e-5f || (m_WallCount == 0 && m_CircleCount == 0))
        return desiredVelocity;
    if (vmax < 1e-5f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const int nd = quality.divisions < 1 ? 1 : (quality.divisions > 7 ? 7 : quality.divisions);
    const int nr = quality.rings < 1 ? 1 : (quality.rings > 3 ? 3 : quality.rings);
    // Sized for the clamped maximum of 7 directions on 3 rings plus the centre; raising either
    // clamp requires a larger array.
    Vector2f pattern[1 + 7 * 3];
    int count = 0;
    pattern[count++] = Vector2f(0.0f, 0.0f);
    const float da = 6.2831855f / float(nd);
    const float a0 = std::atan2(desiredVelocity.z, desiredVelocity.x);
    for (int j = 0; j < nr; ++j)
    {
        // Rings run from the outside in, with radii 1, 2/3 and 1/3 for three rings. Odd rings are
        // turned by half a step so that their points fall between those of their neighbours, and
        // the first direction follows the desired velocity.
        const float radius = float(nr - j) / float(nr);
        const float start = a0 + ((j & 1) ? da * 0.5f : 0.0f);
        for (int k = 0; k < nd; ++k)
        {
            const float a = start + float(k) * da;
            pattern[count++] = Vector2f(std::cos(a) * radius, std::sin(a) * radius);
        }
    }
    const Vector2f v(velocity.x, velocity.z), dv(desiredVelocity.x, desiredVelocity.z);
    float cr = (1.0f - quality.velocityBias) * vmax;
    // The start is the scaled desired velocity plus a small sideways shift, so candidates to the
    // left and right are not mirror images. A bias of 0.5 with dv = (2, 0) starts at (1, -0.08).
    Vector2f res(quality.velocityBias * dv.x + 0.04f * dv.y, quality.velocityBias * dv.y - 0.04f * dv.x);
    int candidates = 0;
    const float limit = (vmax + 0.001f) * (vmax + 0.001f);
    for (int level = 0; level < quality.depth; ++level)
    {
        Vector2f best(0.0f, 0.0f);
        float bestPenalty = FLT_MAX;
        for (int k = 0; k < count; ++k)
        {
            Vector2f c;
            // The first level tries the desired velocity itself in place of the centre, without
            // the length test. On later levels entry 0 is the previous winner.
            if (k == 0 && level == 0)
                c = dv;
            else
            {
                c = Vector2f(res.x + cr * pattern[k].x, res.y + cr * pattern[k].y);
                if (Dot(c, c) > limit)
                    continue;
            }
            const float penalty = Penalty(c, v, dv, vmax);
            ++candidates;
            // The strict comparison lets the earlier candidate win a tie, so the desired velocity
            // is preferred on the first level.
            if (penalty < bestPenalty)
            {
                bestPenalty = penalty;
                best = c;
            }
        }
        res = best;
        // Each level searches half as widely around the last winner: a bias of 0.7 and vmax 4 give
        // radii of 1.2, 0.6 and 0.3.
        cr *= 0.5f;
    }
    if (outCandidates != nullptr)
        *outCandidates = candidates;
    return Vector3f(res.x, 0.0f, res.y);
}
