#pragma once
// The demo's particle system, as the demo tool writes it and as the end-to-end test models it: a
// cone at the origin emitting at a fixed rate with one burst, random start lifetime, speed and
// size, and gravity, from a fixed seed. The DemoParticles script plays it once the game's clock has a
// fixed frame rate (with "-particle-frames N") and logs N frames of it.

namespace demoparticles
{
const unsigned kSeed = 90125;
const float kDuration = 3.0f;
const float kRate = 25.0f;
const float kBurstTime = 0.2f;
const int kBurstMin = 8;
const int kBurstMax = 14;
const float kLifetime[2] = {0.5f, 1.1f};
const float kSpeed[2] = {2.0f, 4.0f};
const float kSize[2] = {0.25f, 0.75f};
const float kGravityModifier = 0.4f;
const float kConeRadius = 0.3f;
const float kConeAngle = 15.0f;
const int kMaxParticles = 500;
// The records the script logs per frame.
const int kLoggedRecords = 4;
// The clock the script gives the game when it has none.
const int kCaptureFramerate = 50;
}  // namespace demoparticles
