#pragma once
// The physics test game's additions to the demo, written only when the tool is given "--physics":
// the physics settings in the managers, the probe script, and in the scene a static ground box under
// the drawn ground, a falling cube (a Rigidbody with a box collider) whose probe logs its height, its
// landing and a ray cast down onto the ground, and a trigger volume whose probe logs the ball that a
// ConstantForce pushes through it. A pendulum (a small ball on a HingeJoint to the world) whose
// probe logs the ball's place at every fixed step, and a weight on a FixedJoint too weak for it,
// whose probe logs the break. A plate with a MeshCollider over a readable mesh of its own, and a
// cube dropped on it whose probe logs its height. A character that walks up a step (DemoCharacter.h)
// a car that settles on four wheels (DemoVehicle.h) and a cloth flag in the wind (DemoCloth.h).

class DemoFileWriter;

class Material;
class Mesh;
class MonoManager;
class PreloadData;

// Where the physics cube starts and where it lands (its centre), in world space.
const float kPhysicsCubeStart[3] = {2.2f, 3.0f, -1.0f};
const float kPhysicsCubeRest[3] = {2.2f, 0.5f, -1.0f};
// The trigger volume (a unit box, drawn nowhere) and the weightless unit ball a constant force of
// kPhysicsBallForce (its mass 1) pushes through it along +X.
const float kPhysicsTrigger[3] = {0.0f, 1.5f, 3.0f};
const float kPhysicsBallStart[3] = {-4.0f, 1.5f, 3.0f};
const float kPhysicsBallForce = 3.0f;
// The pendulum: its pivot, its length and the angle it is released at (degrees from the vertical,
// in the XY plane; the hinge axis is world Z). The weight (mass 1) and its joint's break force.
const float kPhysicsPendulumPivot[3] = {5.0f, 3.0f, 5.0f};
const float kPhysicsPendulumLength = 0.5f;
const float kPhysicsPendulumAngle = 30.0f;
const float kPhysicsBreakerStart[3] = {-5.0f, 3.0f, 5.0f};
const float kPhysicsBreakerForce = 5.0f;
// The mesh-collider plate (a 4 m square at this height, its top face) and the unit cube dropped on it.
const float kPhysicsPlateCentre[3] = {6.0f, 1.0f, -5.0f};
const float kPhysicsPlateCubeStart[3] = {6.3f, 3.0f, -4.8f};

// Managers assets: the probe script, listed first to load.
void AddPhysicsProbeScript(PreloadData& preload, DemoFileWriter& managerAssets);
// Global managers: the probe is a runtime script, and PhysicsManager takes its slot (local id 10).
void AddPhysicsManager(MonoManager& mono, DemoFileWriter& managers);
// The scene: the ground box, the cube and its probe; `scriptTypeIndex` is the probe's type entry.
bool AddPhysicsObjects(DemoFileWriter& scene, Mesh& cubeMesh, Material& cubeMaterial);
bool IsPhysicsGame();
void SetPhysicsGame(bool physics);
