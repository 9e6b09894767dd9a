#pragma once
// SpriteRenderer (class id 212, renderer type 3): draws one Sprite's mesh with the sprite's
// texture, tinted by a colour and optionally mirrored along the local X and Y axes. It keeps no mesh
// of its own: each render node holds a reference on the sprite's geometry block, written into the
// device's dynamic vertex buffer at draw time. Sprites drawn in a row are merged into one draw per
// 32767 vertices, their vertices moved to world space by jobs in batches of 64 sprites.

#include "Math/Color.h"
#include "Renderers/Renderer.h"
#include "Textures/Sprite.h"

struct RenderMultipleData;
struct ChannelAssigns;
class MeshVertexFormat;

class SpriteRenderer : public Renderer, public SpriteUser
{
    DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer)
public:
    SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    // Also hands the animation module the sprite binding (custom type 23), freed by CleanupClass.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override {}
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void UpdateLocalAABB() override;
    void UpdateTransformInfo() override;
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source) override;

    PPtr<Sprite> GetSprite() const { return m_Sprite; }
    void SetSprite(PPtr<Sprite> sprite);
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    AABB GetSpriteBounds() const;
    void ClearSpriteCache() override { m_CachedSprite = nullptr; }

    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    // A flip mirrors the local bounds, so a change marks the bounds changed (the culling scene and
    // `bounds` see the mirrored box at once).
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);

    static void DrawSpriteNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int subMesh);
    static void DrawSpriteNodes(const RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns* channels);
    static void ReleaseSpriteNode(RenderNodeQueue& queue, uint32_t nodeIndex);

    // The material SmartReset puts in the one slot (the graphics settings' default sprite
    // material); installed by whoever owns it.
    typedef PPtr<Material> (*DefaultMaterialFunction)();
    static void SetDefaultMaterialFunction(DefaultMaterialFunction function);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    friend struct SpriteNodeBuilder;
    void RefreshSpriteCache();
    void UpdateSpriteProperties();

    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color;
    bool m_FlipX;
    bool m_FlipY;
    Sprite* m_CachedSprite;
    ListNode<SpriteUser> m_UserNode;
};

template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Align();
    transfer.Transfer(m_FlipX, "m_FlipX");
    transfer.Transfer(m_FlipY, "m_FlipY");
    transfer.Align();
}

// The payload of a sprite node.
struct SpriteRenderNodeData
{
    const SpriteRenderGeometry* geometry;  // one reference, or null for a mesh without triangles
    uint8_t flipX;
    uint8_t flipY;
    ColorRGBAf color;
};

// The four sprite vertex formats, indexed by (1 if the pass reads normals) + (2 if it reads
// tangents): channel masks 13, 15, 141, 143; strides 24, 36, 40, 52.
int GetSpriteVertexFormatIndex(uint32_t sourceChannels);
uint32_t GetSpriteVertexChannelMask(int formatIndex);
uint32_t GetSpriteVertexStride(int formatIndex);
MeshVertexFormat* GetSpriteVertexFormat(int formatIndex);

// A colour as the device takes vertex colours: through GammaToLinearSpace in linear colour space,
// then clamped bytes.
ColorRGBA32 ConvertToDeviceVertexColor(const ColorRGBAf& color);

// Writes the vertices of one sprite in the chosen format (positions through the matrix, the colour,
// the UVs, the constant normal (0, 0, -1) and tangent (1, 0, 0, -1)) and its indices plus the base
// vertex. Returns the end of the written vertices.
uint8_t* WriteSpriteVertices(uint8_t* vertexOut, uint16_t* indexOut, const SpriteRenderGeometry& geometry, const Matrix4x4f& matrix,
                             ColorRGBA32 color, uint32_t channelMask, uint32_t baseVertex);

// How DrawSpriteNodes splits a run of sprites: draw calls of at most 32767 vertices (a call is also
// closed after the node that opened its 128th batch), batches of at most 64 sprites. Node i has
// vertexCounts[i] vertices; nodes without vertices are passed over, a sprite above 32767 vertices
// is drawn alone and one above 65535 is skipped.
struct SpriteDrawPlan
{
    struct Batch
    {
        uint32_t firstEntry;  // into entries
        uint32_t entryCount;
        uint32_t startVertex;  // within its call
        uint32_t vertexCount;
    };
    struct Call
    {
        uint32_t firstBatch;
        uint32_t batchCount;
        uint32_t vertexCount;
    };
    dynamic_array<uint32_t> entries;  // node indices, in order
    dynamic_array<Batch> batches;
    dynamic_array<Call> calls;
    SpriteDrawPlan() : entries(kMemTempAlloc), batches(kMemTempAlloc), calls(kMemTempAlloc) {}
};
void PlanSpriteDraws(const uint32_t* vertexCounts, uint32_t count, SpriteDrawPlan& plan);
