#pragma once
// The kit's character controllers: an upright capsule on a kinematic actor, moved by collide and
// slide over the scene's convex sweeps (an up pass by the step offset, a side pass that slides along
// what it meets, a down pass that lands), kept a contact offset away from every surface, with a slope
// limit, overlap recovery and a hit report per touched shape or controller. Written only against the
// kit interface of PhysicsKit.h.

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace PxControllerCollisionFlag { enum Enum { eCOLLISION_SIDES = 1, eCOLLISION_UP = 2, eCOLLISION_DOWN = 4 }; }
typedef PxU32 PxControllerCollisionFlags;
namespace PxControllerShapeType { enum Enum { eBOX = 0, eCAPSULE = 1 }; }
namespace PxControllerNonWalkableMode { enum Enum { ePREVENT_CLIMBING = 0, ePREVENT_CLIMBING_AND_FORCE_SLIDING = 1 }; }
namespace PxCapsuleClimbingMode { enum Enum { eEASY = 0, eCONSTRAINED = 1 }; }

struct PxExtendedVec3
{
    double x = 0, y = 0, z = 0;
    PxExtendedVec3() {}
    PxExtendedVec3(double a, double b, double c) : x(a), y(b), z(c) {}
};

class PxController;
class PxControllerManager;

// A surface the move touched: the contact point, the surface normal, the move's direction and length.
struct PxControllerHit
{
    PxController* controller = nullptr;
    PxExtendedVec3 worldPos;
    PxVec3 worldNormal;
    PxVec3 dir;
    float length = 0;
};

struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 triangleIndex = 0xFFFFFFFFu;
};

struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};

// Told once per move for each shape and each other controller the move touched, in touch order.
class PxUserControllerHitReport
{
public:
    virtual ~PxUserControllerHitReport() {}
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
};

// Whether two controllers block each other.
class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() {}
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

struct PxControllerFilters
{
    explicit PxControllerFilters(const PxFilterData* data = nullptr, PxQueryFilterCallback* callback = nullptr,
                                 PxControllerFilterCallback* controllerCallback = nullptr)
        : mFilterData(data), mFilterCallback(callback), mCCTFilterCallback(controllerCallback)
    {
    }
    const PxFilterData* mFilterData;
    PxQueryFilterCallback* mFilterCallback;
    PxQueryFlags mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    PxControllerFilterCallback* mCCTFilterCallback;
};

class PxObstacleContext;

struct PxCapsuleControllerDesc
{
    PxExtendedVec3 position;
    PxVec3 upDirection = PxVec3(0, 1, 0);
    // The cosine of the steepest walkable slope.
    float slopeLimit = 0.707f;
    float invisibleWallHeight = 0;
    float maxJumpHeight = 0;
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    float density = 10.0f;
    float scaleCoeff = 0.8f;
    float volumeGrowth = 1.5f;
    PxUserControllerHitReport* reportCallback = nullptr;
    void* behaviorCallback = nullptr;
    PxControllerNonWalkableMode::Enum nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    bool registerDeletionListener = false;
    PxMaterial* material = nullptr;
    void* userData = nullptr;
    float radius = 0;
    // Between the two cap centres.
    float height = 0;
    PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;
    PxControllerShapeType::Enum getType() const { return PxControllerShapeType::eCAPSULE; }
    bool isValid() const
    {
        return scaleCoeff >= 0 && volumeGrowth >= 1 && density >= 0 && slopeLimit >= 0 && stepOffset >= 0 && contactOffset > 0 &&
               material != nullptr && radius > 0 && height > 0 && stepOffset <= 2 * radius + height;
    }
};

class PxController
{
public:
    virtual void release() = 0;
    virtual PxControllerShapeType::Enum getType() const = 0;
    // Moves by disp; answers which sides touched something. Displacement passes shorter than
    // minDist stop. elapsedTime is kept for the caller; obstacles are not supported (null).
    virtual PxControllerCollisionFlags move(const PxVec3& disp, float minDist, float elapsedTime, const PxControllerFilters& filters,
                                            const PxObstacleContext* obstacles = nullptr) = 0;
    virtual bool setPosition(const PxExtendedVec3& position) = 0;
    virtual const PxExtendedVec3& getPosition() const = 0;
    virtual PxRigidDynamic* getActor() const = 0;
    virtual void setStepOffset(float offset) = 0;
    virtual float getStepOffset() const = 0;
    virtual void setContactOffset(float offset) = 0;
    virtual float getContactOffset() const = 0;
    virtual void setSlopeLimit(float cosine) = 0;
    virtual float getSlopeLimit() const = 0;
    virtual PxVec3 getUpDirection() const = 0;
    // Forgets what the last move learned about its surroundings.
    virtual void invalidateCache() = 0;
    virtual PxControllerManager* getControllerManager() const = 0;
    virtual float getElapsedTime() const = 0;
    void* getUserData() const { return userData; }
    void* userData = nullptr;
protected:
    virtual ~PxController() {}
};

class PxCapsuleController : public PxController
{
public:
    virtual bool setRadius(float radius) = 0;
    virtual float getRadius() const = 0;
    virtual bool setHeight(float height) = 0;
    virtual float getHeight() const = 0;
    virtual PxCapsuleClimbingMode::Enum getClimbingMode() const = 0;
};

class PxControllerManager
{
public:
    virtual void release() = 0;
    virtual PxScene& getScene() const = 0;
    virtual PxU32 getNbControllers() const = 0;
    virtual PxController* getController(PxU32 index) = 0;
    // Null when the description is not valid.
    virtual PxController* createController(const PxCapsuleControllerDesc& desc) = 0;
    virtual void purgeControllers() = 0;
    // Whether a move first pushes the controller out of shapes it starts inside.
    virtual void setOverlapRecoveryModule(bool enabled) = 0;
    virtual bool getOverlapRecoveryModule() const = 0;
protected:
    virtual ~PxControllerManager() {}
};

PxControllerManager* PxCreateControllerManager(PxScene& scene);
