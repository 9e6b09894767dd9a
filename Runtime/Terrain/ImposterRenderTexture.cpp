/*
 * Lays tree prototypes side by side in one atlas texture and redraws them with a private
 * orthographic camera when the viewer's pitch or yaw changes. The constructor fixes the layout,
 * the texture and the camera once, taking width and rectangles from ImposterAtlasWidth.
 * UpdateImposters then compares angles, clears the whole texture and calls UpdateImposter for one
 * rectangle after another. The stored pitch and yaw link the parts: they decide whether a redraw
 * is needed, and GetBillboardParams derives its values from them.
 */
#include "Terrain/ImposterRenderTexture.h"

#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Math/Rotations.h"
#include "Meshes/Mesh.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/DrawUtil.h"
#include "Renderers/QualitySettings.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/RenderManager.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Terrain/TreeDatabase.h"
#include "Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>

namespace
{
const int kImposterHideFlags = 61;
const float kAngleEpsilon = 0.0017453292f;  // 0.1 degree

// Angles a full turn apart count as equal. fmod leaves a value within one turn of zero and the
// correction brings it within half a turn: 6.28 against 0.01 gives 6.27, then about -0.013, so the
// result is 0.013.
float WrappedDifference(float a, float b)
{
    float d = std::fmod(a - b, 6.2831855f);
    if (d > 3.1415927f)
        d -= 6.2831855f;
    else if (d < -3.1415927f)
        d += 6.2831855f;
    return std::fabs(d);
}

RenderTexture* CreateImposterTexture(int width, int height, bool mipmaps)
{
    RenderTexture* texture = NewObject<RenderTexture>(kMemBaseObject);
    texture->Reset();
    texture->SetHideFlags(kImposterHideFlags);
    texture->SetName("Tree Imposter Texture");
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(0);
    texture->SetDepthFormat(kDepthFormat16);
    texture->SetMipMap(mipmaps);
    // A bias of -1 makes sampling choose one mip level finer than it otherwise would.
    texture->GetSettings().m_MipBias = -1.0f;
    texture->SetSRGBReadWrite(false);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return texture;
}

// The prototype's materials the atlas draws with: the billboard forms when it has them.
const decltype(TreeDatabase::Prototype::materials)& ImposterMaterials(const TreeDatabase::Prototype& p)
{
    // One non-null entry is enough to choose the whole billboard list, so the returned list may
    // still hold null entries; UpdateImposter skips those.
    for (Material* material : p.billboardMaterials)
        if (material != nullptr)
            return p.billboardMaterials;
    return p.materials;
}
}  // namespace

int ImposterAtlasWidth(const float* aspectRatios, int count, std::vector<RectT<float> >* areas)
{
    if (areas != nullptr)
        areas->clear();
    if (count <= 0)
        return 0;
    float sum = 0;
    // Each prototype asks for 256 texels times its aspect, capped at 1, plus one spare texel. Two
    // prototypes of aspect 1 give 514.
    for (int i = 0; i < count; ++i)
        sum += float(ImposterRenderTexture::kImposterHeight) * std::min(aspectRatios[i], 1.0f) + 1.0f;
    const int d = int(sum + 0.5f);
    int p = 1;
    while (p < d)
        p <<= 1;
    // p is the first power of two not below d. For 514 the distances are 2 down to 512 and 510 up
    // to 1024, so 512 wins; for 768 both are 256 and the strict comparison keeps 1024.
    int width = (d - p / 2 < p - d) ? p / 2 : p;
    width = std::min(width, int(ImposterRenderTexture::kMaximumWidth));
    if (areas != nullptr && width > 0)
    {
        const float h = 1.0f / float(width);
        float x = 0;
        for (int i = 0; i < count; ++i)
        {
            // Shares are fractions of the unrounded sum, so the rectangles fit whichever width was
            // chosen. Each is inset by one texel on both sides to keep filtering from picking up a
            // neighbour: for a sum of 514 and a width of 512 a share is 0.498, and the first
            // rectangle starts at 1/512 and is 0.494 wide.
            const float share = float(ImposterRenderTexture::kImposterHeight) * std::min(aspectRatios[i], 1.0f) / sum;
            areas->push_back(RectT<float>(x + h, 0, share - 2 * h, 1));
            x += share;
        }
    }
    return width;
}

// Infinite last angles mean that nothing has been rendered, which forces the first update to draw.
// The database is held by pointer and must outlive this object.
ImposterRenderTexture::ImposterRenderTexture(const TreeDatabase& database)
    : m_Database(&database), m_LastPitch(INFINITY), m_LastYaw(INFINITY), m_CameraMatrix(Matrix4x4f::identity)
{
    // Without render textures the object stays empty: texture and camera remain null, and
    // UpdateImposters returns at once.
    if (!GetGraphicsCapabilities().hasRenderToTexture)
        return;
    m_Supported = true;
    std::vector<float> aspects;
    // Areas come out in prototype order; UpdateImposters pairs the two by index.
    for (const TreeDatabase::Prototype& p : database.GetPrototypes())
        aspects.push_back(p.treeAspectRatio);
    m_Width = ImposterAtlasWidth(aspects.data(), int(aspects.size()), &m_Areas);
    m_Texture = CreateImposterTexture(m_Width, kImposterHeight, true);
    GameObject& go = CreateGameObjectWithHideFlags("Imposter Camera", false, kImposterHideFlags, "Camera", nullptr);
    m_Camera = static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
    if (m_Camera == nullptr)
        return;
    m_Camera->SetTargetTexture(m_Texture);
    m_Camera->SetClearFlags(Camera::kSolidColor);
    m_Camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f));
    m_Camera->SetOrthographic(true);
    // The camera is disabled and has an empty culling mask because UpdateImposter submits the
    // meshes itself.
    m_Camera->SetCullingMask(0);
    m_Camera->SetEnabled(false);
}

ImposterRenderTexture::~ImposterRenderTexture()
{
    // The camera goes first, since it still targets the texture.
    if (m_Camera != nullptr)
        DestroyObjectHighLevel(m_Camera->GetGameObjectPtr());
    m_Camera = nullptr;
    if (m_Texture != nullptr)
        DestroySingleObject(m_Texture);
    m_Texture = nullptr;
}

void ImposterRenderTexture::GetBillboardParams(float& verticalFade, float& pitchTerm) const
{
    // Before the first render there are no view angles: no fade, the least pitch term.
    if (!std::isfinite(m_LastPitch))
    {
        verticalFade = 1.0f;
        pitchTerm = 0.1f;
        return;
    }
    // Radians become degrees, and a downward wrap makes small upward angles negative: 350 becomes
    // -10. The fade is then 0 for a level view and 1 at 90 degrees.
    float g = m_LastPitch * 0.5f / 3.1415927f * 360.0f;
    if (g > 90.0f)
        g -= 360.0f;
    verticalFade = 1.0f - std::cos(g * 3.1415927f / 180.0f);
    const float c = std::fabs(g);
    if (c < 40.0f)
        pitchTerm = 0.1f;
    else
    {
        // A smoothstep from 40 to 90 degrees with a floor of 0.1: 45 degrees gives 0.028 and is
        // raised to 0.1, 65 gives 0.5, 90 gives 1.
        const float e = std::clamp((c - 40.0f) / 50.0f, 0.0f, 1.0f);
        pitchTerm = std::max(3 * e * e - 2 * e * e * e, 0.1f);
    }
}

bool ImposterRenderTexture::UpdateImposters(Camera& viewer)
{
    if (m_Camera == nullptr || m_Texture == nullptr)
        return false;
    Transform* transform = viewer.GetGameObject().QueryComponentTransform();
    const Vector3f euler = transform != nullptr ? QuaternionToEuler(transform->GetRotation(), math::kOrderZXY) : Vector3f(0, 0, 0);
    const float pitch = euler.x, yaw = euler.y;
    // IsCreated is part of the test because a texture without its surface must be drawn again even
    // when the view has not turned.
    if (m_Texture->IsCreated() && std::isfinite(m_LastPitch) && std::isfinite(m_LastYaw) && WrappedDifference(pitch, m_LastPitch) < kAngleEpsilon &&
        WrappedDifference(yaw, m_LastYaw) < kAngleEpsilon)
    {
        ++m_SkippedUpdates;
        return false;
    }
    // Leaving before the angles are stored lets the next call try again.
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    if (!device->IsInsideFrame())
        device->BeginFrame();
    if (!m_Texture->IsCreated())
        m_Texture->Create();
    m_LastPitch = pitch;
    m_LastYaw = yaw;
    ++m_RenderCount;
    Transform& cameraTransform = *m_Camera->GetGameObject().QueryComponentTransform();
    // Roll is dropped, so a viewer that only rolls keeps the atlas it has.
    cameraTransform.SetLocalEulerAngles(Vector3f(pitch * 57.295776f, yaw * 57.295776f, 0.0f), math::kOrderZXY);
    // Taken before UpdateImposter moves the camera, so only the rotation in this matrix belongs to
    // the new view.
    m_CameraMatrix = m_Camera->GetCameraToWorldMatrix();
    RenderManager& renders = GetRenderManager();
    Camera* previous = renders.GetCurrentCamera();
    // The full texture is cleared once here; the prototypes then draw into their own rectangles
    // without clearing, which would otherwise wipe their neighbours.
    m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    m_Camera->SetClearFlags(Camera::kSolidColor);
    renders.SetCurrentCamera(m_Camera);
    ShaderPassContext& context = GetDefaultPassContext();
    m_Camera->SetupRender(context, Camera::kRenderFlagSetRenderTarget);
    m_Camera->ClearNoSkybox(false);
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();
    const auto& prototypes = m_Database->GetPrototypes();
    // The areas date from construction, so both lengths bound the loop in case the prototype list
    // has changed size.
    for (size_t i = 0; i < prototypes.size() && i < m_Areas.size(); ++i)
        UpdateImposter(m_Areas[i], int(i));
    renders.SetCurrentCamera(previous);
    // The viewer draws into its own target again when it renders.
    RenderTexture::SetBackbufferActive();
    return false;
}

void ImposterRenderTexture::UpdateImposter(const RectT<float>& area, int index)
{
    const TreeDatabase::Prototype& p = m_Database->GetPrototypes()[size_t(index)];
    Mesh* mesh = PPtr<Mesh>::FromInstanceID(p.mesh).Dereference();
    const auto& materials = ImposterMaterials(p);
    if (mesh == nullptr || materials.empty())
        return;
    // The camera aims at the middle of the tree's height, measured down from the top of its
    // bounds, and backs off against its view direction. A tree 4 wide and 8 high with its top at 8
    // is viewed from 24 units away around height 4. The projection is orthographic, so the
    // distance does not change the drawn size.
    const float top = p.center.y + p.extents.y;
    Transform& transform = *m_Camera->GetGameObject().QueryComponentTransform();
    const Vector3f back = -RotateVectorByQuat(transform.GetRotation(), Vector3f(0, 0, 1));
    transform.SetPosition(Vector3f(0, top - p.treeHeight * 0.5f, 0) + back * (2.0f * (p.treeWidth + p.treeHeight)));
    m_Camera->SetClearFlags(Camera::kDontClear);
    m_Camera->SetNormalizedViewportRect(Rectf(area.x, area.y, area.width, area.height));
    m_Camera->SetAspect(std::min(p.treeAspectRatio, 1.0f));
    // Half of the larger dimension, so a tree 10 wide and 6 high gets a view 10 units high and, at
    // aspect 1, also 10 wide.
    m_Camera->SetOrthographicSize(std::max(p.treeWidth, p.treeHeight) * 0.5f);
    ShaderPassContext& context = GetDefaultPassContext();
    // Setup runs again for each prototype because position, viewport and projection have just
    // changed.
    m_Camera->SetupRender(context, Camera::kRenderFlagSetRenderTarget);
    const bool softVegetation = GetQualitySettings().GetSoftVegetation();
    // The material's index goes on to DrawMesh, so a skipped material leaves the numbering of the
    // others intact.
    for (size_t j = 0; j < materials.size(); ++j)
    {
        Material* material = materials[j];
        Shader* shader = material != nullptr ? material->GetShader() : nullptr;
        if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
            continue;
        const Tinctor::RuntimeShader& runtime = *shader->GetRuntimeShader();
        const int subShader = runtime.activeSubShader;
        if (subShader < 0 || size_t(subShader) >= runtime.subShaders.size())
            continue;
        const Tinctor::SubShader& sub = *runtime.subShaders[size_t(subShader)];
        for (int pass = 0; pass < int(sub.passes.size()); ++pass)
        {
            if ((sub.passes[size_t(pass)]->passFlags & Tinctor::kPassFlagSoftVegetation) != 0 && !softVegetation)
                continue;
            // A pass that yields no channels is left out, and the remaining passes still draw.
            if (const ChannelAssigns* channels = material->SetPassSlow(pass, context, subShader))
                DrawUtil::DrawMesh(*channels, *mesh, Vector3f(0, 0, 0), Quaternionf::identity(), int(j));
        }
    }
}
