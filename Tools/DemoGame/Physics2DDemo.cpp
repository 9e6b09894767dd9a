/*
 * Builds the whole first level of a 2D physics test and writes it to disk. The helpers at the top
 * make a game object with its physics components and return plain structs of pointers, which the
 * level function adjusts, declares and finally writes. AddProbeScript must run first, since it
 * fills the script globals that the managers step, the helpers and the level function dereference.
 * Ids are handed out twice, in a declaring pass and in a writing pass, and both have to visit the
 * objects in the same order. The writing pass names every object with its exact class, because the
 * writer chooses the transfer by static type.
 */
#include "Physics2DDemo.h"
#include "DemoKit.h"

#include "DemoQueries2D.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/EdgeCollider2D.h"
#include "Physics2D/Effectors2D.h"
#include "Physics2D/Joints2D.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/Rigidbody2D.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"

#include <cmath>
#include <vector>

namespace demophysics2d
{
namespace
{
const char* const kProbeManagerAssets = "globalgamemanagers.assets";
// Each id is used three times: when the script is added to the managers' assets, and when the
// managers and the level declare it as external. Sharing the constant keeps the three in step.
const int64_t kProbeScriptLocalID = 920;
const int64_t kJointsScriptLocalID = 921;
const int64_t kEffectorsScriptLocalID = 922;
const int64_t kQueriesScriptLocalID = 923;
const int64_t kBodyScriptLocalID = 924;
const int64_t kTipsScriptLocalID = 925;
const int64_t kHingesScriptLocalID = 926;

bool gPhysics2DGame = false;
MonoScript* gProbeScript = nullptr;
MonoScript* gJointsScript = nullptr;
MonoScript* gEffectorsScript = nullptr;
MonoScript* gQueriesScript = nullptr;
MonoScript* gBodyScript = nullptr;
MonoScript* gTipsScript = nullptr;
MonoScript* gHingesScript = nullptr;

using demokit::MakeNode;
using demokit::Node;
using demokit::SpinnerFields;

// A unit box with a rigid body and a box collider.
struct BodyNode
{
    // The structs here hold bare pointers, so copying one copies no object, and a change made
    // through a copy reaches the object that is written later.
    Node node;
    Rigidbody2D* body;
    BoxCollider2D* collider;
};

// The angle turns the box counterclockwise about z. The body is attached before the collider, the
// order the falling box in the level needs too.
BodyNode MakeBox(const char* name, const Vector3f& position, float degrees)
{
    BodyNode box{MakeNode(name, position), NewObject<Rigidbody2D>(), NewObject<BoxCollider2D>()};
    // A quaternion takes half the angle, in radians; the factor is pi / 180. For 90 degrees half
    // is 0.785, and both the z and w parts become 0.707.
    const float half = 0.5f * degrees * 0.017453292f;
    box.node.transform->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
    box.body->Reset();
    GameObject::AddComponentInternal(*box.node.gameObject, box.body);
    box.collider->Reset();
    GameObject::AddComponentInternal(*box.node.gameObject, box.collider);
    return box;
}

// A static box collider driven by its effector.
struct EffectorNode
{
    Node node;
    BoxCollider2D* collider;
    // Kept as the base class so that one struct serves all the effectors; the caller casts it back
    // to the type it asked for in order to set its values and to write it.
    Effector2D* effector;
};

// T is the effector's class. No rigid body is added, which makes the box static. A trigger lets
// bodies pass into it, as the updraft and the pool need, while the belt and the platform stay
// solid.
template<class T>
EffectorNode MakeEffectorBox(const char* name, const float* centre, const float* size, bool trigger)
{
    EffectorNode box{MakeNode(name, Vector3f(centre[0], centre[1], 0.0f)), NewObject<BoxCollider2D>(), nullptr};
    box.collider->Reset();
    box.collider->SetSize(Vector2f(size[0], size[1]));
    box.collider->SetIsTrigger(trigger);
    // Without this flag the collider would ignore the effector beside it.
    box.collider->SetUsedByEffector(true);
    GameObject::AddComponentInternal(*box.node.gameObject, box.collider);
    T* effector = NewObject<T>();
    effector->Reset();
    GameObject::AddComponentInternal(*box.node.gameObject, effector);
    // Set last, once the effector is complete; until then the struct holds null.
    box.effector = effector;
    return box;
}

using demokit::AddBehaviour;

// A static edge collider of one segment, from `points[0]` to its tip `points[1]`.
struct LedgeNode
{
    Node node;
    EdgeCollider2D* edge;
};

// Reads exactly two points. The object stands at the origin without rotation, so the points, which
// are local to it, are world positions as well.
LedgeNode MakeLedge(const char* name, const float (*points)[2])
{
    LedgeNode ledge{MakeNode(name, Vector3f(0.0f, 0.0f, 0.0f)), NewObject<EdgeCollider2D>()};
    ledge.edge->Reset();
    const Vector2f ends[2] = {Vector2f(points[0][0], points[0][1]), Vector2f(points[1][0], points[1][1])};
    // The count has to match the array above.
    ledge.edge->SetPoints(ends, 2);
    GameObject::AddComponentInternal(*ledge.node.gameObject, ledge.edge);
    return ledge;
}

// A ball (a rigid body of mass 1 and a circle collider) with the tips script on it.
struct BallNode
{
    Node node;
    Rigidbody2D* body;
    CircleCollider2D* collider;
    MonoBehaviour* probe;
};

// A gravity scale of 1 lets the ball fall normally, and 0 keeps gravity from acting on it, as for
// the glider.
BallNode MakeBall(const char* name, float x, float y, float gravityScale)
{
    BallNode ball{MakeNode(name, Vector3f(x, y, 0.0f)), NewObject<Rigidbody2D>(), NewObject<CircleCollider2D>(), nullptr};
    ball.body->Reset();
    // Set after Reset, which would put the default scale back.
    ball.body->SetGravityScale(gravityScale);
    GameObject::AddComponentInternal(*ball.node.gameObject, ball.body);
    ball.collider->Reset();
    ball.collider->SetRadius(kBallRadius);
    GameObject::AddComponentInternal(*ball.node.gameObject, ball.collider);
    // Needs gTipsScript, so balls can be made only after AddProbeScript.
    ball.probe = AddBehaviour(*ball.node.gameObject, *gTipsScript);
    return ball;
}

// A unit box hinged to the world `arm` left of its centre, driven by its motor, with the hinges
// script on it.
struct HingedNode
{
    BodyNode box;
    HingeJoint2D* hinge;
    MonoBehaviour* probe;
};

// limits is either null, for a hinge that turns freely, or two angles in degrees, the lower one
// first. An infinite breakTorque gives a hinge that never breaks.
HingedNode MakeHinged(const char* name, const float* position, float arm, float speed, float torque, const float* limits, float breakTorque)
{
    HingedNode hinged{MakeBox(name, Vector3f(position[0], position[1], 0.0f), 0.0f), NewObject<HingeJoint2D>(), nullptr};
    hinged.hinge->Reset();
    // The anchor is in the box's own space. With the box at x = 5 and an arm of 2 the hinge sits
    // at x = 3; an arm of 0 puts it at the centre, so the box spins in place like the wheel.
    hinged.hinge->SetAnchor(Vector2f(-arm, 0.0f));
    // The torque is the most the motor may spend to reach the speed, so a body that is too heavy
    // or held back stays slower.
    JointMotor2D motor;
    motor.m_MotorSpeed = speed;
    motor.m_MaximumMotorForce = torque;
    hinged.hinge->SetMotor(motor);
    hinged.hinge->SetUseMotor(true);
    if (limits != nullptr)
    {
        JointAngleLimits2D angles;
        angles.m_LowerAngle = limits[0];
        angles.m_UpperAngle = limits[1];
        hinged.hinge->SetLimits(angles);
    }
    // Set in both cases, so that a hinge without limits has them switched off whatever Reset
    // chose.
    hinged.hinge->SetUseLimits(limits != nullptr);
    hinged.hinge->SetBreakTorque(breakTorque);
    GameObject::AddComponentInternal(*hinged.box.node.gameObject, hinged.hinge);
    hinged.probe = AddBehaviour(*hinged.box.node.gameObject, *gHingesScript);
    return hinged;
}
}  // namespace

void SetPhysics2DGame(bool physics2D) { gPhysics2DGame = physics2D; }
bool IsPhysics2DGame() { return gPhysics2DGame; }

// Makes the scripts and leaves them in the globals. Their class names appear again in the level's
// table of script types and must be the same there.
void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gProbeScript = demokit::AddManagerScript("DemoPhysics2DProbe", kProbeScriptLocalID, preload, managerAssets);
    gJointsScript = demokit::AddManagerScript("DemoPhysics2DJoints", kJointsScriptLocalID, preload, managerAssets);
    gEffectorsScript = demokit::AddManagerScript("DemoPhysics2DEffectors", kEffectorsScriptLocalID, preload, managerAssets);
    gQueriesScript = demokit::AddManagerScript("DemoQueries2D", kQueriesScriptLocalID, preload, managerAssets);
    gBodyScript = demokit::AddManagerScript("DemoQueries2DBody", kBodyScriptLocalID, preload, managerAssets);
    gTipsScript = demokit::AddManagerScript("DemoPhysics2DTips", kTipsScriptLocalID, preload, managerAssets);
    gHingesScript = demokit::AddManagerScript("DemoPhysics2DHinges", kHingesScriptLocalID, preload, managerAssets);
}

// Uses the scripts made by AddProbeScript, so it must come after it. A new script needs an entry
// in the loop as well as its own external declaration below.
void AddPhysics2DManagers(MonoManager& mono, DemoFileWriter& managers)
{
    for (MonoScript* script : {gProbeScript, gJointsScript, gEffectorsScript, gQueriesScript, gBodyScript, gTipsScript, gHingesScript})
        mono.GetMonoScriptManager().GetRuntimeScripts().insert(script->GetInstanceID());
    // Ties the script's instance id in memory to its place in the managers' assets, so that
    // references written to this file lead there.
    managers.DeclareExternalObject(gProbeScript->GetInstanceID(), kProbeManagerAssets, kProbeScriptLocalID);
    managers.DeclareExternalObject(gJointsScript->GetInstanceID(), kProbeManagerAssets, kJointsScriptLocalID);
    managers.DeclareExternalObject(gEffectorsScript->GetInstanceID(), kProbeManagerAssets, kEffectorsScriptLocalID);
    managers.DeclareExternalObject(gQueriesScript->GetInstanceID(), kProbeManagerAssets, kQueriesScriptLocalID);
    managers.DeclareExternalObject(gBodyScript->GetInstanceID(), kProbeManagerAssets, kBodyScriptLocalID);
    managers.DeclareExternalObject(gTipsScript->GetInstanceID(), kProbeManagerAssets, kTipsScriptLocalID);
    managers.DeclareExternalObject(gHingesScript->GetInstanceID(), kProbeManagerAssets, kHingesScriptLocalID);
    // The project's 2D settings as a new project has them.
    Physics2DSettings* settings = NewObject<Physics2DSettings>();
    settings->Reset();
    managers.Add(*settings, 17);  // slot 16
}

// Builds all objects in memory first, then declares them, then writes them. The spinner script
// comes from the caller together with its file and id, since it isn't one of this game's own
// scripts. Returns false when a script type can't be added or the file can't be written.
bool WritePhysics2DLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                          int captureFramerate)
{
    Node view = MakeNode("Main Camera", Vector3f(0.0f, 2.0f, -10.0f));
    Camera* camera = demokit::AddOrthographicCamera(*view.gameObject, ColorRGBAf(0, 0, 0, 1), 4.0f);
    // The camera carries the spinner, the only behaviour here that is written with field values of
    // its own.
    MonoBehaviour* spinner = demokit::AddBehaviour(*view.gameObject, spinnerScript);

    Node ground = MakeNode(kEdgeName, Vector3f(0.0f, 0.0f, 0.0f));
    EdgeCollider2D* edge = NewObject<EdgeCollider2D>();
    edge->Reset();
    // Three points make two joined segments. The object is at the origin, so the points are world
    // positions.
    const Vector2f points[3] = {Vector2f(kEdgePoints[0][0], kEdgePoints[0][1]), Vector2f(kEdgePoints[1][0], kEdgePoints[1][1]),
                                Vector2f(kEdgePoints[2][0], kEdgePoints[2][1])};
    edge->SetPoints(points, 3);
    GameObject::AddComponentInternal(*ground.gameObject, edge);

    Node gate = MakeNode(kTriggerName, Vector3f(kTriggerCentre[0], kTriggerCentre[1], 0.0f));
    BoxCollider2D* trigger = NewObject<BoxCollider2D>();
    trigger->Reset();
    trigger->SetSize(Vector2f(kTriggerSize[0], kTriggerSize[1]));
    // A trigger reports the box passing through it without stopping it.
    trigger->SetIsTrigger(true);
    GameObject::AddComponentInternal(*gate.gameObject, trigger);

    Node box = MakeNode(kBoxName, Vector3f(kBoxStart[0], kBoxStart[1], 0.0f));
    // The same half-angle step as in MakeBox, which this box doesn't use.
    const float half = 0.5f * kBoxAngleDegrees * 0.017453292f;
    box.transform->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
    // The body first: the box collider that loads after it builds its fixture on it.
    Rigidbody2D* body = NewObject<Rigidbody2D>();
    body->Reset();
    GameObject::AddComponentInternal(*box.gameObject, body);
    BoxCollider2D* boxCollider = NewObject<BoxCollider2D>();
    boxCollider->Reset();
    GameObject::AddComponentInternal(*box.gameObject, boxCollider);
    MonoBehaviour* probe = demokit::AddBehaviour(*box.gameObject, *gProbeScript);

    // The pendulum: hinged to the world at the pivot, its anchor the pivot in the bob's space.
    const float swing = kPendulumAngleDegrees * 0.017453292f;
    // The bob hangs at pivot + length * (sin, -cos) of the swing angle and is turned by that same
    // angle. With length 2 and 90 degrees it stands 2 to the right of the pivot, level with it.
    BodyNode bob = MakeBox(kBobName,
                           Vector3f(kPivot[0] + kPendulumLength * std::sin(swing), kPivot[1] - kPendulumLength * std::cos(swing), 0.0f),
                           kPendulumAngleDegrees);
    HingeJoint2D* hinge = NewObject<HingeJoint2D>();
    hinge->Reset();
    // In the turned bob's space the pivot lies straight up at the pendulum's length. In the 90
    // degree example (0, 2) turns into (-2, 0), which leads from the bob back to the pivot.
    // Changing the position or the angle alone would pull the joint apart at the start.
    hinge->SetAnchor(Vector2f(0.0f, kPendulumLength));
    GameObject::AddComponentInternal(*bob.node.gameObject, hinge);
    MonoBehaviour* bobProbe = AddBehaviour(*bob.node.gameObject, *gJointsScript);
    // The welded box and the box that falls onto it and breaks the weld.
    BodyNode welded = MakeBox(kWeldedName, Vector3f(kWeldedStart[0], kWeldedStart[1], 0.0f), 0.0f);
    FixedJoint2D* weld = NewObject<FixedJoint2D>();
    weld->Reset();
    // A finite limit, so that the blow of the falling box can break the weld.
    weld->SetBreakForce(kWeldBreakForce);
    GameObject::AddComponentInternal(*welded.node.gameObject, weld);
    MonoBehaviour* weldedProbe = AddBehaviour(*welded.node.gameObject, *gJointsScript);
    // The hammer is a plain body without joint or script, which is why it has four objects where
    // the two before it have six.
    BodyNode hammer = MakeBox(kHammerName, Vector3f(kHammerStart[0], kHammerStart[1], 0.0f), 0.0f);

    // The effectors and the boxes they act on.
    EffectorNode belt = MakeEffectorBox<SurfaceEffector2D>("Belt", kBeltCentre, kBeltSize, false);
    // The cast holds because the box was made with this same class. The reference sets the values
    // now and is written at the end, when the exact type is needed again.
    SurfaceEffector2D& surface = *static_cast<SurfaceEffector2D*>(belt.effector);
    surface.SetSpeed(kBeltSpeed);
    surface.SetForceScale(1.0f);
    // With friction off, the belt's own surface force is what moves the box, not the contact
    // friction.
    surface.SetUseFriction(false);
    BodyNode beltBox = MakeBox(kBeltBoxName, Vector3f(kBeltBoxStart[0], kBeltBoxStart[1], 0.0f), 0.0f);
    MonoBehaviour* beltProbe = AddBehaviour(*beltBox.node.gameObject, *gEffectorsScript);
    EffectorNode platform = MakeEffectorBox<PlatformEffector2D>("Platform", kPlatformCentre, kPlatformSize, false);
    EffectorNode updraft = MakeEffectorBox<AreaEffector2D>("Updraft", kUpdraftCentre, kUpdraftSize, true);
    AreaEffector2D& area = *static_cast<AreaEffector2D*>(updraft.effector);
    // Angles count counterclockwise from the x axis, so 90 points straight up.
    area.SetForceAngle(90.0f);
    area.SetForceMagnitude(kUpdraftForce);
    BodyNode jumper = MakeBox(kJumperName, Vector3f(kJumperStart[0], kJumperStart[1], 0.0f), 0.0f);
    MonoBehaviour* jumperProbe = AddBehaviour(*jumper.node.gameObject, *gEffectorsScript);
    EffectorNode pool = MakeEffectorBox<BuoyancyEffector2D>("Pool", kPoolCentre, kPoolSize, true);
    BuoyancyEffector2D& fluid = *static_cast<BuoyancyEffector2D*>(pool.effector);
    // The pool differs from the updraft in its class and these two values; both are triggers so
    // that the boxes can enter them.
    fluid.SetSurfaceLevel(kPoolSurfaceLevel);
    fluid.SetDensity(kPoolDensity);
    BodyNode floater = MakeBox(kFloaterName, Vector3f(kFloaterStart[0], kFloaterStart[1], 0.0f), 0.0f);
    MonoBehaviour* floaterProbe = AddBehaviour(*floater.node.gameObject, *gEffectorsScript);

    // The query row, high above the rest.
    const demoqueries2d::QueryRow queryRow = demoqueries2d::MakeQueryRow(*gQueriesScript, *gBodyScript);

    // The edges' tips and the balls that meet them; the motor hinges.
    const LedgeNode ledges[2] = {MakeLedge(kDropLedgeName, kDropLedge), MakeLedge(kGlideLedgeName, kGlideLedge)};
    // The ball starts beside the ledge's tip, shifted in x by kDropPastTip from the second point
    // of the ledge. Moving the ledge therefore moves the ball along with it.
    const BallNode balls[2] = {MakeBall(kDropBallName, kDropLedge[1][0] + kDropPastTip, kDropHeight, 1.0f),
                               MakeBall(kGliderName, kGliderStart[0], kGliderStart[1], 0.0f)};
    // The two levers have the same arm, motor and limits. They differ in place and break torque,
    // so a difference in what they do comes from the breaking alone.
    const HingedNode hinged[3] = {
        MakeHinged(kLeverName, kLeverStart, kLeverArm, kLeverMotorSpeed, kLeverMotorTorque, kLeverLimits, INFINITY),
        MakeHinged(kBreakingLeverName, kBreakingLeverStart, kLeverArm, kLeverMotorSpeed, kLeverMotorTorque, kLeverLimits, kLeverBreakTorque),
        MakeHinged(kWheelName, kWheelStart, 0.0f, kWheelMotorSpeed, kWheelMotorTorque, nullptr, kWheelBreakTorque)};
    // The wheel is the last of the three; its mass is changed after MakeHinged and before the
    // write, through the pointer in the struct.
    hinged[2].box.body->SetMass(kWheelMass);

    // The level needs its own render and lightmap settings; they take ids 16 and 17.
    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    DemoFileWriter file;
    // The scripts are external to the level as well, under the same ids as in the managers' file.
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(gProbeScript->GetInstanceID(), kProbeManagerAssets, kProbeScriptLocalID);
    file.DeclareExternalObject(gJointsScript->GetInstanceID(), kProbeManagerAssets, kJointsScriptLocalID);
    file.DeclareExternalObject(gEffectorsScript->GetInstanceID(), kProbeManagerAssets, kEffectorsScriptLocalID);
    file.DeclareExternalObject(gQueriesScript->GetInstanceID(), kProbeManagerAssets, kQueriesScriptLocalID);
    file.DeclareExternalObject(gBodyScript->GetInstanceID(), kProbeManagerAssets, kBodyScriptLocalID);
    file.DeclareExternalObject(gTipsScript->GetInstanceID(), kProbeManagerAssets, kTipsScriptLocalID);
    file.DeclareExternalObject(gHingesScript->GetInstanceID(), kProbeManagerAssets, kHingesScriptLocalID);
    // A list of base pointers is enough for declaring, which deals in ids. The order gives ids 1
    // to 17 and is repeated with fixed numbers in the writes below, so adding an object in the
    // middle means renumbering those.
    Object* const objects[] = {view.gameObject, view.transform, camera,        spinner, ground.gameObject, ground.transform,
                               edge,            gate.gameObject, gate.transform, trigger, box.gameObject,    box.transform,
                               body,            boxCollider,     probe,          renderSettings, lightmapSettings};
    // The jointed bodies after them, in this order (the reference program builds them so).
    Object* const jointed[] = {bob.node.gameObject,    bob.node.transform,    bob.body,    bob.collider,    hinge, bobProbe,
                               welded.node.gameObject, welded.node.transform, welded.body, welded.collider, weld,  weldedProbe,
                               hammer.node.gameObject, hammer.node.transform, hammer.body, hammer.collider};
    // The effectors' scenes last.
    Object* const effected[] = {belt.node.gameObject,     belt.node.transform,     belt.collider,     belt.effector,
                                beltBox.node.gameObject,  beltBox.node.transform,  beltBox.body,      beltBox.collider,
                                beltProbe,                platform.node.gameObject, platform.node.transform, platform.collider,
                                platform.effector,        updraft.node.gameObject, updraft.node.transform, updraft.collider,
                                updraft.effector,         jumper.node.gameObject,  jumper.node.transform, jumper.body,
                                jumper.collider,          jumperProbe,             pool.node.gameObject, pool.node.transform,
                                pool.collider,            pool.effector,           floater.node.gameObject, floater.node.transform,
                                floater.body,             floater.collider,        floaterProbe};
    // The call returns the first free id, so the blocks follow without gaps: 1 to 17, then 16
    // jointed objects as 18 to 33, then 31 effector objects as 34 to 64.
    int64_t id = demokit::DeclareObjects(file, objects, 1);
    id = demokit::DeclareObjects(file, jointed, id);
    id = demokit::DeclareObjects(file, effected, id);
    // The query row therefore starts at 65, and the function below returns the id after its last
    // object.
    const int64_t queryRowID = id;
    int64_t tipsID = demoqueries2d::DeclareQueryRow(queryRow, file, queryRowID);
    // The tips and the hinges after the query row, in this order (the reference program builds them so).
    std::vector<Object*> tips;
    // Ledges take three objects, balls five and hinged boxes six, which makes 6 + 10 + 18 = 34
    // objects. The writing loops at the end go through the same arrays with the same members in
    // the same order.
    for (const LedgeNode& ledge : ledges)
        tips.insert(tips.end(), {ledge.node.gameObject, ledge.node.transform, ledge.edge});
    for (const BallNode& ball : balls)
        tips.insert(tips.end(), {ball.node.gameObject, ball.node.transform, ball.body, ball.collider, ball.probe});
    for (const HingedNode& h : hinged)
        tips.insert(tips.end(), {h.box.node.gameObject, h.box.node.transform, h.box.body, h.box.collider, h.hinge, h.probe});
    for (Object* object : tips)
        file.DeclareLocalObject(object->GetInstanceID(), tipsID++);
    // Each object is written as its own class (the writer's transfer is chosen by the static type).
    MonoScript* const scripts[8] = {&spinnerScript, gProbeScript, gJointsScript, gEffectorsScript, gQueriesScript, gBodyScript, gTipsScript, gHingesScript};
    // Parallel to the scripts above: entry i names the class of script i, and its type index comes
    // back in types[i]. All three arrays have to grow together with the count passed below.
    const char* const classes[8] = {"DemoSpinner", "DemoPhysics2DProbe", "DemoPhysics2DJoints", "DemoPhysics2DEffectors", "DemoQueries2D",
                                    "DemoQueries2DBody", "DemoPhysics2DTips", "DemoPhysics2DHinges"};
    int16_t types[8];
    if (!demokit::AddScriptTypes(file, scripts, classes, 8, types))
        return false;
    // The positions repeat the order of the scripts array; a swap there without one here would
    // write behaviours with another script's type.
    const int16_t spinnerType = types[0], probeType = types[1], jointsType = types[2], effectorsType = types[3], queriesType = types[4],
                  bodyType = types[5], tipsType = types[6], hingesType = types[7];
    // Passed by address with the spinner alone; the other behaviours are written without field
    // values.
    SpinnerFields fields;
    fields.captureFramerate = captureFramerate;
    // The ids written here as plain numbers are those given by the first declared list.
    file.Add(*view.gameObject, 1);
    file.Add(*view.transform, 2);
    file.Add(*camera, 3);
    file.AddScriptComponent(*spinner, 4, spinnerType, &fields);
    file.Add(*ground.gameObject, 5);
    file.Add(*ground.transform, 6);
    file.Add(*edge, 7);
    file.Add(*gate.gameObject, 8);
    file.Add(*gate.transform, 9);
    file.Add(*trigger, 10);
    file.Add(*box.gameObject, 11);
    file.Add(*box.transform, 12);
    file.Add(*body, 13);
    file.Add(*boxCollider, 14);
    file.AddScriptComponent(*probe, 15, probeType);
    file.Add(*renderSettings, 16);
    file.Add(*lightmapSettings, 17);
    // Goes on after the 17 fixed ids and must reach each id in the order of the later lists.
    int64_t next = 18;
    // The four objects the three boxes share come first, then the joint and script of the two that
    // have them: the bob ends at 23, the welded box at 29 and the hammer at 33.
    for (const BodyNode* node : {&bob, &welded, &hammer})
    {
        file.Add(*node->node.gameObject, next++);
        file.Add(*node->node.transform, next++);
        file.Add(*node->body, next++);
        file.Add(*node->collider, next++);
        // Comparing addresses works because the list holds pointers to the very variables. The
        // branches are needed since the hinge and the weld are different classes.
        if (node == &bob)
        {
            file.Add(*hinge, next++);
            file.AddScriptComponent(*bobProbe, next++, jointsType);
        }
        else if (node == &welded)
        {
            file.Add(*weld, next++);
            file.AddScriptComponent(*weldedProbe, next++, jointsType);
        }
    }
    // Each object as its own class, in the declared order.
    file.Add(*belt.node.gameObject, next++);
    file.Add(*belt.node.transform, next++);
    file.Add(*belt.collider, next++);
    // Written through the typed reference, as the struct's own pointer is only an Effector2D.
    file.Add(surface, next++);
    file.Add(*beltBox.node.gameObject, next++);
    file.Add(*beltBox.node.transform, next++);
    file.Add(*beltBox.body, next++);
    file.Add(*beltBox.collider, next++);
    file.AddScriptComponent(*beltProbe, next++, effectorsType);
    file.Add(*platform.node.gameObject, next++);
    file.Add(*platform.node.transform, next++);
    file.Add(*platform.collider, next++);
    // The platform's effector keeps the values Reset gave it, so it has no typed reference and is
    // cast here.
    file.Add(*static_cast<PlatformEffector2D*>(platform.effector), next++);
    file.Add(*updraft.node.gameObject, next++);
    file.Add(*updraft.node.transform, next++);
    file.Add(*updraft.collider, next++);
    file.Add(area, next++);
    file.Add(*jumper.node.gameObject, next++);
    file.Add(*jumper.node.transform, next++);
    file.Add(*jumper.body, next++);
    file.Add(*jumper.collider, next++);
    file.AddScriptComponent(*jumperProbe, next++, effectorsType);
    file.Add(*pool.node.gameObject, next++);
    file.Add(*pool.node.transform, next++);
    file.Add(*pool.collider, next++);
    file.Add(fluid, next++);
    file.Add(*floater.node.gameObject, next++);
    file.Add(*floater.node.transform, next++);
    file.Add(*floater.body, next++);
    file.Add(*floater.collider, next++);
    file.AddScriptComponent(*floaterProbe, next++, effectorsType);
    // The row's own functions declare and write it. The count goes in at 65 and has to come out at
    // the id DeclareQueryRow returned, or the ledges, balls and hinges after it would be written
    // under wrong ids.
    next = demoqueries2d::WriteQueryRow(queryRow, file, next, queriesType, bodyType);
    for (const LedgeNode& ledge : ledges)
    {
        file.Add(*ledge.node.gameObject, next++);
        file.Add(*ledge.node.transform, next++);
        file.Add(*ledge.edge, next++);
    }
    // The tips type goes with the balls and the hinges type with the hinged boxes; the ledges have
    // no script.
    for (const BallNode& ball : balls)
    {
        file.Add(*ball.node.gameObject, next++);
        file.Add(*ball.node.transform, next++);
        file.Add(*ball.body, next++);
        file.Add(*ball.collider, next++);
        file.AddScriptComponent(*ball.probe, next++, tipsType);
    }
    for (const HingedNode& h : hinged)
    {
        file.Add(*h.box.node.gameObject, next++);
        file.Add(*h.box.node.transform, next++);
        file.Add(*h.box.body, next++);
        file.Add(*h.box.collider, next++);
        file.Add(*h.hinge, next++);
        file.AddScriptComponent(*h.probe, next++, hingesType);
    }
    // Until here the objects were only gathered in the writer. The result of the write is the
    // result of the function.
    return file.WriteFile(folder + "/level0");
}
}  // namespace demophysics2d
