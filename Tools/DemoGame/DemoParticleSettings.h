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

// The particle test game ("--particle-game"): the same system drawn, with velocity over lifetime
// on y random between two constants and colour over lifetime from white to yellow while the alpha
// fades out, through an additive material, seen from the side by one camera.
const float kVelocityY[2] = {0.5f, 2.0f};
const float kPictureWidth = 640;
const float kPictureHeight = 480;
const float kCameraPosition[3] = {-6.0f, -0.5f, 2.0f};
const float kCameraTurnY = 1.5707964f;  // radians about y: the camera looks along world x
const float kCameraFieldOfView = 60.0f;
const float kCameraNear = 0.3f;
const float kCameraFar = 100.0f;
// The additive particle shader's fragment: the vertex colour's rgb times its alpha times a
// round falloff 1 - |2 uv - 1|^2 (clamped), added to what is drawn.
const char* const kParticleFragmentGLSL = R"(in vec2 uv;
in vec4 tint;
out vec4 fragColor;
void main()
{
    vec2 d = uv * 2.0 - 1.0;
    float falloff = clamp(1.0 - dot(d, d), 0.0, 1.0);
    fragColor = vec4(tint.rgb * (tint.a * falloff), 1.0);
}
)";
}  // namespace demoparticles
