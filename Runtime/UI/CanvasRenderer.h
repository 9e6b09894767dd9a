#pragma once
// CanvasRenderer (class id 222): one UI graphic of a canvas — mesh, materials, textures, colour,
// clipping and cull flag, set by the managed UI. Every setter records what changed in a 16-bit
// dirty word and queues the renderer with its canvas; the canvas's update writes exactly the
// changed parts into the renderer's one or two instructions.

#include "Math/Color.h"
#include "Math/Geometry/AABB.h"
#include "Objects/GameObjects/GameObject.h"
#include "UI/CanvasRenderData.h"

class Material;
class Mesh;
class Texture;
namespace UI
{
class Canvas;
}

enum CanvasRendererDirty : uint16_t
{
    kDirtyCanvasBounds = 0x001,
    kDirtyMatrix = 0x002,
    kDirtyLocalBounds = 0x004,
    kDirtyMaterials = 0x008,
    kDirtyClipping = 0x010,
    kDirtyMesh = 0x020,
    kDirtyColor = 0x040,
    kDirtyGroupAlpha = 0x080,
    kDirtyIndex = 0x100,
    kDirtyCull = 0x200,
    kDirtySyncInactive = 0x400,
    kDirtyRebatch = 0x800,
};

class CanvasRenderer : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(CanvasRenderer, Qorva::Component)
public:
    CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void WillDestroyComponent() override;

    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetCull(bool cull);
    bool GetCull() const { return m_Cull; }
    void EnableRectClipping(const float rect[4]);
    void DisableRectClipping();
    bool GetClipEnabled() const { return m_ClipEnabled; }
    void SetHasPopInstruction(bool value);
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    void SetMaterialCount(int count);
    void SetPopMaterialCount(int count);
    int GetMaterialCount() const { return int(m_Materials.size()); }
    int GetPopMaterialCount() const { return int(m_PopMaterials.size()); }
    void SetMaterial(Material* material, int index);
    void SetPopMaterial(Material* material, int index);
    Material* GetMaterial(int index) const;
    Material* GetPopMaterial(int index) const;
    void SetMesh(Mesh* mesh);
    void Clear();

    uint16_t GetDirty() const { return m_Dirty; }
    // Any of the sync-inactive, local-bounds, matrix or canvas-bounds bits.
    bool GetHasMoved() const { return (m_Dirty & 0x407) != 0; }
    int GetRelativeDepth() const { return m_MainHandle.instructionIndex; }
    int GetAbsoluteDepth() const { return m_MainHandle.absoluteDepth; }
    const InstructionHandle& GetMainHandle() const { return m_MainHandle; }
    const InstructionHandle& GetPopHandle() const { return m_PopHandle; }
    UI::Canvas* GetCanvas() const { return m_Canvas; }
    int GetVertexContribution() const { return m_VertexContribution; }
    int GetIndexContribution() const { return m_IndexContribution; }

    // The canvas's hierarchy walk registers the main (pop false) or pop instruction.
    void RegisterInstruction(UI::Canvas* canvas, bool pop);
    void SyncToRenderData();
    void MarkCanvasMoved() { m_CanvasMoved = true; }
    void SetParentCanvas(UI::Canvas* canvas);
    bool RefreshParentCanvas();
    void OnTransformChanged(int mask);
    void OnCanvasGroupChanged() { MarkDirty(0x880); }
    void OnCanvasHierarchyChanged();
    // The canvas is going away: a renderer that points to it lets go (without touching it again).
    void ForgetCanvas(UI::Canvas* canvas);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

private:
    static void OnTransformChangedMessage(void* receiver, int messageIndex, MessageData& data);
    static void OnCanvasGroupChangedMessage(void* receiver, int messageIndex, MessageData& data);
    static void OnCanvasHierarchyChangedMessage(void* receiver, int messageIndex, MessageData& data);

    void MarkDirty(uint16_t bits);
    void UpdateGeometryTotals();
    float ComputeGroupAlpha() const;
    void ParentWalk(UI::Canvas* canvas);
    bool HasPixelPerfectCanvas() const;
    void SetMaterialAt(dynamic_array<int32_t>& list, Material* material, int index);
    void ResizeMaterials(dynamic_array<int32_t>& list, int count, const char* what);

    ColorRGBAf m_Color;
    SharedMeshData* m_MeshData;
    MinMaxAABB m_LocalBounds;
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_PopMaterials;
    uint32_t m_TextureId;
    uint32_t m_AlphaTextureId;
    float m_TexelSize[4];
    bool m_AlphaOnlyTexture;
    uint16_t m_Dirty;
    bool m_Cull;
    bool m_ClipEnabled;
    float m_ClipRect[4];
    bool m_HasPopInstruction;
    UI::Canvas* m_Canvas;
    int32_t m_VertexContribution;
    int32_t m_IndexContribution;
    bool m_CanvasMoved;
    InstructionHandle m_MainHandle;
    InstructionHandle m_PopHandle;
};

void RegisterCanvasRendererClass();
