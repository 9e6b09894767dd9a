#pragma once
// The module interface registry: one global slot per module interface. A module's setup publishes
// its implementation object with the setter and its cleanup destroys it and stores null; every
// reader checks for null (module absent or not set up). The registry owns nothing.

#include "Math/Geometry/AABB.h"
#include "Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class Object;

class CustomBindingHandler;

class IAnimation
{
public:
    virtual ~IAnimation() {}
    // Slot 1: a class's custom binding handler for one custom type (Objects/Modules/AnimationBinding.h).
    virtual void RegisterCustomBinding(int classID, int customType, CustomBindingHandler* handler) = 0;
};

class IAnimationStateNetworkProvider { public: virtual ~IAnimationStateNetworkProvider() {} };
class IApplication { public: virtual ~IApplication() {} };
class IEnlighten { public: virtual ~IEnlighten() {} };
class IIMGUI { public: virtual ~IIMGUI() {} };
class IPhysics2D { public: virtual ~IPhysics2D() {} };
class Mesh;
class Matrix4x4f;
class IPhysics
{
public:
    IPhysics() {}
    virtual ~IPhysics() {}
    // Collision meshes cooked from a mesh, and their release; opaque handles, null when none.
    virtual void* CreateNxMesh(Mesh&, bool /*convex*/, const Matrix4x4f&, int /*flags*/) { return nullptr; }
    virtual void ReleaseNxMesh(void*) {}
    virtual void ReleaseNxConvexMesh(void*) {}
    // A collision mesh from baked bytes: 1 convex, 0 triangle mesh.
    virtual void* CreateMeshFromBakedData(const void*, size_t, int /*convex*/) { return nullptr; }
};
class IPhysicsEditor { public: IPhysicsEditor() {} virtual ~IPhysicsEditor() {} };
class ITextRendering { public: virtual ~ITextRendering() {} };
class ITerrainManager { public: virtual ~ITerrainManager() {} };
class ITerrainPhysics { public: virtual ~ITerrainPhysics() {} };
class IAudio
{
public:
    virtual ~IAudio() {}
    // Whether the audio module has a working output; a module that does not say has none.
    virtual bool IsAudioSupported() { return false; }
};
// The occlusion-culling module's operations are declared by the culling code that calls them.
class IUmbra;
class IClusterRenderer { public: virtual ~IClusterRenderer() {} };
class INetwork { public: virtual ~INetwork() {} };
// The particle module: SyncJobs waits for the running particle jobs and publishes their results.
class IParticleSystem { public: virtual ~IParticleSystem() {} virtual void SyncJobs() = 0; };
class IVRDevice
{
public:
    virtual ~IVRDevice() {}
    // The device shows the start-up splash itself (the 2D splash then draws nothing).
    virtual bool ShowsSplashScreen() { return false; }
};

// A segment swept by a radius, tested against boxes.
struct BatchedRaycast
{
    uint32_t reserved;
    Vector3f start;
    Vector3f end;
    float radius;
};

class IRaycast
{
public:
    virtual ~IRaycast() {}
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
