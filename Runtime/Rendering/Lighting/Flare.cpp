/*
 * Draws lens flares as textured quads whose brightness fades with the visibility of their source.
 * LensFlare components publish their settings into records of a shared FlareManager and keep the
 * record's index as handle, while FlareLayer registers its camera, which gives that camera one
 * visibility value per record. RenderFlares works on the current camera: it steps those values
 * using view tests and raycasts, collects the visible flares, splits their elements into geometry
 * jobs and draws runs of equal texture. The visibility vectors run parallel to the record list, so
 * code that adds records must extend both.
 */
#include "Rendering/Lighting/Flare.h"

#include "Objects/Modules/ModuleInterfaces.h"

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Input/TimeManager.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Math/Matrix3x3.h"
#include "Math/Rotations.h"
#include "Meshes/MeshVertexFormat.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/RenderManager.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(Flare, "Flare", false, false)
IMPLEMENT_OBJECT_CLASS(LensFlare, "LensFlare", false, false)
IMPLEMENT_OBJECT_CLASS(FlareLayer, "FlareLayer", false, false)

// ---------------------------------------------------------------------------------------------
// The asset

Flare::Flare(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_TextureLayout(0), m_UseFog(true) {}
Flare::~Flare() {}

// The default is a single white element that sits on the source and takes the light's colour.
void Flare::Reset()
{
    Super::Reset();
    FlareElement element;
    element.m_ImageIndex = 0;
    element.m_Position = 0.0f;
    element.m_Size = 0.5f;
    element.m_Color = ColorRGBAf(1, 1, 1, 0);
    element.m_UseLightColor = true;
    element.m_Rotate = false;
    element.m_Zoom = true;
    element.m_Fade = true;
    m_Elements.assign(1, element);
    m_UseFog = true;
    m_TextureLayout = 0;
}

// Gives the corners of an image's cell in the flare texture, pulled in by the half texel h so that
// filtering does not pick up the neighbouring cell.
void GetFlareElementUVRect(int layout, uint32_t imageIndex, const Vector2f& h, Vector2f& low, Vector2f& high)
{
    const int i = (int)imageIndex;
    float u0, v0, u1, v1;
    bool inset = true;
    if (layout == 0)
    {
        // Image 0 takes the full-width first half; the others are cells of 0.5 by 0.25 in two
        // columns below it. Image 4 has k = 3, so it starts at (0.5, 0.75) and ends at (1, 1)
        // before the inset.
        if (i == 0)
        {
            u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 0.5f;
        }
        else
        {
            const int k = i - 1;
            u0 = (float)(k & 1) * 0.5f;
            v0 = 0.5f + (float)(k >> 1) * 0.25f;
            u1 = u0 + 0.5f;
            v1 = v0 + 0.25f;
        }
    }
    else if (layout == 1)
    {
        if (i <= 2)
        {
            static const float kCells[3][4] = {{0.0f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.5f, 0.5f, 0.75f}, {0.0f, 0.75f, 0.5f, 1.0f}};
            u0 = kCells[i][0], v0 = kCells[i][1], u1 = kCells[i][2], v1 = kCells[i][3];
            // These cells keep their low corner exactly.
            low = Vector2f(u0, v0);
            high = Vector2f(u1 - h.x, v1 - h.y);
            return;
        }
        // Small cells of 0.25 by 0.125 fill the quarter that starts at (0.5, 0.5). Image 6 has k =
        // 3 and starts at (0.75, 0.625).
        const int k = i - 3;
        u0 = 0.5f + (float)(k & 1) * 0.25f;
        v0 = 0.5f + (float)(k >> 1) * 0.125f;
        u1 = u0 + 0.25f;
        v1 = v0 + 0.125f;
    }
    else
    {
        // The other layouts are square grids of layout - 1 cells a side, at least 1. Layout 5 is a
        // 4 by 4 grid, where image 6 lies in column 2, row 1 and covers (0.5, 0.25) to (0.75,
        // 0.5).
        const int n = layout - 1 >= 1 ? layout - 1 : 1;
        const int c = i % n;
        const int r = i / n;
        u0 = (float)c / (float)n;
        v0 = (float)r / (float)n;
        u1 = (float)(c + 1) / (float)n;
        v1 = (float)(r + 1) / (float)n;
    }
    (void)inset;
    low = Vector2f(u0 + h.x, v0 + h.y);
    high = Vector2f(u1 - h.x, v1 - h.y);
}

// ---------------------------------------------------------------------------------------------
// The manager

namespace
{
FlareManager* gFlareManager = nullptr;

// Stands in while no material function is set, so gFlareMaterial can be called without a null
// test. RenderFlares draws nothing on the null it returns.
Material* NoFlareMaterial()
{
    LogStringOnce("Lighting: no lens flare shader is set up; lens flares are not drawn.", kLogModeWarning);
    return nullptr;
}
FlareMaterialFunction gFlareMaterial = NoFlareMaterial;

// The channels must agree with the members of FlareVertex that the geometry job writes: position,
// colour and one texture coordinate.
enum { kFlareVertexChannels = (1 << kShaderChannelVertex) | (1 << kShaderChannelColor) | (1 << kShaderChannelTexCoord0) };
// These limits also size the arrays inside the batch structs below.
enum { kMaxFlareElementsPerBatch = 64, kMaxFlaresPerVisibilityJob = 10 };

// One job's share of the work. The pointers lead into the manager's records and the camera's
// values, so neither vector may be resized until the jobs are done.
struct FlareVisibilityBatch
{
    const FlareRecord* records[kMaxFlaresPerVisibilityJob];
    float* values[kMaxFlaresPerVisibilityJob];
    Vector3f viewport[kMaxFlaresPerVisibilityJob];
    int count;
    float farDistance;
    Vector3f cameraPosition;
    float stepScale;
};

// The ray from the camera to the source (10000 along the opposite of a directional source's
// direction) against the physics world's colliders outside the ignored layers; without the physics
// module nothing occludes.
bool FlareOccluded(const FlareRecord& record, const Vector3f& cameraPosition)
{
    IRaycast* raycast = GetRaycastInterface();
    if (raycast == nullptr)
        return false;
    Vector3f direction;
    float length;
    if (record.directional)
    {
        const Vector3f d = -record.position;
        const float m = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Written as a negated comparison so that a NaN length is caught as well as zero. Without
        // a direction there is nothing to cast along.
        if (!(m > 0))
            return false;
        direction = d * (1.0f / m);
        length = 10000.0f;
    }
    else
    {
        const Vector3f d = record.position - cameraPosition;
        length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (!(length > 0))
            return false;
        direction = d * (1.0f / length);
    }
    RaycastHit hit;
    // The cast takes a mask of layers to test, so the ignored set is inverted: ignoring bits 1 and
    // 2 (value 6) leaves every other layer tested.
    return raycast->Raycast(Ray(cameraPosition, direction), length, (int)~record.ignoredLayers, 0, hit);
}

// Each entry writes the value of a different record, so the jobs can run side by side without
// locking.
void FlareOcclusionJob(void* userData)
{
    FlareVisibilityBatch& batch = *static_cast<FlareVisibilityBatch*>(userData);
    for (int i = 0; i < batch.count; ++i)
    {
        const FlareRecord& record = *batch.records[i];
        *batch.values[i] = StepFlareVisibility(*batch.values[i], batch.viewport[i], record.directional != 0, batch.farDistance,
                                               FlareOccluded(record, batch.cameraPosition), batch.stepScale * record.fadeSpeed);
    }
}

// Everything a geometry job needs, held by value, so the job does not have to touch flare assets
// or records that may change meanwhile.
struct FlareGeometryBatch
{
    GeometryJobOutput output;  // first: the instruction's output finds the batch
    FlareElement elements[kMaxFlareElementsPerBatch];
    float brightness[kMaxFlareElementsPerBatch];
    ColorRGBAf colors[kMaxFlareElementsPerBatch];
    int layouts[kMaxFlareElementsPerBatch];
    Vector3f viewPositions[kMaxFlareElementsPerBatch];
    Vector2f halfTexels[kMaxFlareElementsPerBatch];
    Matrix4x4f cameraToWorld;
    int elementCount;
    int quadCount;
    bool linear;
    bool swapRedBlue;
};

void FlareGeometryJob(const GeometryJobInstruction& instruction)
{
    // Valid only while output is the first member of the batch, since the pointer to it is taken
    // for the pointer to the whole.
    FlareGeometryBatch* batch = reinterpret_cast<FlareGeometryBatch*>(instruction.output);
    // Without vertex memory nothing is written, but the batch is still freed below. Each element
    // owns four vertices, so element i starts at vertex 4 * i.
    if (FlareVertex* out = static_cast<FlareVertex*>(batch->output.vertexPointer))
        for (int i = 0; i < batch->elementCount; ++i)
            BuildFlareElementVertices(batch->elements[i], batch->brightness[i], batch->colors[i], batch->layouts[i], batch->viewPositions[i],
                                      batch->halfTexels[i], batch->cameraToWorld, batch->linear, batch->swapRedBlue, out + 4 * i);
    QORVA_DELETE(batch, kMemTempJobAlloc);
}
}  // namespace

FlareManager& GetFlareManager()
{
    if (gFlareManager == nullptr)
        gFlareManager = QORVA_NEW(FlareManager, kMemRenderer)();
    return *gFlareManager;
}

// Clearing the pointer lets a later GetFlareManager create a fresh manager instead of returning
// the destroyed one.
void DestroyFlareManager()
{
    QORVA_DELETE(gFlareManager, kMemRenderer);
    gFlareManager = nullptr;
}

void SetFlareMaterialFunction(FlareMaterialFunction function) { gFlareMaterial = function != nullptr ? function : NoFlareMaterial; }

// Returns the index of a free slot, or of a new record at the end. A reused slot still holds its
// former settings, so the caller has to follow up with UpdateFlare, as LensFlare::AddToManager
// does.
int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (!m_Records[i].inUse)
        {
            m_Records[i].inUse = 1;
            // Starting from 0 makes the new flare fade in for every camera rather than inherit the
            // visibility of the slot's last user.
            for (auto& entry : m_Visibility)
                entry.second[i] = 0.0f;
            return (int)i;
        }
    FlareRecord record;
    record.color = ColorRGBAf(0, 0, 0, 0);
    record.position = Vector3f(0, 0, 0);
    record.flare = 0;
    record.layerMask = 0xFFFFFFFFu;
    record.ignoredLayers = 0xFFFFFFFFu;
    record.brightness = 0.0f;
    record.fadeSpeed = 3.0f;
    record.directional = 0;
    record.inUse = 1;
    m_Records.push_back(record);
    for (auto& entry : m_Visibility)
        entry.second.push_back(0.0f);
    return (int)m_Records.size() - 1;
}

// For a directional source, position holds its direction instead of a place. Handles out of range,
// such as -1, are ignored.
void FlareManager::UpdateFlare(int handle, const Flare* flare, const Vector3f& position, bool directional, float brightness,
                               const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask, uint32_t ignoredLayers)
{
    if (handle < 0 || handle >= (int)m_Records.size())
        return;
    FlareRecord& r = m_Records[(size_t)handle];
    // The asset is kept as an instance ID and resolved when drawing, so the record never holds a
    // pointer to it.
    r.flare = flare != nullptr ? flare->GetInstanceID() : 0;
    r.position = position;
    r.directional = directional ? 1 : 0;
    r.brightness = brightness;
    r.color = color;
    r.fadeSpeed = fadeSpeed;
    r.layerMask = layerMask;
    r.ignoredLayers = ignoredLayers;
}

// Only marks the slot as free. Erasing it would move later records and break the handles other
// components hold. The caller must drop its handle, because AddFlare may give the slot out again.
void FlareManager::DeleteFlare(int handle)
{
    if (handle >= 0 && handle < (int)m_Records.size())
        m_Records[(size_t)handle].inUse = 0;
}

// Adding a camera that is already present sets all its values back to 0.
void FlareManager::AddCamera(Camera* camera)
{
    std::vector<float>& values = m_Visibility[camera];
    values.assign(m_Records.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera* camera) { m_Visibility.erase(camera); }

const std::vector<float>* FlareManager::GetVisibility(const Camera* camera) const
{
    auto it = m_Visibility.find(camera);
    return it != m_Visibility.end() ? &it->second : nullptr;
}

// Moves value towards 1 when the source is in view and unobstructed, else towards 0 at half the
// speed. With step 0.1, a value of 0.4 becomes 0.5 or 0.35. The clamps keep it from passing the
// target.
float StepFlareVisibility(float value, const Vector3f& viewport, bool directional, float farDistance, bool rayHit, float step)
{
    float target = 0.0f;
    // The borders of the view count as outside. A directional source has no distance, so the far
    // plane does not apply to it.
    const bool inView = viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f && viewport.y < 1.0f &&
                        (directional || viewport.z < farDistance);
    if (inView)
        target = rayHit ? 0.0f : 1.0f;
    if (target > value)
        value = std::min(1.0f, value + step);
    else if (target < value)
        value = std::max(0.0f, value - step * 0.5f);
    return value;
}

void FlareManager::UpdateVisibility()
{
    const RenderManager* renderManager = GetRenderManagerPtr();
    const Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    auto it = camera != nullptr ? m_Visibility.find(camera) : m_Visibility.end();
    if (it == m_Visibility.end())
        return;
    std::vector<float>& values = it->second;
    // Makes sure there is a value for each record before pointers to the elements are taken below.
    values.resize(m_Records.size(), 0.0f);
    const TimeManager* time = GetTimeManagerPtr();
    // Outside play mode the scale is 1, so the default fade speed of 3 gives a step of 3 and the
    // flare is fully shown or hidden at once.
    const float stepScale = IsWorldPlaying() && time != nullptr ? time->GetDeltaTime() : 1.0f;
    const Vector3f cameraPosition = camera->GetPosition();

    std::vector<FlareVisibilityBatch> batches;
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        const FlareRecord& record = m_Records[i];
        if (!record.inUse)
            continue;
        // Free slots are skipped, so batches fill with used records only: 25 of them give batches
        // of 10, 10 and 5.
        if (batches.empty() || batches.back().count == kMaxFlaresPerVisibilityJob)
        {
            FlareVisibilityBatch batch;
            std::memset(static_cast<void*>(&batch), 0, sizeof(batch));
            batch.farDistance = camera->GetFar();
            batch.cameraPosition = cameraPosition;
            batch.stepScale = stepScale;
            batches.push_back(batch);
        }
        FlareVisibilityBatch& batch = batches.back();
        batch.records[batch.count] = &record;
        batch.values[batch.count] = &values[i];
        batch.viewport[batch.count] = camera->WorldToViewportPoint(record.directional ? cameraPosition + record.position : record.position);
        ++batch.count;
    }
    if (batches.empty())
        return;
    // Without a job system the same function runs on this thread, one batch after another.
    if (!JobSystemExists())
    {
        for (FlareVisibilityBatch& batch : batches)
            FlareOcclusionJob(&batch);
        return;
    }
    std::vector<JobArrayEntry> jobs(batches.size());
    // Addresses of batches are taken only now that the vector is complete, because a push_back
    // could have moved them.
    for (size_t i = 0; i < batches.size(); ++i)
        jobs[i] = JobArrayEntry{FlareOcclusionJob, &batches[i]};
    JobFence fence;
    ScheduleJobArrayIntoFence(fence, jobs.data(), (int)jobs.size());
    // Has to wait here: the batches are local to this method, and RenderFlares reads the values as
    // soon as it returns.
    SyncFence(fence);
}

// Turns one element into a camera-facing quad in world space. S is the source's position in view
// space, b the flare's brightness and L its colour.
void BuildFlareElementVertices(const FlareElement& e, float b, const ColorRGBAf& L, int layout, const Vector3f& S, const Vector2f& halfTexel,
                               const Matrix4x4f& cameraToWorld, bool linear, bool swapRedBlue, FlareVertex out[4])
{
    const float length = std::sqrt(S.x * S.x + S.y * S.y);
    // The unit direction from the view's centre to the source. A source at the centre has none and
    // gets (1, 0), which avoids a division by zero.
    const float dx = length > 1e-5f ? S.x / length : 1.0f;
    const float dy = length > 1e-5f ? S.y / length : 0.0f;
    Vector2f low, high;
    GetFlareElementUVRect(layout, e.m_ImageIndex, halfTexel, low, high);
    const float ua = low.x, ub = high.x;
    // The cell's low v becomes the larger texture v, so the cell tables count rows from the
    // opposite end to the texture.
    const float vc = 1.0f - low.y, vd = 1.0f - high.y;
    // Multiplying by the depth cancels the perspective shrink, so an element keeps its size on
    // screen at any distance. Size 0.5 at depth 10 with brightness 1 gives s = 0.05, half the side
    // of the unrotated quad.
    const float s = e.m_Size * S.z * (e.m_Zoom ? b * 0.01f : 0.01f);
    // A rotating element points a corner along the line through the source. The factor 1.4
    // approximates the square root of 2, the ratio of a square's half diagonal to its half side,
    // so turning does not change the size.
    const float A = e.m_Rotate ? 1.4f * s * dx : s;
    const float B = e.m_Rotate ? 1.4f * s * dy : s;
    const float g = LinearToGammaSpace(b);
    ColorRGBAf color;
    // An element with its own colour is always dimmed by the brightness. One using the light's
    // colour is dimmed only when m_Fade is set.
    if (!e.m_UseLightColor)
        color = ColorRGBAf(g * e.m_Color.r, g * e.m_Color.g, g * e.m_Color.b, g * e.m_Color.a);
    else
    {
        color = ColorRGBAf(e.m_Color.r * L.r, e.m_Color.g * L.g, e.m_Color.b * L.b, e.m_Color.a * L.a);
        if (e.m_Fade)
            color = ColorRGBAf(color.r * g, color.g * g, color.b * g, color.a * g);
    }
    ColorRGBA32 bytes;
    bytes.FromColorRGBAf(color);
    // The conversion starts from the 8-bit colour, so values have already been clamped and rounded
    // in gamma space.
    if (linear)
    {
        ColorRGBAf f(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
        bytes.FromColorRGBAf(GammaToLinearSpace(f));
    }
    // Direct3D 9 vertex colours store blue and red in the opposite order.
    if (swapRedBlue)
        std::swap(bytes.r, bytes.b);

    // Slides the element along the line from the source through the view's centre: position 0 is
    // on the source, 1 at the centre, 2 mirrored. With S.x = 4 and position 1.5, x becomes -2. The
    // depth stays that of the source.
    const Vector3f E((1.0f - e.m_Position) * S.x, (1.0f - e.m_Position) * S.y, S.z);
    const Vector3f P = cameraToWorld.MultiplyPoint3(E);
    const Vector3f toCamera = cameraToWorld.GetPosition() - P;
    Matrix3x3f basis;
    // The first attempt fails when the quad is seen straight along the world's Y axis, so X then
    // serves as the up direction.
    if (!LookRotationToMatrix(toCamera, Vector3f(0, 1, 0), &basis))
        LookRotationToMatrix(toCamera, Vector3f(1, 0, 0), &basis);
    const Vector3f R(basis.Get(0, 0), basis.Get(1, 0), basis.Get(2, 0));
    const Vector3f U(basis.Get(0, 1), basis.Get(1, 1), basis.Get(2, 1));
    // With A = B = s this is an upright square around P. With A = 1.4s and B = 0 it becomes a
    // diamond with corners on the two axes. The corner order must match the texture coordinates
    // below.
    const Vector3f positions[4] = {P - R * A - U * B, P + R * B - U * A, P + R * A + U * B, P - R * B + U * A};
    const float uvs[4][2] = {{ua, vc}, {ub, vc}, {ub, vd}, {ua, vd}};
    for (int k = 0; k < 4; ++k)
    {
        out[k].position = positions[k];
        out[k].color = bytes;
        out[k].u = uvs[k][0];
        out[k].v = uvs[k][1];
    }
}

// W takes world space to the camera's view space. Only cameras added through AddCamera get flares.
void FlareManager::RenderFlares(const Matrix4x4f& W)
{
    const RenderManager* renderManager = GetRenderManagerPtr();
    const Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    if (camera == nullptr || m_Visibility.find(camera) == m_Visibility.end())
        return;
    Material* material = gFlareMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || shader == nullptr || device == nullptr)
        return;
    const int subShader = shader->GetActiveSubShaderIndex();
    const float near2 = 2.0f * camera->GetNear();
    // Must come before the values are read, so that this frame draws with the visibility just
    // computed.
    UpdateVisibility();
    const std::vector<float>& values = m_Visibility[camera];
    Matrix4x4f M;
    Matrix4x4f::Invert_General3D(W, M);
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const bool swap = device->GetRenderer() == kGfxRendererD3D9;
    const RenderSettings* settings = GetRenderSettingsPtr();

    // The flares to draw, in record order, with what their elements need.
    struct PendingFlare
    {
        const Flare* flare;
        Texture* texture;
        ColorRGBAf color;
        Vector3f viewPosition;
        float brightness;
        Vector2f halfTexel;
    };
    std::vector<PendingFlare> pending;
    std::vector<int> elementCounts;
    for (size_t i = 0; i < m_Records.size() && i < values.size(); ++i)
    {
        const FlareRecord& record = m_Records[i];
        const float v = values[i];
        // The negated test drops NaN along with fully faded flares.
        if (!record.inUse || !(v > 0.0f))
            continue;
        Flare* flare = PPtr<Flare>::FromInstanceID(record.flare).Dereference();
        Texture* texture = flare != nullptr ? flare->m_FlareTexture.Dereference() : nullptr;
        if (texture == nullptr || flare->m_Elements.empty())
            continue;
        PendingFlare p;
        p.flare = flare;
        p.texture = texture;
        p.color = record.color;
        // A directional source is placed against its direction at twice the near distance, in
        // front of the near plane. The exact distance does not show, because element size scales
        // with depth.
        p.viewPosition = record.directional ? W.MultiplyVector3(record.position * -near2) : W.MultiplyPoint3(record.position);
        // Brightness 2 at visibility 0.5 gives 1, and a fog factor of 0.25 then leaves 0.75.
        p.brightness = record.brightness * v;
        if (flare->m_UseFog && settings != nullptr)
            p.brightness *= 1.0f - settings->CalcFogFactor(p.viewPosition.z);
        p.halfTexel = Vector2f(texture->GetTexelSizeX() * 0.5f, texture->GetTexelSizeY() * 0.5f);
        pending.push_back(p);
        elementCounts.push_back((int)flare->m_Elements.size());
    }
    if (pending.empty())
        return;
    const uint32_t fence = device->AllocateGeometryJobFence();

    // The geometry batches, filled with the elements in order (every batch block is freed by its job).
    std::vector<int> batchSizes;
    // The sizes add up to the total of elementCounts, which is why the walk over pending below
    // ends exactly at its last element.
    SplitFlareBatches(elementCounts, batchSizes);
    dynamic_array<GeometryJobInstruction> instructions(kMemTempAlloc);
    size_t flareIndex = 0, elementIndex = 0;
    for (int size : batchSizes)
    {
        FlareGeometryBatch* batch = QORVA_NEW(FlareGeometryBatch, kMemTempJobAlloc)();
        batch->output = GeometryJobOutput{};
        batch->cameraToWorld = M;
        batch->elementCount = size;
        batch->quadCount = size;
        batch->linear = linear;
        batch->swapRedBlue = swap;
        for (int k = 0; k < size; ++k)
        {
            const PendingFlare& p = pending[flareIndex];
            batch->elements[k] = p.flare->m_Elements[elementIndex];
            batch->brightness[k] = p.brightness;
            batch->colors[k] = p.color;
            batch->layouts[k] = p.flare->m_TextureLayout;
            batch->viewPositions[k] = p.viewPosition;
            batch->halfTexels[k] = p.halfTexel;
            // The position in the flare list carries over from one batch to the next, so a flare
            // with many elements can be spread over several batches.
            if (++elementIndex == p.flare->m_Elements.size())
            {
                elementIndex = 0;
                ++flareIndex;
            }
        }
        GeometryJobInstruction instruction = {};
        instruction.fence = fence;
        // The address of the batch's first member, from which FlareGeometryJob recovers the batch
        // it then deletes.
        instruction.output = &batch->output;
        instruction.stride = sizeof(FlareVertex);
        instruction.vertexCount = (uint32_t)size * 4;
        instructions.push_back(instruction);
    }
    DynamicVBOChunkHandle chunk;
    device->ScheduleDynamicVBOGeometryJobs(FlareGeometryJob, instructions.data(), (uint32_t)instructions.size(), kPrimitiveQuads, &chunk);
    device->EndGeometryJob(fence);

    // One draw per run of flares with the same texture.
    std::vector<const Texture*> textures;
    for (const PendingFlare& p : pending)
        textures.push_back(p.texture);
    std::vector<FlareDrawRun> runs;
    MergeFlareDrawRuns(textures, elementCounts, runs);
    // The vertices are already in world space, so the world matrix must be identity for the draws.
    // The old one is put back after the loop.
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    const MeshVertexFormat* format = static_cast<const MeshVertexFormat*>(ResolveMeshVertexFormat(kFlareVertexChannels));
    for (const FlareDrawRun& run : runs)
    {
        Texture* texture = const_cast<Texture*>(run.texture);
        // The texture has to be in the pass context before SetPassSlow applies the pass, and it
        // changes with each run.
        GetDefaultPassContext().properties.SetTextureProperty(Tinctor::FastPropertyName("_FlareTexture"), texture->GetTextureID(),
                                                              texture->GetDimension());
        const ChannelAssigns* channels = material->SetPassSlow(0, GetDefaultPassContext(), subShader);
        if (channels == nullptr)
            continue;
        VertexDeclaration* declaration =
            format != nullptr ? const_cast<MeshVertexFormat*>(format)->GetVertexDeclaration(channels->sourceMask & kFlareVertexChannels, nullptr)
                              : nullptr;
        DrawBuffersRange range = {};
        range.topology = kPrimitiveQuads;
        // Counted from the start of the whole chunk, across batch borders. This fits because
        // batches were filled in the same order as the runs were counted.
        range.firstVertex = run.firstVertex;
        range.vertexCount = run.vertexCount;
        // Two triangles per quad: 8 vertices need 12 indices.
        range.indexCount = run.vertexCount / 4 * 6;
        device->GetDynamicVBO().DrawChunk(chunk, *channels, kFlareVertexChannels, declaration, &range, 1);
    }
    device->SetWorldMatrix(savedWorld);
}

// Counts of 40, 30 and 10 give batches of 40 and 40. Counts of 10 and 150 give 10, 64, 64 and 22.
void SplitFlareBatches(const std::vector<int>& elementCounts, std::vector<int>& batchSizes)
{
    batchSizes.clear();
    int open = 0;
    for (int count : elementCounts)
    {
        if (count <= 0)
            continue;
        // A flare that does not fit the open batch starts a new one; one of more than 64
        // elements fills whole batches and leaves its rest open.
        if (open > 0 && open + count > kMaxFlareElementsPerBatch)
        {
            batchSizes.push_back(open);
            open = 0;
        }
        while (count > kMaxFlareElementsPerBatch - open)
        {
            count -= kMaxFlareElementsPerBatch - open;
            batchSizes.push_back(kMaxFlareElementsPerBatch);
            open = 0;
        }
        open += count;
    }
    if (open > 0)
        batchSizes.push_back(open);
}

// Only neighbours are merged, which keeps the drawing order: textures A, B, A stay three runs. For
// A, A, B with 2, 3 and 1 elements, the runs are A from vertex 0 with 20 vertices and B from
// vertex 20 with 4.
void MergeFlareDrawRuns(const std::vector<const Texture*>& textures, const std::vector<int>& elementCounts, std::vector<FlareDrawRun>& runs)
{
    runs.clear();
    uint32_t vertex = 0;
    for (size_t i = 0; i < textures.size() && i < elementCounts.size(); ++i)
    {
        const uint32_t vertices = (uint32_t)std::max(0, elementCounts[i]) * 4;
        if (runs.empty() || runs.back().texture != textures[i])
            runs.push_back({textures[i], vertex, 0});
        runs.back().vertexCount += vertices;
        vertex += vertices;
    }
}

// ---------------------------------------------------------------------------------------------
// Components

LensFlare::LensFlare(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Color(1, 1, 1, 0), m_Brightness(1.0f), m_FadeSpeed(3.0f), m_Handle(-1), m_Directional(false)
{
    m_IgnoreLayers.m_Bits = 6;
}

LensFlare::~LensFlare() {}

void LensFlare::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDLensFlare, kTransformChanged, &LensFlare::OnTransformChanged, kMessageParameterInt);
}

void LensFlare::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(1, 1, 1, 0);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    m_IgnoreLayers.m_Bits = 6;
    m_Directional = false;
}

// After a load from disk nothing is published here; otherwise a component that already has a
// record refreshes it with the changed fields.
void LensFlare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kDidLoadFromDisk) == 0 && m_Handle != -1)
        UpdateFlareRecord();
}

void LensFlare::AddToManager()
{
    m_Handle = GetFlareManager().AddFlare();
    UpdateFlareRecord();
}

// The handle is dropped at once, so later setters and transform messages cannot write into a slot
// that may belong to another flare.
void LensFlare::RemoveFromManager()
{
    GetFlareManager().DeleteFlare(m_Handle);
    m_Handle = -1;
}

// Copies the component's whole state into its record. Changes have no effect on drawing until this
// runs, and it does nothing while the component has no record.
void LensFlare::UpdateFlareRecord()
{
    if (m_Handle == -1)
        return;
    Transform* transform = GetGameObject().QueryComponentTransform();
    Vector3f position(0, 0, 0);
    // A directional flare passes its forward axis in world space, which the manager reads as the
    // light's direction.
    if (transform != nullptr)
        position = m_Directional ? transform->TransformDirection(Vector3f(0, 0, 1)) : transform->GetPosition();
    GetFlareManager().UpdateFlare(m_Handle, m_Flare.Dereference(), position, m_Directional, m_Brightness, m_Color, m_FadeSpeed,
                                  GetGameObject().GetLayerMask(), m_IgnoreLayers.m_Bits);
}

// Each generated setter stores the value first and then republishes the record if there is one.
#define QORVA_LENSFLARE_SETTER(Name, Type, field) \
    void LensFlare::Name(Type value)              \
    {                                             \
        field = value;                            \
        if (m_Handle != -1)                       \
            UpdateFlareRecord();                  \
    }
QORVA_LENSFLARE_SETTER(SetBrightness, float, m_Brightness)
QORVA_LENSFLARE_SETTER(SetFadeSpeed, float, m_FadeSpeed)
QORVA_LENSFLARE_SETTER(SetColor, const ColorRGBAf&, m_Color)
#undef QORVA_LENSFLARE_SETTER

void LensFlare::SetFlare(Flare* flare)
{
    m_Flare.SetInstanceID(flare != nullptr ? flare->GetInstanceID() : 0);
    if (m_Handle != -1)
        UpdateFlareRecord();
}

// Moving or turning the object changes the published position or direction. The message can also
// arrive without a record, which UpdateFlareRecord handles.
void LensFlare::OnTransformChanged(void* receiver, int, MessageData&) { static_cast<LensFlare*>(receiver)->UpdateFlareRecord(); }

// Uses the camera on the same game object; without one the layer does nothing.
void FlareLayer::AddToManager()
{
    if (Camera* camera = static_cast<Camera*>(GetGameObject().QueryComponentImplementation(kClassIDCamera)))
        GetFlareManager().AddCamera(camera);
}

void FlareLayer::RemoveFromManager()
{
    if (Camera* camera = static_cast<Camera*>(GetGameObject().QueryComponentImplementation(kClassIDCamera)))
        GetFlareManager().RemoveCamera(camera);
}

namespace
{
void RegisterFlareEntry()
{
    Flare::RegisterClassA();
    RegisterTransferRedirects<Flare>();
}
void RegisterLensFlareEntry()
{
    LensFlare::RegisterClassA();
    RegisterTransferRedirects<LensFlare>();
}
void RegisterFlareLayerEntry()
{
    FlareLayer::RegisterClassA();
    RegisterTransferRedirects<FlareLayer>();
}
}  // namespace

// Only LensFlare passes an initialization function, because it is the one that has a message
// handler to register.
void RegisterFlareClasses()
{
    RegisterInitializeClassCallback(kClassIDFlare, RegisterFlareEntry, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDLensFlare, RegisterLensFlareEntry, LensFlare::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDFlareLayer, RegisterFlareLayerEntry, nullptr, nullptr, nullptr);
}
