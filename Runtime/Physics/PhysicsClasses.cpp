// The physics module's registration: its classes, its IPhysics object and its record for the
// module manager.
#include "Foundation/Memory/MemoryManager.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Modules/ModuleManager.h"
#include "Physics/BoxCollider.h"
#include "Physics/PhysicsBindings.h"
#include "Physics/CapsuleCollider.h"
#include "Physics/CharacterController.h"
#include "Physics/Cloth.h"
#include "Physics/WheelCollider.h"
#include "Physics/CharacterJoint.h"
#include "Physics/ConfigurableJoint.h"
#include "Physics/ConstantForce.h"
#include "Physics/HingeJoint.h"
#include "Physics/Joint.h"
#include "Physics/MeshCollider.h"
#include "Physics/MeshCooking.h"
#include "Physics/PhysicsClasses.h"
#include "Physics/PhysicsHeightField.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsModule.h"
#include "Physics/PhysicMaterial.h"
#include "Physics/Rigidbody.h"
#include "Physics/SphereCollider.h"
#include "Serialization/TransferRedirects.h"

namespace
{
// The module's interface for meshes, networking, audio, particles and primitive creation. Height
// fields are not made in this player: that slot answers null.
class PhysicsInterface : public IPhysics
{
public:
    // Applies the same four values that GetRigidbodyState reads, through the body's own setters,
    // so a state taken from one body can be put on another. No other property of the body is
    // touched.
    void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state) override
    {
        body.SetPosition(state.position);
        body.SetRotation(state.rotation);
        body.SetVelocity(state.velocity);
        body.SetAngularVelocity(state.angularVelocity);
    }
    // Fills the four fields that SetRigidbodyState applies, so the caller need not initialise
    // them. Keep the two methods in step: a field handled by only one of them would be lost on a
    // round trip.
    void GetRigidbodyState(Rigidbody& body, RigidbodyState& state) override
    {
        state.position = body.GetPosition();
        state.rotation = body.GetRotation();
        state.velocity = body.GetVelocity();
        state.angularVelocity = body.GetAngularVelocity();
    }
    Vector3f GetRigidbodyVelocity(Rigidbody& body) override { return body.GetVelocity(); }
    Vector3f GetGravity() override
    {
        // The manager may be absent when gravity is asked for. The caller then gets 9.81 down the
        // y axis, so it never has to handle a missing manager.
        PhysicsManager* manager = GetPhysicsManagerPtr();
        return manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
    }
    void SetCapsuleHeight(Object& collider, float height) override
    {
        // The parameter is a plain Object, so its kind is tested here. The pointer form of the
        // cast gives null for anything but a capsule, and the call then does nothing.
        if (CapsuleCollider* capsule = dynamic_cast<CapsuleCollider*>(&collider))
            capsule->SetHeight(height);
    }
    MonoObject* CreateScriptCollision(CollisionReport& report) override { return CreateManagedCollision(report); }
    int GetFirstReference(Object& object) override
    {
        // The reference right after the component header: a component's first PPtr field.
        const Collider* collider = dynamic_cast<const Collider*>(&object);
        // Reads the ID from the stored reference without dereferencing it here. An object that is
        // not a collider answers 0.
        return collider != nullptr ? collider->GetMaterial().GetInstanceID() : 0;
    }
    int GetMeshColliderMesh(MeshCollider& collider) override { return collider.GetSharedMesh().GetInstanceID(); }
    void* CreateKitMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int transformType) override
    {
        // The leading :: is essential. Inside the class the bare name finds this method, which
        // would then call itself without end. CookMesh and CreateKitMeshFromCookedData below
        // forward in the same way.
        return ::CreateKitMesh(mesh, convex, transform, transformType);
    }
    void CookMesh(Mesh& mesh, bool convex, bool targetFlag, dynamic_array<uint8_t>& bytes) override { ::CookMesh(mesh, convex, targetFlag, bytes); }
    // Positions, normals and tangents share one stride, the distance in bytes from one vertex to
    // the next, so interleaved vertex data can be passed without copying.
    void SetClothSkinnedData(Cloth& cloth, const Vector3f* positions, const Vector3f* normals, const void* tangents, size_t stride,
                             bool readBack) override
    {
        // The new skinned data goes in before any read-back, so a read-back requested by the same
        // call happens with the cloth already updated.
        cloth.UpdateFromSkinnedMesh(positions, normals, tangents, stride);
        if (readBack)
            cloth.ReadBackSimulation();
    }
    // The kit objects handed out through this interface are the height fields.
    void ReleaseKitObject(void* object) override { ReleasePhysicsHeightField(object); }
    void* CreateHeightField(const void* description) override
    {
        // The description arrives untyped and must point to a PhysicsHeightFieldDescription,
        // because the static_cast cannot check it. A null description gives a null result. The
        // object made here is given back through ReleaseKitObject.
        return description != nullptr ? CreatePhysicsHeightField(*static_cast<const PhysicsHeightFieldDescription*>(description)) : nullptr;
    }
    // A shut-down kit has released its meshes with itself.
    void ReleaseTriangleMesh(void* mesh) override
    {
        // Both tests come before the pointer is used: null is accepted, and once the kit is down
        // the pointer would refer to a mesh that is already gone, so the call does nothing.
        if (mesh != nullptr && IsPhysicsKitUp())
            static_cast<PxTriangleMesh*>(mesh)->release();
    }
    void ReleaseConvexMesh(void* mesh) override
    {
        // The void pointer does not say which kind of mesh it holds. The caller must remember that
        // and pick the matching release method, as a triangle mesh passed here would be cast to
        // the wrong type.
        if (mesh != nullptr && IsPhysicsKitUp())
            static_cast<PxConvexMesh*>(mesh)->release();
    }
    void* CreateKitMeshFromCookedData(bool convex, const void* data, size_t size) override
    {
        return ::CreateKitMeshFromCookedData(convex, data, size);
    }
    // The block must have been allocated under the kMemPhysics label, since it is freed under that
    // label.
    void FreeMemory(void* block) override { QORVA_FREE(kMemPhysics, block); }
};

void RegisterPhysicsManagerClass() { RegisterClassWithRedirects<PhysicsManager>(); }

// Adapts RegisterPhysicsClasses to the callback signature the module record expects. The context
// is not used.
void RegisterModuleClasses(ClassRegistrationContext&) { RegisterPhysicsClasses(); }

void SetupPhysicsModule()
{
    // The object is allocated under kMemPhysics, and CleanupPhysicsModule must delete it under the
    // same label. It is in place before the collision hook is installed.
    SetIPhysics(QORVA_NEW_ALIGNED(PhysicsInterface, kMemPhysics, 16)());
    InstallManagedCollisionHook(true);
}

void CleanupPhysicsModule()
{
    // Undoes the setup in reverse order: the hook goes first, while the interface still exists.
    InstallManagedCollisionHook(false);
    // The pointer is saved before the slot is cleared, or the object could no longer be deleted.
    // The slot is cleared before the delete, so GetIPhysics does not hand out a freed object. The
    // null test below lets cleanup run when no interface is set.
    IPhysics* physics = GetIPhysics();
    SetIPhysics(nullptr);
    if (physics != nullptr)
        QORVA_DELETE(physics, kMemPhysics);
}

// The callbacks are told apart by position: classes, script bindings, setup, cleanup. The last
// three have the same signature, so swapping them would still compile.
const ModuleRecord gPhysicsModuleRecord(kModulePhysics, {RegisterModuleClasses, RegisterPhysicsBindings, SetupPhysicsModule, CleanupPhysicsModule});
}  // namespace

void RegisterPhysicsClasses()
{
    // Each call ties a class ID to the function that registers the class, followed by its optional
    // hooks. A null stands for a hook the class does not have. A new physics class needs its own
    // entry in this list.
    RegisterInitializeClassCallback(kClassIDRigidbody, RegisterClassWithRedirects<Rigidbody>, Rigidbody::InitializeClass, nullptr, nullptr);
    // The one entry here with a cleanup hook, in the last position.
    RegisterInitializeClassCallback(kClassIDPhysicsManager, RegisterPhysicsManagerClass, PhysicsManager::InitializeClass, nullptr,
                                    PhysicsManager::CleanupClass);
    RegisterInitializeClassCallback(kClassIDCollider, RegisterClassWithRedirects<Collider>, Collider::InitializeClass, nullptr, nullptr);
    // Joint registers through its own function instead of the shared template that the other joint
    // classes below use.
    RegisterInitializeClassCallback(kClassIDJoint, Joint::RegisterClassA, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDHingeJoint, RegisterClassWithRedirects<HingeJoint>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDMeshCollider, RegisterClassWithRedirects<MeshCollider>, MeshCollider::InitializeClass, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(kClassIDBoxCollider, RegisterClassWithRedirects<BoxCollider>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDConstantForce, RegisterClassWithRedirects<ConstantForce>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDPhysicMaterial, RegisterClassWithRedirects<PhysicMaterial>, PhysicMaterial::InitializeClass,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDSphereCollider, RegisterClassWithRedirects<SphereCollider>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDCapsuleCollider, RegisterClassWithRedirects<CapsuleCollider>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDCharacterController, RegisterClassWithRedirects<CharacterController>,
                                    CharacterController::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDWheelCollider, RegisterClassWithRedirects<WheelCollider>, WheelCollider::InitializeClass, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(kClassIDFixedJoint, RegisterClassWithRedirects<FixedJoint>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDCharacterJoint, RegisterClassWithRedirects<CharacterJoint>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDSpringJoint, RegisterClassWithRedirects<SpringJoint>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDConfigurableJoint, RegisterClassWithRedirects<ConfigurableJoint>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDCloth, RegisterClassWithRedirects<Cloth>, nullptr, nullptr, nullptr);
}
