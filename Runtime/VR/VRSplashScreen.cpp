/*
 * Runs the start-up splash: a camera, a root object and an image that floats before the viewer
 * while the first scene loads. Update is called repeatedly and moves through the stages: the first
 * call shows the image and may queue the load, later calls turn the image after the head, hide it
 * and then let the scene in. It returns true until the splash is over. ShowImage tries the
 * runtime's overlay and also builds a quad under the root, which FollowHead moves.
 */
#include "VR/VRSplashScreen.h"

#include "VR/VRDevice.h"
#include "VR/VRPlayerServices.h"

#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/Loading/AsyncOperation.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "GameManagers/PlayerSettings.h"
#include "Input/TimeManager.h"
#include "Math/Rotations.h"
#include "Meshes/Mesh.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/Renderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const char* const kSplashLogoName = "QorvaSplash-cube.png";
const double kRadiansToDegrees = 57.29577951308232;

double Now() { return GetTimeManagerPlatform().getTime(); }

Transform* TransformOf(GameObject* go) { return go != nullptr ? go->QueryComponentTransform() : nullptr; }

Camera* CameraOf(GameObject* go)
{
    return go != nullptr ? static_cast<Camera*>(go->QueryComponentImplementation(kClassIDCamera)) : nullptr;
}

Texture* PlayerSplashTexture()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? dynamic_cast<Texture*>(settings->m_VirtualRealitySplashScreen.Dereference()) : nullptr;
}

Texture* BuiltinLogo()
{
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    if (!resources.IsAccessAllowed())
        return nullptr;
    return dynamic_cast<Texture*>(resources.GetResource(kClassIDTexture2D, kSplashLogoName));
}

// Degrees between two unit vectors.
float AngleBetween(const Vector3f& a, const Vector3f& b)
{
    // Rounding can push the dot product of unit vectors slightly past 1, where acos has no result.
    const float cosine = std::clamp(Dot(a, b), -1.0f, 1.0f);
    return float(std::acos(cosine) * kRadiansToDegrees);
}
}  // namespace

VRSplashScreen::VRSplashScreen(bool loadInBackground, float duration, const ColorRGBAf& background, bool headTracked,
                               float distance, const Vector3f& cameraPosition)
    : m_LoadInBackground(loadInBackground), m_Duration(duration), m_Distance(distance), m_HeadTracked(headTracked)
{
    GameObject& camera = CreateGameObject("camera", "Transform", "Camera", nullptr);
    m_Camera = &camera;
    if (Transform* transform = camera.QueryComponentTransform())
        transform->SetPosition(cameraPosition);
    if (Camera* component = CameraOf(&camera))
    {
        component->SetClearFlags(2);
        // A player image gets a black surround; the given background applies when there is none.
        component->SetBackgroundColor(PlayerSplashTexture() != nullptr ? ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f) : background);
    }
    GameObject& root = CreateGameObject("SplashRootObject", "Transform", nullptr);
    m_Root = &root;
    if (Transform* transform = root.QueryComponentTransform())
        transform->SetPosition(cameraPosition);
}

VRSplashScreen::~VRSplashScreen()
{
    // Deleted before its end (the device went away): the first scene is not held back for ever.
    if (m_LoadOperation != nullptr)
    {
        m_LoadOperation->SetAllowSceneActivation(true);
        GetSceneManagerServices().releaseOperation(m_LoadOperation);
        m_LoadOperation = nullptr;
    }
}

GameObject* VRSplashScreen::GetCamera() const { return m_Camera.Dereference(); }
GameObject* VRSplashScreen::GetRoot() const { return m_Root.Dereference(); }

// With a duration of 4.5 seconds and a start at time 10, calls before 14.5 at most turn the image.
// From then on, the first call that finds a background load ready hides it, the next allows
// activation, and further calls wait for IsDone.
bool VRSplashScreen::Update(FollowCallback callback)
{
    if (GetCamera() == nullptr)
    {
        // The first scene's activation removed the splash's objects before its load was seen done:
        // the runtime's overlay goes with them, rather than staying over the game.
        if (m_Shown)
            if (VRDevice* device = GetVRDevice())
                device->HideSplashOverlay();
        return false;
    }
    const VRPlayerServices& services = GetVRPlayerServices();
    if (!m_Shown)
    {
        ShowImage(0, 1.0f);
        if (m_LoadInBackground && services.loadFirstSceneAsync != nullptr)
        {
            m_LoadOperation = services.loadFirstSceneAsync();
            // Holds the loaded scene back until the image has been hidden.
            if (m_LoadOperation != nullptr)
                m_LoadOperation->SetAllowSceneActivation(false);
        }
        // Taken after the image and the load request, so time spent on them does not shorten the
        // display.
        m_StartTime = Now();
        m_Shown = true;
        return true;
    }
    if (m_Visible && m_HeadTracked)
        FollowHead(callback);
    if (Now() < m_StartTime + m_Duration)
        return GetCamera() != nullptr;

    if (m_Visible)
    {
        // A load that could not be queued counts as ready: the splash does not wait for it.
        const bool ready = m_LoadOperation == nullptr || m_LoadOperation->GetState() >= AsyncOperation::kThreadPartDone;
        if (!m_LoadInBackground || ready)
        {
            if (GameObject* root = GetRoot())
                root->Deactivate(kNormalDeactivate);
            m_Visible = false;
        }
        // Returning here leaves one call between hiding the image and letting the scene in.
        return true;
    }
    if (m_LoadInBackground)
    {
        if (m_LoadOperation != nullptr)
        {
            m_LoadOperation->SetAllowSceneActivation(true);
            if (!m_LoadOperation->IsDone())
                return true;
        }
        // The scene load removed the splash's objects.
        m_Camera = PPtr<GameObject>();
        m_Root = PPtr<GameObject>();
        if (VRDevice* device = GetVRDevice())
            device->HideSplashOverlay();
        if (m_LoadOperation != nullptr)
            GetSceneManagerServices().releaseOperation(m_LoadOperation);
        // Cleared so that the destructor does not release the same reference again.
        m_LoadOperation = nullptr;
        return false;
    }
    m_Camera = PPtr<GameObject>();
    m_Root = PPtr<GameObject>();
    if (VRDevice* device = GetVRDevice())
        device->HideSplashOverlay();
    // The old objects go before the new scene comes: in the other order this would destroy the
    // scene just loaded.
    if (services.destroyRootGameObjects != nullptr)
        services.destroyRootGameObjects();
    if (services.loadFirstScene != nullptr)
        services.loadFirstScene();
    return false;
}

void VRSplashScreen::ShowImage(int textureInstanceID, float sizeFactor)
{
    // Falls back from the requested texture to the player's own and then to the built-in logo. An
    // ID of 0, or one that is no texture, starts with the player's.
    Texture* texture = textureInstanceID != 0 ? dynamic_cast<Texture*>(Object::IDToPointer(textureInstanceID)) : nullptr;
    if (texture == nullptr)
        texture = PlayerSplashTexture();
    if (texture == nullptr)
        texture = BuiltinLogo();
    // The height is a divisor below. Leaving without an image does not end the splash: Update
    // still runs its timer and its load.
    if (texture == nullptr || texture->GetDataHeight() <= 0)
        return;
    const float aspect = float(texture->GetDataWidth()) / float(texture->GetDataHeight());
    // The longer side becomes sizeFactor: with a factor of 1, a 1920 x 1080 image gives 1 x 0.5625
    // and a 512 x 1024 image gives 0.5 x 1.
    const float w = (aspect > 1.0f ? 1.0f : aspect) * sizeFactor;
    const float h = (aspect > 1.0f ? 1.0f / aspect : 1.0f) * sizeFactor;
    const Vector3f overlayPosition(0.0f, 0.0f, 3.0f), overlaySize(w, h, 1.0f);
    VRDevice* device = GetVRDevice();
    if (device != nullptr && device->ShowSplashOverlay(texture, &overlayPosition, &overlaySize))
    {
        // Only the runtime's overlay reaches the headset.
        MakeQuad(*texture, Vector3f(0.0f, 0.0f, m_Distance), Vector3f(w * 0.5f, h, 1.0f));
        if (Camera* camera = CameraOf(GetCamera()))
            camera->SetStereoTargetEye(0);
        return;
    }
    MakeQuad(*texture, Vector3f(0.0f, 0.0f, m_Distance), Vector3f(w, h, 1.0f));
}

// Returns the new material's instance ID, or 0 when the shader or the renderer is missing; the
// quad is created in either case.
int VRSplashScreen::MakeQuad(Texture& texture, const Vector3f& localPosition, const Vector3f& localScale)
{
    GameObject& quad = CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    if (MeshFilter* filter = static_cast<MeshFilter*>(quad.QueryComponentImplementation(kClassIDMeshFilter)))
    {
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        Mesh* mesh = resources.IsAccessAllowed() ? dynamic_cast<Mesh*>(resources.GetResource(kClassIDMesh, "Quad.fbx")) : nullptr;
        if (mesh != nullptr)
        {
            filter->SetSharedMesh(mesh);
            // Only a mesh whose vertices are at hand can be instanced (otherwise the instance
            // would be the shared mesh itself).
            Mesh* instance = mesh->HasVertexData() ? filter->GetInstantiatedMesh() : nullptr;
            // The colours go to the instance: set on the shared built-in mesh, they would tint its
            // other users too.
            if (instance != nullptr && instance != mesh)
            {
                const std::vector<ColorRGBAf> colours(instance->GetVertexCount(), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
                instance->SetColors(colours.data(), colours.size());
            }
        }
    }
    int materialID = 0;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-GUITexture") : nullptr;
    Renderer* renderer = static_cast<Renderer*>(quad.QueryComponentImplementation(kClassIDMeshRenderer));
    if (shader != nullptr && renderer != nullptr)
    {
        Material* material = Material::CreateMaterial(*shader, 61);
        static const Tinctor::FastPropertyName mainTex("_MainTex");
        material->SetTexture(mainTex, &texture);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);
        materialID = material->GetInstanceID();
    }
    if (Transform* transform = quad.QueryComponentTransform())
    {
        // Parented first: kWorldPositionStays recomputes the local values to keep the world pose,
        // and the two setters below then replace them.
        if (Transform* root = TransformOf(GetRoot()))
            transform->SetParent(root, Transform::kWorldPositionStays);
        transform->SetLocalPosition(localPosition);
        transform->SetLocalScale(localScale);
    }
    return materialID;
}

// Turns the root toward the camera's heading, with a blend that speeds up while the image is far
// off centre and slows down near it. The distance is not eased: each call places the root
// m_Distance from the camera.
void VRSplashScreen::FollowHead(FollowCallback callback)
{
    Transform* camera = TransformOf(GetCamera());
    Transform* root = TransformOf(GetRoot());
    if (camera == nullptr || root == nullptr)
        return;
    const double now = Now();
    const float dt = float(now - m_LastTime);
    m_LastTime = now;
    const Quaternionf cameraRotation = camera->GetRotation();
    const Vector3f cameraPosition = camera->GetPosition();
    // This and the new offset are measured from the same camera position, so their difference is
    // the root's own movement.
    const Vector3f before = root->GetPosition() - cameraPosition;
    const Vector3f forward(0.0f, 0.0f, 1.0f);

    const bool first = !m_Following;
    Quaternionf rotation;
    if (m_Following)
    {
        const Quaternionf rootRotation = root->GetRotation();
        const float angle = AngleBetween(RotateVectorByQuat(rootRotation, forward), RotateVectorByQuat(cameraRotation, forward));
        // From 7.5 degrees on, the blend velocity grows by 0.05 per second; below that it falls by
        // 0.05 per second for each degree. At 5 degrees it loses 0.25 per second, so the full
        // velocity of 0.05 is gone after 0.2 seconds.
        const float acceleration = angle < 7.5f ? -0.05f * angle : 0.05f;
        m_BlendVelocity = std::clamp(m_BlendVelocity + acceleration * dt, -0.05f, 0.05f);
        m_Blend += m_BlendVelocity * dt;
        if (m_Blend < 0.0f)
            m_Blend = m_BlendVelocity = 0.0f;
        // At this limit a call covers 5 percent of the remaining turn. The velocity is kept, so
        // the blend shrinks only after the velocity has turned negative.
        if (m_Blend > 0.05f)
            m_Blend = 0.05f;
        rotation = Slerp(rootRotation, cameraRotation, m_Blend);
    }
    else
    {
        m_Following = true;
        rotation = cameraRotation;
    }
    // No roll: the image stays level.
    Vector3f euler = QuaternionToEuler(rotation, math::kOrderZXY);
    euler.z = 0.0f;
    rotation = EulerToQuaternion(euler, math::kOrderZXY);

    const Vector3f offset = RotateVectorByQuat(rotation, forward) * m_Distance;
    root->SetLocalPosition(cameraPosition + offset);
    root->SetLocalRotation(rotation);
    // The velocity is zero on the first call, which has no earlier position to compare, and when
    // no time has passed, which would divide by 0.
    if (callback != nullptr)
        callback(cameraRotation, offset, first || dt <= 0.0f ? Vector3f(0.0f, 0.0f, 0.0f) : (offset - before) / dt);
}

VRSplashScreen* MakeDefaultVRSplash()
{
    // The caller owns the result. The arguments choose background loading, 4.5 seconds, a grey of
    // 77 / 255 (about 0.3), head tracking and a distance of 1.
    return QORVA_NEW(VRSplashScreen, kMemVR)(true, 4.5f, ColorRGBAf(77.0f / 255.0f, 77.0f / 255.0f, 77.0f / 255.0f, 1.0f), true,
                                             1.0f, Vector3f(0.0f, 0.0f, 0.0f));
}
