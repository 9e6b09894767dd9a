// The crowd's frame: path maintenance, neighbours and walls, corners and steering, velocity
// planning and integration, collision resolution, moving on the surface, off-mesh links and the
// measured velocity, in the update's order.
#include "Navigation/Crowd/CrowdManager.h"

#include "Foundation/Jobs/JobFence.h"

#include "Navigation/Crowd/ObstacleShapes.h"
#include "Navigation/HeightMeshQuery.h"
#include "Navigation/Mesh/NavMeshGeometry.h"

#include <algorithm>
#include <cfloat>
#include <limits>
#include <utility>
#include <cmath>
#include <cstring>

namespace
{
// Bits tested in cornerFlags, which CollectCorners fills: 2 marks the corner that ends the path, 4
// the one where an off-mesh link begins.
constexpr uint8_t kMoveCornerEnd = 2, kMoveCornerOffMesh = 4;

float Length2D(const Vector3f& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
float Distance2DOf(const Vector3f& a, const Vector3f& b) { return Length2D(a - b); }
Vector3f Flat(const Vector3f& v) { return Vector3f(v.x, 0.0f, v.z); }
// Height is dropped before the length is taken. Two points on the same vertical give the zero
// vector instead of a division by zero, so callers need no check.
Vector3f Direction2D(const Vector3f& from, const Vector3f& to)
{
    const Vector3f d = Flat(to - from);
    const float len = Length2D(d);
    return len > 0.0f ? d * (1.0f / len) : Vector3f(0.0f, 0.0f, 0.0f);
}
// The share of a push or of avoidance that falls on the member asking. Equal priorities split it
// 0.5 and 0.5; otherwise the member with the lower number takes 1 and the one with the higher
// number 0, so the shares of a pair add up to 1.
float PriorityFactor(uint8_t mine, uint8_t theirs) { return mine == theirs ? 0.5f : (theirs > mine ? 1.0f : 0.0f); }
} // namespace

// Uses the corners collected last, so it is as fresh as the latest CollectCorners call. Infinity
// means the length is unknown, and comparisons such as the stopping distance test in Steer then
// fail, as they should for a path whose end is not in view.
float CrowdManager::EstimateRemainingDistance(const CrowdMember& m) const
{
    const float inf = std::numeric_limits<float>::infinity();
    if (m.cornerCount > 0)
    {
        // Without the end flag on the last corner the path goes on past the corners held, and a
        // sum over them would be too short.
        if ((m.cornerFlags[m.cornerCount - 1] & kMoveCornerEnd) == 0)
            return inf;
        float sum = Magnitude(m.cornerPoints[0] - m.position);
        for (int k = 1; k < m.cornerCount; ++k)
            sum += Magnitude(m.cornerPoints[k] - m.cornerPoints[k - 1]);
        return sum;
    }
    // With no corners but one polygon in the corridor, the straight line to the target stands in
    // for the path.
    if (m.corridor.Count() == 1)
    {
        const float* t = m.corridor.Target();
        return Magnitude(Vector3f(t[0], t[1], t[2]) - m.position);
    }
    return inf;
}

// Collects candidates from the grid, drops those that cannot matter within the prediction time and
// keeps the eight soonest to meet. Stored indices follow the grid's ids: below m_ActiveCount an
// active member, from there on an active obstacle shifted by m_ActiveCount. They hold for this
// frame only, since the active lists are rebuilt each update.
void CrowdManager::FindNeighbours(int a)
{
    const int i = m_Active[a];
    CrowdMember& m = m_Members[i];
    m.neighbourCount = 0;
    if (m.moveState == 2 || (m.params.updateFlags & 1) == 0)
        return;
    // The farthest the member can reach in the prediction time: 2 s at a maximum speed of 3.5 with
    // radius 0.5 gives 7.5 to each side.
    const float R = m_PredictionTime * m.params.maxSpeed + m.params.radius;
    const float box[4] = {m.position.x - R, m.position.z - R, m.position.x + R, m.position.z + R};
    // The search is capped at 64 ids and kept has the same size, so the filter loop cannot overrun
    // it.
    uint16_t ids[64];
    const int found = m_Grid->FindInBox(box, ids, 64);
    const float dlen = Magnitude(m.desiredVelocity);
    const bool heading = dlen > 0.01f;
    const Vector3f h = heading ? Vector3f(m.desiredVelocity.x / dlen, 0.0f, m.desiredVelocity.z / dlen) : Vector3f(0, 0, 0);
    CrowdNeighbour kept[64];
    int keptCount = 0;
    for (int k = 0; k < found; ++k)
    {
        const int id = ids[k];
        Vector3f pos, vel;
        float radius, bottom, top;
        if (id < m_ActiveCount)
        {
            const CrowdMemberView& b = m_Views[id];
            // A neighbour with a lower priority number is left out, as its PriorityFactor would be
            // 0. Lists can therefore be one-sided: it may list this member while this member does
            // not list it, which PlanVelocity allows for.
            if (id == a || b.priority < m.params.priority)
                continue;
            pos = b.position, vel = b.velocity, radius = b.radius;
            bottom = b.position.y, top = b.position.y + b.height;
        }
        else if (id - m_ActiveCount < m_ActiveObstacleCount)
        {
            const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[id - m_ActiveCount]];
            pos = o.position, vel = o.velocity;
            // The circle around the obstacle's footprint: half extents of 3 and 4 give a radius of
            // 5.
            radius = std::sqrt(o.boundsHalfExtents.x * o.boundsHalfExtents.x + o.boundsHalfExtents.z * o.boundsHalfExtents.z);
            bottom = o.position.y - o.boundsHalfExtents.y, top = o.position.y + o.boundsHalfExtents.y;
        }
        else
            continue;
        const Vector3f d = Flat(pos - m.position);
        // Anything further behind the heading than both radii together is ignored. A member with
        // almost no desired velocity has no heading and looks all round.
        if (heading && d.x * h.x + d.z * h.z < -(radius + m.params.radius))
            continue;
        // Vertical spans that do not meet cannot collide, for example members on two floors of a
        // building.
        if (m.position.y + m.params.height < bottom || top < m.position.y)
            continue;
        // The earliest possible contact, as if both closed head-on: 7 apart with radii of 0.5 each
        // leaves a gap of 6, and speeds of 2 and 4 cover it in 1 s. Overlapping pairs come out
        // negative and so sort first.
        const float t = (Length2D(d) - radius - m.params.radius) / (Magnitude(vel) + m.params.maxSpeed);
        if (t > m_PredictionTime)
            continue;
        kept[keptCount++] = {id, t};
    }
    const int n = keptCount < CrowdMember::kMaxNeighbours ? keptCount : CrowdMember::kMaxNeighbours;
    std::partial_sort(kept, kept + n, kept + keptCount, [](const CrowdNeighbour& x, const CrowdNeighbour& y) { return x.time < y.time; });
    for (int k = 0; k < n; ++k)
        m.neighbours[k] = kept[k];
    m.neighbourCount = n;
}

// Keeps the wall segments that PlanVelocity hands to the sampler. In the frame's order this runs
// before CornersAndVisibility, so the corners tested here are from an earlier collection, normally
// the one at the end of MoveOnSurface.
void CrowdManager::RefreshWalls(int i, NavMeshQuery& query)
{
    CrowdMember& m = m_Members[i];
    if (m.moveState == 2 || (m.params.updateFlags & 1) == 0)
        return;
    // Walls are dropped when the whole corridor is one polygon, or when the next corner is already
    // the end of the path or the start of a link.
    if (m.corridor.FirstPolygon() == m.corridor.LastPolygon() ||
        (m.cornerCount > 0 && (m.cornerFlags[0] & (kMoveCornerEnd | kMoveCornerOffMesh)) != 0))
    {
        m.walls.Clear();
        return;
    }
    // The search radius grows with the actual speed, not the maximum: 3 over 2 s plus a radius of
    // 0.5 gives 6.5.
    const float W = Magnitude(m.velocity) * m_PredictionTime + m.params.radius;
    const float* c = m.walls.Centre();
    const float dx = m.position.x - c[0], dz = m.position.z - c[2];
    // The set is reused until the member has drifted a quarter of the radius from where it was
    // collected, 1.625 for a radius of 6.5. A centre of FLT_MAX stands for no set and forces a
    // collection.
    if (c[0] != FLT_MAX && std::sqrt(dx * dx + dz * dz) < W * 0.25f)
        return;
    m.walls.Collect(m.corridor.FirstPolygon(), &m.position.x, W, query, m_Filters[i]);
}

// Finds the corners ahead for a walking member, then tries to straighten the corridor towards one
// of them. The corners are not collected again after a shortcut, so Steer still heads for the ones
// found here.
void CrowdManager::CornersAndVisibility(int i, NavMeshQuery& query)
{
    CrowdMember& m = m_Members[i];
    if (m.moveState != 1)
        return;
    float points[CrowdMember::kMaxCorners * 3];
    const NavMeshStatus status =
        m.corridor.CollectCorners(points, m.cornerFlags, m.cornerPolygons, &m.cornerCount, CrowdMember::kMaxCorners, query);
    for (int k = 0; k < m.cornerCount; ++k)
        m.cornerPoints[k] = Vector3f(points[k * 3], points[k * 3 + 1], points[k * 3 + 2]);
    m.remainingDistance = EstimateRemainingDistance(m);
    const float* cp = m.corridor.Position();
    const Vector3f pos(cp[0], cp[1], cp[2]);
    if (m.cornerCount == 1)
    {
        if (NavMeshStatusDetail(status, kStatusPartialResult))
            m.corridor.SetValid(false);
        else if (Distance2DOf(m.cornerPoints[0], pos) >= 0.01f)
            m.corridor.ShortcutVisible(&m.cornerPoints[0].x, query, m_Filters[i]);
    }
    else if (m.cornerCount >= 2 && Distance2DOf(m.cornerPoints[1], pos) >= 0.01f)
    {
        // The cost of walking straight from a to b. A failed cast or a wall before b counts as
        // infinite, so a blocked direct line can never win the comparison below, while a blocked
        // leg through the first corner makes any clear direct line win.
        auto cost = [&](NavMeshPolyRef from, const Vector3f& a, const Vector3f& b) {
            NavMeshQuery::RaycastHit hit;
            if (!NavMeshStatusSucceeded(query.RaycastAlongSurface(from, &a.x, &b.x, m_Filters[i], &hit, nullptr, nullptr, 0)))
                return std::numeric_limits<float>::infinity();
            return hit.t < 1.0f ? std::numeric_limits<float>::infinity() : hit.pathCost;
        };
        const float c = cost(m.corridor.FirstPolygon(), pos, m.cornerPoints[1]);
        // A direct line costing less than 1 is not worth two more raycasts.
        if (c >= 1.0f)
        {
            const float c0 = cost(m.corridor.FirstPolygon(), pos, m.cornerPoints[0]);
            const float c1 = cost(m.cornerPolygons[0], m.cornerPoints[0], m.cornerPoints[1]);
            // Skipping the first corner has to be cheaper, not just possible: 5 against legs of 3
            // and 4 is taken, while a direct line of 9 across a costly area is not.
            if (c < c0 + c1)
                m.corridor.ShortcutVisible(&m.cornerPoints[1].x, query, m_Filters[i]);
        }
    }
}

// Sets desired speed and velocity from the path, the stop conditions, braking and separation from
// neighbours. It relies on the corners and remaining distance from CornersAndVisibility and the
// list from FindNeighbours, so it comes after both.
void CrowdManager::Steer(int a, float dt)
{
    const int i = m_Active[a];
    CrowdMember& m = m_Members[i];
    m.flags &= uint8_t(~CrowdMember::kBraking);
    if (m.moveState != 1)
    {
        m.desiredSpeed = 0.0f;
        m.desiredVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    const float* t = m.corridor.Target();
    const Vector3f target(t[0], t[1], t[2]);
    Vector3f d(0.0f, 0.0f, 0.0f);
    if (m.cornerCount > 0)
        d = Direction2D(m.position, m.cornerPoints[0]);
    else if (m.corridor.Count() >= 1)
        d = Direction2D(m.position, target);
    float s = (m.flags & CrowdMember::kStopped) != 0 ? 0.0f : m.params.maxSpeed;
    // An infinite remaining distance never triggers this stop, so a member whose path end is out
    // of view keeps walking.
    if (m.params.stoppingDistance > m.remainingDistance && (m.cornerCount > 0 || m.corridor.Count() > 1))
        s = 0.0f;
    if ((m.params.updateFlags & 4) != 0)
    {
        // Braking starts within one diameter of the path's end.
        const float L = 2.0f * m.params.radius;
        bool visible = false;
        float D = 0.0f;
        if (m.cornerCount > 0 && (m.cornerFlags[m.cornerCount - 1] & kMoveCornerEnd) != 0)
            visible = true, D = Distance2DOf(m.position, m.cornerPoints[m.cornerCount - 1]);
        else if (m.cornerCount == 0)
            visible = true, D = Distance2DOf(m.position, target);
        // Clamps a length to the distance left when the end is in view. L > E(L) thus reads as
        // "the end is in view and closer than L".
        auto E = [&](float x) { return visible && D < x ? D : x; };
        const float v = Magnitude(m.velocity);
        const float step = v * dt;
        // Arrival: this frame's step would reach or pass the end. With radius 0.5, speed 3.5 and
        // dt 0.02 the step is 0.07, so an end 0.05 away is taken now instead of being overshot.
        // The second half catches a step longer than the whole braking distance.
        if ((step + 1e-4f > E(L) && L > E(L)) || (step > L && step > E(step)))
        {
            s = 0.0f;
            m.corridor.SnapToTarget();
            const float* p = m.corridor.Position();
            m.position = Vector3f(p[0], p[1], p[2]);
            m.velocity = Vector3f(0.0f, 0.0f, 0.0f);
            m.walls.Clear();
            m.flags |= CrowdMember::kBraking;
        }
        else if (L > E(L) && v * L > E(L) * m.params.maxSpeed)
        {
            // Brakes with the constant deceleration v * v / (2 * E(L)) that stops exactly at the
            // end: speed 2 with 0.5 left and dt 0.02 gives 1.92. The arrival case has already
            // taken steps that reach the end, so the divisor is above zero and more than half of v
            // remains.
            s = v - v * v * dt / (2.0f * E(L));
            m.walls.Clear();
            m.flags |= CrowdMember::kBraking;
        }
    }
    m.desiredSpeed = s;
    m.desiredVelocity = d * s;
    // Members closer than 2.5 radii push each other apart; obstacles are left to avoidance and
    // collision.
    const float D = 2.5f * m.params.radius;
    Vector3f sum(0.0f, 0.0f, 0.0f);
    float count = 0.0f;
    for (int k = 0; k < m.neighbourCount; ++k)
    {
        if (m.neighbours[k].index >= m_ActiveCount)
            continue;
        const CrowdMemberView& n = m_Views[m.neighbours[k].index];
        // The neighbour's position as it was before this step's arrival snaps (other jobs may be
        // writing it now).
        const Vector3f delta = Flat(m.position - m_Views[m.neighbours[k].index].position);
        const float d2 = delta.x * delta.x + delta.z * delta.z;
        if (d2 < 1e-5f || d2 > D * D)
            continue;
        const float dist = std::sqrt(d2);
        const float f = PriorityFactor(m.params.priority, n.priority);
        // The push fades to zero at distance D, and dividing by dist makes delta a unit vector.
        // With radius 0.5, D is 1.25; an equal neighbour at 0.75 gives (1 - 0.36) * 0.7 = 0.448.
        const float weight = (1.0f - (dist / D) * (dist / D)) * 0.7f * 2.0f * f / dist;
        sum = sum + delta * weight;
        count += 1.0f;
    }
    if (count > 1e-4f)
    {
        m.desiredVelocity = m.desiredVelocity + sum * (1.0f / count);
        const float len2 = SqrMagnitude(m.desiredVelocity);
        // Separation may turn the member but not speed it up beyond s. With s at 0 the result is
        // zero, so a stopped or arrived member is not pushed into walking.
        if (len2 > s * s)
            m.desiredVelocity = m.desiredVelocity * (s * s / len2);
    }
}

// Feeds neighbours and walls to the sampler and stores the velocity it picks. Neighbour lists of
// other members are read directly, which works because they were finished in the step before and
// integration does not write them.
void CrowdManager::PlanVelocity(int a, AvoidanceSampler& sampler)
{
    const int i = m_Active[a];
    CrowdMember& m = m_Members[i];
    if (m.moveState == 2)
        return;
    if ((m.params.updateFlags & 1) == 0)
    {
        m.plannedVelocity = m.desiredVelocity;
        return;
    }
    sampler.Begin(m.position, m.params.radius, m.params.height);
    for (int k = 0; k < m.neighbourCount; ++k)
    {
        const int id = m.neighbours[k].index;
        if (id < m_ActiveCount)
        {
            // The neighbour as steering left it (its job may be integrating it now).
            const CrowdMember& n = m_Members[m_Active[id]];
            const CrowdSteeredView& steered = m_Steered[id];
            float w = PriorityFactor(m.params.priority, steered.priority);
            bool listsMe = false;
            for (int q = 0; q < n.neighbourCount && !listsMe; ++q)
                listsMe = n.neighbours[q].index == a;
            // A neighbour that does not list this member will not make way for it, for example one
            // on a link, without avoidance or with a higher priority number. This member then
            // takes the whole evasion.
            if (!listsMe)
                w = 1.0f;
            sampler.PutCircle(steered.position, steered.velocity, steered.radius, w);
        }
        else
        {
            const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[id - m_ActiveCount]];
            const AvoidanceObstacle shape = {o.position, o.size, o.axisX, o.axisY, o.axisZ};
            if (o.shapeType == 1)
                sampler.PutCapsule(shape, o.velocity);
            else if (o.shapeType == 2)
                sampler.PutBox(shape, o.velocity);
        }
    }
    for (int k = 0; k < m.walls.Count(); ++k)
    {
        const NearbyWallSegment& w = m.walls.Segment(k);
        sampler.PutWall(Vector3f(w.start[0], w.start[1], w.start[2]), Vector3f(w.end[0], w.end[1], w.end[2]));
    }
    m.plannedVelocity = sampler.Sample(m.velocity, m.desiredVelocity, m.desiredSpeed, m_PredictionTime,
                                       AvoidanceQualityForType(m.params.avoidanceType), nullptr);
}

// Moves the member by its current velocity first and changes the velocity afterwards, so a
// velocity planned now moves the member in the next frame.
void CrowdManager::Integrate(int i, float dt)
{
    CrowdMember& m = m_Members[i];
    // Holds the starting position until step 7 turns it into a velocity. It is set before the link
    // check so that members on a link are measured too.
    m.measuredVelocity = m.position;
    if (m.moveState == 2)
        return;
    m.position = m.position + m.velocity * dt;
    // Limits the change of velocity to the acceleration: at 8 and dt 0.02 a member at rest reaches
    // 0.16 on its way to 3.5.
    auto towards = [&](const Vector3f& goal) {
        const Vector3f dv = goal - m.velocity;
        const float len = Magnitude(dv);
        const float most = m.params.maxAcceleration * dt;
        m.velocity = len > most && len > 0.0f ? m.velocity + dv * (most / len) : goal;
    };
    // A braking member follows its desired velocity, not the planned one, so avoidance does not
    // disturb the arrival. Speeding up still obeys the acceleration limit, while slowing down is
    // applied at once.
    if ((m.flags & CrowdMember::kBraking) == 0)
        towards(m.plannedVelocity);
    else if (SqrMagnitude(m.desiredVelocity) > SqrMagnitude(m.velocity))
    {
        towards(m.desiredVelocity);
        m.desiredVelocity = m.plannedVelocity = m.velocity;
    }
    else
        m.plannedVelocity = m.velocity = m.desiredVelocity;
}

void CrowdManager::ResolveCollisions()
{
    // The passes read and write only compact records that the planning jobs filled (the views'
    // positions and the colliders), not the members' lines those jobs have just written; the
    // members take their positions and displacements back in the next job step.
    // A pass's displacement is a function of the member's and its member neighbours' positions
    // (obstacles and sizes hold still through the passes): when none of those positions changed
    // in the pass before (to the bit), the member's displacement is the one it has, and the pass
    // leaves it. Most members touch no one, and only the first pass then works for them.
    uint8_t* moved = static_cast<uint8_t*>(NavMeshAllocTemp(size_t(m_ActiveCount > 0 ? m_ActiveCount : 1)));
    // Each pass computes all displacements from the same positions and applies them afterwards in
    // a second loop, so the result does not depend on the order of members. Without memory for the
    // moved flags every pass simply works for every member.
    for (int iteration = 0; iteration < 4; ++iteration)
    {
        for (int a = 0; a < m_ActiveCount; ++a)
        {
            CrowdCollider& m = m_Colliders[a];
            if (m.neighbourCount < 0)
                continue;
            if (iteration > 0 && moved != nullptr && moved[a] == 0)
            {
                bool still = true;
                for (int k = 0; k < m.neighbourCount && still; ++k)
                    still = m.neighbours[k] >= m_ActiveCount || moved[m.neighbours[k]] == 0;
                if (still)
                    continue;
            }
            const Vector3f& position = m_Views[a].position;
            const int i = m_Active[a];
            m.displacement = Vector3f(0.0f, 0.0f, 0.0f);
            float count = 0.0f;
            for (int k = 0; k < m.neighbourCount; ++k)
            {
                const int id = m.neighbours[k];
                if (id < m_ActiveCount)
                {
                    const int j = m_Active[id];
                    const CrowdMemberView& n = m_Views[id];
                    Vector3f delta = Flat(position - n.position);
                    const float r = m.radius + n.radius;
                    const float d2 = delta.x * delta.x + delta.z * delta.z;
                    if (d2 > r * r)
                        continue;
                    const float dist = std::sqrt(d2);
                    float k2;
                    if (dist < 1e-4f)
                    {
                        const float dx = m.desiredX, dz = m.desiredZ;
                        // Two members on the same spot have no direction to part in, so each steps
                        // sideways from its own heading. The index comparison gives opposite
                        // sides: both heading along z at 3, one moves by -0.03 in x and the other
                        // by 0.03.
                        delta = j < i ? Vector3f(-dz, 0.0f, dx) : Vector3f(dz, 0.0f, -dx);
                        k2 = 0.01f;
                    }
                    else
                        k2 = PriorityFactor(m.priority, n.priority) * (r - dist) * 0.7f / dist;
                    // Members share the overlap by priority. With radii adding up to 1 and a
                    // distance of 0.8, equal members move 0.07 each, closing 0.14 of the 0.2;
                    // later passes work on the rest.
                    m.displacement = m.displacement + delta * k2;
                    count += 1.0f;
                }
                else
                {
                    const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[id - m_ActiveCount]];
                    float depth = 0.0f;
                    bool hit = false;
                    const float ymin = position.y, ymax = position.y + m.height;
                    if (o.shapeType == 1)
                        hit = CapsuleCircleOverlap(o.position, o.size, o.axisY, position, m.radius, ymin, ymax, depth);
                    else if (o.shapeType == 2)
                    {
                        float corners[8][3];
                        OrientedBoxCorners(corners, &o.position.x, &o.size.x, &o.axisX.x, &o.axisY.x, &o.axisZ.x);
                        hit = BoxCircleOverlap(corners, position, m.radius, ymin, ymax, depth);
                    }
                    if (!hit)
                        continue;
                    Vector3f delta = Flat(position - o.position);
                    const float len = Length2D(delta);
                    // A member at the obstacle's centre has no direction out, so it is pushed
                    // along x.
                    delta = len > 1e-4f ? delta * (1.0f / len) : Vector3f(1.0f, 0.0f, 0.0f);
                    m.displacement = m.displacement + delta * (depth * 0.7f);
                    count += 1.0f;
                }
            }
            // The average keeps several contacts from adding up to a jump.
            if (count > 1e-4f)
                m.displacement = m.displacement * (1.0f / count);
        }
        for (int a = 0; a < m_ActiveCount; ++a)
        {
            if (moved != nullptr)
                moved[a] = 0;
            // Members on a link stay where they are, and their flag stays 0, so neighbours see
            // them as unmoved.
            if (m_Colliders[a].neighbourCount < 0)
                continue;
            const Vector3f before = m_Views[a].position;
            m_Views[a].position = m_Views[a].position + m_Colliders[a].displacement;
            if (moved != nullptr)
                moved[a] = std::memcmp(&before, &m_Views[a].position, sizeof(Vector3f)) != 0 ? 1 : 0;
        }
    }
    NavMeshFreeTemp(moved);
}

// Brings the integrated and separated position back onto the mesh by sliding the corridor to it,
// then takes the corridor's position as the member's own.
void CrowdManager::MoveOnSurface(int i, NavMeshQuery& query)
{
    CrowdMember& m = m_Members[i];
    if (m.moveState == 2)
    {
        m.remainingDistance = std::numeric_limits<float>::infinity();
        return;
    }
    m.corridor.SlideTo(&m.position.x, query, m_Filters[i]);
    const float* p = m.corridor.Position();
    m.position = Vector3f(p[0], p[1], p[2]);
    // An idle member has no path to keep, so its corridor shrinks to the polygon it now stands on.
    if (m.moveState == 0)
        m.corridor.Restart(m.corridor.FirstPolygon(), p);
    float points[CrowdMember::kMaxCorners * 3];
    // The corners found before the move are out of date by now; the next frame's RefreshWalls
    // reads these.
    m.corridor.CollectCorners(points, m.cornerFlags, m.cornerPolygons, &m.cornerCount, CrowdMember::kMaxCorners, query);
    for (int k = 0; k < m.cornerCount; ++k)
        m.cornerPoints[k] = Vector3f(points[k * 3], points[k * 3 + 1], points[k * 3 + 2]);
    m.remainingDistance = EstimateRemainingDistance(m);
}

void CrowdManager::RunJobStep(int step, int k) { RunStepRange(step, m_JobBegins[k], m_JobBegins[k] + m_JobCounts[k], k); }

// k selects the query and sampler, which are working state, so two ranges running at the same time
// must not share a k. It must also stay below kJobQueries.
void CrowdManager::RunStepRange(int step, int begin, int end, int k)
{
    NavMeshQuery& query = *m_JobQueries[k];
    const float dt = m_StepDt;
    for (int a = begin; a < end; ++a)
    {
        const int i = m_Active[a];
        CrowdMember& m = m_Members[i];
        // What the others' planning reads of the member once it has steered, and what the
        // collision passes read once it has integrated.
        auto keepSteered = [&]() { m_Steered[a] = {m.position, m.velocity, m.params.radius, m.params.priority}; };
        // The view's position is overwritten while other jobs may still be planning in step 11.
        // That is possible because planning reads m_Steered, not the views.
        auto keepCollider = [&]() {
            m_Views[a].position = m.position;
            CrowdCollider& c = m_Colliders[a];
            c.neighbourCount = m.moveState == 2 ? -1 : m.neighbourCount;
            for (int n = 0; n < m.neighbourCount; ++n)
                c.neighbours[n] = m.neighbours[n].index;
            c.radius = m.params.radius, c.height = m.params.height;
            c.desiredX = m.desiredVelocity.x, c.desiredZ = m.desiredVelocity.z;
            c.priority = m.params.priority;
        };
        switch (step)
        {
        case 1:
            RepairAndTriggerReplans(a, 1, query);
            // The member's view and grid entry, as repair left it (path planning changes neither).
            m_Views[a] = {m.position, m.velocity, m.params.radius, m.params.height, m.params.priority};
            if (m_GridEntries != nullptr)
                m_GridEntries[a] = {{m.position.x, m.position.y, m.position.z}, {m.velocity.x, m.velocity.y, m.velocity.z}, m.params.radius, m.params.radius};
            break;
        case 2:
            FindNeighbours(a);
            RefreshWalls(i, query);
            break;
        case 3:
            CornersAndVisibility(i, query);
            Steer(a, dt);
            keepSteered();
            break;
        case 8:
            // P2 and P3 of one member in turn: both read of the others only the views taken
            // before P2, so the member's P3 needs no other member's P2.
            FindNeighbours(a);
            RefreshWalls(i, query);
            CornersAndVisibility(i, query);
            Steer(a, dt);
            keepSteered();
            break;
        case 4:
            PlanVelocity(a, *m_Samplers[k]);
            break;
        case 5:
            Integrate(i, dt);
            keepCollider();
            break;
        case 11:
            // P4: planning reads of the others only what their steering left, so a member
            // integrates as soon as it has planned.
            PlanVelocity(a, *m_Samplers[k]);
            Integrate(i, dt);
            keepCollider();
            break;
        case 6:
            // A count of -1 marks a member on a link, which keeps its position.
            if (m_Colliders[a].neighbourCount >= 0)
                m.position = m_Views[a].position, m.displacement = m_Colliders[a].displacement;
            MoveOnSurface(i, query);
            // The height is sampled after the slide, since sliding replaces the whole position
            // with the corridor's.
            if (m.moveState != 2 && m_HeightQuery != nullptr && m_HeightQuery->SurfaceCount() > 0)
                m_HeightQuery->SampleHeight(&m.position.x);
            break;
        case 7:
            // Runs after the link step, so movement along a link counts as well. Update returns
            // early for dt 0, which keeps the division valid.
            m.measuredVelocity = (m.position - m.measuredVelocity) * (1.0f / dt);
            break;
        default:
            break;
        }
    }
}

namespace
{
constexpr int kStepChunk = 16;
} // namespace

// Relaxed order is enough because the counter only hands out distinct chunk numbers; the fence in
// Update orders the members' data between steps. The counter may end above chunkCount, as each job
// takes one number too many before it stops.
void CrowdManager::RunStepChunks(void* data, unsigned k)
{
    StepChunks& chunks = *static_cast<StepChunks*>(data);
    CrowdManager& crowd = *chunks.crowd;
    for (int c = chunks.next.fetch_add(1, std::memory_order_relaxed); c < chunks.chunkCount;
         c = chunks.next.fetch_add(1, std::memory_order_relaxed))
    {
        const int begin = c * kStepChunk;
        // The last chunk may be short: 100 members make 7 chunks, the last with 4.
        const int end = begin + kStepChunk < crowd.m_ActiveCount ? begin + kStepChunk : crowd.m_ActiveCount;
        crowd.RunStepRange(chunks.step, begin, end, int(k));
    }
}

void CrowdManager::BuildGridAndViews(void* data)
{
    const GridBuild& build = *static_cast<const GridBuild*>(data);
    build.crowd->FillGridAndViews(build.members, build.obstacles);
}

void CrowdManager::FillGridAndViews(NeighbourGridEntry* members, NeighbourGridEntry* obstacles)
{
    // The members' entries came with step 1 (no grid without memory).
    if (members == nullptr)
        return;
    for (int b = 0; b < m_ActiveObstacleCount; ++b)
    {
        const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[b]];
        obstacles[b] = {{o.position.x, o.position.y, o.position.z}, {o.velocity.x, o.velocity.y, o.velocity.z}, o.boundsHalfExtents.x,
                        o.boundsHalfExtents.z};
    }
    RebuildNeighbourGrid(*m_Grid, members, m_ActiveCount, obstacles, m_ActiveObstacleCount, m_PredictionTime);
}

// Steps 1, 8, 11 and 6 each finish for all members before the next begins, because each reads what
// the one before left of the other members. Collision passes run between 11 and 6 on the calling
// thread.
void CrowdManager::Update(float dt)
{
    if (dt == 0.0f || m_Query == nullptr)
        return;
    // Views, colliders, grid ids and neighbour lists all use active indices, so this comes first
    // and the lists must hold still until the frame ends.
    RebuildActiveLists();
    if (m_ActiveCount == 0)
        return;
    m_StepDt = dt;
    const int workers = JobSystemExists() ? int(GetJobQueueThreadCount()) : 0;
    m_JobCount = CrowdJobCount(m_ActiveCount, workers);
    CrowdJobRanges(m_ActiveCount, m_JobCount, m_JobBegins, m_JobCounts);
    JobFence fence = JobFence();
    auto runStep = [&](int step) {
        if (m_JobCount == 1)
        {
            RunJobStep(step, 0);
            return;
        }
        // The chunks live on this stack frame, so the fence must be synced before the lambda
        // returns. The count rounds up: 33 members give 3 chunks.
        StepChunks chunks = {this, step, (m_ActiveCount + kStepChunk - 1) / kStepChunk, {0}};
        ScheduleJobForEachIntoFence(fence, RunStepChunks, &chunks, m_JobCount, nullptr, 1);
        SyncFence(fence);
    };
    // The views and the neighbour grid read only positions, velocities and sizes, which path
    // planning does not write: step 1 fills the views and the grid's entries, and with workers a
    // job builds the grid while this thread plans.
    NeighbourGridEntry* members = static_cast<NeighbourGridEntry*>(NavMeshAllocTemp(sizeof(NeighbourGridEntry) * size_t(m_ActiveCount)));
    NeighbourGridEntry* obstacles =
        static_cast<NeighbourGridEntry*>(NavMeshAllocTemp(sizeof(NeighbourGridEntry) * size_t(m_ActiveObstacleCount > 0 ? m_ActiveObstacleCount : 1)));
    // If either allocation failed, step 1 skips the entries and the grid build returns at once.
    m_GridEntries = members != nullptr && obstacles != nullptr ? members : nullptr;
    runStep(1);
    GridBuild grid = {this, m_GridEntries, obstacles};
    // Cleared once step 1 is done, because the entries are temporary and freed below.
    m_GridEntries = nullptr;
    if (m_JobCount == 1)
    {
        PlanPaths(dt);
        BuildGridAndViews(&grid);
    }
    else
    {
        JobFence gridFence = JobFence();
        ScheduleJobIntoFence(gridFence, BuildGridAndViews, &grid, 1);
        PlanPaths(dt);
        // The wait comes before the entries are freed and before step 8 searches the grid.
        SyncFence(gridFence);
    }
    NavMeshFreeTemp(members);
    NavMeshFreeTemp(obstacles);
    runStep(8);
    // Planning needs every member's steered state and neighbour list, so it cannot be merged into
    // step 8.
    runStep(11);
    ResolveCollisions();
    runStep(6);
    StepOffMeshLinks(dt);
    // The measured velocity is a few operations per member: a job group's hand-over and wait
    // would cost more than it does, so it runs here.
    RunStepRange(7, 0, m_ActiveCount, 0);
}
