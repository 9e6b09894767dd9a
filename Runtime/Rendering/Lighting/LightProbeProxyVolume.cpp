/*
 * Samples the scene's light probes on a grid into a 3D texture for each proxy volume and hands the
 * renderer a record describing it. Once per UpdateAll, a volume refits its box, chooses its grid,
 * and resamples if it is dirty or refreshes every frame; the record is then read from its current
 * texture. Setters, moved bounds and changed probes communicate with that step through the dirty
 * flag. A volume's manager index is its position in the record list, which is how
 * FindProxyVolumeIndex links a renderer to its volume.
 */
#include "Rendering/Lighting/LightProbeProxyVolume.h"

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Jobs/JobQueue.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Culling/BaseRenderer.h"
#include "Rendering/Lighting/LightProbes.h"
#include "Serialization/TransferRedirects.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "Textures/VolumeTextures.h"

#include <algorithm>
#include <cmath>
#include <limits>

IMPLEMENT_OBJECT_CLASS(LightProbeProxyVolume, "LightProbeProxyVolume", false, true)

namespace
{
LightProbeProxyVolumeManager* gProxyVolumeManager = nullptr;

// Transforms the eight corners and encloses the results, so a rotated box yields a larger
// axis-aligned one. The three low bits of i choose the side on x, y and z: i = 5 is +x, -y, +z.
// The first corner seeds the result, so the starting contents of the box do not matter.
AABB EncloseTransformed(const AABB& box, const Matrix4x4f& m)
{
    MinMaxAABB out;
    const Vector3f c = box.GetCenter(), e = box.GetExtent();
    bool first = true;
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f corner(c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z));
        const Vector3f p = m.MultiplyPoint3(corner);
        if (first)
            out = MinMaxAABB(p, p);
        else
            out.Encapsulate(p);
        first = false;
    }
    return AABB((out.GetMin() + out.GetMax()) * 0.5f, (out.GetMax() - out.GetMin()) * 0.5f);
}

Transform* VolumeTransform(const LightProbeProxyVolume& volume)
{
    GameObject* go = volume.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

// Walks the hierarchy depth first and gathers the renderers whose light probe usage is 2. An
// inactive object ends the walk for its whole subtree.
void CollectBelow(Transform& transform, bool world, std::vector<BaseRenderer*>& out)
{
    GameObject* go = transform.GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(go->GetComponentPtrAtIndex(i));
        if (renderer == nullptr || renderer->GetLightProbeUsage() != 2)
            continue;
        // The size test uses the same kind of bounds as the later fit: world bounds for a world
        // box, local bounds otherwise. Renderers with an empty or nearly empty box are left out,
        // so they cannot stretch the volume towards their position.
        const Vector3f e = world ? renderer->GetWorldAABB().GetExtent() : renderer->GetLocalAABB().GetExtent();
        if (e.x * e.x + e.y * e.y + e.z * e.z > 1.1920929e-7f)
            out.push_back(renderer);
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectBelow(transform.GetChild(i), world, out);
}
}  // namespace

// Ties go up: 5 lies between 4 and 8 and gives 4, while 6 is equally far from both and gives 8.
// Both 0 and 1 give 1, so the result is usable as a grid size.
uint32_t NearestPowerOfTwoForProxyVolume(uint32_t n)
{
    if (n <= 1)
        return 1;
    uint32_t lower = 1;
    while (lower * 2 <= n)
        lower *= 2;
    const uint32_t upper = lower * 2;
    return n - lower < upper - n ? lower : upper;
}

LightProbeProxyVolume::LightProbeProxyVolume(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ManagerIndex(-1), m_Dirty(true), m_CurrentTexture(0)
{
    // Reset does not touch the grid, so it is set here. Sampling divides by these numbers, which
    // therefore must not be zero.
    m_GridResolution[0] = m_GridResolution[1] = m_GridResolution[2] = 1;
    Reset();
}

LightProbeProxyVolume::~LightProbeProxyVolume() {}

void LightProbeProxyVolume::Reset()
{
    Super::Reset();
    m_BoundingBoxMode = kLPPVAutomaticLocal;
    m_ResolutionMode = kLPPVResolutionAutomatic;
    m_RefreshMode = kLPPVRefreshAutomatic;
    m_ResolutionX = m_ResolutionY = m_ResolutionZ = 2;
    m_ResolutionProbesPerUnit = 0.25f;
    // Infinity on all three axes marks a custom box that has not been fitted yet; FitCustomBounds
    // replaces it with the box of the renderers.
    const float inf = std::numeric_limits<float>::infinity();
    m_BoundingBoxSize = Vector3f(inf, inf, inf);
    m_BoundingBoxOrigin = Vector3f(0, 0, 0);
    m_ProbePositionMode = kLPPVCellCorner;
    m_Bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    m_WorldBounds = m_Bounds;
    m_Dirty = true;
}

// The textures made by EnsureTextures belong to the volume, so they are destroyed with it, before
// the base class cleans up.
void LightProbeProxyVolume::MainThreadCleanup()
{
    for (PPtr<Texture3D>& texture : m_Textures)
    {
        if (Texture3D* t = texture.Dereference())
            DestroySingleObject(t);
        texture = PPtr<Texture3D>();
    }
    Super::MainThreadCleanup();
}

void LightProbeProxyVolume::CheckConsistency()
{
    Super::CheckConsistency();
    for (uint32_t* r : {&m_ResolutionX, &m_ResolutionY, &m_ResolutionZ})
        *r = std::max(1u, std::min(32u, *r));
    m_ResolutionProbesPerUnit = std::max(0.01f, std::min(1.0f, m_ResolutionProbesPerUnit));
    // A box mode outside the three known ones would leave the box undefined.
    m_BoundingBoxMode = std::max(0, std::min(2, m_BoundingBoxMode));
    FitCustomBounds();
}

// The manager is made when the first volume is enabled; Create does nothing if there is one
// already.
void LightProbeProxyVolume::AddToManager()
{
    LightProbeProxyVolumeManager::Create();
    gProxyVolumeManager->Add(this);
}

void LightProbeProxyVolume::RemoveFromManager()
{
    // The manager may have been destroyed before this volume is disabled.
    if (gProxyVolumeManager != nullptr)
        gProxyVolumeManager->Remove(this);
}

// The texture holds floating-point values that are read with filtering, so 3D textures alone are
// not enough: half or float filtering is required as well.
bool LightProbeProxyVolume::IsFeatureSupported()
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    return caps.has3DTextures && (caps.hasHalfFiltering || caps.hasFloatFiltering) && caps.shaderCaps >= 40;
}

// Defines a setter that marks the volume dirty only when the value changes, so assigning the same
// value again causes no resampling. The new value takes effect in the next Update.
#define QORVA_LPPV_SETTER(name, field, type)      \
    void LightProbeProxyVolume::name(type value) \
    {                                            \
        if (field != value)                      \
            m_Dirty = true;                      \
        field = value;                           \
    }
QORVA_LPPV_SETTER(SetBoundingBoxMode, m_BoundingBoxMode, int)
QORVA_LPPV_SETTER(SetResolutionMode, m_ResolutionMode, int)
QORVA_LPPV_SETTER(SetRefreshMode, m_RefreshMode, int)
QORVA_LPPV_SETTER(SetProbePositionMode, m_ProbePositionMode, int)
QORVA_LPPV_SETTER(SetProbeDensity, m_ResolutionProbesPerUnit, float)
#undef QORVA_LPPV_SETTER

void LightProbeProxyVolume::SetCustomResolution(uint32_t x, uint32_t y, uint32_t z)
{
    // The sizes are stored as given; UpdateResolution holds the grid to between 1 and 32 cells per
    // axis.
    if (x != m_ResolutionX || y != m_ResolutionY || z != m_ResolutionZ)
        m_Dirty = true;
    m_ResolutionX = x, m_ResolutionY = y, m_ResolutionZ = z;
}

// Infinity on all three axes requests a fresh fit to the renderers, done by the next UpdateBounds
// in custom mode.
void LightProbeProxyVolume::SetSizeCustom(const Vector3f& size)
{
    if (!(size == m_BoundingBoxSize))
        m_Dirty = true;
    m_BoundingBoxSize = size;
}

void LightProbeProxyVolume::SetOriginCustom(const Vector3f& origin)
{
    if (!(origin == m_BoundingBoxOrigin))
        m_Dirty = true;
    m_BoundingBoxOrigin = origin;
}

// Empties the list first, so a volume without a transform leaves it empty. World bounds are used
// for the automatic world box and local bounds for the other modes.
void LightProbeProxyVolume::CollectRenderers(std::vector<BaseRenderer*>& out) const
{
    out.clear();
    if (Transform* transform = VolumeTransform(*this))
        CollectBelow(*transform, m_BoundingBoxMode == kLPPVAutomaticWorld, out);
}

namespace
{
// The local-space box of the renderers below the volume (their local bounds through their own
// and the volume's matrices); none gives the unit box at the origin.
AABB LocalRendererBox(LightProbeProxyVolume& volume, const std::vector<BaseRenderer*>& renderers)
{
    Transform* transform = VolumeTransform(volume);
    if (renderers.empty() || transform == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
    MinMaxAABB box;
    bool first = true;
    for (BaseRenderer* r : renderers)
    {
        const TransformInfo& info = r->GetTransformInfo();
        Matrix4x4f toVolume;
        // Takes a point from the renderer's space to the world and from there into the volume's
        // space, so the boxes of differently placed renderers can be joined.
        MultiplyMatrices4x4(worldToLocal, info.worldMatrix, toVolume);
        const AABB b = EncloseTransformed(info.localAABB, toVolume);
        if (first)
            box = MinMaxAABB(b.GetMin(), b.GetMax());
        else
        {
            box.Encapsulate(b.GetMin());
            box.Encapsulate(b.GetMax());
        }
        first = false;
    }
    return AABB((box.GetMin() + box.GetMax()) * 0.5f, (box.GetMax() - box.GetMin()) * 0.5f);
}
}  // namespace

// Acts only on a custom box that is still infinite on all three axes. The fit stores a finite
// size, so later calls keep it even if the renderers change. With no renderers below the volume,
// the size becomes 1 on each axis and the origin 0.
void LightProbeProxyVolume::FitCustomBounds()
{
    if (m_BoundingBoxMode != kLPPVCustom || !(std::isinf(m_BoundingBoxSize.x) && std::isinf(m_BoundingBoxSize.y) && std::isinf(m_BoundingBoxSize.z)))
        return;
    std::vector<BaseRenderer*> renderers;
    CollectRenderers(renderers);
    const AABB box = LocalRendererBox(*this, renderers);
    m_BoundingBoxSize = box.GetExtent() * 2.0f;
    m_BoundingBoxOrigin = box.GetCenter();
}

// Maps the space of m_Bounds to the world. An automatic world box is in world space already and
// gets the identity.
Matrix4x4f LightProbeProxyVolume::GetSamplingToWorld()
{
    Transform* transform = VolumeTransform(*this);
    if (m_BoundingBoxMode == kLPPVAutomaticWorld || transform == nullptr)
        return Matrix4x4f::identity;
    Matrix4x4f m = transform->GetLocalToWorldMatrix();
    if (m_BoundingBoxMode == kLPPVCustom)
    {
        Matrix4x4f origin;
        origin.SetTranslate(m_BoundingBoxOrigin);
        Matrix4x4f out;
        // The origin is applied before the transform: with an origin of (0, 2, 0), the box centre
        // at (0, 0, 0) becomes (0, 2, 0) in the volume's local space and then goes to the world.
        MultiplyMatrices4x4(m, origin, out);
        return out;
    }
    return m;
}

Matrix4x4f LightProbeProxyVolume::GetWorldToLocal()
{
    // The inverse of the sampling placement, so shaders find the sampled cells for any transform
    // (a custom box also undoes its origin).
    Transform* transform = VolumeTransform(*this);
    if (transform == nullptr)
        return Matrix4x4f::identity;
    if (m_BoundingBoxMode != kLPPVCustom)
        return transform->GetWorldToLocalMatrix();
    Matrix4x4f back;
    back.SetTranslate(m_BoundingBoxOrigin * -1.0f);
    const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
    Matrix4x4f out;
    MultiplyMatrices4x4(back, worldToLocal, out);
    return out;
}

// Refits the box for the current mode and compares its world bounds with those of the previous
// update. In automatic refresh, a moved or resized box marks the volume dirty, so this has to run
// before Update tests the flag.
void LightProbeProxyVolume::UpdateBounds()
{
    // Must come first, so that the custom case below reads a fitted size instead of an infinite
    // one.
    FitCustomBounds();
    std::vector<BaseRenderer*> renderers;
    switch (m_BoundingBoxMode)
    {
        case kLPPVAutomaticLocal:
            CollectRenderers(renderers);
            m_Bounds = LocalRendererBox(*this, renderers);
            break;
        case kLPPVAutomaticWorld:
        {
            CollectRenderers(renderers);
            if (renderers.empty())
            {
                Transform* transform = VolumeTransform(*this);
                // With no renderers to enclose, the box is one unit wide around the volume's
                // position.
                m_Bounds = AABB(transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
                break;
            }
            MinMaxAABB box(renderers[0]->GetWorldAABB());
            for (size_t i = 1; i < renderers.size(); ++i)
            {
                box.Encapsulate(renderers[i]->GetWorldAABB().GetMin());
                box.Encapsulate(renderers[i]->GetWorldAABB().GetMax());
            }
            m_Bounds = AABB((box.GetMin() + box.GetMax()) * 0.5f, (box.GetMax() - box.GetMin()) * 0.5f);
            break;
        }
        default:
            // A custom box is centred on zero here because GetSamplingToWorld adds the origin;
            // adding it here as well would count it twice.
            m_Bounds = AABB(Vector3f(0, 0, 0), m_BoundingBoxSize * 0.5f);
            break;
    }
    const AABB world = EncloseTransformed(m_Bounds, GetSamplingToWorld());
    if (m_RefreshMode == kLPPVRefreshAutomatic && !(world.GetCenter() == m_WorldBounds.GetCenter() && world.GetExtent() == m_WorldBounds.GetExtent()))
        m_Dirty = true;
    m_WorldBounds = world;
}

// Chooses the number of cells per axis from the box that UpdateBounds has just set. A changed grid
// marks an automatically refreshed volume dirty.
void LightProbeProxyVolume::UpdateResolution()
{
    Vector3f size = m_Bounds.GetExtent() * 2.0f;
    Transform* transform = VolumeTransform(*this);
    // The world box already includes the scale, so only boxes in local space are multiplied by it.
    // The absolute value keeps a mirrored axis from giving a negative size.
    if (m_BoundingBoxMode != kLPPVAutomaticWorld && transform != nullptr)
    {
        const Vector3f scale = transform->GetLocalScale();
        size = Vector3f(size.x * std::fabs(scale.x), size.y * std::fabs(scale.y), size.z * std::fabs(scale.z));
    }
    uint32_t result[3];
    if (m_ResolutionMode == kLPPVResolutionAutomatic)
    {
        const float density = std::max(0.01f, std::min(1.0f, m_ResolutionProbesPerUnit));
        const float axes[3] = {size.x, size.y, size.z};
        for (int i = 0; i < 3; ++i)
        {
            // Rounds size × density to the nearest whole number: 10 units at 0.25 probes per unit
            // give floor(2.5 + 0.5) = 3, which the next step turns into 4 cells.
            const float n = std::floor(axes[i] * density + 0.5f);
            // Zero, infinite and NaN sizes pass 0 on and end as one cell. The cap of 65536 keeps
            // the conversion to an integer defined for huge boxes.
            result[i] = NearestPowerOfTwoForProxyVolume(n > 0.0f && std::isfinite(n) ? (uint32_t)std::min(n, 65536.0f) : 0u);
        }
    }
    else
    {
        result[0] = std::max(1u, m_ResolutionX);
        result[1] = std::max(1u, m_ResolutionY);
        result[2] = std::max(1u, m_ResolutionZ);
    }
    for (int i = 0; i < 3; ++i)
    {
        result[i] = std::min(32u, result[i]);
        if (m_RefreshMode == kLPPVRefreshAutomatic && result[i] != m_GridResolution[i])
            m_Dirty = true;
        m_GridResolution[i] = result[i];
    }
}

// Samples are taken at cell centres, so in corner mode the box grows by n / (n - 1) until the
// outermost centres lie on the original faces. With 4 cells and an extent of 3, the extent becomes
// 4, the cells are 2 wide and the centres fall at -3, -1, 1 and 3. An axis with one cell is left
// alone, which also avoids dividing by zero.
AABB LightProbeProxyVolume::GetSamplingBox() const
{
    Vector3f e = m_Bounds.GetExtent();
    if (m_ProbePositionMode == kLPPVCellCorner)
    {
        float* axes[3] = {&e.x, &e.y, &e.z};
        for (int i = 0; i < 3; ++i)
            if (m_GridResolution[i] > 1)
                *axes[i] *= (float)m_GridResolution[i] / (float)(m_GridResolution[i] - 1);
    }
    return AABB(m_Bounds.GetCenter(), e);
}

Texture3D* LightProbeProxyVolume::GetCurrentTexture() const { return m_Textures[m_CurrentTexture & 1].Dereference(); }

// Makes sure both texture slots hold a texture of the current grid size, replacing one whose size
// differs. On false the caller must not sample.
bool LightProbeProxyVolume::EnsureTextures()
{
    // A row holds four blocks, each as wide as the grid: a grid of 4 × 4 × 4 needs a texture of 16
    // × 4 × 4. SampleProbeCells relies on the same layout.
    const int width = 4 * (int)m_GridResolution[0], height = (int)m_GridResolution[1], depth = (int)m_GridResolution[2];
    for (PPtr<Texture3D>& slot : m_Textures)
    {
        Texture3D* texture = slot.Dereference();
        if (texture != nullptr && (texture->GetDataWidth() != width || texture->GetDataHeight() != height || texture->GetDepth() != depth))
        {
            DestroySingleObject(texture);
            texture = nullptr;
            slot = PPtr<Texture3D>();
        }
        if (texture == nullptr)
        {
            texture = NewObject<Texture3D>();
            texture->Reset();
            texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            texture->SetHideFlags(61);
            // Four floats per texel in the order written (the texture layer reads and writes
            // RGBAFloat, not the ARGB float layout). A size the 3D texture refuses (not a power
            // of two) leaves it without pixels: the volume then skips sampling.
            if (!texture->InitTexture(width, height, depth, kTexFormatRGBAFloat, false))
            {
                DestroySingleObject(texture);
                return false;
            }
            texture->SetName("LPPV_SHCoefficients");
            texture->SetFilterMode(1);
            texture->SetWrapMode(1);
            slot = PPtr<Texture3D>(texture);
        }
    }
    return true;
}

namespace
{
// The cells of one sampling, 64 to a work item: each item walks its cells in order from the
// starting hint, so every tetrahedron search starts at the previous cell's; the items write
// disjoint texels.
struct ProbeSamplingWork
{
    enum { kCellsPerItem = 64 };
    const LightProbeContext* context;
    const Vector3f* points;  // the cells' world positions, z outermost, then y, then x
    uint32_t cellCount;
    uint32_t resolutionX, resolutionY;
    int hint;
    bool channelOrderFirst;
    ColorRGBAf* texels;
};

void SampleProbeCells(void* data, unsigned item)
{
    const ProbeSamplingWork& work = *static_cast<const ProbeSamplingWork*>(data);
    const uint32_t first = item * ProbeSamplingWork::kCellsPerItem;
    // The last item may be short: with 100 cells, item 0 covers 0 to 63 and item 1 covers 64 to
    // 99.
    const uint32_t end = std::min<uint32_t>(first + ProbeSamplingWork::kCellsPerItem, work.cellCount);
    const uint32_t rx = work.resolutionX, ry = work.resolutionY;
    const size_t width = 4 * (size_t)rx;
    int hint = work.hint;
    for (uint32_t cell = first; cell < end; ++cell)
    {
        // Undoes the order in which SampleProbes lists the points. On a 4 × 4 grid, cell 22 is x =
        // 2, y = 5 % 4 = 1, z = 1.
        const uint32_t x = cell % rx, y = (cell / rx) % ry, z = cell / (rx * ry);
        LightProbeSample sample;
        SphericalHarmonicsL2 sh;
        // A failed interpolation leaves the hint at the last tetrahedron found, so the next cell
        // still starts its search from there.
        if (work.context->InterpolateProbe(work.points[cell], hint, sample))
            hint = sample.index;
        work.context->EvaluateSH(sample, sh);
        for (int c = 0; c < 3; ++c)
        {
            // The coefficients lie channel after channel, nine to a colour channel.
            const float* k = sh.sh + c * 9;
            const ColorRGBAf texel = work.channelOrderFirst ? ColorRGBAf(k[3], k[1], k[2], k[0] - k[6]) : ColorRGBAf(k[0] - k[6], k[3], k[1], k[2]);
            // Each colour channel goes to its own block of the row. With rx = ry = 4 and a width
            // of 16, the cell x = 2, y = 1, z = 1 writes channel 1 to (4 + 1) × 16 + 4 + 2 = 86.
            work.texels[((size_t)z * ry + y) * width + (size_t)c * rx + x] = texel;
        }
    }
}
}  // namespace

void LightProbeProxyVolume::SampleProbes()
{
    // The other slot becomes current only when it has its texture.
    const int next = m_CurrentTexture ^ 1;
    Texture3D* texture = m_Textures[next].Dereference();
    if (texture == nullptr)
        return;
    // Sampling alternates between the two textures, so the one GetRenderData last handed out is
    // not overwritten. Update and GetRenderData pick up the new one through this index.
    m_CurrentTexture = next;
    LightProbeContext context;
    context.Init();
    std::vector<BaseRenderer*> renderers;
    CollectRenderers(renderers);

    const uint32_t rx = m_GridResolution[0], ry = m_GridResolution[1], rz = m_GridResolution[2];
    const int width = 4 * (int)rx;
    // Starts at zero because three channels fill three of the four blocks in a row; the last block
    // stays zero.
    std::vector<ColorRGBAf> texels((size_t)width * ry * rz, ColorRGBAf(0, 0, 0, 0));
    const AABB box = GetSamplingBox();
    const Vector3f minimum = box.GetMin(), size = box.GetExtent() * 2.0f;
    const Matrix4x4f toWorld = GetSamplingToWorld();
    std::vector<Vector3f> points;
    points.reserve((size_t)rx * ry * rz);
    // The nesting, with x innermost, must match the way SampleProbeCells splits a cell number.
    // Points lie at cell centres: two cells over a size of 4 starting at -2 give -1 and 1.
    for (uint32_t z = 0; z < rz; ++z)
        for (uint32_t y = 0; y < ry; ++y)
            for (uint32_t x = 0; x < rx; ++x)
                points.push_back(toWorld.MultiplyPoint3(Vector3f(minimum.x + size.x * ((float)x + 0.5f) / (float)rx,
                                                                 minimum.y + size.y * ((float)y + 0.5f) / (float)ry,
                                                                 minimum.z + size.z * ((float)z + 0.5f) / (float)rz)));
    ProbeSamplingWork work;
    work.context = &context;  // read only by the items
    work.points = points.data();
    work.cellCount = (uint32_t)points.size();
    work.resolutionX = rx;
    work.resolutionY = ry;
    // A tetrahedron found earlier for the first renderer is a likely place to start; -1 means
    // there is no hint.
    work.hint = renderers.empty() ? -1 : renderers[0]->GetLastLightProbeTetIndex();
    work.channelOrderFirst = GetGraphicsCapabilities().hasHalfFiltering;
    work.texels = texels.data();
    // Rounds up, so a remainder gets an item of its own: 100 cells give 163 / 64 = 2 items.
    const int items = (int)((work.cellCount + ProbeSamplingWork::kCellsPerItem - 1) / ProbeSamplingWork::kCellsPerItem);
    if (JobSystemExists() && items > 1)
    {
        JobFence fence;
        ScheduleJobForEachIntoFence(fence, SampleProbeCells, &work, items, nullptr);
        // The items read and write through pointers to this function's locals, so it has to wait
        // for them before using the texels or returning.
        SyncFence(fence);
    }
    else
        for (int item = 0; item < items; ++item)
            SampleProbeCells(&work, (unsigned)item);
    texture->SetPixels((int)texels.size(), texels.data(), 0);
}

// Bounds and resolution are updated even when nothing is sampled, because they may set the dirty
// flag tested after them. Volumes that refresh every frame ignore the flag.
void LightProbeProxyVolume::Update(int index, bool supported)
{
    SetManagerIndex(index);
    UpdateBounds();
    UpdateResolution();
    if (!supported || (m_RefreshMode != kLPPVRefreshEveryFrame && !m_Dirty))
        return;
    // Returning here leaves the volume dirty, so the next update tries again.
    if (!EnsureTextures())
        return;
    SampleProbes();
    if (Texture3D* texture = GetCurrentTexture())
        texture->Apply(false);
    m_Dirty = false;
}

// Describes the current texture and the box it was sampled over; a volume without a texture gets
// the default record. The box comes from GetSamplingBox, as in SampleProbes, so that the
// corner-mode enlargement is included.
ProxyVolumeRecord LightProbeProxyVolume::GetRenderData()
{
    Texture3D* texture = GetCurrentTexture();
    if (texture == nullptr)
        return DefaultProxyVolumeRecord();
    ProxyVolumeRecord record;
    record.texture = texture->GetTextureID();
    record.texelValue = texture->GetDataWidth() > 0 ? 1.0f / (float)texture->GetDataWidth() : 1.0f;
    const AABB box = GetSamplingBox();
    record.center = box.GetCenter();
    record.extent = box.GetExtent();
    record.worldToObject = GetWorldToLocal();
    // The flag is 0 when the centre and extent are in world space, and 1 when they are in the
    // space worldToObject leads to.
    record.modeFlag = m_BoundingBoxMode == kLPPVAutomaticWorld ? 0 : 1;
    return record;
}

// ---------------------------------------------------------------------------------------------
// The manager

void LightProbeProxyVolumeManager::Create()
{
    if (gProxyVolumeManager != nullptr)
        return;
    gProxyVolumeManager = new LightProbeProxyVolumeManager();
    GlobalCallbacks::Get().lightProbesChangedCallbacks.Register(&LightProbeProxyVolumeManager::ProbesChanged);
}

void LightProbeProxyVolumeManager::Destroy()
{
    if (gProxyVolumeManager == nullptr)
        return;
    GlobalCallbacks::Get().lightProbesChangedCallbacks.Unregister(&LightProbeProxyVolumeManager::ProbesChanged);
    // Clears the indices, so no volume keeps pointing at a record of the deleted manager.
    for (LightProbeProxyVolume* volume : gProxyVolumeManager->m_Volumes)
        volume->SetManagerIndex(-1);
    delete gProxyVolumeManager;
    gProxyVolumeManager = nullptr;
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManagerPtr() { return gProxyVolumeManager; }

// Changed probes affect volumes in automatic refresh through the dirty flag. Those refreshing
// every frame resample anyway, and the remaining mode waits until it is marked dirty in some other
// way.
void LightProbeProxyVolumeManager::ProbesChanged()
{
    if (gProxyVolumeManager == nullptr)
        return;
    for (LightProbeProxyVolume* volume : gProxyVolumeManager->m_Volumes)
        if (volume->GetRefreshMode() == kLPPVRefreshAutomatic)
            volume->MarkDirty();
}

// Adding a volume twice has no effect. Its index is assigned by the next UpdateAll.
void LightProbeProxyVolumeManager::Add(LightProbeProxyVolume* volume)
{
    if (std::find(m_Volumes.begin(), m_Volumes.end(), volume) == m_Volumes.end())
        m_Volumes.push_back(volume);
}

void LightProbeProxyVolumeManager::Remove(LightProbeProxyVolume* volume)
{
    auto it = std::find(m_Volumes.begin(), m_Volumes.end(), volume);
    if (it == m_Volumes.end())
        return;
    // The last volume takes the freed place, so removal moves no others but changes the order;
    // UpdateAll numbers the volumes again.
    volume->SetManagerIndex(-1);
    *it = m_Volumes.back();
    m_Volumes.pop_back();
}

void LightProbeProxyVolumeManager::UpdateAll()
{
    if (m_Volumes.empty())
        return;
    m_RenderData.clear();
    const LightProbes* probes = GetCurrentLightProbes();
    // Decided once per pass and shared by the volumes: there must be at least one probe to sample
    // and a device able to use the textures.
    m_Supported = probes != nullptr && probes->GetProbeCount() > 0 && LightProbeProxyVolume::IsFeatureSupported();
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        // The index passed here equals the position of the record appended next, so both must stay
        // in the same loop and order.
        m_Volumes[i]->Update((int)i, m_Supported);
        m_RenderData.push_back(m_Volumes[i]->GetRenderData());
    }
}

// Looks for a volume on the renderer's own game object first and on its override object second.
// The result is -1 if neither has one, if the feature is unsupported, or if the renderer's light
// probe usage is not 2.
int FindProxyVolumeIndex(BaseRenderer& renderer)
{
    const LightProbeProxyVolumeManager* manager = gProxyVolumeManager;
    if (manager == nullptr || !manager->IsSupported() || renderer.GetLightProbeUsage() != 2)
        return -1;
    auto volumeOn = [](GameObject* go) -> LightProbeProxyVolume* {
        return go != nullptr ? dynamic_cast<LightProbeProxyVolume*>(go->QueryComponentImplementation(kClassIDLightProbeProxyVolume)) : nullptr;
    };
    LightProbeProxyVolume* volume = nullptr;
    if (Qorva::Component* component = dynamic_cast<Qorva::Component*>(&renderer))
        volume = volumeOn(component->GetGameObjectPtr());
    if (volume == nullptr)
        volume = volumeOn(dynamic_cast<GameObject*>(Object::IDToPointer(renderer.GetLightProbeProxyVolumeOverride().GetInstanceID())));
    return volume != nullptr ? volume->GetManagerIndex() : -1;
}

namespace
{
void RegisterLightProbeProxyVolumeEntry()
{
    LightProbeProxyVolume::RegisterClassA();
    RegisterTransferRedirects<LightProbeProxyVolume>();
}
}  // namespace

void RegisterLightProbeProxyVolumeClass()
{
    RegisterInitializeClassCallback(kClassIDLightProbeProxyVolume, RegisterLightProbeProxyVolumeEntry, nullptr, nullptr, nullptr);
}
