/*
 * Places newly emitted particles on or in a shape and turns their velocities along it, then
 * estimates the box such particles can reach. CheckConsistency limits the settings to the ranges
 * that Emit and AddToBounds work with. Emit builds one sample per particle in shape space, scales
 * and rotates it, and adds it to what the buffer already holds, so starting positions and speeds
 * must be written beforehand. The module's own random generator advances with each sample.
 * AddToBounds repeats the shape geometry as extents, so a change to a shape in one must be matched
 * in the other.
 */
#include "Particles/Modules/ShapeModule.h"

#include "Math/RandomDistributions.h"
#include "Particles/Modules/OtherModules.h"
#include "Math/Vector2.h"
#include "Particles/ParticleSystemState.h"

#include <cmath>

namespace
{
const float kPi = 3.14159265358979f;
inline float Clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One particle's placement in shape space, before the shape scale and the emitter matrix are
// applied. The direction need not be unit length, as Emit normalizes it.
struct ShapeSample
{
    Vector3f position;
    Vector3f direction;
    // False when the shape has already dealt with randomDirection itself, which stops Emit from
    // replacing the direction with one from the whole sphere.
    bool randomDirectionHonoured;
};
}  // namespace

ShapeModule::ShapeModule()
    : ParticleModule(true), type(kShapeCone), radius(1.0f), angle(25.0f), length(5.0f), boxX(1.0f), boxY(1.0f), boxZ(1.0f), arc(360.0f),
      placementMode(0), m_MeshMaterialIndex(0), m_MeshNormalOffset(0.0f), meshBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), random(0),
      randomDirection(false), m_UseMeshMaterialIndex(false), m_UseMeshColors(true), triangles(kMemParticles)
{
}

ShapeModule::~ShapeModule() { ReleaseMeshData(); }

// Copies the settings and the generator's state, so the target continues the same random sequence.
// The mesh data and the triangle list are not taken over from o.
ShapeModule& ShapeModule::operator=(ShapeModule&& o)
{
    // Without this test a self-assignment would release the mesh data the module is still using.
    if (this == &o)
        return *this;
    ReleaseMeshData();
    enabled = o.enabled;
    type = o.type;
    radius = o.radius;
    angle = o.angle;
    length = o.length;
    boxX = o.boxX;
    boxY = o.boxY;
    boxZ = o.boxZ;
    arc = o.arc;
    placementMode = o.placementMode;
    m_Mesh = o.m_Mesh;
    m_MeshRenderer = o.m_MeshRenderer;
    m_SkinnedMeshRenderer = o.m_SkinnedMeshRenderer;
    m_MeshMaterialIndex = o.m_MeshMaterialIndex;
    m_MeshNormalOffset = o.m_MeshNormalOffset;
    meshBounds = o.meshBounds;
    random = o.random;
    randomDirection = o.randomDirection;
    m_UseMeshMaterialIndex = o.m_UseMeshMaterialIndex;
    m_UseMeshColors = o.m_UseMeshColors;
    return *this;
}

// Negative sizes become 0, but the radius stops at 0.01, so the round shapes and the edge never
// shrink to a point. An out-of-range type moves to the nearest end of the enum.
void ShapeModule::CheckConsistency()
{
    type = type < 0 ? 0 : (type >= kShapeTypeCount ? kShapeTypeCount - 1 : type);
    placementMode = placementMode < 0 ? 0 : (placementMode > 2 ? 2 : placementMode);
    angle = Clampf(angle, 0.0f, 90.0f);
    radius = radius < 0.01f ? 0.01f : radius;
    length = length < 0.0f ? 0.0f : length;
    boxX = boxX < 0.0f ? 0.0f : boxX;
    boxY = boxY < 0.0f ? 0.0f : boxY;
    boxZ = boxZ < 0.0f ? 0.0f : boxZ;
    arc = Clampf(arc, 0.0f, 360.0f);
}

// Handles the particles from first to the end of the buffer; earlier ones stay untouched. The
// number of random draws differs by shape and by randomDirection, so adding or reordering a draw
// changes every later particle of the same seed.
void ShapeModule::Emit(const ParticleSystemState& state, ParticleBuffer& buffer, const Matrix4x4f& emitterMatrix, size_t first,
                       bool setAxisOfRotation)
{
    // A mesh type without a usable source leaves the initial module's placement.
    const bool meshType = IsMeshType();
    if (meshType && (meshData == nullptr || triangles.empty()))
        return;
    // Degrees to radians: an angle of 25 gives a = 0.436, s = 0.423 and c = 0.906.
    const float a = angle / 360.0f * 2.0f * kPi;
    const float s = std::sin(a), c = std::cos(a), r = radius;
    const size_t count = buffer.GetCount();
    float* px = buffer.Channel(kParticlePositionX);
    float* py = buffer.Channel(kParticlePositionY);
    float* pz = buffer.Channel(kParticlePositionZ);
    float* vx = buffer.Channel(kParticleVelocityX);
    float* vy = buffer.Channel(kParticleVelocityY);
    float* vz = buffer.Channel(kParticleVelocityZ);
    for (size_t i = first; i < count; ++i)
    {
        ShapeSample sample{Vector3f(0, 0, 0), Vector3f(0, 0, 1), true};
        ColorRGBA32 meshColor;
        bool hasMeshColor = false;
        if (meshType)
        {
            SampleMesh(sample.position, sample.direction, meshColor, hasMeshColor);
        }
        else
            switch (type)
            {
        case kShapeSphere:
        case kShapeHemisphere:
            sample.position = RandomPointInsideUnitSphere(random) * r;
            // Mirroring the lower half upwards fills the hemisphere evenly without drawing again.
            if (type == kShapeHemisphere && sample.position.z < 0.0f)
                sample.position.z = -sample.position.z;
            sample.direction = sample.position;
            break;
        case kShapeSphereShell:
        case kShapeHemisphereShell:
            sample.position = RandomPointOnUnitSphere(random) * r;
            if (type == kShapeHemisphereShell && sample.position.z < 0.0f)
                sample.position.z = -sample.position.z;
            sample.direction = sample.position;
            break;
        case kShapeCone:
        case kShapeConeShell:
        {
            Vector2f g;
            if (type == kShapeCone)
            {
                g = RandomPointInsideUnitCircle(random);
            }
            else
            {
                g = RandomPointOnUnitCircle(random);
                const float len = std::sqrt(g.x * g.x + g.y * g.y);
                // Brings the point to length 1 so that it lies on the rim; a near-zero vector
                // becomes (0, 0) instead of being divided by its length.
                g = len > 0.00001f ? Vector2f(g.x / len, g.y / len) : Vector2f(0, 0);
            }
            // Reusing g makes the tilt grow with the distance from the axis. With angle 25, g =
            // (1, 0) leans the full 25 degrees, while g = (0.5, 0) gives (0.211, 0, 0.906), about
            // 13 degrees. A separate h breaks that link yet keeps the direction inside the cone.
            const Vector2f h = randomDirection ? RandomPointInsideUnitCircle(random) : g;
            sample.position = Vector3f(g.x * r, g.y * r, 0.0f);
            sample.direction = Vector3f(h.x * s, h.y * s, c);
            sample.randomDirectionHonoured = false;
            break;
        }
        case kShapeBox:
            sample.position = RandomPointInsideCube(random, Vector3f(boxX * 0.5f, boxY * 0.5f, boxZ * 0.5f));
            sample.direction = Vector3f(0, 0, 1);
            break;
        case kShapeConeVolume:
        case kShapeConeVolumeShell:
        {
            Vector2f g;
            if (type == kShapeConeVolume)
            {
                g = RandomPointInsideUnitCircle(random);
            }
            else
            {
                g = RandomPointOnUnitCircle(random);
                const float len = std::sqrt(g.x * g.x + g.y * g.y);
                g = len > 0.00001f ? Vector2f(g.x / len, g.y / len) : Vector2f(0, 0);
            }
            const Vector3f d(g.x * s, g.y * s, c);
            // The normalized copy makes t a true distance along the slanted line from the base
            // disc, between 0 and length.
            const Vector3f n = NormalizeSafe(d);
            const float t = random.GetFloat() * length;
            sample.position = Vector3f(g.x * r + n.x * t, g.y * r + n.y * t, n.z * t);
            sample.direction = d;
            break;
        }
        case kShapeCircle:
        case kShapeCircleEdge:
        {
            const float phi = RandomRangedFloat(random, 0.0f, arc / 360.0f * 2.0f * kPi);
            // The lower limit keeps rho above zero, because the position also serves as the
            // direction and a zero vector has none.
            const float rho = type == kShapeCircle ? RandomRangedFloat(random, 0.00001f, r) : r;
            sample.position = Vector3f(std::cos(phi) * rho, std::sin(phi) * rho, 0.0f);
            sample.direction = sample.position;
            break;
        }
        case kShapeEdge:
        default:
            sample.position = Vector3f(RandomRangedFloat(random, -r, r), 0.0f, 0.0f);
            sample.direction = Vector3f(0, 1, 0);
            break;
        }
        // Apply the sample.
        Vector3f d = sample.direction;
        if (randomDirection && sample.randomDirectionHonoured)
            d = RandomPointOnUnitSphere(random);
        d = NormalizeSafe(d);
        const Vector3f p = Scale(sample.position, state.shapeScale);
        // Only the magnitude of the existing velocity is kept: (3, 0, 4) becomes a speed of 5
        // along the sampled direction.
        const float speed = std::sqrt(vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]);
        const Vector3f offset = emitterMatrix.MultiplyVector3(p);
        px[i] += offset.x;
        py[i] += offset.y;
        pz[i] += offset.z;
        const Vector3f v = emitterMatrix.MultiplyVector3(d * speed);
        vx[i] = v.x;
        vy[i] = v.y;
        vz[i] = v.z;
        if (buffer.UsesAxisOfRotation() && setAxisOfRotation)
        {
            // The axis is perpendicular to both the travel direction and z. Since d is normalized,
            // 0.01 is a squared sine, so directions within about 5.7 degrees of z count as
            // parallel; the offset is tried next, then plain y.
            Vector3f axis = Cross(-d, Vector3f(0, 0, 1));
            if (SqrMagnitude(axis) <= 0.01f)
                axis = Cross(-offset, Vector3f(0, 0, 1));
            axis = SqrMagnitude(axis) <= 0.01f ? Vector3f(0, 1, 0) : Normalize(axis);
            buffer.Channel(kParticleAxisOfRotationX)[i] = axis.x;
            buffer.Channel(kParticleAxisOfRotationY)[i] = axis.y;
            buffer.Channel(kParticleAxisOfRotationZ)[i] = axis.z;
        }
        if (meshType)
            buffer.Colors()[i] = MultiplyColor32(buffer.Colors()[i], meshColor.GetUInt32());
    }
}

// Grows bounds without resetting it. The emission extents are pushed out by the direction extents
// times the travel, giving a loose box rather than an exact one.
void ShapeModule::AddToBounds(MinMaxAABB& bounds, const Vector3f& scale, float travelLow, float travelHigh) const
{
    const float a = angle / 360.0f * 2.0f * kPi;
    const float s = std::sin(a), c = std::cos(a), r = radius;
    Vector3f lo, hi;
    switch (type)
    {
    case kShapeSphere: case kShapeSphereShell: lo = Vector3f(-r, -r, -r); hi = Vector3f(r, r, r); break;
    case kShapeHemisphere: case kShapeHemisphereShell: lo = Vector3f(-r, -r, 0); hi = Vector3f(r, r, r); break;
    case kShapeCone: case kShapeConeShell: lo = Vector3f(-r, -r, 0); hi = Vector3f(r, r, 0); break;
    case kShapeBox: lo = Vector3f(-boxX, -boxY, -boxZ) * 0.5f; hi = Vector3f(boxX, boxY, boxZ) * 0.5f; break;
    case kShapeConeVolume: case kShapeConeVolumeShell:
    {
        // The widest ring is at the far end: radius 1, angle 25 and length 5 give g = 3.11 and a
        // height of 4.53.
        const float g = s * length + r;
        lo = Vector3f(-g, -g, 0);
        hi = Vector3f(g, g, c * length);
        break;
    }
    case kShapeCircle: case kShapeCircleEdge: lo = Vector3f(-r, -r, -0.1f); hi = Vector3f(r, r, 0.1f); break;
    case kShapeEdge: lo = Vector3f(-r, -0.1f, -0.1f); hi = Vector3f(r, 0.1f, 0.1f); break;
    default: lo = meshBounds.GetMin(); hi = meshBounds.GetMax(); break;
    }
    lo = Scale(lo, scale);
    hi = Scale(hi, scale);
    Vector3f dmin(-1, -1, -1), dmax(1, 1, 1);
    // Random directions can point anywhere, so the full -1 to 1 extents stay and the travel's sign
    // no longer matters. The plain cones are left out because their random directions remain
    // within the cone angle.
    if (randomDirection && type != kShapeCone && type != kShapeConeShell)
    {
        travelLow = std::fabs(travelLow);
        travelHigh = std::fabs(travelHigh);
    }
    else if (type == kShapeHemisphere || type == kShapeHemisphereShell) { dmin = Vector3f(-1, -1, 0); }
    else if (type == kShapeCone || type == kShapeConeShell || type == kShapeConeVolume || type == kShapeConeVolumeShell)
    {
        dmin = Vector3f(-s, -s, 0);
        dmax = Vector3f(s, s, 1);
    }
    else if (type == kShapeBox) { dmin = Vector3f(0, 0, 0); dmax = Vector3f(0, 0, 1); }
    else if (type == kShapeEdge) { dmin = Vector3f(0, 0, 0); dmax = Vector3f(0, 1, 0); }
    // For a cone of radius 1 and angle 25 with travelHigh 10 and unit scale, this corner is
    // (-5.23, -5.23, 0) and the opposite one (5.23, 5.23, 10).
    bounds.Encapsulate(lo + dmin * travelHigh);
    bounds.Encapsulate(hi + dmax * travelHigh);
    // The low travel is measured from the origin, not from the shape's corners; a negative value
    // extends the box opposite to the emission direction.
    bounds.Encapsulate(dmin * travelLow);
    bounds.Encapsulate(dmax * travelLow);
}
