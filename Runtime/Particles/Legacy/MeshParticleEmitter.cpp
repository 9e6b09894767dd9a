/*
 * Spawns particles on a mesh and gives them a velocity along the surface normal. SetupParticles
 * reads the first submesh into a MeshSource, settles on one SpawnMode for the whole call, then
 * fills the records from firstIndex to the end of the array. Each particle gets a mesh point and
 * normal, a place along the emitter's movement this frame, and a velocity. Random values come from
 * one generator shared by every mesh emitter, so the order of the draws is part of the result. The
 * systematic mode also keeps a vertex cursor in the emitter between calls.
 */
#include "Particles/Legacy/MeshParticleEmitter.h"

#include "GfxDevice/GfxDeviceTypes.h"
#include "Math/RandomDistributions.h"
#include "Objects/Transform/Transform.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(MeshParticleEmitter, "MeshParticleEmitter", false, false)

namespace
{
// Shared by all mesh emitters; ReseedRand returns it to this same seed, so the sequence after a
// re-seed repeats.
Rand gMeshRand(4);

enum SpawnMode
{
    kSpawnNothing,
    kSpawnOrigin,        // an unusable mesh: the emitter's path, no normal
    kSpawnSystematic,
    kSpawnRandomVertex,
    kSpawnTriangleList,
    kSpawnTriangleStrip
};

// What the set-up reads of the mesh, copied once per call (indices bounds-checked).
struct MeshSource
{
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<Vector3f> normals{kMemTempAlloc};
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;

    Vector3f Vertex(uint32_t i) const { return i < vertexCount ? vertices[i] : Vector3f(0, 0, 0); }
    Vector3f Normal(uint32_t i) const { return i < vertexCount && !normals.empty() ? normals[i] : Vector3f(0, 0, 0); }
    // k is the last corner of a strip triangle (k-2, k-1, k). Positions with no full triangle
    // count as degenerate too, which lets the strip search run up to indexCount and simply draw
    // again.
    bool Degenerate(uint32_t k) const
    {
        if (k < 2 || k >= indexCount)
            return true;
        const uint16_t a = indices[k - 2], b = indices[k - 1], c = indices[k];
        return a == b || b == c || a == c;
    }
};

// The product applies rhs first: with rotation on the left and scale on the right, a vector is
// scaled, then rotated.
Matrix3x3f MultiplyRotationScale(const Matrix3x3f& lhs, const Matrix3x3f& rhs)
{
    Matrix3x3f out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.Get(r, c) = lhs.Get(r, 0) * rhs.Get(0, c) + lhs.Get(r, 1) * rhs.Get(1, c) + lhs.Get(r, 2) * rhs.Get(2, c);
    return out;
}

// Zero stays zero instead of dividing by zero, so a particle without a normal gets no normal
// speed.
Vector3f UnitNormalOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0, 0, 0);
}

// Two weights from two draws, folded back into the triangle.
void TriangleWeights(Rand& rand, float& a, float& b)
{
    a = rand.GetFloat();
    b = rand.GetFloat();
    // The draws cover a square, and half of it lies outside the triangle. Draws of 0.7 and 0.6 sum
    // to 1.3 and become 0.3 and 0.4, leaving 0.3 for the third corner, so no weight goes negative.
    if (a + b > 1.0f)
    {
        a = 1.0f - a;
        b = 1.0f - b;
    }
}

void Interpolate(const MeshSource& mesh, uint32_t i0, uint32_t i1, uint32_t i2, float a, float b, Vector3f& point, Vector3f& normal)
{
    const float c = 1.0f - a - b;
    // The blended normal is generally shorter than one; SetupParticles normalises it after the
    // transform.
    point = mesh.Vertex(i0) * a + mesh.Vertex(i1) * b + mesh.Vertex(i2) * c;
    normal = mesh.Normal(i0) * a + mesh.Normal(i1) * b + mesh.Normal(i2) * c;
}
}  // namespace

MeshParticleEmitter::MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : ParticleEmitter(label, mode), m_InterpolateTriangles(false), m_Systematic(false), m_MinNormalVelocity(0.0f), m_MaxNormalVelocity(0.0f),
      m_VertexIndex(0)
{
}

MeshParticleEmitter::~MeshParticleEmitter() {}

void MeshParticleEmitter::Reset()
{
    Super::Reset();
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0f;
    m_MaxNormalVelocity = 0.0f;
}

Rand& MeshParticleEmitter::GetRand() { return gMeshRand; }
void MeshParticleEmitter::ReseedRand() { gMeshRand.SetSeed(4); }

void MeshParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int firstIndex)
{
    Rand& rand = gMeshRand;
    const SetupFrame frame = GetSetupFrame();
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    const Matrix3x3f scale = transform != nullptr ? transform->GetWorldScale() : Matrix3x3f::Identity();
    Matrix3x3f normalMatrix = MultiplyRotationScale(rotation, scale);
    // Normals need the inverse transpose to stay perpendicular under uneven scale. With scale (2,
    // 1, 1) and no rotation, the normal (1, 1, 0) turns into (0.5, 1, 0) before it is normalised.
    normalMatrix.InvertTranspose();

    MeshSource source;
    SpawnMode mode = kSpawnOrigin;
    Mesh* mesh = m_Mesh;
    if (mesh != nullptr && mesh->GetSubMeshCount() >= 1 && mesh->GetSubMesh(0).indexCount != 0 && mesh->HasVertexData())
    {
        const SubMesh& subMesh = mesh->GetSubMesh(0);
        source.vertexCount = mesh->GetVertexCount();
        source.vertices.resize_uninitialized(source.vertexCount);
        mesh->ExtractVertexArray(source.vertices.data());
        if (mesh->HasChannel(kShaderChannelNormal))
        {
            source.normals.resize_uninitialized(source.vertexCount);
            mesh->ExtractNormalArray(source.normals.data());
        }
        // The indices only when they lie inside the index buffer.
        if (uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2 <= mesh->GetIndexBuffer().size())
        {
            source.indices = mesh->GetSubMeshBuffer16(0);
            source.indexCount = source.indices != nullptr ? subMesh.indexCount : 0;
        }
        // Systematic wins when both flags are set. A mesh without vertices ends in kSpawnNothing
        // in either vertex mode.
        if (m_Systematic && source.vertexCount > 0)
            mode = kSpawnSystematic;
        else if (m_InterpolateTriangles && !m_Systematic)
        {
            mode = kSpawnNothing;
            // Fewer than 3 indices offer no triangle; a strip of only degenerate triangles neither.
            if (subMesh.topology == kPrimitiveTriangles && source.indexCount >= 3)
                mode = kSpawnTriangleList;
            else if (subMesh.topology == kPrimitiveTriangleStrip && source.indexCount >= 3)
            {
                // One usable triangle is enough, and it must exist: the redraw loop for strips
                // further down ends only because of this check.
                for (uint32_t k = 2; k < source.indexCount && mode == kSpawnNothing; ++k)
                    if (!source.Degenerate(k))
                        mode = kSpawnTriangleStrip;
            }
        }
        else if (!m_Systematic && !m_InterpolateTriangles && source.vertexCount > 0)
            mode = kSpawnRandomVertex;
        else
            mode = kSpawnNothing;
    }
    // Leaves the records from firstIndex on as they came in, and draws nothing from the generator.
    if (mode == kSpawnNothing)
        return;
    // The cursor outlives the call, so it can lie past the end after a change to a smaller mesh.
    if (mode == kSpawnSystematic && m_VertexIndex >= source.vertexCount)
        m_VertexIndex = 0;

    for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
    {
        LegacyParticle& p = particles[i];
        Vector3f point(0, 0, 0), normal(0, 0, 0);
        if (mode == kSpawnRandomVertex)
        {
            // This draw comes before InitParticleEnergy, while the triangle modes draw after it.
            // Swapping them would hand different random values to every later step.
            const uint32_t v = uint32_t(RandomRangedInt(rand, 0, int(source.vertexCount)));
            point = source.Vertex(v);
            normal = source.Normal(v);
        }
        InitParticleEnergy(rand, p, frame.deltaTime);
        if (mode == kSpawnSystematic)
        {
            point = source.Vertex(m_VertexIndex);
            normal = source.Normal(m_VertexIndex);
            if (++m_VertexIndex >= source.vertexCount)
                m_VertexIndex = 0;
        }
        else if (mode == kSpawnTriangleList)
        {
            // Whole triangles only: 7 indices give t as 0 or 1, and the seventh index is not used.
            const uint32_t t = uint32_t(RandomRangedInt(rand, 0, int(source.indexCount / 3)));
            float a, b;
            TriangleWeights(rand, a, b);
            Interpolate(source, source.indices[3 * t], source.indices[3 * t + 1], source.indices[3 * t + 2], a, b, point, normal);
        }
        else if (mode == kSpawnTriangleStrip)
        {
            const uint32_t n = source.indexCount;
            uint32_t k = uint32_t(RandomRangedInt(rand, 2, int(n)));
            while (source.Degenerate(k))
            {
                // A new start, then forward to the first usable triangle (the strip's end draws again).
                k = rand.Get() % (n - 2) + 2;
                while (k < n && source.Degenerate(k))
                    ++k;
            }
            float a, b;
            TriangleWeights(rand, a, b);
            Interpolate(source, source.indices[k - 2], source.indices[k - 1], source.indices[k], a, b, point, normal);
        }
        p.position = frame.previous;
        // Two separate draws spread the particles over the frame, one along the emission velocity
        // and one along the emitter's own movement, so a burst does not start from a single point.
        p.position += velocity * ((1.0f - rand.GetFloat()) * frame.deltaTime);
        p.position += frame.delta * rand.GetFloat();
        // Scale before rotation, matching the order in normalMatrix.
        p.position += rotation.MultiplyVector3(scale.MultiplyVector3(point));
        const float u = rand.GetFloat();
        // u = 0 gives the maximum and u = 1 the minimum: with 1 and 3, u = 0.25 gives 2.5.
        const float normalSpeed = (1.0f - u) * m_MaxNormalVelocity + u * m_MinNormalVelocity;
        // Assigns rather than adds, so it has to come before FinishParticleVelocity works on the
        // same record.
        p.velocity = velocity + UnitNormalOrZero(normalMatrix.MultiplyVector3(normal)) * normalSpeed;
        FinishParticleVelocity(rand, p, rotation);
        FinishParticleLooks(rand, p);
    }
}
