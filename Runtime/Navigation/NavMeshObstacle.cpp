/*
 * Turns changes of transform and settings into a carve version that goes up when the carve is out
 * of date. Messages and most setters mark bits in m_ChangeFlags; UpdateCarveState reads them, lets
 * HasMoved compare the live transform with the last captured one, and CaptureTransform takes the
 * new reference and clears the bits. The world-space shape is worked out on request from the
 * centre, the half-size extents and the transform.
 */
#include "Navigation/NavMeshObstacle.h"
#include "Navigation/NavigationLocalBounds.h"

#include "Foundation/Log/Log.h"
#include "Input/TimeManager.h"
#include "Math/Matrix3x3.h"
#include "Math/Rotations.h"
#include "Navigation/NavMeshManager.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(NavMeshObstacle, "NavMeshObstacle", false, false)

namespace
{
// Lower bound for sizes and for movement thresholds, so that neither reaches zero.
const float kObstacleMinimumSize = 1e-5f;
// The physics module's supported-messages bit for kDidVelocityChange.
const uint32_t kSupportsVelocityChange = 32;


// A mirrored object has a negative scale, which would otherwise make its world extents negative.
Vector3f AbsoluteScale(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

void HandleObstacleTransformChanged(void* receiver, int, MessageData& data) { static_cast<NavMeshObstacle*>(receiver)->OnTransformChanged(data.intValue); }

void HandleObstacleVelocityChange(void* receiver, int, MessageData& data)
{
    if (data.pointer != nullptr)
        static_cast<NavMeshObstacle*>(receiver)->SetVelocity(*static_cast<const Vector3f*>(data.pointer));
}
}  // namespace

NavMeshObstacle::NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode),
      m_Velocity(0.0f, 0.0f, 0.0f),
      m_CapturedPosition(0.0f, 0.0f, 0.0f),
      m_CapturedRotation(0.0f, 0.0f, 0.0f, 1.0f),
      m_CapturedScale(1.0f, 1.0f, 1.0f)
{
    m_Shape = kShapeBox;
    m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    m_MoveThreshold = 0.1f;
    m_Carve = false;
    m_CarveOnlyStationary = true;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_TimeToStationary = 0.5f;
}

NavMeshObstacle::~NavMeshObstacle() {}

void NavMeshObstacle::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDNavMeshObstacle, kTransformChanged, HandleObstacleTransformChanged, kMessageParameterInt);
    GameObject::RegisterMessageHandler(kClassIDNavMeshObstacle, kDidVelocityChange, HandleObstacleVelocityChange, kMessageParameterVelocity);
}

void NavMeshObstacle::Reset()
{
    Super::Reset();
    m_Shape = kShapeBox;
    m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    m_MoveThreshold = 0.1f;
    m_Carve = false;
    m_CarveOnlyStationary = true;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_TimeToStationary = 0.5f;
}

// Sizing from the renderers' bounds needs the physics layer's local box, which sits above
// navigation; the obstacle takes the defaults of its shape.
void NavMeshObstacle::SmartReset()
{
    Super::SmartReset();
    FitExtents();
}

void NavMeshObstacle::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loaded data bypasses the setters, so the flag is raised here to make the next
    // UpdateCarveState capture the transform and raise the version.
    m_ChangeFlags |= kChangedSettings;
}

// Values other than box become capsule. The comparisons are written so that a NaN fails them and
// takes the lower bound too.
void NavMeshObstacle::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Shape != kShapeBox)
        m_Shape = kShapeCapsule;
    m_Extents.x = m_Extents.x > kObstacleMinimumSize ? m_Extents.x : kObstacleMinimumSize;
    m_Extents.y = m_Extents.y > kObstacleMinimumSize ? m_Extents.y : kObstacleMinimumSize;
    m_Extents.z = m_Extents.z > kObstacleMinimumSize ? m_Extents.z : kObstacleMinimumSize;
    m_MoveThreshold = m_MoveThreshold > 0.0f ? m_MoveThreshold : 0.0f;
    m_TimeToStationary = m_TimeToStationary > 0.0f ? m_TimeToStationary : 0.0f;
}

uint32_t NavMeshObstacle::CalculateSupportedMessages() { return kSupportsVelocityChange; }

void NavMeshObstacle::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterObstacle(*this, m_ManagerIndex);
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::RemoveFromManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterObstacle(m_ManagerIndex);
    m_ManagerIndex = -1;
}

void NavMeshObstacle::SetShape(int shape)
{
    if (shape == m_Shape)
        return;
    m_Shape = shape;
    // Refits centre and extents, so sizes set before a change of shape are lost.
    FitExtents();
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetExtents(const Vector3f& extents)
{
    m_Extents = extents;
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetCenter(const Vector3f& center)
{
    m_Center = center;
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetRadius(float r)
{
    r = r > kObstacleMinimumSize ? r : kObstacleMinimumSize;
    m_Extents.x = m_Extents.z = r;
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetHeight(float h)
{
    h = h > kObstacleMinimumSize ? h : kObstacleMinimumSize;
    // Extents are half sizes: a height of 2 is stored as 1, and GetHeight doubles it again.
    m_Extents.y = h * 0.5f;
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetCarving(bool on)
{
    if (on == m_Carve)
        return;
    m_ChangeFlags |= kChangedSettings;
    m_Carve = on;
}

void NavMeshObstacle::SetCarveOnlyStationary(bool on)
{
    if (on == m_CarveOnlyStationary)
        return;
    m_ChangeFlags |= kChangedSettings;
    m_CarveOnlyStationary = on;
}

void NavMeshObstacle::FitExtents()
{
    // With an unknown shape this method leaves centre and extents as they are.
    if (m_Shape != kShapeCapsule && m_Shape != kShapeBox)
    {
        ErrorStringObject("Unknown NavMeshObstacle shape", this);
        return;
    }
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateNavigationLocalBounds(GetGameObject(), bounds))
    {
        // To the nearest thousandth.
        const auto r = [](float v) { return std::floor(v / 0.001f + 0.5f) * 0.001f; };
        // Adding a half before the floor rounds negative values to the nearest step too: 0.1234
        // gives 0.123 and -0.1236 gives -0.124.
        const Vector3f c = bounds.GetCenter(), e = bounds.GetExtent();
        m_Center = Vector3f(r(c.x), r(c.y), r(c.z));
        if (m_Shape == kShapeBox)
            m_Extents = Vector3f(r(e.x), r(e.y), r(e.z));
        else
        {
            const float ex = r(e.x), ey = r(e.y), ez = r(e.z);
            // A capsule stands along Y, so the wider of X and Z becomes its radius: (0.3, 0.9,
            // 0.5) gives (0.5, 0.9, 0.5).
            const float radius = r(ez > ex ? ez : ex);
            m_Extents = Vector3f(radius, ey, radius);
        }
    }
    else
    {
        // No renderer bounds: the defaults of the shape.
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
        m_Extents = m_Shape == kShapeCapsule ? Vector3f(0.5f, 1.0f, 0.5f) : Vector3f(0.5f, 0.5f, 0.5f);
    }
    m_ChangeFlags |= kChangedSettings;
}

// A box scales on each axis; a capsule stays round by taking the larger of the X and Z scales.
// Scale (2, 1, 3) turns capsule extents (0.5, 1, 0.5) into (1.5, 1, 1.5). Without a transform the
// scale counts as 1.
Vector3f NavMeshObstacle::GetWorldExtents()
{
    Transform* t = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    const Vector3f s = t != nullptr ? AbsoluteScale(t->GetWorldScaleLossy()) : Vector3f(1.0f, 1.0f, 1.0f);
    if (m_Shape == kShapeBox)
        return Vector3f(s.x * m_Extents.x, s.y * m_Extents.y, s.z * m_Extents.z);
    const float radius = m_Extents.x * (s.z > s.x ? s.z : s.x);
    return Vector3f(radius, s.y * m_Extents.y, radius);
}

// Needs a game object with a transform. The axes come from the rotation alone and carry no scale;
// GetWorldExtents supplies that.
void NavMeshObstacle::GetWorldCenterAndAxes(Vector3f& centre, Vector3f& axisX, Vector3f& axisY, Vector3f& axisZ)
{
    Transform& t = *GetGameObject().QueryComponentTransform();
    centre = t.TransformPoint(m_Center);
    Matrix3x3f m;
    QuaternionToMatrix(t.GetRotation(), m);
    axisX = m.GetColumn(0);
    axisY = m.GetColumn(1);
    axisZ = m.GetColumn(2);
}

void NavMeshObstacle::GetCarveShape(CarveShape& shape)
{
    shape.kind = m_Shape;
    GetWorldCenterAndAxes(shape.centre, shape.axisX, shape.axisY, shape.axisZ);
    shape.extents = GetWorldExtents();
    const Vector3f half = m_Shape == kShapeBox ? BoxBoundsExtents(shape.extents, shape.axisX, shape.axisY, shape.axisZ)
                                               : CapsuleBoundsExtents(shape.extents, shape.axisY);
    shape.boundsMin = shape.centre - half;
    shape.boundsMax = shape.centre + half;
}

// Translates the message's bits into the component's flags: scale is 8 there but 4 here, so a mask
// of 9 sets position and scale, 5. Bits add up until CaptureTransform clears them.
void NavMeshObstacle::OnTransformChanged(int mask)
{
    if ((mask & 1) != 0)
        m_ChangeFlags |= kChangedPosition;
    if ((mask & 2) != 0)
        m_ChangeFlags |= kChangedRotation;
    if ((mask & 8) != 0)
        m_ChangeFlags |= kChangedScale;
}

void NavMeshObstacle::CaptureTransform()
{
    Transform& t = *GetGameObject().QueryComponentTransform();
    m_CapturedPosition = t.GetPosition();
    m_CapturedRotation = t.GetRotation();
    m_CapturedScale = t.GetWorldScaleLossy();
    // Squared length of the world extents, by which HasMoved weighs rotation and scale changes:
    // (0.5, 1, 0.5) at scale 1 gives 1.5.
    m_CapturedSize = SqrMagnitude(GetWorldExtents());
    m_ChangeFlags = 0;
}

// Flags only select what to test, and distances are compared squared. A change below the threshold
// keeps its flag and the old reference, so slow drift adds up: 0.04 a frame passes a threshold of
// 0.1 on the third frame, at 0.12.
bool NavMeshObstacle::HasMoved(float threshold)
{
    if (m_ChangeFlags == 0)
        return false;
    if ((m_ChangeFlags & kChangedSettings) != 0)
        return true;
    Transform& t = *GetGameObject().QueryComponentTransform();
    const float t2 = threshold * threshold;
    if ((m_ChangeFlags & kChangedPosition) != 0 && SqrMagnitude(t.GetPosition() - m_CapturedPosition) > t2)
        return true;
    if ((m_ChangeFlags & kChangedRotation) != 0)
    {
        const Quaternionf q = t.GetRotation(), c = m_CapturedRotation;
        // q and -q are the same rotation, hence the absolute value; the minimum keeps a rounded
        // dot above 1 from making acos return NaN.
        const float dot = std::fabs(q.x * c.x + q.y * c.y + q.z * c.z + q.w * c.w);
        const float angle = 2.0f * std::acos(std::min(dot, 1.0f));
        if (SqrMagnitude(m_CapturedScale) * m_CapturedSize * angle * angle > t2)
            return true;
    }
    if ((m_ChangeFlags & kChangedScale) != 0 && SqrMagnitude(t.GetWorldScaleLossy() - m_CapturedScale) * m_CapturedSize > t2)
        return true;
    return false;
}

void NavMeshObstacle::UpdateCarveState(float dt)
{
    // Handled first: the capture clears the flags, so HasMoved returns false for the rest of this
    // call.
    if ((m_ChangeFlags & kChangedSettings) != 0)
    {
        ++m_CarveVersion;
        CaptureTransform();
    }
    const float threshold = m_MoveThreshold > kObstacleMinimumSize ? m_MoveThreshold : kObstacleMinimumSize;
    // Rest is judged at a tenth of the move threshold, 0.01 for the default 0.1, so a creeping
    // obstacle still counts as moving.
    const float stationary = m_MoveThreshold * 0.1f > kObstacleMinimumSize ? m_MoveThreshold * 0.1f : kObstacleMinimumSize;
    if (m_CarveOnlyStationary && m_Moving == 0)
    {
        if (HasMoved(threshold))
        {
            ++m_CarveVersion;
            m_Moving = 1;
            m_StationaryTimer = 0.0f;
            CaptureTransform();
        }
    }
    else if (m_CarveOnlyStationary)
    {
        if (HasMoved(stationary))
        {
            m_StationaryTimer = 0.0f;
            CaptureTransform();
        }
        else
        {
            m_StationaryTimer += dt;
            // The timer must exceed the limit: with 0.5 and steps of 0.25, the third still frame
            // ends the move. The version rises at the start and at this end of a move, but not for
            // the movement between them.
            if (m_StationaryTimer > m_TimeToStationary)
            {
                ++m_CarveVersion;
                m_Moving = 0;
            }
        }
    }
    else
    {
        if (HasMoved(threshold))
        {
            ++m_CarveVersion;
            CaptureTransform();
        }
        // Drops a move left unfinished when stationary-only carving is switched off.
        m_Moving = 0;
        m_StationaryTimer = 0.0f;
    }
}
