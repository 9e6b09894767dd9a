#pragma once
// The legacy particle test game ("--legacy-particle-game"), as the demo tool writes it and as its
// end-to-end test models it: an ellipsoid emitter with an animator and a particle renderer drawing
// billboards through an additive material whose texture is a 2 × 2 sheet of tiles, seen by one
// camera on a black picture. The DemoLegacyParticles script logs the frame times and particle
// counts, and adds one particle of its own through Emit at kScriptEmitFrame; its copy on the
// floor logs the collision messages the floor receives.

#include <cstdint>

namespace demolegacyparticles
{
const int kPictureWidth = 320;
const int kPictureHeight = 200;
const int kCaptureFramerate = 30;
const int kShotFrame = 24;
const float kCameraPosition[3] = {0.0f, 0.0f, -6.0f};
const float kCameraFieldOfView = 60.0f;
const float kCameraNear = 0.3f;
const float kCameraFar = 100.0f;

// The emitter, in world space at kEmitterPosition (not turned).
const float kEmitterPosition[3] = {0.0f, -0.3f, 0.0f};
const float kSize[2] = {0.5f, 0.9f};
const float kEnergy[2] = {1.2f, 1.6f};
const float kEmission[2] = {18.0f, 24.0f};
const float kWorldVelocity[3] = {0.0f, 0.6f, 0.0f};
const float kRndVelocity[3] = {0.8f, 0.4f, 0.3f};
const float kEllipsoid[3] = {1.8f, 0.8f, 0.4f};
const float kAngularVelocity = 40.0f;      // degrees per second
const float kRndAngularVelocity = 90.0f;  // degrees per second
// The animator.
const float kDamping = 0.7f;
const float kForce[3] = {0.0f, -4.0f, 0.0f};
const float kRndForce[3] = {0.2f, 0.2f, 0.0f};
const float kSizeGrow = 0.2f;
const uint32_t kColorKeys[5] = {0x28FFFFFFu, 0xC8B4DCFFu, 0xFFFFFFFFu, 0xC8FFDCC8u, 0x1EFFFFFFu};
// The world collider on the emitter: particles bounce off the top of the "Floor" box (y = kFloorY)
// through the physics world's raycasts, and both objects hear of every bounce.
const float kFloorY = -1.15f;
const float kBounce = 0.5f;

// The renderer: billboards, a 2 × 2 sheet run through once per life.
const int kTiles = 2;
const float kCycles = 1.0f;
const float kMaxParticleSize = 0.25f;

// The particle the script adds with Emit (position, velocity, size, energy, colour) at this frame.
const int kScriptEmitFrame = 12;
const float kScriptPosition[3] = {1.2f, 0.9f, -0.5f};
const float kScriptVelocity[3] = {-0.4f, 0.1f, 0.0f};
const float kScriptSize = 0.7f;
const float kScriptEnergy = 2.0f;
const float kScriptColor[4] = {1.0f, 0.6f, 0.2f, 1.0f};

// The spray: a mesh emitter at kSprayPosition that does not emit by itself (systematic, no animator,
// no renderer), its MeshFilter without a mesh. Its script (role 2) emits kSprayBefore particles
// through Emit(count) at its frame kSprayEmitFrame (at the emitter: it has no mesh), gives the filter
// a mesh of the four kSprayVertices (two triangles) at the next frame, which the filter passes to
// the emitter, emits kSprayAfter at the one after (on the vertices in order), and at the next logs
// the particles it reads back through ParticleEmitter.particles.
const float kSprayPosition[3] = {-1.5f, 1.0f, 2.0f};
const int kSprayEmitFrame = 3;
const int kSprayBefore = 3;
const int kSprayAfter = 6;
const float kSprayEnergy = 10.0f;
const float kSprayVertices[4][3] = {{-0.5f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.5f, 0.4f, 0.0f}, {-0.5f, 0.4f, 0.0f}};

// The sheet: 8 × 8 RGBA texels, point sampled, four tiles of 4 × 4 whose outer ring is black so
// that a quad's edge shows nothing. Row 0 is the bottom (v = 0); tile 0 of the renderer is the
// top-left one.
const int kSheetSize = 8;
inline void SheetTexel(int x, int y, uint8_t* rgba)
{
    static const uint8_t kTile[4][3] = {{60, 90, 255}, {255, 230, 60}, {255, 80, 40}, {40, 255, 80}};  // bottom-left, bottom-right, top-left, top-right
    const int tx = x % 4, ty = y % 4;
    const bool inner = tx >= 1 && tx <= 2 && ty >= 1 && ty <= 2;
    const uint8_t* c = kTile[(y / 4) * 2 + (x / 4)];
    for (int k = 0; k < 3; ++k)
        rgba[k] = inner ? c[k] : 0;
    rgba[3] = 255;
}

// The material's fragment: the sheet's texel times the vertex colour and its alpha, added.
const char* const kSheetFragmentGLSL = R"(uniform sampler2D _MainTex;
in vec2 uv;
in vec4 tint;
out vec4 fragColor;
void main()
{
    vec4 texel = texture(_MainTex, uv);
    fragColor = vec4(texel.rgb * tint.rgb * tint.a, 1.0);
}
)";
}  // namespace demolegacyparticles
