#pragma once
// The particle effects test game ("--particle-fx-game"), as the demo tool writes it and as its
// end-to-end test models it: a firework (rockets shot along z whose deaths make a second system
// burst into sparks) and a spinning 4 × 4 flipbook, seen by the particle test game's camera
// (DemoParticleSettings.h). The DemoParticles script plays the rockets and the flipbook on the
// fixed clock; the sparks emit only when a rocket dies.

namespace demoparticlefx
{
// The rockets: a burst of four at the start of each cycle, with gravity.
const unsigned kRocketSeed = 4711;
const float kRocketDuration = 3.0f;
const int kRocketCount = 4;
const float kRocketLifetime[2] = {0.4f, 0.65f};
const float kRocketSpeed[2] = {3.5f, 5.5f};
const float kRocketSize[2] = {0.25f, 0.25f};
const float kRocketGravity = 0.5f;
const float kRocketConeAngle = 35.0f;
const float kRocketConeRadius = 0.05f;
const int kRocketMaxParticles = 20;

// The sparks: a rocket's death sub-emitter, a sphere shell burst that fades out.
const unsigned kSparkSeed = 777;
const float kSparkDuration = 5.0f;
const int kSparkBurst[2] = {24, 36};
const float kSparkLifetime[2] = {0.5f, 0.9f};
const float kSparkSpeed[2] = {1.5f, 2.5f};
const float kSparkSize[2] = {0.12f, 0.22f};
const float kSparkGravity = 0.25f;
const float kSparkShellRadius = 0.05f;
const int kSparkMaxParticles = 600;
// The ground the sparks bounce off: the plane y = kGroundY of an empty object's transform (the
// collision module's plane0), with collision messages on; the sparks' script logs every hit.
const float kGroundY = -1.1f;
const float kSparkBounce = 0.6f;
const float kSparkDampen = 0.1f;

// The flipbook: slow particles through a 4 × 4 sheet over their life, each spinning one way.
const unsigned kFlipbookSeed = 31337;
const float kFlipbookDuration = 2.0f;
const float kFlipbookRate = 10.0f;
const float kFlipbookLifetime[2] = {1.0f, 1.4f};
const float kFlipbookSpeed[2] = {1.0f, 1.6f};
const float kFlipbookSize[2] = {0.5f, 0.7f};
const float kFlipbookConeAngle = 45.0f;
const float kFlipbookConeRadius = 0.2f;
const int kFlipbookMaxParticles = 100;
const float kFlipbookPosition[3] = {0.0f, -2.5f, -0.5f};
const float kFlipbookSpin = 2.0f;  // radians per second
// After logging this frame, the flipbook's script sets its emission rate and turns its colour over
// lifetime on (one colour) through the module structs: the shot shows more, tinted particles.
const int kFlipbookChangeFrame = 20;
const float kFlipbookChangedRate = 30.0f;
const float kFlipbookChangedTint[4] = {1.0f, 0.0f, 1.0f, 1.0f};
const float kFlipbookSpinRandomness = 0.5f;
const int kFlipbookTiles = 4;
// A directional wind zone turned half about y (blowing along -z) with a steady strength: the
// flipbook's external forces slow its particles and blow them back.
const float kWindMain = 2.0f;
const float kWindTurnY = 3.14159265f;
const float kWindMultiplier = 1.0f;

// The debris: cubes drawn as mesh particles (render mode 4) through the additive material, from a
// cone in the system's own space, which is turned and placed (the renderer draws them with the
// system's matrix).
const unsigned kDebrisSeed = 2024;
const float kDebrisDuration = 2.5f;
const float kDebrisRate = 8.0f;
const float kDebrisLifetime[2] = {1.2f, 1.6f};
const float kDebrisSpeed[2] = {0.6f, 1.0f};
const float kDebrisSize[2] = {0.3f, 0.45f};
const float kDebrisConeAngle = 30.0f;
const float kDebrisConeRadius = 0.25f;
const int kDebrisMaxParticles = 40;
const float kDebrisPosition[3] = {0.5f, 1.4f, 2.6f};
const float kDebrisEuler[3] = {0.5f, -0.9f, 0.3f};  // radians, the engine's Euler order (z, x, y)

// The cube source: a system placing particles (still, speed 0) on the triangles of the mesh a
// MeshRenderer draws, tinted by that renderer's material colour ("_TintColor" of its additive
// material). The renderer is disabled and the system has no renderer of its own: neither is
// drawn; the script's log shows where the particles are and their colour.
const unsigned kCubeSourceSeed = 99;
const float kCubeSourceRate = 20.0f;
const float kCubeSourceLifetime = 5.0f;
const float kCubeSourceTint[4] = {1.0f, 0.5f, 0.25f, 1.0f};

// The pebbles: a burst thrown along z that falls onto the top of a static box collider ("Slab")
// through the collision module's world type (3D, high quality) with collision messages on; the
// system has no renderer (the picture does not show it); its script logs every hit.
const unsigned kPebbleSeed = 5150;
const float kPebbleDuration = 5.0f;
const int kPebbleBurst = 12;
const float kPebbleLifetime[2] = {3.0f, 3.0f};
const float kPebbleSpeed[2] = {2.0f, 3.0f};
const float kPebbleSize[2] = {0.1f, 0.2f};
const float kPebbleGravity = 1.0f;
const float kPebbleConeAngle = 25.0f;
const float kPebbleConeRadius = 0.1f;
const int kPebbleMaxParticles = 50;
const float kPebbleBounce = 0.5f;
// The slab: a unit box collider scaled, its top face at y = kSlabTop under the whole throw.
const float kSlabCentre[3] = {0.0f, -0.7f, 2.0f};
const float kSlabScale[3] = {6.0f, 0.2f, 8.0f};
const float kSlabTop = -0.6f;

// The 2D pebbles: the pebbles' throw again (the same seed and values) colliding with the 2D world
// (the collision module's 2D mode) against the top of a static BoxCollider2D ("Slab2D") as wide as
// the slab, its top edge at kSlabTop. Box2D's time of impact finds the particle's circle once its
// bottom is kSlab2DFoundBelow below the edge (the skin of 0.01 less the target overlap of three
// slops, less the tolerance of a quarter slop); the plane it answers lies on the skin, half the
// overlap back: kSlab2DPlaneAbove above the edge. The 2D bubble's layer is left out of their mask.
const float kSlab2DCentre[2] = {0.0f, -0.7f};
const float kSlab2DSize[2] = {6.0f, 0.2f};
const float kSlab2DPlaneAbove = 0.0125f;
const float kSlab2DFoundBelow = 0.00375f;
const int kBubble2DLayer = 8;

// The bubbled drops: a stream along z whose particles die inside either of two triggers named by
// its trigger module (inside: kill): a 3D trigger sphere ("Bubble", a SphereCollider) and a 2D
// trigger circle ("Bubble2D", a CircleCollider2D, tested in the xy plane only). No renderer; the
// script logs the counts.
const unsigned kDropSeed = 6006;
const float kDropDuration = 4.0f;
const float kDropRate = 30.0f;
const float kDropLifetime[2] = {1.5f, 1.5f};
const float kDropSpeed[2] = {2.0f, 3.0f};
const float kDropSize[2] = {0.1f, 0.2f};
const float kDropGravity = 0.3f;
const float kDropConeAngle = 25.0f;
const float kDropConeRadius = 0.1f;
const int kDropMaxParticles = 80;
const float kBubbleCentre[3] = {0.3f, 0.0f, 0.9f};
const float kBubbleRadius = 0.3f;
const float kBubble2DCentre[2] = {-0.35f, -0.15f};
const float kBubble2DRadius = 0.2f;
// The gated drops: the drops' stream again (its own seed) through the 3D bubble, the trigger
// module's enter and exit actions on the callback (inside and outside ignored): their script's
// OnParticleTrigger reads the particles that entered, stops them (velocity 0), writes them back,
// and logs how many entered and left.
const unsigned kGateSeed = 6007;

// The frame the test shoots: after the rockets burst, while sparks and flipbook particles live.
const int kShotFrame = 40;

// The sheet shader's fragment: each tile of the 4 × 4 sheet its own colour, a lopsided spot inside
// the tile (so the spin shows), times the vertex colour and alpha, added to what is drawn.
const char* const kSheetFragmentGLSL = R"(in vec2 uv;
in vec4 tint;
out vec4 fragColor;
void main()
{
    vec2 cell = floor(uv * 4.0);
    vec2 f = fract(uv * 4.0);
    vec3 tile = vec3((cell.x + 1.0) * 0.25, (cell.y + 1.0) * 0.25, 1.0 - (cell.x + cell.y) * 0.125);
    vec2 d = f * 2.0 - 1.0;
    float spot = clamp(1.0 - dot(d, d), 0.0, 1.0) * f.x;
    fragColor = vec4(tile * (tint.rgb * tint.a * spot), 1.0);
}
)";
}  // namespace demoparticlefx
