#pragma once
// What the render path hands from the main thread to a particle geometry job: the per-system
// block of matrices and derived constants (ParticleRenderParams), the per-particle values that
// exist only for drawing (ParticleRenderArrays), the copy of the renderer's settings, and the
// billboard vertex the writers produce.

#include "Math/Matrix3x3.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class Mesh;
class ParticleBuffer;

enum ParticleRenderMode
{
    kParticleRenderModeBillboard = 0,
    kParticleRenderModeStretch = 1,
    kParticleRenderModeHorizontalBillboard = 2,
    kParticleRenderModeVerticalBillboard = 3,
    kParticleRenderModeMesh = 4
};

enum ParticleSortMode
{
    kParticleSortModeNone = 0,
    kParticleSortModeDistance = 1,
    kParticleSortModeOldestInFront = 2,
    kParticleSortModeYoungestInFront = 3
};

enum ParticleRenderAlignment
{
    kParticleRenderAlignmentView = 0,
    kParticleRenderAlignmentWorld = 1,
    kParticleRenderAlignmentLocal = 2
};

// Position, normal, colour, texcoord0 and tangent: 52 bytes, four per particle.
struct BillboardVertex
{
    Vector3f position;
    Vector3f normal;
    uint32_t color;
    Vector2f uv0;
    float tangent[4];  // next frame's (u, v), blend between the frames, rotation z
};
static_assert(sizeof(BillboardVertex) == 52, "a billboard vertex is 52 bytes");

enum
{
    kParticleBillboardVertexStride = 52,
    kBillboardBytesPerParticle = 208,
    kBillboardChannelMask = 143,  // position, normal, colour, texcoord0, tangent
    kMaxParticlesPerBillboardRange = 16384
};

struct ParticleRendererSettings
{
    uint16_t renderMode = 0;
    uint16_t sortMode = 0;
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
    int32_t renderAlignment = 0;
    Vector3f pivot{0, 0, 0};
    float maxMeshExtent = 0.0f;
    Mesh* cachedMeshes[4] = {nullptr, nullptr, nullptr, nullptr};
};

struct ParticleRenderParams
{
    Matrix4x4f viewMatrix;
    Matrix4x4f cameraToWorld;
    Matrix4x4f localToWorld;
    Matrix4x4f modelView;
    Matrix4x4f systemRotation;
    Vector3f cameraVelocity{0, 0, 0};
    uint32_t sheetLayout = 0;
    float depthRow[4] = {0, 0, 0, 0};
    Vector2f sizeLimitScale{0, 0};
    Vector2f sizeLimitBias{0, 0};
    float frameCount = 1.0f;
    float tileWidth = 1.0f;
    float tileHeight = 1.0f;
    Vector3f axisA{0, 0, 0};
    Vector3f axisB{0, 0, 0};
    float normalBend = 0.0f;
    Vector3f normalOffset{0, 0, 0};
    Vector3f particleScale{1, 1, 1};
    bool uniformRotation = false;
    bool simulateInLocalSpace = false;
};

// Tiles X in bits 0-13, tiles Y in 14-27, the UV channel mask in 28-31.
inline uint32_t SheetTilesX(uint32_t layout) { return layout & 0x3FFFu; }
inline uint32_t SheetTilesY(uint32_t layout) { return (layout >> 14) & 0x3FFFu; }
inline uint32_t SheetChannelMask(uint32_t layout) { return layout >> 28; }

// One block ("TempJobAlloc", 16-byte aligned) for all arrays; every array holds the count rounded
// up to a multiple of 4. Without 3D size sizeY and sizeZ are the sizeX array.
struct ParticleRenderArrays
{
    uint32_t* colors = nullptr;
    float* sizeX = nullptr;
    float* sizeY = nullptr;
    float* sizeZ = nullptr;
    float* frames = nullptr;
    uint32_t count = 0;

    void Init(uint32_t n, bool withFrames, bool with3DSize);
    // The bytes Init takes for these arguments.
    static size_t BlockBytes(uint32_t n, bool withFrames, bool with3DSize);
    void Free();
};

// The rotation-and-scale part of a matrix.
inline Matrix3x3f ParticleUpper3x3(const Matrix4x4f& m)
{
    Matrix3x3f out;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out.Get(r, c) = m.Get(r, c);
    return out;
}

// Writes the quads of particles start..count-1 to out, 208 bytes a particle (render modes 0-3;
// other modes write nothing).
void GenerateBillboardGeometry(const ParticleRenderParams& params, const ParticleRendererSettings& settings, const ParticleBuffer& particles,
                               const ParticleRenderArrays& arrays, BillboardVertex* out, size_t start);

// The job's part of the parameter block from the preparation's part: model-view and camera-to-world
// matrices, the camera velocity in view space, the sheet's frame constants with the UV channel
// mask, the axes of horizontal and vertical billboards and the normal bend.
void CompleteParticleRenderParams(ParticleRenderParams& params, const ParticleRendererSettings& settings, uint32_t uvChannelMask);

// The screen-size limits of a camera: perspective scales by the view depth (-farPlaneLength × size
// / far), orthographic adds a constant (farPlaneLength × size); min and max sizes are fractions of
// the view's width. Non-finite results are replaced (min → largest float, max → smallest normal).
void ComputeParticleSizeLimits(bool orthographic, float farPlaneLength, float far, float minSize, float maxSize, Vector2f& scale,
                               Vector2f& bias);

// out = a × b (column-major); out distinct from a and b.
void MultiplyMatrices3x3(const Matrix3x3f& a, const Matrix3x3f& b, Matrix3x3f& out);

// The quad pattern (v, v+1, v+2, v, v+2, v+3) for `quads` quads.
void WriteQuadIndices(uint16_t* out, uint32_t quads);
