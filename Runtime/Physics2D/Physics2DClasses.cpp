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
void RegisterModuleClasses(ClassRegistrationContext&) { RegisterPhysics2DClasses(); }

void SetupPhysics2DModule() { SetIPhysics2D(QORVA_NEW(PhysicsManager2D, kMemPhysics2D)()); }

void CleanupPhysics2DModule()
{
    IPhysics2D* manager = GetIPhysics2D();
    SetIPhysics2D(nullptr);
    if (manager != nullptr)
        QORVA_DELETE(manager, kMemPhysics2D);
}

const ModuleRecord gPhysics2DModuleRecord(kModulePhysics2D,
                                          {RegisterModuleClasses, RegisterPhysics2DBindings, SetupPhysics2DModule, CleanupPhysics2DModule});
}  // namespace

void RegisterPhysics2DClasses()
{
    RegisterInitializeClassCallback(kClassIDPhysics2DSettings, RegisterClassWithRedirects<Physics2DSettings>, Physics2DSettings::InitializeClass,
                                    nullptr, Physics2DSettings::CleanupClass);
    RegisterInitializeClassCallback(kClassIDRigidbody2D, RegisterClassWithRedirects<Rigidbody2D>, Rigidbody2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDPhysicsMaterial2D, RegisterClassWithRedirects<PhysicsMaterial2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDCollider2D, RegisterClassWithRedirects<Collider2D>, Collider2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDCircleCollider2D, RegisterClassWithRedirects<CircleCollider2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDPolygonCollider2D, RegisterClassWithRedirects<PolygonCollider2D>, PolygonCollider2D::InitializeClass,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDBoxCollider2D, RegisterClassWithRedirects<BoxCollider2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDEdgeCollider2D, RegisterClassWithRedirects<EdgeCollider2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDJoint2D, RegisterClassWithRedirects<Joint2D>, Joint2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDAnchoredJoint2D, RegisterClassWithRedirects<AnchoredJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDDistanceJoint2D, RegisterClassWithRedirects<DistanceJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDFrictionJoint2D, RegisterClassWithRedirects<FrictionJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDHingeJoint2D, RegisterClassWithRedirects<HingeJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDRelativeJoint2D, RegisterClassWithRedirects<RelativeJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDSliderJoint2D, RegisterClassWithRedirects<SliderJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDSpringJoint2D, RegisterClassWithRedirects<SpringJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDTargetJoint2D, RegisterClassWithRedirects<TargetJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDFixedJoint2D, RegisterClassWithRedirects<FixedJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDWheelJoint2D, RegisterClassWithRedirects<WheelJoint2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDPhysicsUpdateBehaviour2D, RegisterClassWithRedirects<PhysicsUpdateBehaviour2D>, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(kClassIDConstantForce2D, RegisterClassWithRedirects<ConstantForce2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDEffector2D, RegisterClassWithRedirects<Effector2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDAreaEffector2D, RegisterClassWithRedirects<AreaEffector2D>, AreaEffector2D::InitializeClass, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(kClassIDBuoyancyEffector2D, RegisterClassWithRedirects<BuoyancyEffector2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDPointEffector2D, RegisterClassWithRedirects<PointEffector2D>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDPlatformEffector2D, RegisterClassWithRedirects<PlatformEffector2D>, PlatformEffector2D::InitializeClass,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDSurfaceEffector2D, RegisterClassWithRedirects<SurfaceEffector2D>, nullptr, nullptr, nullptr);
}
