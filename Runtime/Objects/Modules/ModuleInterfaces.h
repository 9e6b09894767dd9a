#pragma once
// The module interface registry: one global slot per module interface. A module's setup publishes
// its implementation object with the setter and its cleanup destroys it and stores null; every
// reader checks for null (module absent or not set up). The registry owns nothing.

#include <iterator>  // used by DynamicArray.h

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Color.h"
#include "Math/Geometry/AABB.h"
#include "Math/Geometry/Plane.h"
#include "Math/Rect.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class Object;

class CustomBindingHandler;
struct JobGroupID;

class IAnimation
{
public:
    virtual ~IAnimation() {}
    // Slot 0: the skeleton node index of each bone path hash of an Animator whose hierarchy was
    // optimised away (0xFFFF and false at the first miss; false with a transform hierarchy).
    virtual bool GetBoneSkeletonIndices(Object* animator, const uint32_t* pathHashes, int count, uint16_t* indices)
    {
        (void)animator, (void)pathHashes, (void)count, (void)indices;
        return false;
    }
    // Slot 1: a class's custom binding handler for one custom type (Objects/Modules/AnimationBinding.h).
    virtual void RegisterCustomBinding(int classID, int customType, CustomBindingHandler* handler) = 0;
    // Slot 2: the job group of the Animator's last scheduled jobs (null for anything else).
    virtual JobGroupID* GetAnimatorJobFence(Object* animator)
    {
        (void)animator;
        return nullptr;
    }
};

// One legacy animation state as legacy networking sends it (12 bytes, little-endian).
struct AnimationStateNetworkState
{
    uint8_t enabled;  // 0 or 1
    uint8_t unused[3];
    float weight;
    float time;  // seconds
};
static_assert(sizeof(AnimationStateNetworkState) == 12, "a network state record is 12 bytes");

// The legacy animation's states for legacy networking: the count of an `Animation` component's
// states (built on demand), one record per state in that order, and the states set from records.
class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() {}
    virtual int GetStateCount(Object& animation) = 0;
    virtual void WriteStates(Object& animation, AnimationStateNetworkState* records, int count) = 0;
    virtual void ReadStates(Object& animation, const AnimationStateNetworkState* records, int count) = 0;
};

class Matrix4x4f;
// One skinning job's request to the animation module for a renderer under an Animator whose
// hierarchy was optimised away (made by the renderer with label "TempJobAlloc"; the callback frees it).
struct CalculateSkinMatricesTask
{
    Object* animator = nullptr;
    const uint16_t* boneIndices = nullptr;  // the skeleton index of each bone
    int32_t rootIndex = 0;                  // the skeleton index of the renderer's root
    int32_t boneCount = 0;
    const Matrix4x4f* bindPoses = nullptr;  // the mesh's bind poses, or null
    int32_t bindPoseCount = 0;
    bool rawPose = false;                   // the global poses without root and bind-pose correction
    Matrix4x4f* output = nullptr;           // boneCount matrices
};
// Set while the animation module is set up; null otherwise (then renderers make no task).
extern void (*gCalculateAnimatorSkinMatricesFunc)(CalculateSkinMatricesTask* task);
class IApplication { public: virtual ~IApplication() {} };
class Renderer;
// The real-time global illumination module: what lightmap settings (scene awake and unload),
// renderers (emission changes) and the scripting bindings ask of it.
class IEnlighten
{
public:
    virtual ~IEnlighten() {}
    // The renderer's emission colour for its GI system; false when the renderer has none.
    virtual bool SetEmissive(Renderer* renderer, const ColorRGBAf& color) = 0;
    // The renderer's system is rendered again; false when the renderer has none.
    virtual bool UpdateMaterials(int32_t rendererInstanceID) = 0;
    // Systems and probe sets follow the mapping; `dataFolder` (may be empty) holds a scene's GI data.
    virtual void UpdateScene(const char* dataFolder) = 0;
    // The scene's GI data folder is loaded and the systems follow the mapping.
    virtual void UpdateSceneFromHandle(int sceneHandle) = 0;
    // Every system is rendered again.
    virtual void UpdateAllMaterials() = 0;
};
struct IDList;
struct ScriptingMethodMono;
class Behaviour;
class MonoBehaviour;
template<class T> class ListNode;
struct MonoClass;
// The immediate-mode GUI module's operations for script components, in its table's order.
class IIMGUI
{
public:
    virtual ~IIMGUI() {}
    // Runs one OnGUI method of the behaviour for the display's current event; true when the event
    // ends used.
    virtual bool CallOnGUI(int displayIndex, IDList& ids, int layoutType, int skinMode, const ScriptingMethodMono& method,
                           MonoBehaviour& behaviour) = 0;
    // Moves the behaviour's GUI list node to the front of the GUI manager's list.
    virtual void AddGUIScript(ListNode<Behaviour>& node) = 0;
    virtual MonoClass* GetGUIStyleClass() = 0;
    virtual void ClearDeveloperConsole() {}
    virtual void SetDeveloperConsoleVisible(bool) {}
    virtual bool GetDeveloperConsoleVisible() { return false; }
    // The displays (bit per display) a script class draws its OnGUI on; 1 when it does not say.
    virtual int GetGUITargetDisplays(MonoClass* scriptClass) = 0;
    // A fresh control-id list for a behaviour (freed with DestroyIDList).
    virtual IDList* CreateIDList() = 0;
    virtual void DestroyIDList(IDList* list) = 0;
};
struct Ray;
class Collider2D;
class GameObject;
struct MonoObject;
// The 2D physics module: the step and interpolation hooks, the managed collision of a contact
// report (messages with argument type 100007), and the queries other subsystems ask (camera
// picking, particle collision), in slot order.
class IPhysics2D
{
public:
    virtual ~IPhysics2D() {}
    virtual void Simulate() = 0;
    virtual void Interpolate() = 0;
    virtual MonoObject* CreateCollision2DObject(void* contactReport) = 0;
    // A 3D ray against the 2D colliders; `hit` receives the first hit record.
    virtual bool GetRayIntersectionFirst(const Ray& ray, float distance, int layerMask, void* hit) = 0;
    virtual GameObject* GetHitGameObject(const void* hit) = 0;
    // Particle segments against 2D colliders; the record layouts belong to the particle modules.
    virtual int CollideParticles(const void* segments, void* collisions, int layerMask, int lastIndex) = 0;
    virtual int GetCollidersFromInstanceIDs(const int* instanceIDs, Collider2D** colliders, int count) = 0;
    virtual void TestParticlesInColliders(void* particles, Collider2D* const* colliders, int count) = 0;
};
class Mesh;
class Matrix4x4f;
class Rigidbody;
class MeshCollider;
class Cloth;
struct RigidbodyState;
struct CollisionReport;
struct MonoObject;
// The physics module's interface for code outside it, in slot order. Kit objects are opaque
// handles; a mesh or height field that cannot be made is null.
class IPhysics
{
public:
    IPhysics() {}
    virtual ~IPhysics() {}
    virtual void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state) = 0;          // 0
    virtual void GetRigidbodyState(Rigidbody& body, RigidbodyState& state) = 0;                // 1
    virtual Vector3f GetRigidbodyVelocity(Rigidbody& body) = 0;                               // 2
    virtual Vector3f GetGravity() = 0;                                                        // 3
    // Any other object than a capsule collider is left alone.
    virtual void SetCapsuleHeight(Object& collider, float height) = 0;                         // 4
    virtual MonoObject* CreateScriptCollision(CollisionReport& report) = 0;                   // 5
    virtual int GetFirstReference(Object& object) = 0;                                        // 6
    virtual int GetMeshColliderMesh(MeshCollider& collider) = 0;                              // 7
    virtual void* CreateKitMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int transformType) = 0;  // 8
    virtual void CookMesh(Mesh& mesh, bool convex, bool targetFlag, dynamic_array<uint8_t>& bytes) = 0;       // 9
    virtual void SetClothSkinnedData(Cloth& cloth, const Vector3f* positions, const Vector3f* normals, const void* tangents,
                                     size_t stride, bool readBack) = 0;                       // 10
    virtual void ReleaseKitObject(void* object) = 0;                                          // 11
    virtual void* CreateHeightField(const void* description) = 0;                            // 12
    virtual void ReleaseTriangleMesh(void* mesh) = 0;                                         // 13
    virtual void ReleaseConvexMesh(void* mesh) = 0;                                           // 14
    virtual void* CreateKitMeshFromCookedData(bool convex, const void* data, size_t size) = 0;  // 15
    virtual void FreeMemory(void* block) = 0;                                                 // 16
};
class IPhysicsEditor { public: IPhysicsEditor() {} virtual ~IPhysicsEditor() {} };
class Font;
class TextMeshGenerator;
// Text for other modules (the immediate-mode GUI): cached text meshes, cursors, the cache flush and
// the character index at a width. The text module's implementation forwards each call unchanged.
class ITextRendering
{
public:
    virtual ~ITextRendering() {}
    virtual TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int length, Font* font, int anchor, int alignment,
                                                    float wrapWidth, float tabSize, float lineSpacing, bool richText,
                                                    bool pixelCorrect, ColorRGBA32 color, float pixelScale, int fontSize,
                                                    int fontStyle) = 0;
    virtual Vector2f GetCursorPosition(TextMeshGenerator& entry, const Rectf& rect, int index) = 0;
    virtual int GetCursorIndexAtPosition(TextMeshGenerator& entry, const Rectf& rect, const Vector2f& point) = 0;
    virtual void FlushTextMeshGenerators() = 0;
    virtual int GetCharacterIndexAtWidth(Font& font, const uint16_t* text, int count, float width, int fontSize,
                                         int fontStyle) = 0;
};
class Camera;
class Terrain;
class TerrainData;
class Mesh;
class Material;
class GameObject;
class Object;
// The terrain module's manager: while a camera culls, every active terrain prepares and queues
// its patches for that camera (the culling mask is the camera's, never 0); the lighting, collider
// and scripting code ask it for heights, sizes, bounds, lightmap indices and meshes.
class ITerrainManager
{
public:
    virtual ~ITerrainManager() {}
    // The data's physics height field, made through the physics module on first request (null without it).
    virtual void* GetPhysicsHeightfield(Object* data) = 0;
    virtual Vector3f GetTerrainSize(Object* data) = 0;
    // False for anything but terrain data, or a point outside the terrain (its edges count as inside).
    virtual bool GetInterpolatedHeight(Object* data, const Vector3f& terrainPosition, const Vector3f& point, float& height) = 0;
    // One mesh per finest patch of the data at that position (false for anything but terrain data).
    virtual bool CreatePatchMeshes(Object* data, const Vector3f& position, dynamic_array<Mesh*>& meshes) = 0;
    // The stand-alone geometry of the finest patches whose world box overlaps the given box, z
    // outer, x inner: positions relative to the terrain, the full strip, one sub-mesh with the
    // patch's world box; one reference each for the caller (false for anything but terrain data).
    virtual bool CollectPatchGeometry(Object* data, const Vector3f& position, dynamic_array<class SharedMeshData*>& geometry,
                                      const AABB& bounds) = 0;
    virtual void CullAllTerrains(Camera& camera, uint32_t cullingMask) = 0;
    // Every loaded terrain not kept across scene loads loses its lightmaps.
    virtual void ResetLightmaps() = 0;
    virtual void AddTerrain(Terrain& terrain) = 0;
    virtual void RemoveTerrain(Terrain& terrain) = 0;
    virtual Terrain* GetActiveTerrain() = 0;
    virtual size_t GetActiveTerrainCount() = 0;
    virtual Terrain* GetActiveTerrainAt(size_t index) = 0;
    virtual void ReleaseDeviceResources() = 0;
    virtual void RestoreDeviceResources() = 0;
    virtual Material* GetBaseMapMaterial(Terrain& terrain) = 0;
    // The name index of "_MainTex".
    virtual int GetMainTexPropertyName() = 0;
    virtual AABB GetWorldBounds(Terrain& terrain) = 0;
    virtual TerrainData* GetTerrainData(Terrain& terrain) = 0;
    virtual Vector3f GetTerrainPosition(Terrain& terrain) = 0;
    virtual Mesh* GetQuadMesh(Terrain& terrain) = 0;
    // The tree renderers of this camera's last terrain pass join its scene culling (scene nodes are
    // named by their default alignment: the node type lives on a higher floor).
    virtual void AddTreeRenderersForCulling(Camera& camera, dynamic_array<struct SceneNode, 16>& nodes, dynamic_array<AABB>& bounds) = 0;
    // The LOD group arrays of the camera's tree renderers, each stored at its own source index.
    virtual void CollectTreeLODGroups(const Camera& camera, dynamic_array<class LODGroupManager*>& sources) = 0;
    // Baked (real-time) indices from the first value up to 0xFFFD move by the offset.
    virtual void OffsetLightmapIndices(uint32_t bakedFirst, uint32_t bakedOffset, uint32_t realtimeFirst, uint32_t realtimeOffset) = 0;
    // The renderer entries of the lighting data, by object id: each that names a live terrain has
    // its baked (real-time) index below 0xFFFE moved by the offset.
    virtual void OffsetRendererLightmapIndices(const int32_t* objectIDs, size_t count, uint32_t bakedOffset, uint32_t realtimeOffset) = 0;
    // A game object "Terrain" with a transform and a terrain showing the data.
    virtual GameObject* CreateTerrainGameObject(Object* data) = 0;
    // Terrains whose game object is missing from their data's users join the manager again.
    virtual void ReregisterTerrainUsers() = 0;
};
// The terrain physics module's interface: a terrain collider for a new terrain game object.
class ITerrainPhysics
{
public:
    virtual ~ITerrainPhysics() {}
    virtual void CreateTerrainCollider(GameObject& gameObject, Object* data) = 0;
};
namespace AudioKit { class DSP; }
class AudioCustomFilter;
class MonoBehaviour;
class WWW;
// The audio module's operations for code outside it (the player loop, pause, scene loading, the
// WWW and MonoBehaviour code, VR devices), in the order of its operation table. A module that
// does not answer an operation has no audio: no drivers, audio disabled, nothing created.
class IAudio
{
public:
    virtual ~IAudio() {}
    virtual void SetPause(bool) {}
    virtual void SetPauseByPlayer(bool) {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void StopVideoTextures() {}
    virtual void UpdateVideoTextures() {}
    virtual void PauseVideoTextures() {}
    virtual void VideoTexturesHookA() {}
    virtual void VideoTexturesHookB() {}
    virtual Object* CreateMovieTextureFromWWW(WWW&) { return nullptr; }
    virtual Object* CreateAudioClipFromWWW(WWW&, bool /*stream*/, bool /*compressed*/, int /*audioType*/) { return nullptr; }
    virtual bool IsFormatSupportedByExtension(const char*) { return false; }
    virtual AudioKit::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter*) { return nullptr; }
    virtual AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour*) { return nullptr; }
    virtual void DestroyAudioCustomFilter(AudioCustomFilter*) {}
    virtual AudioKit::DSP* GetCustomFilterDSP(AudioCustomFilter*) { return nullptr; }
    // The kit's result.
    virtual int SetDSPBypass(AudioKit::DSP*, bool) { return 0; }
    virtual void AwakeFromLoadAudioManager(int /*mode*/) {}
    // A 16-byte GUID; null selects the system default.
    virtual bool SetActiveOutputDevice(const void*) { return false; }
    virtual void SetPreferredRecordDevice(const void*) {}
    virtual int GetNumOutputDrivers() { return 0; }
    virtual bool IsAudioDisabled() { return true; }
};
// The occlusion-culling module's operations are declared by the culling code that calls them.
class IUmbra;
// The cluster renderer module: the node's frame synchroniser (master or slave) behind it.
class IClusterRenderer
{
public:
    virtual ~IClusterRenderer() {}
    virtual void Initialize() = 0;
    virtual void SynchronizeFrame() = 0;
    virtual bool IsMasterOfCluster() = 0;
    virtual bool IsDisconnected() = 0;
    virtual void Shutdown() = 0;
    virtual int GetNodeIndex() = 0;
    virtual void SetNodeIndex(int index) = 0;
};
class INetwork { public: virtual ~INetwork() {} };
// The particle module: SyncJobs waits for the running particle jobs and publishes their results.
class IParticleSystem { public: virtual ~IParticleSystem() {} virtual void SyncJobs() = 0; };
class Camera;
class Texture;
struct RenderSurfaceBase;
// The active VR device, in slot order. Every operation answers as "no VR" by default, so a caller
// never needs a device of its own to be safe; the VR module's device overrides all of them.
class IVRDevice
{
public:
    virtual ~IVRDevice() {}                                                        // 0
    virtual bool IsActive() { return false; }                                      // 1: enabled and present
    virtual const void* GetGraphicsAdapterId() { return nullptr; }                 // 2: 8-byte adapter LUID
    virtual bool IsHeadMountedActive() { return false; }                           // 3
    virtual bool UsesDriverStereo() { return false; }                              // 4
    virtual void DisableIfEnabled() {}                                             // 5
    // 6, 7: a graphics back end creating / releasing the native texture of a render surface that
    // carries the VR-storage flag; true from 6 when the device supplied the texture itself.
    virtual bool CreateEyeTextureResource(void* nativeDevice, RenderSurfaceBase* surface, bool* flip, void** native)
    {
        (void)nativeDevice, (void)surface, (void)flip, (void)native;
        return false;
    }
    virtual bool ReleaseEyeTextureResource(void* nativeDevice, RenderSurfaceBase* surface)
    {
        (void)nativeDevice, (void)surface;
        return false;
    }
    virtual void RequestEyeTextureRebuild() {}                                     // 8
    virtual void BeginFrame() {}                                                   // 9
    virtual void Update() {}                                                       // 10
    virtual void FixedUpdate() {}                                                  // 11
    virtual void DrawOcclusionMesh() {}                                            // 12
    virtual void SubmitFrame() {}                                                  // 13
    virtual void PostPresent() {}                                                  // 14
    virtual void OnPauseChanged(bool paused) { (void)paused; }                     // 15
    virtual void BeginStereoCamera(Camera* camera, bool combinedCulling) { (void)camera, (void)combinedCulling; }  // 16
    virtual void BeginEye(Camera* camera, int eye, int mode) { (void)camera, (void)eye, (void)mode; }             // 17
    virtual void EndEye(Camera* camera, int eye) { (void)camera, (void)eye; }      // 18
    virtual void EndStereoCamera(Camera* camera) { (void)camera; }                 // 19
    virtual Matrix4x4f GetEyeViewMatrix(Camera* camera, int eye);                  // 20
    virtual Matrix4x4f GetEyeProjectionMatrix(Camera* camera, int eye);            // 21
    // 22: the view, projection and eye separation of one frustum that holds both eyes.
    virtual void GetCullingParameters(Camera* camera, Matrix4x4f* view, Matrix4x4f* projection, float* separation);
    virtual bool ControlsPresentation() { return false; }                          // 23
    virtual bool GetSinglePassEyeViewport(int eye, Rectf* out) { (void)eye, (void)out; return false; }  // 24
    virtual bool UsesStandardSkybox() { return true; }                             // 25
    virtual bool DrivesFieldOfView() { return false; }                             // 26
    virtual float GetFieldOfView() { return 0.0f; }                                // 27
    virtual bool DrivesAspect() { return false; }                                  // 28
    virtual float GetAspect() { return 0.0f; }                                     // 29
    virtual bool DrivesStereoSeparation() { return false; }                        // 30
    virtual float GetStereoSeparation() { return 0.064f; }                         // 31
    virtual int GetEyeTextureWidth() { return 0; }                                 // 32
    virtual int GetEyeTextureHeight() { return 0; }                                // 33
    virtual void OnRenderEvent(int event, unsigned data) { (void)event, (void)data; }  // 34: graphics thread
    virtual bool IsShowingSplash() { return false; }                               // 35
    virtual void CreateSplash() {}                                                 // 36
    virtual bool HasFocusQuery() { return false; }                                 // 37
    virtual bool CanChangePauseState(int state) { (void)state; return true; }      // 38
    virtual bool ShowSplashOverlay(Texture* texture, const Vector3f* position, const Vector3f* size)  // 39
    {
        (void)texture, (void)position, (void)size;
        return false;
    }
    virtual void HideSplashOverlay() {}                                            // 40
    virtual const char* GetDeviceName() { return ""; }                             // 41
    virtual const char* GetModel() { return ""; }                                  // 42
};

// A segment swept by a radius, tested against boxes.
struct BatchedRaycast
{
    uint32_t reserved;
    Vector3f start;
    Vector3f end;
    float radius;
};

class Collider;
class GameObject;

// The hit record of physics queries, laid out as the managed RaycastHit (48 bytes): point, normal,
// triangle index (-1 but on meshes), distance, barycentric coordinate, the hit collider.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t triangleIndex;
    float distance;
    Vector2f barycentricCoordinate;
    Collider* collider;
};

// One result of a closest-hit batch: the ray's place in the batch, where and what it hit, and the
// instance id of the collider's body (the collider's own without one).
struct BatchedRaycastResult
{
    int index;
    Vector3f point;
    Vector3f normal;
    int colliderInstanceID;
    int bodyInstanceID;
};

// One ray of an any-hit batch and the flag the batch sets.
struct BatchedRaycastAnyHit
{
    BatchedRaycast ray;
    bool hit;
};

// The physics world's rays for other modules (camera mouse rays, particle collisions, lens-flare
// occlusion). Raycast and RaycastAll share the world's result lists: they take the world's query
// lock, which the simulation step also holds, so callers on job threads wait their turn.
class IRaycast
{
public:
    virtual ~IRaycast() {}
    // Thick rays swept against the scene's shapes: the closest non-trigger hit of each ray that hits,
    // written in batch order; answers the number written (0 when shapeCapacity is 0 or less).
    virtual int BatchClosestHits(const dynamic_array<BatchedRaycast>& rays, BatchedRaycastResult* results, int layerMask,
                                 bool includeDynamic, int shapeCapacity, int triggerInteraction, bool reportInitialOverlaps) = 0;
    // Sets each element's flag when its thick ray hits one of the colliders (triggers count).
    virtual void BatchAnyHit(dynamic_array<BatchedRaycastAnyHit>& rays, Collider* const* colliders, int colliderCount) = 0;
    virtual bool Raycast(const Ray& ray, float maxDistance, int layerMask, int triggerInteraction, RaycastHit& hit) = 0;
    // Appends every hit; answers how many.
    virtual int RaycastAll(const Ray& ray, float maxDistance, int layerMask, int triggerInteraction, dynamic_array<RaycastHit>& hits) = 0;
    // The game object of the hit collider's body, else of the collider; null without a collider.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
    // True at the first box (in index order) that overlaps the box around the swept segment;
    // touching counts as overlapping.
    static bool IntersectAny(const BatchedRaycast& ray, const AABB* boxes, uint64_t count);
};

// Getters return null when the slot is unset; setters replace without destroying. Reads and
// writes are atomic: a reader on another thread sees the old or the new pointer.
IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* value);
IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider();
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* value);
IApplication* GetIApplication();
void SetIApplication(IApplication* value);
IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* value);
IIMGUI* GetIIMGUI();
void SetIIMGUI(IIMGUI* value);
IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* value);
IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* value);
ITextRendering* GetITextRendering();
void SetITextRendering(ITextRendering* value);
IRaycast* GetRaycastInterface();
void SetRaycastInterface(IRaycast* value);
ITerrainManager* GetITerrainManager();
void SetITerrainManager(ITerrainManager* value);
ITerrainPhysics* GetITerrainPhysics();
void SetITerrainPhysics(ITerrainPhysics* value);
IAudio* GetIAudio();
void SetIAudio(IAudio* value);
IUmbra* GetIUmbra();
void SetIUmbra(IUmbra* value);
IClusterRenderer* GetIClusterRenderer();
void SetIClusterRenderer(IClusterRenderer* value);
INetwork* GetINetwork();
void SetINetwork(INetwork* value);
IParticleSystem* GetIParticleSystem();
void SetIParticleSystem(IParticleSystem* value);
IVRDevice* GetIVRDevice();
void SetIVRDevice(IVRDevice* value);
