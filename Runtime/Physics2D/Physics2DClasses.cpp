// The 2D physics module's registration: its classes, its IPhysics2D object (the manager) and its
// record for the module manager.
#include "Foundation/Memory/MemoryManager.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Modules/ModuleManager.h"
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/ConstantForce2D.h"
#include "Physics2D/EdgeCollider2D.h"
#include "Physics2D/Effectors2D.h"
#include "Physics2D/Joints2D.h"
#include "Physics2D/Physics2DClasses.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Physics2D/PhysicsMaterial2D.h"
#include "Physics2D/PolygonCollider2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Serialization/TransferRedirects.h"

namespace
{
template<class T>
void RegisterWithRedirects()
{
    T::RegisterClassA();
    RegisterTransferRedirects<T>();
}

void RegisterModuleClasses(ClassRegistrationContext&) { RegisterPhysics2DClasses(); }

void SetupPhysics2DModule() { SetIPhysics2D(QORVA_NEW(PhysicsManager2D, kMemPhysics2D)()); }

void CleanupPhysics2DModule()
{
    IPhysics2D* manager = GetIPhysics2D();
    SetIPhysics2D(nullptr);
    if (manager != nullptr)
        QORVA_DELETE(manager, kMemPhysics2D);
}

struct Physics2DModuleRecord
{
    Physics2DModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterModuleClasses;
        callbacks.registerICalls = RegisterPhysics2DBindings;
        callbacks.setup = SetupPhysics2DModule;
        callbacks.cleanup = CleanupPhysics2DModule;
        SetModuleCallbacks(kModulePhysics2D, callbacks);
    }
} gPhysics2DModuleRecord;
}  // namespace


void RegisterPhysics2DClasses()
{
    RegisterInitializeClassCallback(kClassIDPhysics2DSettings, RegisterWithRedirects<Physics2DSettings>, Physics2DSettings::InitializeClass,
                                    nullptr, Physics2DSettings::CleanupClass);
    RegisterInitializeClassCallback(kClassIDRigidbody2D, RegisterWithRedirects<Rigidbody2D>, Rigidbody2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDPhysicsMaterial2D, RegisterWithRedirects<PhysicsMaterial2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDCollider2D, RegisterWithRedirects<Collider2D>, Collider2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDCircleCollider2D, RegisterWithRedirects<CircleCollider2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDPolygonCollider2D, RegisterWithRedirects<PolygonCollider2D>, PolygonCollider2D::InitializeClass,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDBoxCollider2D, RegisterWithRedirects<BoxCollider2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDEdgeCollider2D, RegisterWithRedirects<EdgeCollider2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDJoint2D, RegisterWithRedirects<Joint2D>, Joint2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDAnchoredJoint2D, RegisterWithRedirects<AnchoredJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDDistanceJoint2D, RegisterWithRedirects<DistanceJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDFrictionJoint2D, RegisterWithRedirects<FrictionJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDHingeJoint2D, RegisterWithRedirects<HingeJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDRelativeJoint2D, RegisterWithRedirects<RelativeJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDSliderJoint2D, RegisterWithRedirects<SliderJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDSpringJoint2D, RegisterWithRedirects<SpringJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDTargetJoint2D, RegisterWithRedirects<TargetJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDFixedJoint2D, RegisterWithRedirects<FixedJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDWheelJoint2D, RegisterWithRedirects<WheelJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDPhysicsUpdateBehaviour2D, RegisterWithRedirects<PhysicsUpdateBehaviour2D>, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(kClassIDConstantForce2D, RegisterWithRedirects<ConstantForce2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDEffector2D, RegisterWithRedirects<Effector2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDAreaEffector2D, RegisterWithRedirects<AreaEffector2D>, AreaEffector2D::InitializeClass, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(kClassIDBuoyancyEffector2D, RegisterWithRedirects<BuoyancyEffector2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDPointEffector2D, RegisterWithRedirects<PointEffector2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDPlatformEffector2D, RegisterWithRedirects<PlatformEffector2D>, PlatformEffector2D::InitializeClass,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDSurfaceEffector2D, RegisterWithRedirects<SurfaceEffector2D>, nullptr, nullptr, nullptr);
}
