/*
 * Turns an emitter's particles into camera-dependent quads and keeps the renderer's visibility and
 * bounds in step with them. UpdateRenderer and UpdateTransformInfo read the emitter on the same
 * game object; AddAsRenderNode copies particles, camera values and UV tiles into a render node.
 * RenderParticles later builds the quads from that copy through BuildParticleQuads, and
 * ReleaseParticleNode frees the particle copy. An empty tile table stands for the whole texture.
 * The quads come out in world space, whichever space the emitter simulates in.
 */
#include "Particles/Legacy/ParticleRenderer.h"

#include "Particles/Legacy/ParticleEmitter.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Math/Rotations.h"
#include "Meshes/MeshVertexFormat.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderManager.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Renderers/LODGroupManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(ParticleRenderer, "ParticleRenderer", false, false)

namespace
{
const uint32_t kNoParticleNode = 0xFFFFFFFFu;
const uint32_t kParticleChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
                                   (1u << kShaderChannelTexCoord0);
// Distance from the centre of a unit square to its corner: a quad of size 2 reaches 1.414 units
// out, however it is rotated.
const float kHalfSqrt2 = 0.70710677f;
// A larger sheet than this is refused (stored data could ask for billions of tiles).
const int64_t kMaxUVTiles = 65536;

MeshVertexFormat* gParticleFormat = nullptr;

float Depth(const Matrix4x4f& view, const Vector3f& p)
{
    return view.Get(2, 0) * p.x + view.Get(2, 1) * p.y + view.Get(2, 2) * p.z + view.Get(2, 3);
}

float LimitedHalf(float size, float referenceDepth, const LegacyParticleRenderNodeData& data)
{
    // One of the two factors is 0: perspective scales the limit with depth, which is negative in
    // front of the camera, and orthographic keeps it constant. At depth -10 a factor of -0.2
    // allows a size of 2, so a particle of size 3 gets a half size of 1.
    const float maxSize = referenceDepth * data.sizeFactorPerspective + data.sizeFactorConstant;
    return (size > maxSize ? maxSize : size) * 0.5f;
}

// The box centred and extended through the absolute rotation matrix, or its inverse.
AABB RotateBox(const AABB& box, const Matrix3x3f& rotation, const Vector3f& offset)
{
    const Vector3f c = rotation.MultiplyVector3(box.GetCenter()) + offset;
    const Vector3f e = box.GetExtent();
    Vector3f extent;
    // Absolute values add up the reach of the farthest corner on each axis: extents of 1 turned by
    // 45 degrees about z give about 1.414 on x and y.
    for (int r = 0; r < 3; ++r)
        extent[r] = std::fabs(rotation.Get(r, 0)) * e.x + std::fabs(rotation.Get(r, 1)) * e.y + std::fabs(rotation.Get(r, 2)) * e.z;
    return AABB(c, extent);
}

void WriteUVs(LegacyParticleVertex* v, const LegacyParticle& p, const LegacyParticleRenderNodeData& data, const Rectf* tiles)
{
    if (data.tileCount <= 0 || tiles == nullptr)
    {
        v[0].uv = Vector2f(0, 1);
        v[1].uv = Vector2f(1, 1);
        v[2].uv = Vector2f(1, 0);
        v[3].uv = Vector2f(0, 0);
        return;
    }
    float a = p.energy / p.startEnergy;
    // Written as a negation so that NaN, from 0 / 0 when startEnergy is 0, ends at 0 as well.
    if (!(a >= 0.0f))
        a = 0.0f;
    if (a > 1.0f)
        a = 1.0f;
    // Frames run forward as energy falls, and the remainder wraps them over the tiles: 4 tiles and
    // 2 cycles make 8 frames, so a quarter of life left gives 0.75 * 8 = 6 and tile 2. At the end
    // of life frame 8 wraps to tile 0.
    const int frame = int((1.0f - a) * float(data.totalFrames));
    const Rectf& t = tiles[unsigned(frame) % unsigned(data.tileCount)];
    v[0].uv = Vector2f(t.x, t.y + t.height);
    v[1].uv = Vector2f(t.x + t.width, t.y + t.height);
    v[2].uv = Vector2f(t.x + t.width, t.y);
    v[3].uv = Vector2f(t.x, t.y);
}

// Inlined into the quad loop: a call per particle was an eighth of the quad building.
inline __attribute__((always_inline)) void Corners(LegacyParticleVertex* v, const Vector3f& p, const Vector3f& a, const Vector3f& b, float half)
{
    // The corners go top left, top right, bottom right, bottom left. WriteUVs assigns its
    // coordinates in the same order, so the two have to change together.
    v[0].position = p - a * half + b * half;
    v[1].position = p + a * half + b * half;
    v[2].position = p + a * half - b * half;
    v[3].position = p - a * half - b * half;
}
}  // namespace

void BuildParticleQuads(LegacyParticleVertex* out, const LegacyParticleRenderNodeData& data, const LegacyParticle* particles, const Rectf* tiles,
                        bool reverseColor)
{
    const int count = data.particleCount;
    if (count <= 0)
        return;
    Matrix4x4f M;
    if (data.useWorldSpace)
        M.SetIdentity();
    else
        M = data.emitterMatrix;
    Matrix4x4f I;
    Matrix4x4f::Invert_Full(data.viewMatrix, I);
    const Vector3f right = I.GetAxisX(), up = I.GetAxisY(), back = I.GetAxisZ();
    int mode = data.mode;
    if (mode < kParticleBillboard || mode > kParticleVerticalBillboard)
        mode = kParticleBillboard;

    Vector3f a1(0, 0, 0), a2(0, 0, 0);
    if (mode == kParticleHorizontalBillboard)
    {
        a1 = M.GetAxisX();
        a2 = M.GetAxisZ();
    }
    else if (mode == kParticleVerticalBillboard)
    {
        a2 = M.GetAxisY();
        const Vector3f f = RotateVectorByQuat(data.cameraRotation, Vector3f(0, 0, 1));
        const Vector3f g = data.useWorldSpace ? f : M.MultiplyVector3(f);
        a1 = Cross(a2, g);
        const float length = Magnitude(a1);
        // Looking almost straight along the y axis leaves no sideways direction; the zero vector
        // then gives a quad with no area instead of a division by nearly 0.
        a1 = length > 0.00001f ? a1 / length : Vector3f(0, 0, 0);
    }
    Matrix4x4f Q;
    if (data.useWorldSpace)
        Q = data.viewMatrix;
    else
        MultiplyMatrices4x4(data.viewMatrix, M, Q);

    // The sorted billboard draws a copy in ascending key order (the third column of Q).
    dynamic_array<LegacyParticle> sorted(kMemTempAlloc);
    if (mode == kParticleSortedBillboard)
    {
        struct Key
        {
            float key;
            int index;
        };
        dynamic_array<Key> keys(kMemTempAlloc);
        keys.resize_uninitialized(size_t(count));
        for (int i = 0; i < count; ++i)
        {
            const Vector3f& x = particles[i].position;
            keys[size_t(i)] = Key{Q.Get(0, 2) * x.x + Q.Get(1, 2) * x.y + Q.Get(2, 2) * x.z, i};
        }
        std::sort(keys.begin(), keys.end(), [](const Key& l, const Key& r) { return l.key < r.key; });
        sorted.resize_uninitialized(size_t(count));
        for (int i = 0; i < count; ++i)
            sorted[size_t(i)] = particles[keys[size_t(i)].index];
        // From here on the loop reads the sorted copy, which is declared outside this block so
        // that it lives until the loop ends. The caller's array keeps its order.
        particles = sorted.data();
        mode = kParticleBillboard;
    }

    // A world-space emitter's particles are already in the world (M is the identity).
    const bool inWorld = data.useWorldSpace;
    for (int i = 0; i < count; ++i)
    {
        const LegacyParticle& p = particles[i];
        LegacyParticleVertex* v = out + 4 * i;
        if (mode == kParticleBillboard)
        {
            const Vector3f P = inWorld ? p.position : M.MultiplyPoint3(p.position);
            const float half = LimitedHalf(p.size, Depth(data.viewMatrix, P), data);
            if (p.rotation != 0.0f)
            {
                // Positive rotation turns the picture clockwise on screen: at 90 degrees the
                // corner that was top left, -right + up, becomes right + up.
                const float c = std::cos(p.rotation), s = std::sin(p.rotation);
                Corners(v, P, right * c - up * s, up * c + right * s, half);
            }
            else
                Corners(v, P, right, up, half);
        }
        else if (mode == kParticleHorizontalBillboard || mode == kParticleVerticalBillboard)
        {
            const Vector3f P = inWorld ? p.position : M.MultiplyPoint3(p.position);
            // These quads can tilt away from the camera, so the limit is taken at the depth of the
            // farthest possible corner: size 2 at depth -10 uses -11.414, which in perspective
            // allows a slightly larger quad than the centre would.
            const float half = LimitedHalf(p.size, Depth(data.viewMatrix, P) - p.size * kHalfSqrt2, data);
            const float c = std::cos(p.rotation), s = std::sin(p.rotation);
            Corners(v, P, a1 * c + a2 * s, a2 * c - a1 * s, half);
        }
        else
        {
            const Vector3f velocity = p.velocity - data.cameraVelocity * data.cameraVelocityScale;
            const float speed2 = SqrMagnitude(velocity);
            // The tail ends up size * lengthScale + speed * velocityScale from the particle. Size
            // 0.5, length scale 2, velocity scale 0.1 and speed 10 give s = 0.2 and a tail 2 units
            // away. For an almost still particle s is 0, which avoids dividing by a speed near 0.
            const float s = speed2 > 0.00001f ? p.size * data.lengthScale / std::sqrt(speed2) + data.velocityScale : 0.0f;
            const Vector3f tail = mode == kParticleStretchedAhead ? p.position + velocity * s : p.position - velocity * s;
            const Vector3f h = Q.MultiplyPoint3(p.position);
            const Vector3f t = Q.MultiplyPoint3(tail);
            const float half = LimitedHalf(p.size, t.z, data);
            Vector3f w(0, 0, 0);
            if (mode == kParticleStretchedAhead)
            {
                float dx = t.x - h.x, dy = t.y - h.y;
                if (dx * dx + dy * dy < 0.00001f)
                    dx = 1.0f, dy = 0.0f;
                const float length = std::sqrt(dx * dx + dy * dy);
                w = Vector3f(-dy / length * half, dx / length * half, 0.0f);
            }
            else
            {
                // Differences of the projected points, multiplied through by both depths so that
                // nothing is divided by z. The width is thus at right angles to the streak as
                // perspective shows it; a streak that points straight at the camera has length 0
                // and is left without width.
                const float dx = t.x * h.z - h.x * t.z, dy = t.y * h.z - h.y * t.z;
                const float length = std::sqrt(dx * dx + dy * dy);
                if (length > 0.0f)
                    w = Vector3f(dy / length * half, -dx / length * half, 0.0f);
            }
            v[0].position = I.MultiplyPoint3(h + w);
            v[1].position = I.MultiplyPoint3(t + w);
            v[2].position = I.MultiplyPoint3(t - w);
            v[3].position = I.MultiplyPoint3(h - w);
        }
        WriteUVs(v, p, data, tiles);
        ColorRGBA32 color = p.color;
        if (reverseColor)
            std::swap(color.r, color.b);
        for (int k = 0; k < 4; ++k)
        {
            // The normal is the camera's backward axis in every mode, so it doesn't follow the
            // tilt of horizontal, vertical or stretched quads.
            v[k].normal = back;
            v[k].color = color;
        }
    }
}

ParticleRenderer::ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererLegacyParticle, label, mode), m_CameraVelocityScale(0.0f), m_StretchParticles(0), m_LengthScale(2.0f),
      m_VelocityScale(0.0f), m_MaxParticleSize(0.25f), m_UVTiles(kMemParticles)
{
    SetVisible(false);
}

ParticleRenderer::~ParticleRenderer() {}

void ParticleRenderer::Reset()
{
    Super::Reset();
    m_CameraVelocityScale = 0.0f;
    m_StretchParticles = 0;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_UVAnimation = ParticleUVAnimation();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    if (m_UVAnimation.xTile < 1)
        m_UVAnimation.xTile = 1;
    if (m_UVAnimation.yTile < 1)
        m_UVAnimation.yTile = 1;
    if (!(m_UVAnimation.cycles > 0.0f))
        m_UVAnimation.cycles = 0.0f;
}

void ParticleRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    BuildUVTiles();
}

void ParticleRenderer::BuildUVTiles()
{
    if (m_UVAnimation.xTile < 1)
        m_UVAnimation.xTile = 1;
    if (m_UVAnimation.yTile < 1)
        m_UVAnimation.yTile = 1;
    // Multiplied in 64 bits, because 65536 x 65536 tiles would already overflow an int product.
    const int64_t n = int64_t(m_UVAnimation.xTile) * int64_t(m_UVAnimation.yTile);
    m_UVTiles.clear_dealloc();
    // An empty table makes WriteUVs use the whole texture, which is right for a single tile and is
    // also the fallback for a sheet that is too large.
    if (n == 1)
        return;
    if (n > kMaxUVTiles)
    {
        ErrorStringObject(Format("ParticleRenderer: a sheet of %d x %d UV tiles is too large; the whole texture is drawn", m_UVAnimation.xTile,
                                 m_UVAnimation.yTile),
                          this);
        return;
    }
    const int xTile = m_UVAnimation.xTile;
    const float w = 1.0f / float(xTile), h = 1.0f / float(m_UVAnimation.yTile);
    m_UVTiles.resize_uninitialized(size_t(n));
    // Tiles are numbered from the top left, row by row, while v grows upwards: in a 4 x 2 sheet
    // tile 5 is column 1 of the second row, at x = 0.25 and y = 1 - 0.5 - 0.5 = 0.
    for (int i = 0; i < int(n); ++i)
        m_UVTiles[size_t(i)] = Rectf(float(i % xTile) * w, 1.0f - h - float(i / xTile) * h, w, h);
}

// Replaces the regular grid with the caller's own rectangles, until a load or a changed tile count
// rebuilds the grid. The source mustn't point into m_UVTiles, which is emptied before the copy.
void ParticleRenderer::SetUVTiles(const Rectf* tiles, int count)
{
    m_UVTiles.clear_dealloc();
    if (count <= 0 || tiles == nullptr)
        return;
    m_UVTiles.assign(tiles, tiles + count);
}

void ParticleRenderer::SetUVAnimationXTile(int value)
{
    if (value <= 0)
        value = 1;
    if (value != m_UVAnimation.xTile)
    {
        m_UVAnimation.xTile = value;
        BuildUVTiles();
    }
}

void ParticleRenderer::SetUVAnimationYTile(int value)
{
    if (value <= 0)
        value = 1;
    if (value != m_UVAnimation.yTile)
    {
        m_UVAnimation.yTile = value;
        BuildUVTiles();
    }
}

void ParticleRenderer::SetUVAnimationCycles(float value)
{
    if (value < 0.0f)
        value = 0.0f;
    // No tile rebuild is needed here: the cycles take effect through totalFrames when the next
    // render node is made.
    if (value != m_UVAnimation.cycles)
        m_UVAnimation.cycles = value;
}

ParticleEmitter* ParticleRenderer::GetEmitter() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? static_cast<ParticleEmitter*>(go->QueryComponentImplementation(kClassIDParticleEmitter)) : nullptr;
}

void ParticleRenderer::UpdateRenderer()
{
    if (ParticleEmitter* emitter = GetEmitter())
    {
        const bool visible = emitter->GetParticleCount() > 0;
        SetVisible(visible);
        // Particles move without the transform changing, so the bounds are marked as changed in
        // each update that has particles.
        if (visible)
            BoundsChanged();
    }
    else
        UpdateManagerState(false);
    Super::UpdateRenderer();
}

void ParticleRenderer::UpdateTransformInfo()
{
    TransformInfo& info = m_RendererData.m_TransformInfo;
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform != nullptr && m_TransformDirty)
    {
        info.transformType = static_cast<uint32_t>(transform->GetTransformType());
        info.worldMatrix = transform->GetLocalToWorldMatrix();
    }
    ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr || emitter->GetParticleCount() == 0 || transform == nullptr)
    {
        info.worldAABB = info.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    const ParticleEmitterInfo& particleInfo = emitter->GetInfo();
    // A copy, so the tails and the margin added below don't pile up in the emitter's own box from
    // update to update.
    MinMaxAABB box = particleInfo.aabb;
    if (m_StretchParticles == kParticleStretched)
    {
        const ParticleArray& particles = emitter->GetParticles();
        for (size_t i = 0; i < particles.size(); ++i)
        {
            const LegacyParticle& p = particles[i];
            const float speed2 = SqrMagnitude(p.velocity);
            if (speed2 > 0.00001f)
                box.Encapsulate(p.position - p.velocity * (m_VelocityScale + m_LengthScale * p.size / std::sqrt(speed2)));
        }
    }
    // The box holds particle centres, so it grows by the half diagonal of the largest quad; size
    // 0.1 adds about 0.071 on each side.
    const float grow = particleInfo.maxParticleSize * kHalfSqrt2;
    box.m_Min -= Vector3f(grow, grow, grow);
    box.m_Max += Vector3f(grow, grow, grow);
    const AABB centred(box.GetCenter(), box.GetExtent());
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    Matrix3x3f m;
    QuaternionToMatrix(rotation, m);
    if (particleInfo.useWorldSpace)
    {
        info.worldAABB = centred;
        Matrix3x3f inverse = m;
        // For a pure rotation the transpose is the inverse. The local box is made from position
        // and rotation alone, so the transform's scale stays out of it, as it does in the render
        // node's emitter matrix.
        inverse.Transpose();
        info.localAABB = RotateBox(AABB(centred.GetCenter() - position, centred.GetExtent()), inverse, Vector3f(0, 0, 0));
    }
    else
    {
        info.localAABB = centred;
        info.worldAABB = RotateBox(centred, m, position);
    }
}

uint32_t ParticleRenderer::AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr || emitter->GetParticleCount() == 0)
        return kNoParticleNode;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return kNoParticleNode;
    // The checks that need no node come before this call; after it, a failed allocation has to
    // give the node back to the queue.
    const uint32_t index = FlattenToRenderQueue(queue, source);
    if (index == kNoParticleNode)
        return kNoParticleNode;
    const int tileCount = int(m_UVTiles.size());
    LegacyParticleRenderNodeData* data = static_cast<LegacyParticleRenderNodeData*>(source.AllocateAligned8(sizeof(LegacyParticleRenderNodeData)));
    Rectf* tiles = tileCount > 0 ? static_cast<Rectf*>(source.AllocateAligned8(sizeof(Rectf) * size_t(tileCount))) : nullptr;
    if (data == nullptr || (tileCount > 0 && tiles == nullptr))
    {
        ReleaseRenderNode(queue, index);
        return kNoParticleNode;
    }
    const ParticleArray& particles = emitter->GetParticles();
    Transform& transform = GetTransform();
    new (data) LegacyParticleRenderNodeData();
    data->emitterMatrix = transform.GetLocalToWorldMatrixNoScale();
    data->viewMatrix = camera->GetWorldToCameraMatrix();
    data->useWorldSpace = emitter->GetInfo().useWorldSpace;
    // The camera velocity is subtracted from particle velocities, so it has to be in the same
    // space as they are.
    data->cameraVelocity = data->useWorldSpace ? camera->GetVelocity() : transform.InverseTransformDirection(camera->GetVelocity());
    Transform* cameraTransform = camera->GetGameObjectPtr() != nullptr ? camera->GetGameObject().QueryComponentTransform() : nullptr;
    data->cameraRotation = cameraTransform != nullptr ? cameraTransform->GetRotation() : Quaternionf::identity();
    const float farLength = camera->CalculateFarPlaneWorldSpaceLength();
    if (camera->GetOrthographic())
    {
        data->sizeFactorPerspective = 0.0f;
        data->sizeFactorConstant = farLength * m_MaxParticleSize;
    }
    else
    {
        // The limit grows with distance, which keeps it constant on screen: a far length of 800, a
        // maximum of 0.25 and a far plane at 1000 give -0.2, or a size of 2 at depth -10.
        data->sizeFactorPerspective = -(farLength * m_MaxParticleSize / camera->GetFar());
        data->sizeFactorConstant = 0.0f;
    }
    data->cameraVelocityScale = m_CameraVelocityScale;
    data->velocityScale = m_VelocityScale;
    data->lengthScale = m_LengthScale;
    data->mode = m_StretchParticles;
    data->totalFrames = int(float(tileCount) * m_UVAnimation.cycles);
    data->particleCount = int(particles.size());
    // The node owns this copy, so the emitter can change its array while the node waits to be
    // drawn. The byte copy requires LegacyParticle to stay trivially copyable.
    data->particles = static_cast<LegacyParticle*>(QORVA_MALLOC_ALIGNED(kMemTempJobAlloc, particles.size() * sizeof(LegacyParticle), 16));
    std::memcpy(static_cast<void*>(data->particles), particles.data(), particles.size() * sizeof(LegacyParticle));
    data->tileCount = tileCount;
    if (tileCount > 0)
        std::memcpy(tiles, m_UVTiles.data(), sizeof(Rectf) * size_t(tileCount));
    data->tiles = tiles;
    RenderNode& node = queue.GetNode(index);
    node.drawData = data;
    node.drawSingle = RenderParticles;
    node.drawMultiple = nullptr;
    node.cleanup = ReleaseParticleNode;
    node.batchFlags = 0;
    return index;
}

// Frees the particle copy alone; the node data and tiles came from the source's allocator and
// aren't freed here. Clearing the pointer makes a second call do nothing.
void ParticleRenderer::ReleaseParticleNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    LegacyParticleRenderNodeData* data = static_cast<LegacyParticleRenderNodeData*>(node.drawData);
    if (data != nullptr && data->particles != nullptr)
    {
        QORVA_FREE(kMemTempJobAlloc, data->particles);
        data->particles = nullptr;
    }
}

MeshVertexFormat* ParticleRenderer::GetVertexFormat()
{
    if (gParticleFormat == nullptr && GetMeshVertexFormatManagerPtr() != nullptr)
    {
        VertexChannelsLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        // The offsets have to match LegacyParticleVertex: three floats end at byte 12, three more
        // at 24, the 4-byte colour at 28 and two floats at 36. A change to the vertex type must be
        // repeated here.
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        layout.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kVertexFormatFloat, 3};
        layout.channels[kShaderChannelColor] = ChannelInfo{0, 24, kVertexFormatColor, 4};
        layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 28, kVertexFormatFloat, 2};
        gParticleFormat = GetMeshVertexFormatManager().GetVertexFormat(layout);
    }
    return gParticleFormat;
}

void ParticleRenderer::RenderParticles(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const LegacyParticleRenderNodeData* data = static_cast<const LegacyParticleRenderNodeData*>(node.drawData);
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (data == nullptr || data->particles == nullptr || data->particleCount <= 0 || channels == nullptr || device == nullptr)
        return;
    DynamicVBO& vbo = device->GetDynamicVBO();
    const uint32_t vertexCount = 4u * uint32_t(data->particleCount);
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(LegacyParticleVertex), vertexCount, 0, kPrimitiveQuads, &chunk))
        return;
    if (chunk.vertexPointer == nullptr)
    {
        vbo.ReleaseChunk(chunk, 0, 0);
        return;
    }
    BuildParticleQuads(static_cast<LegacyParticleVertex*>(chunk.vertexPointer), *data, data->particles, data->tiles,
                       GetGraphicsCapabilities().needsToSwizzleVertexColors);
    // The chunk is released with its full vertex count after writing and before DrawChunk uses it.
    vbo.ReleaseChunk(chunk, vertexCount, 0);
    // The vertices are already in world space, so the world matrix must be the identity or the
    // emitter's transform would apply twice.
    device->SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
    if (node.rendererData.m_CustomProperties != nullptr)
        device->SetShaderPropertiesShared(*node.rendererData.m_CustomProperties);
    MeshVertexFormat* format = GetVertexFormat();
    VertexDeclaration* declaration = format != nullptr ? format->GetVertexDeclaration(channels->sourceMask & kParticleChannels, nullptr) : nullptr;
    vbo.DrawChunk(chunk, *channels, kParticleChannels, declaration, nullptr, 0);
}

void ParticleRenderer::InitializeClass()
{
    RegisterRenderNodePrepareFunctions(kRendererLegacyParticle, PrepareRenderNodesWithLODFade, nullptr, nullptr, nullptr);
}

void ParticleRenderer::CleanupClass()
{
    RegisterRenderNodePrepareFunctions(kRendererLegacyParticle, nullptr, nullptr, nullptr, nullptr);
    // Forgetting the cached format makes the next GetVertexFormat ask the manager again instead of
    // returning an old pointer.
    gParticleFormat = nullptr;
}
