#pragma once
// ParticleRenderer (class id 26, renderer type 4): draws the particles of the emitter on its game
// object as quads, one render node per camera render, built into the dynamic vertex buffer when the
// node is drawn. Six modes orient the quads (billboard, stretched ahead, sorted billboard,
// stretched, horizontal, vertical); a grid of UV tiles animates a texture sheet over each
// particle's life; a screen-relative size limit keeps near particles from filling the view.

#include "Particles/Legacy/LegacyParticleTypes.h"

#include "Math/Matrix4x4.h"
#include "Math/Quaternion.h"
#include "Math/Rect.h"
#include "Renderers/Renderer.h"

class ParticleEmitter;
class MeshVertexFormat;

// The texture-sheet animation's stored form.
struct ParticleUVAnimation
{
    int xTile = 1;
    int yTile = 1;
    float cycles = 1.0f;
    static const char* GetTypeString() { return "UVAnimation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(xTile, "x Tile", 0x800);
        transfer.Transfer(yTile, "y Tile", 0x800);
        transfer.Transfer(cycles, "cycles", 0x800);
    }
};

enum LegacyParticleRenderMode
{
    kParticleBillboard = 0,
    kParticleStretchedAhead = 1,
    kParticleSortedBillboard = 2,
    kParticleStretched = 3,
    kParticleHorizontalBillboard = 4,
    kParticleVerticalBillboard = 5
};

// One vertex of a quad corner (36 bytes): world position, the camera's back axis, colour, UV.
struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(LegacyParticleVertex) == 36, "a particle vertex is 36 bytes");

// Everything a node's draw reads, copied when the node is added.
struct LegacyParticleRenderNodeData
{
    Matrix4x4f emitterMatrix;
    Matrix4x4f viewMatrix;
    Vector3f cameraVelocity;
    Quaternionf cameraRotation;
    float sizeFactorPerspective;
    float sizeFactorConstant;
    float cameraVelocityScale;
    float velocityScale;
    float lengthScale;
    int mode;
    int totalFrames;
    bool useWorldSpace;
    int particleCount;
    LegacyParticle* particles;  // "TempJobAlloc", freed by the node's clean-up
    int tileCount;
    const Rectf* tiles;
};

// Writes 4 × count vertices; modes outside 0..5 draw as billboards. `reverseColor` swaps red and blue.
void BuildParticleQuads(LegacyParticleVertex* out, const LegacyParticleRenderNodeData& data, const LegacyParticle* particles, const Rectf* tiles,
                        bool reverseColor = false);

class ParticleRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(ParticleRenderer, Renderer)
public:
    ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    static void RenderParticles(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int subMesh);
    static void ReleaseParticleNode(RenderNodeQueue& queue, uint32_t nodeIndex);
    static MeshVertexFormat* GetVertexFormat();

    void BuildUVTiles();
    void SetUVTiles(const Rectf* tiles, int count);
    int GetUVTileCount() const { return int(m_UVTiles.size()); }
    const Rectf* GetUVTiles() const { return m_UVTiles.data(); }
    void SetUVAnimationXTile(int value);
    void SetUVAnimationYTile(int value);
    void SetUVAnimationCycles(float value);
    int GetUVAnimationXTile() const { return m_UVAnimation.xTile; }
    int GetUVAnimationYTile() const { return m_UVAnimation.yTile; }
    float GetUVAnimationCycles() const { return m_UVAnimation.cycles; }

    int GetRenderMode() const { return m_StretchParticles; }
    void SetRenderMode(int mode) { m_StretchParticles = mode; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float v) { m_LengthScale = v; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float v) { m_VelocityScale = v; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    void SetCameraVelocityScale(float v) { m_CameraVelocityScale = v; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float v) { m_MaxParticleSize = v; }

private:
    ParticleEmitter* GetEmitter() const;

    float m_CameraVelocityScale;
    int m_StretchParticles;
    float m_LengthScale;
    float m_VelocityScale;
    float m_MaxParticleSize;
    ParticleUVAnimation m_UVAnimation;
    dynamic_array<Rectf> m_UVTiles;
};

template<class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles", 0x800);
    transfer.Transfer(m_LengthScale, "m_LengthScale", 0x800);
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    if (transfer.IsOldVersion(1))
    {
        // Version 1 kept a frame count, read as the horizontal tiles.
        int count = m_UVAnimation.xTile;
        transfer.Transfer(count, "m_AnimatedTextureCount");
        m_UVAnimation.xTile = count;
    }
    else
        transfer.Transfer(m_UVAnimation, "UV Animation");
}
