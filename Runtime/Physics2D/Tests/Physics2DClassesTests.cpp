// The 2D classes' stored bytes against an independent writer, old field names, the settings'
// clamps and run-time solver values, layer operations, and the mass rule as a table.
#include "Serialization/Tests/StoredFormGoldens.h"
#include "Physics2D/Box2D/Box2DBridge.h"
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/ConstantForce2D.h"
#include "Physics2D/EdgeCollider2D.h"
#include "Physics2D/Effectors2D.h"
#include "Physics2D/Joints2D.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PhysicsMaterial2D.h"
#include "Physics2D/PolygonCollider2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2D/Tests/Physics2DTestSupport.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace
{
using storedformgoldens::StoredHex;

// Maps case names to hex text in the form StoredHex gives. The test looks names up with at(), so a
// missing case throws instead of comparing with an empty string.
std::map<std::string, std::string> PythonBytes() { return storedformgoldens::PythonCases("Runtime/Physics2D/Tests/Data/write_physics2d_bytes.py", "physics2d_bytes"); }

// Reset comes before any setter, so what a test does not set holds the class's reset value. The
// caller owns the object and ends it with DestroySingleObject.
template<class T>
T* Fresh()
{
    T* object = NewObject<T>();
    object->Reset();
    return object;
}

// Sets chosen fields through the public setters and compares the whole stored form as hex. A field
// that is reordered, resized, clamped differently or given another default shows up here, even if
// reading and writing still agree with each other.
TEST(Physics2DClasses, StoredBytesEqualTheIndependentWriters)
{
    const std::map<std::string, std::string> expected = PythonBytes();
    // Seven for the settings, body, material and colliders, nine joints and six effectors and
    // forces. A case added to the script needs a comparison here and a new count.
    ASSERT_EQ(expected.size(), 22u);

    Physics2DSettings* settings = Fresh<Physics2DSettings>();
    settings->SetGravity(Vector2f(0.0f, -20.0f));
    settings->SetVelocityIterations(6);
    settings->SetPositionIterations(2);
    settings->SetVelocityThreshold(1.5f);
    settings->SetMinPenetrationForPenalty(0.02f);
    settings->SetQueriesHitTriggers(false);
    settings->SetChangeStopsCallbacks(true);
    // Clears two bits, since ignores are mirrored: bit 4 in row 9 and bit 9 in row 4.
    settings->IgnoreLayerCollision(9, 4, true);
    EXPECT_EQ(StoredHex(*settings), expected.at("settings"));

    Rigidbody2D* body = Fresh<Rigidbody2D>();
    body->SetMass(2.5f);
    body->SetDrag(0.5f);
    body->SetAngularDrag(0.25f);
    body->SetGravityScale(-2.0f);
    body->SetIsKinematic(true);
    body->SetInterpolation(1);
    body->SetSleepMode(2);
    body->SetCollisionDetectionMode(1);
    body->SetConstraints(5);
    body->SetUseAutoMass(true);
    EXPECT_EQ(StoredHex(*body), expected.at("rigidbody"));

    PhysicsMaterial2D* material = Fresh<PhysicsMaterial2D>();
    material->SetName("Ice");
    material->SetFriction(0.05f);
    material->SetBounciness(0.8f);
    EXPECT_EQ(StoredHex(*material), expected.at("material"));

    CircleCollider2D* circle = Fresh<CircleCollider2D>();
    circle->SetRadius(1.25f);
    circle->SetIsTrigger(true);
    circle->SetOffset(Vector2f(0.5f, -0.25f));
    BoxCollider2D* box = Fresh<BoxCollider2D>();
    box->SetSize(Vector2f(3.0f, 0.5f));
    box->SetOffset(Vector2f(0.0f, 1.0f));
    box->SetUsedByEffector(true);
    box->SetEnabled(false);
    EdgeCollider2D* edge = Fresh<EdgeCollider2D>();
    const Vector2f strip[3] = {Vector2f(-1, 0), Vector2f(0, 0.5f), Vector2f(1, 0)};
    EXPECT_TRUE(edge->SetPoints(strip, 3));
    PolygonCollider2D* polygon = Fresh<PolygonCollider2D>();
    // The path count is set first, because SetPath below fills paths 0 and 1. Their lengths
    // differ, 3 and 4 points, so a mixed-up order changes the bytes.
    polygon->GetPolygon().SetPathCount(2);
    Polygon2D::TPath triangle(kMemTempAlloc), square(kMemTempAlloc);
    for (Vector2f p : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)})
        triangle.push_back(p);
    for (Vector2f p : {Vector2f(2, 2), Vector2f(3, 2), Vector2f(3, 3), Vector2f(2, 3)})
        square.push_back(p);
    polygon->GetPolygon().SetPath(0, triangle);
    polygon->GetPolygon().SetPath(1, square);
    EXPECT_EQ(StoredHex(*box), expected.at("box"));
    EXPECT_EQ(StoredHex(*edge), expected.at("edge"));
    EXPECT_EQ(StoredHex(*polygon), expected.at("polygon"));
    EXPECT_EQ(StoredHex(*circle), expected.at("circle"));

    // The joints (not on game objects: the setters only store).
    HingeJoint2D* hinge = Fresh<HingeJoint2D>();
    hinge->SetAnchor(Vector2f(0.0f, 1.5f));
    hinge->SetBreakForce(50.0f);
    JointMotor2D motor;
    motor.m_MotorSpeed = 90.0f;
    motor.m_MaximumMotorForce = 200.0f;
    hinge->SetMotor(motor);
    JointAngleLimits2D angles;
    // The lower angle is above the upper one here, so the expected bytes also settle how such a
    // pair is stored.
    angles.m_LowerAngle = 60.0f;
    angles.m_UpperAngle = -45.0f;
    hinge->SetLimits(angles);
    EXPECT_EQ(StoredHex(*hinge), expected.at("hinge"));
    DistanceJoint2D* distance = Fresh<DistanceJoint2D>();
    distance->SetAnchor(Vector2f(0.5f, 0.0f));
    distance->SetConnectedAnchor(Vector2f(1.0f, 2.0f));
    distance->SetAutoConfigureDistance(false);
    distance->SetDistance(2.5f);
    distance->SetMaxDistanceOnly(true);
    EXPECT_EQ(StoredHex(*distance), expected.at("distance"));
    SpringJoint2D* spring = Fresh<SpringJoint2D>();
    spring->SetConnectedAnchor(Vector2f(0.0f, 3.0f));
    spring->SetEnableCollision(true);
    spring->SetDampingRatio(0.5f);
    spring->SetFrequency(4.0f);
    EXPECT_EQ(StoredHex(*spring), expected.at("spring"));
    SliderJoint2D* slider = Fresh<SliderJoint2D>();
    slider->SetAutoConfigureAngle(false);
    slider->SetAngle(30.0f);
    JointTranslationLimits2D translations;
    translations.m_LowerTranslation = -1.0f;
    translations.m_UpperTranslation = 2.0f;
    slider->SetLimits(translations);
    EXPECT_EQ(StoredHex(*slider), expected.at("slider"));
    WheelJoint2D* wheel = Fresh<WheelJoint2D>();
    wheel->SetAnchor(Vector2f(0.0f, -0.5f));
    JointSuspension2D suspension;
    suspension.m_DampingRatio = 0.5f;
    suspension.m_Frequency = 4.0f;
    wheel->SetSuspension(suspension);
    // The motor struct still holds the hinge's values; both fields must be set again before the
    // wheel takes it.
    motor.m_MotorSpeed = -180.0f;
    motor.m_MaximumMotorForce = 30.0f;
    wheel->SetMotor(motor);
    EXPECT_EQ(StoredHex(*wheel), expected.at("wheel"));
    FixedJoint2D* fixed = Fresh<FixedJoint2D>();
    fixed->SetAnchor(Vector2f(1.0f, 0.0f));
    fixed->SetBreakTorque(5.0f);
    fixed->SetDampingRatio(0.25f);
    fixed->SetFrequency(2.0f);
    EXPECT_EQ(StoredHex(*fixed), expected.at("fixed"));
    FrictionJoint2D* friction = Fresh<FrictionJoint2D>();
    friction->SetMaxForce(3.0f);
    friction->SetMaxTorque(0.5f);
    EXPECT_EQ(StoredHex(*friction), expected.at("friction"));
    TargetJoint2D* target = Fresh<TargetJoint2D>();
    target->SetAnchor(Vector2f(0.25f, 0.0f));
    target->SetTarget(Vector2f(3.0f, 4.0f));
    target->SetAutoConfigureTarget(false);
    target->SetMaxForce(500.0f);
    target->SetDampingRatio(0.5f);
    target->SetFrequency(2.0f);
    // Runs before the comparison, whose expected bytes have collision enabled although no setter
    // here turned it on.
    target->CheckConsistency();
    EXPECT_EQ(StoredHex(*target), expected.at("target")) << "enable collision is always on";
    RelativeJoint2D* relative = Fresh<RelativeJoint2D>();
    relative->SetMaxForce(100.0f);
    relative->SetMaxTorque(20.0f);
    relative->SetCorrectionScale(0.5f);
    relative->SetAutoConfigureOffset(false);
    relative->SetLinearOffset(Vector2f(1.0f, -2.0f));
    relative->SetAngularOffset(45.0f);
    EXPECT_EQ(StoredHex(*relative), expected.at("relative"));

    for (Object* o : std::initializer_list<Object*>{hinge, distance, spring, slider, wheel, fixed, friction, target, relative})
        DestroySingleObject(o);

    // The effectors and the constant force.
    AreaEffector2D* area = Fresh<AreaEffector2D>();
    // All layers but number 5, which is 0xFFFFFFDF.
    area->SetColliderMask(~(1u << 5));
    area->SetUseGlobalAngle(true);
    area->SetForceAngle(45.0f);
    area->SetForceMagnitude(-20.0f);
    area->SetForceVariation(5.0f);
    area->SetDrag(0.5f);
    area->SetAngularDrag(0.25f);
    area->SetForceTarget(1);
    EXPECT_EQ(StoredHex(*area), expected.at("area"));
    BuoyancyEffector2D* buoyancy = Fresh<BuoyancyEffector2D>();
    buoyancy->SetUseColliderMask(false);
    buoyancy->SetSurfaceLevel(1.5f);
    buoyancy->SetDensity(3.0f);
    buoyancy->SetLinearDrag(4.0f);
    buoyancy->SetAngularDrag(2.0f);
    buoyancy->SetFlowAngle(90.0f);
    buoyancy->SetFlowMagnitude(1.0f);
    buoyancy->SetFlowVariation(0.5f);
    EXPECT_EQ(StoredHex(*buoyancy), expected.at("buoyancy"));
    PointEffector2D* point = Fresh<PointEffector2D>();
    point->SetForceVariation(2.0f);
    point->SetDistanceScale(0.5f);
    point->SetDrag(1.0f);
    point->SetForceSource(1);
    point->SetForceMode(2);
    EXPECT_EQ(StoredHex(*point), expected.at("point"));
    SurfaceEffector2D* surface = Fresh<SurfaceEffector2D>();
    surface->SetColliderMask(0x0000FFFFu);
    surface->SetSpeed(2.0f);
    surface->SetSpeedVariation(0.5f);
    surface->SetForceScale(1.0f);
    surface->SetUseContactForce(true);
    surface->SetUseFriction(false);
    EXPECT_EQ(StoredHex(*surface), expected.at("surface"));
    PlatformEffector2D* platform = Fresh<PlatformEffector2D>();
    platform->SetUseOneWayGrouping(true);
    platform->SetSurfaceArc(120.0f);
    platform->SetUseSideBounce(true);
    platform->SetSideArc(10.0f);
    EXPECT_EQ(StoredHex(*platform), expected.at("platform"));
    ConstantForce2D* constant = Fresh<ConstantForce2D>();
    constant->SetForce(Vector2f(1.0f, 2.0f));
    constant->SetRelativeForce(Vector2f(-3.0f, 0.5f));
    constant->SetTorque(90.0f);
    EXPECT_EQ(StoredHex(*constant), expected.at("constantforce"));
    for (Object* o : std::initializer_list<Object*>{area, buoyancy, point, surface, platform, constant})
        DestroySingleObject(o);
    // The first seven objects live until here, so the whole test runs with them still present.
    for (Object* o : std::initializer_list<Object*>{settings, body, material, circle, box, edge, polygon})
        DestroySingleObject(o);
}

// Stored forms of older versions, under their old field names.
struct OldSettingsLayout
{
    DECLARE_SERIALIZE(Physics2DSettings)
    Vector2f gravity = Vector2f(1.0f, -3.0f);
    // Both counts are below the allowed minimum, so the load also has to apply the clamp: 0 and -4
    // each end up as 1.
    int velocityIterations = 0, positionIterations = -4;
    bool raycastsHitTriggers = false, raycastsStartInColliders = false, deleteStopsCallbacks = true;
};
template<class TransferFunction>
void OldSettingsLayout::Transfer(TransferFunction& transfer)
{
    // Written as version 1 and without a collision matrix, so reading it tests both the renamed
    // flags and the filling of a missing matrix.
    transfer.SetVersion(1);
    transfer.Transfer(gravity, "m_Gravity");
    transfer.Transfer(velocityIterations, "m_VelocityIterations");
    transfer.Transfer(positionIterations, "m_PositionIterations");
    transfer.Transfer(raycastsHitTriggers, "m_RaycastsHitTriggers");
    transfer.Transfer(raycastsStartInColliders, "m_RaycastsStartInColliders");
    transfer.Transfer(deleteStopsCallbacks, "m_DeleteStopsCallbacks");
}

// Stores the rotation lock as a single bool. The current class keeps it as one bit of its
// constraints, so loading must convert the value and not just rename it.
struct OldRigidbodyLayout
{
    DECLARE_SERIALIZE(Rigidbody2D)
    float mass = 3.0f;
    bool fixedAngle = true;
};
template<class TransferFunction>
void OldRigidbodyLayout::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(mass, "m_Mass");
    transfer.Transfer(fixedAngle, "m_FixedAngle");
}

// The size kept its name while the offset was stored as the centre, so one field is matched
// directly and the other through its old name.
struct OldBoxLayout
{
    DECLARE_SERIALIZE(BoxCollider2D)
    Vector2f center = Vector2f(0.25f, 0.75f);
    Vector2f size = Vector2f(2.0f, 3.0f);
};
template<class TransferFunction>
void OldBoxLayout::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(center, "m_Center");
    transfer.Transfer(size, "m_Size");
}

// Holds the path data under its former name. No version is set here, unlike in the other old
// layouts, so the name alone has to be enough.
struct OldPolygonLayout
{
    DECLARE_SERIALIZE(PolygonCollider2D)
    Polygon2D poly;
};
template<class TransferFunction>
void OldPolygonLayout::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(poly, "m_Poly");
}

// Writes each old layout and reads it into a fresh object of the current class, then checks
// through the getters that renamed, converted and missing fields arrived with the right values.
TEST(Physics2DClasses, OlderDataLoadsUnderItsOldNames)
{
    OldSettingsLayout oldSettings;
    Physics2DSettings* settings = Fresh<Physics2DSettings>();
    ReadOld(oldSettings, *settings);
    EXPECT_FALSE(settings->GetQueriesHitTriggers());
    EXPECT_FALSE(settings->GetQueriesStartInColliders());
    EXPECT_TRUE(settings->GetChangeStopsCallbacks()) << "m_DeleteStopsCallbacks";
    EXPECT_EQ(settings->GetGravity().y, -3.0f);
    EXPECT_EQ(settings->GetVelocityIterations(), 1) << "raised to 1";
    EXPECT_EQ(settings->GetPositionIterations(), 1);
    EXPECT_EQ(settings->GetLayerCollisionMatrix().size(), 32u) << "a missing matrix gets 32 rows";
    // The last row stands for the filled ones: all 32 bits set means this layer collides with
    // every layer.
    EXPECT_EQ(settings->GetLayerCollisionMask(31), 0xFFFFFFFFu);

    OldRigidbodyLayout oldBody;
    Rigidbody2D* body = Fresh<Rigidbody2D>();
    ReadOld(oldBody, *body);
    EXPECT_EQ(body->GetMass(), 3.0f);
    EXPECT_EQ(body->GetConstraints(), (int)Rigidbody2D::kFreezeRotation) << "m_FixedAngle sets the freeze-rotation bit";

    OldBoxLayout oldBox;
    BoxCollider2D* box = Fresh<BoxCollider2D>();
    ReadOld(oldBox, *box);
    EXPECT_EQ(box->GetOffset().x, 0.25f) << "m_Center is the offset";
    EXPECT_EQ(box->GetOffset().y, 0.75f);
    EXPECT_EQ(box->GetSize().y, 3.0f);

    OldPolygonLayout oldPolygon;
    // Gives the polygon its default path, which the checks below expect to be a single path of
    // four points.
    oldPolygon.poly.Reset();
    PolygonCollider2D* polygon = Fresh<PolygonCollider2D>();
    ReadOld(oldPolygon, *polygon);
    ASSERT_EQ(polygon->GetPolygon().GetPathCount(), 1) << "m_Poly is m_Points";
    EXPECT_EQ(polygon->GetPolygon().GetPath(0).size(), 4u);

    for (Object* o : std::initializer_list<Object*>{settings, body, box, polygon})
        DestroySingleObject(o);
}

// Edits the stored bytes by hand, so it depends on the matrix being the last thing the settings
// write. A field stored after it would move the offset computed below.
TEST(Physics2DClasses, AStoredMatrixOfAnotherLengthBecomes32RowsWithNewRowsCollidingWithEverything)
{
    Physics2DSettings* settings = Fresh<Physics2DSettings>();
    // 0x5 is bits 0 and 2, a value unlike a filled row, so a kept row can be told from a new one.
    settings->SetLayerCollisionMask(2, 0x5u);
    // Stream the settings, cut the matrix to 3 rows, read them back.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryStreamWriter provider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        settings->VirtualRedirectTransfer(writer);
        // The writer must finish before the bytes are used, as cached output may not have reached
        // the array yet. The scope then ends both writer and provider before the array is edited.
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    // The matrix is a 4-byte row count and 32 rows of 4 bytes, so it begins 132 bytes before the
    // end.
    const size_t matrixAt = bytes.size() - 4 - 32 * 4;
    const int32_t rows = 3;
    std::memcpy(&bytes[matrixAt], &rows, 4);
    // Keeps the count and three rows, 16 bytes from matrixAt. The new count was written first and
    // must match the rows left, or the reader would run past the end.
    bytes.resize_uninitialized(matrixAt + 4 + 3 * 4);
    Physics2DSettings* loaded = Fresh<Physics2DSettings>();
    {
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        loaded->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().EndRead();
    }
    ASSERT_EQ(loaded->GetLayerCollisionMatrix().size(), 32u);
    // Row 2 is the last of the three stored rows, and row 3 below is the first one the load has to
    // add.
    EXPECT_EQ(loaded->GetLayerCollisionMask(2), 0x5u) << "stored rows are kept";
    EXPECT_EQ(loaded->GetLayerCollisionMask(3), 0xFFFFFFFFu) << "rows it lacked collide with everything";
    EXPECT_EQ(loaded->GetLayerCollisionMask(31), 0xFFFFFFFFu);
    DestroySingleObject(settings);
    DestroySingleObject(loaded);
}

// Works on the shared settings object, whose setters also update gPhysics2DSolver and Box2D's own
// variables. Those changes outlast the test, which is why several values are set again after they
// have been checked.
TEST(Physics2DClasses, SolverSettingsGiveTheRunTimeValuesInSinglePrecision)
{
    Physics2DSettings& settings = *GetPhysics2DSettingsPtr();
    settings.SetMaxAngularCorrection(8.0f);
    // Compared exactly, without a tolerance: converting 8 degrees in double precision or in
    // another order can round to the neighbouring float and fail.
    EXPECT_EQ(gPhysics2DSolver.maxAngularCorrection, std::nextafter(0.13962635f, 0.0f)) << "one ulp below 0.13962635";
    settings.SetMaxRotationSpeed(360.0f);
    EXPECT_EQ(gPhysics2DSolver.maxRotation, 6.2831855f);
    // The square is taken from the already rounded float, so it is not the rounded square of the
    // exact angle.
    EXPECT_EQ(gPhysics2DSolver.maxRotationSquared, 6.2831855f * 6.2831855f);
    settings.SetMaxTranslationSpeed(-5.0f);
    // A negative speed is raised to the lower limit, and the square below has to follow the
    // clamped value, not the -5 passed in.
    EXPECT_EQ(settings.GetMaxTranslationSpeed(), 0.0001f) << "clamped";
    EXPECT_EQ(gPhysics2DSolver.maxTranslationSquared, 0.0001f * 0.0001f);
    settings.SetMaxTranslationSpeed(100.0f);
    settings.SetMinPenetrationForPenalty(5.0f);
    // The upper limit: 5 is cut to 1 before it becomes the skin radius.
    EXPECT_EQ(gPhysics2DSolver.polygonRadius, 1.0f);
    settings.SetMinPenetrationForPenalty(0.01f);
    settings.SetVelocityIterations(0);
    EXPECT_EQ(settings.GetVelocityIterations(), 1);
    settings.SetVelocityIterations(8);
    // NaN compares false with everything, so a simple pair of comparisons would let it through.
    // The setter has to end at the lower limit instead.
    settings.SetTimeToSleep(std::nanf(""));
    EXPECT_EQ(settings.GetTimeToSleep(), 0.0001f) << "NaN passes no clamp";
    EXPECT_EQ(b2_timeToSleep, 0.0001f) << "Box2D reads it";
    settings.SetTimeToSleep(0.5f);
    EXPECT_EQ(b2_timeToSleep, 0.5f);
    settings.SetAngularSleepTolerance(4.0f);
    // The setting is in degrees and Box2D's variable in radians, so 4 becomes about 0.0698.
    EXPECT_EQ(b2_angularSleepTolerance, 4.0f * 0.017453292f);
    settings.SetAngularSleepTolerance(2.0f);
    // Box2D reads the same six tunables at run time.
    settings.SetMaxLinearCorrection(0.5f);
    settings.SetBaumgarteScale(0.3f);
    settings.SetBaumgarteTimeOfImpactScale(0.6f);
    EXPECT_EQ(b2_maxLinearCorrection, 0.5f);
    // Still the value from the 8 degrees set at the start; the translation and rotation checks
    // below likewise rely on the 100 and 360 set earlier.
    EXPECT_EQ(b2_maxAngularCorrection, gPhysics2DSolver.maxAngularCorrection);
    EXPECT_EQ(b2_maxTranslation, 100.0f);
    EXPECT_EQ(b2_maxTranslationSquared, 100.0f * 100.0f);
    EXPECT_EQ(b2_maxRotation, 6.2831855f);
    EXPECT_EQ(b2_maxRotationSquared, 6.2831855f * 6.2831855f);
    EXPECT_EQ(b2_baumgarte, 0.3f);
    EXPECT_EQ(b2_toiBaumgarte, 0.6f);
    settings.SetMaxLinearCorrection(0.2f);
    settings.SetBaumgarteScale(0.2f);
    settings.SetBaumgarteTimeOfImpactScale(0.75f);
}

// Covers both ends of the layer range and the difference between the two ways to change the
// matrix: IgnoreLayerCollision writes both rows of a pair, SetLayerCollisionMask writes one.
TEST(Physics2DClasses, LayerOperationsCheckTheirLayersAndMirrorIgnores)
{
    Physics2DSettings* settings = Fresh<Physics2DSettings>();
    // Must exist before the first bad call, since it counts the messages logged from here on.
    LogLines2D log;
    // A bad layer logs and answers as if it collided with everything; the ignore query below
    // answers false, which means the same.
    EXPECT_EQ(settings->GetLayerCollisionMask(32), 0xFFFFFFFFu);
    EXPECT_EQ(log.Count("Failed GetLayerCollisionMask : layer numbers must be between 0 and 31"), 1);
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(-1, 0));
    EXPECT_EQ(log.Count("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"), 1);
    settings->IgnoreLayerCollision(3, 3, true);
    // A layer paired with itself has one bit to clear, leaving 0xFFFFFFF7.
    EXPECT_EQ(settings->GetLayerCollisionMask(3), ~(1u << 3));
    settings->IgnoreLayerCollision(1, 5, true);
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(5, 1));
    // Sets bit 1 of row 5 again and leaves bit 5 of row 1 clear, so the answer now depends on the
    // order of the arguments.
    settings->SetLayerCollisionMask(5, 0xFFFFFFFFu);
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(5, 1)) << "one row only: the matrix may become asymmetric";
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(1, 5));
    // The setter has no result to show the failure, so the log line is what can be checked.
    settings->SetLayerCollisionMask(-1, 0);
    EXPECT_EQ(log.Count("Failed SetLayerCollisionMask : layer numbers must be between 0 and 31"), 1);
    DestroySingleObject(settings);
}

// The mass rule: mass, inertia about the centre of mass and centre, per case.
TEST_F(Physics2DTest, TheMassRuleAsATable)
{
    struct Case
    {
        const char* what;
        bool autoMass;
        // Used only without auto mass; in the auto mass rows it is not passed to the body.
        float bodyMass;
        int colliders;  // 0 none, 1 a box 2 x 1, 2 an edge only, 3 a trigger box
        float mass, inertia;
    };
    // Mass 2 for an area of 2 at density 1, times (width squared + height squared) / 12: 2 * 5 /
    // 12 = 0.8333.
    const float boxInertia = 2.0f * (4.0f + 1.0f) / 12.0f;  // density 1, 2 x 1, about its centre
    // A set mass scales the shape's inertia by set mass over shape mass: 0.8333 * 5 / 2 = 2.0833.
    // Triggers and edges add nothing, so those rows fall back to an inertia of 1, and the auto
    // mass rows without a solid collider to a mass of 1.
    const Case cases[] = {{"auto mass, box 2 x 1", true, 1.0f, 1, 2.0f, boxInertia},
                          {"mass 5 scales the inertia 5/2", false, 5.0f, 1, 5.0f, boxInertia * 5.0f / 2.0f},
                          {"auto mass without colliders", true, 1.0f, 0, 1.0f, 1.0f},
                          {"auto mass with a trigger only", true, 1.0f, 3, 1.0f, 1.0f},
                          {"edges give no inertia: 1", false, 1.0f, 2, 1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        // Placed away from the origin, so an inertia taken about the world origin instead of the
        // centre of mass would not match.
        GameObject& go = Make(c.what, Vector3f(1.0f, 2.0f, 0.0f), "Rigidbody2D");
        Rigidbody2D& body = Get<Rigidbody2D>(go);
        // The mass mode is set before the collider is added, resized and made a trigger, so each
        // of those later changes has to bring the mass up to date.
        body.SetUseAutoMass(c.autoMass);
        if (!c.autoMass)
            body.SetMass(c.bodyMass);
        if (c.colliders == 1 || c.colliders == 3)
        {
            AddComponentsByName(go, "BoxCollider2D", nullptr);
            Get<BoxCollider2D>(go).SetSize(Vector2f(2.0f, 1.0f));
            Get<BoxCollider2D>(go).SetIsTrigger(c.colliders == 3);
        }
        else if (c.colliders == 2)
            AddComponentsByName(go, "EdgeCollider2D", nullptr);
        b2Body* b = body.GetBody();
        ASSERT_NE(b, nullptr) << c.what;
        EXPECT_NEAR(b->GetMass(), c.mass, 1e-5) << c.what;
        // With auto mass the component reports the computed value, 2 for the box, not the 1 it
        // began with.
        EXPECT_NEAR(body.GetMass(), c.mass, 1e-5) << c.what << ": m_Mass shows the mass";
        EXPECT_NEAR(body.GetInertia(), c.inertia, 1e-5) << c.what;
    }
}

TEST_F(Physics2DTest, FreezingPositionXPinsTheBodyToTheLineThroughItsNewCentreOfMass)
{
    GameObject& go = Make("Frozen", Vector3f(0.0f, 5.0f, 0.0f), "Rigidbody2D", "BoxCollider2D");
    Rigidbody2D& body = Get<Rigidbody2D>(go);
    // Frozen while the centre of mass is still at x = 0. The offset set next moves it to 1.5, and
    // the pin has to move along instead of pulling the body back.
    body.SetConstraints(Rigidbody2D::kFreezePositionX);
    Get<BoxCollider2D>(go).SetOffset(Vector2f(1.5f, 0.0f));
    // The joint follows the new centre: x = 1.5 stays while the body falls and turns freely.
    body.SetVelocity(Vector2f(3.0f, 0.0f));
    for (int i = 0; i < 30; ++i)
        Step();
    // The sideways velocity of 3 would have carried the centre well past the tolerance if the pin
    // did not hold it.
    EXPECT_NEAR(body.GetWorldCenterOfMass().x, 1.5f, 1e-3);
    EXPECT_LT(body.GetWorldCenterOfMass().y, 4.5f) << "free along y";
    // Replaces the constraints, so x is free again and only the turning is frozen.
    body.SetConstraints(Rigidbody2D::kFreezeRotation);
    EXPECT_EQ(body.GetInertia(), 0.0f) << "frozen rotation: no inertia";
    // Mode 1 is an impulse. It would spin a body with inertia at once; with none, the angular
    // velocity has to stay exactly zero after the step.
    body.AddTorque(50.0f, 1);
    Step();
    EXPECT_EQ(body.GetAngularVelocity(), 0.0f);
    EXPECT_EQ(body.GetMass(), 1.0f) << "the body keeps m_Mass";
}

// Passes a bad value to several setters in a row and checks afterwards that the state is the
// starting one. A step follows, because a value hidden in a force or a pending move would show
// only then.
TEST_F(Physics2DTest, NonFiniteInputsChangeNothing)
{
    GameObject& go = Make("Body", Vector3f(1.0f, 2.0f, 0.0f), "Rigidbody2D", "BoxCollider2D");
    Rigidbody2D& body = Get<Rigidbody2D>(go);
    const float nan = std::nanf("");
    // One bad component is enough to reject the whole vector; the valid 0 for y must not be
    // applied, and the position check expects y to be 2 still.
    body.SetPosition(Vector2f(nan, 0.0f));
    body.SetRotation(INFINITY);
    body.SetVelocity(Vector2f(0.0f, nan));
    body.SetAngularVelocity(nan);
    body.AddForce(Vector2f(nan, 1.0f), 0);
    body.MovePosition(Vector2f(INFINITY, 0.0f));
    body.SetCenterOfMass(Vector2f(nan, nan));
    Get<BoxCollider2D>(go).SetOffset(Vector2f(nan, 0.0f));
    // Read before the step, so gravity has not changed anything and exact comparison works.
    EXPECT_EQ(body.GetPosition().x, 1.0f);
    EXPECT_EQ(body.GetPosition().y, 2.0f);
    EXPECT_EQ(body.GetRotation(), 0.0f);
    EXPECT_EQ(body.GetVelocity().y, 0.0f);
    EXPECT_EQ(body.GetAngularVelocity(), 0.0f);
    EXPECT_EQ(Get<BoxCollider2D>(go).GetOffset().x, 0.0f);
    Step();
    // NaN spreads through the solver, so a force or offset that had slipped in would reach the
    // transform here.
    EXPECT_TRUE(std::isfinite(go.QueryComponentTransform()->GetPosition().y));
    // Covers the two calls that could have moved the centre of mass: SetCenterOfMass and the
    // collider's offset.
    EXPECT_NEAR(body.GetBody()->GetLocalCenter().x, 0.0f, 1e-6);
}
}  // namespace

namespace
{
// The run-time tunables Box2D 2.4.1 can take: the restitution threshold in every fixture (existing
// ones rewritten), the skin radius of shapes built afterwards, and sleeping with other values
// through the engine's own island pass.
TEST_F(Physics2DTest, RunTimeTunablesReachTheFixturesShapesAndSleep)
{
    Physics2DSettings& settings = *GetPhysics2DSettingsPtr();
    // Built under the old values and the other body under the new ones, so the pair shows which
    // tunables reach existing fixtures and which only new shapes.
    GameObject& before = Make("Before", Vector3f(-3, 0.6f, 0), "Rigidbody2D", "BoxCollider2D");
    settings.SetVelocityThreshold(3.0f);
    settings.SetMinPenetrationForPenalty(0.05f);
    GameObject& after = Make("After", Vector3f(3, 0.6f, 0), "Rigidbody2D", "BoxCollider2D");
    const b2Fixture* old = Get<BoxCollider2D>(before).GetFixtures()[0];
    const b2Fixture* fresh = Get<BoxCollider2D>(after).GetFixtures()[0];
    EXPECT_EQ(old->GetRestitutionThreshold(), 3.0f) << "rewritten when applied";
    EXPECT_EQ(fresh->GetRestitutionThreshold(), 3.0f);
    // The radius is copied into the shape when it is built, so the older box keeps 0.01 while the
    // setting is 0.05.
    EXPECT_FLOAT_EQ(old->GetShape()->m_radius, 0.01f) << "a built shape keeps its radius";
    EXPECT_FLOAT_EQ(fresh->GetShape()->m_radius, 0.05f);
    // Set back before the sleep runs, which use the same two boxes.
    settings.SetVelocityThreshold(1.0f);
    settings.SetMinPenetrationForPenalty(0.01f);

    // The same resting box falls asleep after 0.5 s with the default time to sleep and after about
    // 0.1 s with 0.1 s, which Box2D's own island sleep reads.
    GameObject& ground = Make("Ground", Vector3f(0, -0.5f, 0), "BoxCollider2D");
    // Centred at y = -0.5 with a height of 1, so its top is at y = 0.
    Get<BoxCollider2D>(ground).SetSize(Vector2f(20, 1));
    // Returns the number of the step after which the body first sleeps, counting from 1, or 0 if
    // it stays awake for 200 steps. The ASSERT_GT checks below turn that 0 into a failure.
    auto stepsToSleep = [&](GameObject& box) {
        Rigidbody2D& body = Get<Rigidbody2D>(box);
        // SetPosition also wakes the body, which restarts Box2D's sleep timer, so time already
        // spent resting in an earlier run does not shorten the count.
        body.SetPosition(Vector2f(box.QueryComponentTransform()->GetPosition().x, 0.5f));
        body.SetVelocity(Vector2f(0, 0));
        for (int i = 1; i <= 200; ++i)
        {
            Step();
            if (body.IsSleeping())
                return i;
        }
        return 0;
    };
    // Runs first, under the default time to sleep. The other box is stepped along as well, but its
    // own run starts it afresh.
    const int library = stepsToSleep(before);
    settings.SetTimeToSleep(0.1f);
    ASSERT_EQ(b2_timeToSleep, 0.1f);
    EXPECT_TRUE(GetPhysics2DWorld()->GetAllowSleeping()) << "Box2D's own sleeping stays on";
    const int runTime = stepsToSleep(after);
    settings.SetTimeToSleep(0.5f);
    EXPECT_TRUE(GetPhysics2DWorld()->GetAllowSleeping());
    ASSERT_GT(library, 0);
    ASSERT_GT(runTime, 0);
    // At a fixed step of 0.02 s, half a second of rest takes 25 steps, so an earlier sleep would
    // mean the time was not respected.
    EXPECT_GE(library, 25) << "0.5 s of rest";
    // 0.1 s is about 5 steps against 25, a gap of about 20; asking for more than 15 leaves room
    // for settling.
    EXPECT_LT(runTime, library - 15) << "0.1 s of rest";
    // This box fell asleep in the first run. Neither the two changes of the setting nor the second
    // run's steps may wake it.
    EXPECT_TRUE(Get<Rigidbody2D>(before).IsSleeping()) << "bodies asleep stay asleep";
}
}  // namespace
