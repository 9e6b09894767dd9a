/*
 * Holds the state of one UI graphic and copies it into the canvas's instructions on demand.
 * Setters store a value and raise bits through MarkDirty; SyncToRenderData later writes the parts
 * whose bits are set and clears the word. Changes to the hierarchy or to the number of
 * instructions instead flag the render data for a rebuild, after which RegisterInstruction links
 * the handles to fresh entries and marks their contents dirty. Before m_Canvas changes, the
 * renderer is taken off the old canvas's dirty queue, since that queue is addressed by canvas.
 */
#include "UI/CanvasRenderer.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/ScriptSizes.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/Geometry/Intersection.h"
#include "Meshes/Mesh.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "Textures/Texture2D.h"
#include "UI/Canvas.h"
#include "UI/CanvasGroup.h"
#include "UI/CanvasManager.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(CanvasRenderer, "CanvasRenderer", false, true)

using UI::Canvas;

namespace
{
constexpr int kAlphaOnlyTextureFormat = 1;

void FlagRenderData(CanvasRenderData* data, uint16_t flags)
{
    if (data != nullptr)
        data->flags |= flags;
}
}  // namespace

CanvasRenderer::CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Color(1.0f, 1.0f, 1.0f, 1.0f)
    , m_MeshData(nullptr)
    , m_SubMeshes(kMemDynamicArray)
    , m_Materials(kMemDynamicArray)
    , m_PopMaterials(kMemDynamicArray)
    , m_TextureId(0)
    , m_AlphaTextureId(0)
    , m_TexelSize{0.0f, 0.0f, 0.0f, 0.0f}
    , m_AlphaOnlyTexture(false)
    , m_Dirty(0)
    , m_Cull(false)
    , m_ClipEnabled(false)
    , m_ClipRect{0.0f, 0.0f, 0.0f, 0.0f}
    , m_HasPopInstruction(false)
    , m_Canvas(nullptr)
    , m_VertexContribution(0)
    , m_IndexContribution(0)
    , m_CanvasMoved(false)
{
}

// Drops only the renderer's own reference; an instruction holds a separate one.
CanvasRenderer::~CanvasRenderer() { ReleaseCanvasMeshData(m_MeshData); }

void CanvasRenderer::MarkDirty(uint16_t bits)
{
    // Bits accumulate until a sync succeeds, so several setter calls before one update cost a
    // single write.
    m_Dirty |= bits;
    if (CanvasManager* manager = CanvasManager::Get())
        manager->MarkRendererDirty(m_Canvas, this);
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    // Colour plus rebatch. There is no equality test, so setting the same colour again still
    // queues the renderer.
    MarkDirty(0x840);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    // Cull plus rebatch; the cull bit also makes the sync recount the geometry totals.
    MarkDirty(0xa00);
}

void CanvasRenderer::EnableRectClipping(const float rect[4])
{
    // The stored rectangle counts only while clipping is on, so enabling it again with the same
    // values still marks the renderer dirty.
    if (m_ClipEnabled && std::memcmp(rect, m_ClipRect, sizeof(m_ClipRect)) == 0)
        return;
    m_ClipEnabled = true;
    std::memcpy(m_ClipRect, rect, sizeof(m_ClipRect));
    MarkDirty(0x810);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_ClipEnabled)
        return;
    m_ClipEnabled = false;
    MarkDirty(0x810);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (value == m_HasPopInstruction)
        return;
    m_HasPopInstruction = value;
    // The number of instructions changes, which a sync cannot do, so the canvas has to walk its
    // hierarchy again.
    if (m_Canvas != nullptr)
        m_Canvas->GetRenderData().flags |= kCanvasRebuild;
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    const uint32_t id = texture != nullptr ? texture->GetTextureID() : 0;
    bool alphaOnly = false;
    if (texture != nullptr)
    {
        // The layout is texel width, texel height, then width and height in texels.
        m_TexelSize[0] = texture->GetTexelSizeX();
        m_TexelSize[1] = texture->GetTexelSizeY();
        m_TexelSize[2] = float(texture->GetDataWidth());
        m_TexelSize[3] = float(texture->GetDataHeight());
        // The class is tested before the cast, because the format is read through Texture2D.
        alphaOnly = texture->GetClassID() == kClassIDTexture2D &&
                    static_cast<Texture2D*>(texture)->GetTextureFormat() == TextureFormat(kAlphaOnlyTextureFormat);
    }
    else
        std::fill(m_TexelSize, m_TexelSize + 4, 0.0f);
    if (id == m_TextureId && alphaOnly == m_AlphaOnlyTexture)
        return;
    m_TextureId = id;
    m_AlphaOnlyTexture = alphaOnly;
    // Textures share the materials bit, so this rewrites the whole material part of the
    // instruction and rebatches.
    MarkDirty(0x808);
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    const uint32_t id = texture != nullptr ? texture->GetTextureID() : 0;
    if (id == m_AlphaTextureId)
        return;
    m_AlphaTextureId = id;
    MarkDirty(0x808);
}

// A negative count is treated as 0. An unchanged size or a failed resize leaves the dirty word
// alone. The size matters beyond storage: the sync draws no more sub-meshes than there are
// materials.
void CanvasRenderer::ResizeMaterials(dynamic_array<int32_t>& list, int count, const char* what)
{
    count = std::max(count, 0);
    if (size_t(count) == list.size())
        return;
    if (!ResizeForScript(list, count, 0, what, GetInstanceID()))
        return;
    MarkDirty(0x808);
}

void CanvasRenderer::SetMaterialCount(int count) { ResizeMaterials(m_Materials, count, "CanvasRenderer.materialCount"); }

void CanvasRenderer::SetPopMaterialCount(int count) { ResizeMaterials(m_PopMaterials, count, "CanvasRenderer.popMaterialCount"); }

void CanvasRenderer::SetMaterialAt(dynamic_array<int32_t>& list, Material* material, int index)
{
    // The unsigned cast folds both range checks into one: -1 becomes a huge value and fails like
    // an index past the end.
    if (unsigned(index) >= list.size())
    {
        ErrorString("Failed setting material. Index is out of bounds.");
        return;
    }
    // The list stores instance IDs, with 0 for no material, so it holds no pointer to the
    // material.
    const int32_t id = material != nullptr ? material->GetInstanceID() : 0;
    const bool changed = list[index] != id;
    list[index] = id;
    if (changed)
        MarkDirty(0x808);
}

void CanvasRenderer::SetMaterial(Material* material, int index) { SetMaterialAt(m_Materials, material, index); }

void CanvasRenderer::SetPopMaterial(Material* material, int index) { SetMaterialAt(m_PopMaterials, material, index); }

Material* CanvasRenderer::GetMaterial(int index) const
{
    // An index out of range returns null without logging, unlike the setter.
    if (unsigned(index) >= m_Materials.size())
        return nullptr;
    return PPtr<Material>::FromInstanceID(m_Materials[index]);
}

Material* CanvasRenderer::GetPopMaterial(int index) const
{
    if (unsigned(index) >= m_PopMaterials.size())
        return nullptr;
    return PPtr<Material>::FromInstanceID(m_PopMaterials[index]);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    // The release also nulls the pointer, so a null mesh leaves the renderer with no data, no
    // sub-meshes and an empty box.
    ReleaseCanvasMeshData(m_MeshData);
    m_SubMeshes.clear_dealloc();
    m_LocalBounds.Init();
    if (mesh != nullptr)
    {
        m_MeshData = mesh->AcquireSharedMeshData();
        m_LocalBounds = MinMaxAABB(mesh->GetBounds());
        const size_t count = mesh->GetSubMeshCount();
        if (count > size_t(kMaxCanvasSubMeshes))
            WarningStringObject(Format("Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.", mesh->GetName(),
                                       kMaxCanvasSubMeshes),
                                mesh);
        // Sub-meshes past the limit are stored too; the geometry count and the sync clamp to
        // kMaxCanvasSubMeshes.
        for (size_t i = 0; i < count; ++i)
            m_SubMeshes.push_back(mesh->GetSubMeshFast(i));
    }
    // Mesh, local bounds, canvas bounds and rebatch. The canvas bounds are derived from the local
    // ones, so the two bits have to travel together.
    MarkDirty(0x825);
}

// Returns mesh, colour, materials and textures to their defaults. Pop materials, clipping and the
// cull flag keep their values.
void CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    SetMaterialCount(0);
    if (m_TextureId != 0 || m_AlphaOnlyTexture)
    {
        m_TextureId = 0;
        m_AlphaOnlyTexture = false;
        std::fill(m_TexelSize, m_TexelSize + 4, 0.0f);
        MarkDirty(0x808);
    }
    if (m_AlphaTextureId != 0)
    {
        m_AlphaTextureId = 0;
        MarkDirty(0x808);
    }
    // Adds the sync-inactive bit to the colour, mesh, materials, bounds and rebatch bits. Without
    // it, a registered but inactive renderer would keep its old contents in the instruction.
    MarkDirty(0xc6d);
}

// Keeps the canvas totals current by adding only the difference from this renderer's last
// contribution, so a repeated call changes nothing. If the contribution was 100 vertices and is
// now 160, the total grows by 60; culling then takes all 160 away.
void CanvasRenderer::UpdateGeometryTotals()
{
    if (m_Canvas == nullptr)
        return;
    int32_t v = 0;
    int32_t i = 0;
    if (!m_Cull)
    {
        const size_t count = std::min(m_SubMeshes.size(), size_t(kMaxCanvasSubMeshes));
        for (size_t k = 0; k < count; ++k)
        {
            v += int32_t(m_SubMeshes[k].vertexCount);
            i += int32_t(m_SubMeshes[k].indexCount);
        }
        // The pop instruction draws the same mesh a second time. Sub-meshes of 4 and 8 vertices
        // therefore count as 24.
        if (m_HasPopInstruction)
        {
            v *= 2;
            i *= 2;
        }
    }
    CanvasRenderData& data = m_Canvas->GetRenderData();
    if (v != m_VertexContribution)
    {
        data.vertexTotal += v - m_VertexContribution;
        m_VertexContribution = v;
    }
    if (i != m_IndexContribution)
    {
        data.indexTotal += i - m_IndexContribution;
        m_IndexContribution = i;
    }
}

// Multiplies the alpha of enabled groups from this object upward, stopping before the canvas's own
// transform, or at the root without a canvas. Groups of 0.5 here and 0.8 on the parent give 0.4.
float CanvasRenderer::ComputeGroupAlpha() const
{
    const Transform* stop = nullptr;
    if (m_Canvas != nullptr && m_Canvas->GetGameObjectPtr() != nullptr)
        stop = m_Canvas->GetGameObject().QueryComponentTransform();
    float alpha = 1.0f;
    for (const Transform* at = GetGameObject().QueryComponentTransform(); at != nullptr && at != stop; at = at->GetParent())
    {
        const CanvasGroup* group = static_cast<const CanvasGroup*>(at->GetGameObject().QueryComponentImplementation(kClassIDCanvasGroup));
        // A disabled group is skipped completely, so its ignore-parents setting has no effect
        // either.
        if (group == nullptr || !group->GetEnabled())
            continue;
        // The group's own alpha is applied before the break: ignoring parents cuts off only what
        // lies above it.
        alpha *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
            break;
    }
    return alpha;
}

// Writes the dirty parts into the main instruction and, when registered, the pop instruction. The
// order of the blocks matters: canvas bounds are computed from the matrix and local bounds already
// in the instruction, so those must be written first.
void CanvasRenderer::SyncToRenderData()
{
    if (!m_MainHandle.IsRegistered() || m_Dirty == 0)
        return;
    // Both early returns keep the dirty bits, so the changes are written once the renderer is
    // registered or active again.
    if (!IsActive() && (m_Dirty & kDirtySyncInactive) == 0)
        return;

    struct Target
    {
        InstructionHandle* handle;
        const dynamic_array<int32_t>* materials;
    } targets[2] = {{&m_MainHandle, &m_Materials}, {&m_PopHandle, &m_PopMaterials}};
    const int targetCount = m_PopHandle.IsRegistered() ? 2 : 1;
    const uint16_t dirty = m_Dirty;
    // Matrix, canvas bounds and clipping rebatch only when the setter asked for it; the other
    // parts below pass true and rebatch regardless.
    const bool rebatch = (dirty & kDirtyRebatch) != 0;
    // Runs one write on each registered target, with that target's own handle and material list,
    // and optionally flags its render data as stale.
    auto each = [&](auto&& apply, bool flag) {
        for (int t = 0; t < targetCount; ++t)
        {
            CanvasRenderData& data = *targets[t].handle->data;
            apply(data.GetInstruction(*targets[t].handle), *targets[t].handle, *targets[t].materials);
            if (flag)
                data.flags |= kCanvasRebatch;
        }
    };
    const size_t subMeshLimit = std::min(m_SubMeshes.size(), size_t(kMaxCanvasSubMeshes));
    auto subMeshCount = [&](const dynamic_array<int32_t>& materials) {
        // Only sub-meshes that have a material are drawn. Three sub-meshes with two materials give
        // 2, and an empty list gives 0, so the two instructions can differ.
        return int32_t(std::min(subMeshLimit, materials.size()));
    };

    if (dirty & kDirtyIndex)
        each([](CanvasInstruction& in, InstructionHandle& h, const dynamic_array<int32_t>&) { in.instructionIndex = h.instructionIndex; }, true);
    if (dirty & kDirtyMatrix)
    {
        Matrix4x4f localToWorld = GetGameObject().QueryComponentTransform()->GetLocalToWorldMatrix();
        each([&](CanvasInstruction& in, InstructionHandle& h, const dynamic_array<int32_t>&) {
            // Uses the matrix of the render data that holds the entry, not one reached through
            // m_Canvas.
            MultiplyMatrices3x4(h.data->worldToCanvas, localToWorld, in.matrix);
        }, rebatch);
    }
    if (dirty & kDirtyCull)
    {
        UpdateGeometryTotals();
        each([&](CanvasInstruction& in, InstructionHandle&, const dynamic_array<int32_t>&) { in.cull = m_Cull; }, true);
    }
    if (dirty & kDirtyMesh)
    {
        UpdateGeometryTotals();
        each([&](CanvasInstruction& in, InstructionHandle&, const dynamic_array<int32_t>& materials) {
            // Releasing first is fine even when both pointers name the same data, because the
            // renderer's own reference keeps it alive in between.
            ReleaseCanvasMeshData(in.meshData);
            RetainCanvasMeshData(m_MeshData);
            in.meshData = m_MeshData;
            for (size_t k = 0; k < subMeshLimit; ++k)
                in.subMeshes[k] = m_SubMeshes[k];
            in.subMeshCount = subMeshCount(materials);
        }, true);
    }
    if (dirty & kDirtyLocalBounds)
        each([&](CanvasInstruction& in, InstructionHandle&, const dynamic_array<int32_t>&) { in.localBounds = m_LocalBounds; }, true);
    if (dirty & kDirtyCanvasBounds)
    {
        // Must come after the matrix and local-bounds writes above, or the box would be computed
        // from the previous values.
        each([](CanvasInstruction& in, InstructionHandle&, const dynamic_array<int32_t>&) {
            // An empty box stays empty: through a matrix its infinities would turn into NaNs.
            if (in.localBounds.IsValid())
                TransformMinMaxAABBByCorners(in.localBounds, in.matrix, in.canvasBounds);
            else
                in.canvasBounds.Init();
            in.UpdateRectsFromCanvasBounds();
        }, rebatch);
    }
    if (dirty & kDirtyClipping)
    {
        each([&](CanvasInstruction& in, InstructionHandle&, const dynamic_array<int32_t>&) {
            in.clipEnabled = m_ClipEnabled;
            std::memcpy(in.clipRect, m_ClipRect, sizeof(in.clipRect));
        }, rebatch);
    }
    if (dirty & kDirtyColor)
        each([&](CanvasInstruction& in, InstructionHandle&, const dynamic_array<int32_t>&) { in.color = m_Color; }, true);
    if (dirty & kDirtyGroupAlpha)
    {
        const float alpha = ComputeGroupAlpha();
        each([&](CanvasInstruction& in, InstructionHandle&, const dynamic_array<int32_t>&) { in.groupAlpha = alpha; }, true);
    }
    if (dirty & kDirtyMaterials)
    {
        each([&](CanvasInstruction& in, InstructionHandle&, const dynamic_array<int32_t>& materials) {
            const size_t count = std::min(materials.size(), size_t(kMaxCanvasSubMeshes));
            for (size_t k = 0; k < count; ++k)
                in.materials[k] = materials[k];
            // The count depends on both sub-meshes and materials, so the mesh block and this one
            // each recompute it.
            in.subMeshCount = subMeshCount(materials);
            in.textureId = m_TextureId;
            in.alphaTextureId = m_AlphaTextureId;
            std::memcpy(in.texelSize, m_TexelSize, sizeof(in.texelSize));
            in.alphaOnlyTexture = m_AlphaOnlyTexture;
        }, true);
    }
    m_Dirty = 0;
}

void CanvasRenderer::RegisterInstruction(Canvas* canvas, bool pop)
{
    if (canvas == nullptr)
        return;
    if (canvas != m_Canvas)
    {
        // Has to happen while m_Canvas still names the old canvas, whose queue may hold this
        // renderer.
        if (CanvasManager* manager = CanvasManager::Get())
            manager->RemoveRendererDirty(m_Canvas, this);
        m_Canvas = canvas;
    }
    CanvasRenderData::AddInstruction(pop ? m_PopHandle : m_MainHandle, canvas->GetRenderData());
    // A new entry has contributed nothing yet. Left at the old values, the next difference would
    // be too small by that amount.
    m_VertexContribution = 0;
    m_IndexContribution = 0;
    // Every bit except sync-inactive: the new instruction holds only defaults, so each part has to
    // be written.
    MarkDirty(0xbff);
}

void CanvasRenderer::SetParentCanvas(Canvas* canvas)
{
    if (canvas == m_Canvas)
        return;
    if (CanvasManager* manager = CanvasManager::Get())
        manager->RemoveRendererDirty(m_Canvas, this);
    m_Canvas = canvas;
}

// Flags the canvases above the given one for a rebuild, up to and including the first that has
// instructions. Ancestors with an empty array are flagged and passed over.
void CanvasRenderer::ParentWalk(Canvas* canvas)
{
    for (Canvas* at = canvas != nullptr ? canvas->GetParentCanvas() : nullptr; at != nullptr; at = at->GetParentCanvas())
    {
        at->GetRenderData().flags |= kCanvasRebuild;
        if (!at->GetRenderData().instructions.empty())
            break;
    }
}

// Looks up the canvas again after a hierarchy change. False means a rebuild has been flagged, so
// the caller need not mark parts dirty; true means there is neither a canvas nor a registered
// instruction.
bool CanvasRenderer::RefreshParentCanvas()
{
    Canvas* found = static_cast<Canvas*>(GetGameObject().FindExactComponentInParents(kClassIDCanvas));
    SetParentCanvas(found);
    if (found != nullptr)
    {
        found->GetRenderData().flags |= kCanvasRebuild;
        // The instruction may still sit in the previous canvas's array, so that canvas has to
        // rebuild as well to drop it.
        if (m_MainHandle.data != &found->GetRenderData())
            FlagRenderData(m_MainHandle.data, kCanvasRebuild);
        ParentWalk(found);
        return false;
    }
    if (m_MainHandle.IsRegistered())
    {
        // No canvas was found, but the old one still lists this renderer and must walk again
        // without it.
        FlagRenderData(m_MainHandle.data, kCanvasRebuild);
        return false;
    }
    return true;
}

bool CanvasRenderer::HasPixelPerfectCanvas() const
{
    return m_Canvas != nullptr && m_Canvas->GetRenderMode() != UI::kRenderModeWorld && m_Canvas->GetPixelPerfect();
}

void CanvasRenderer::OnTransformChanged(int mask)
{
    if (m_CanvasMoved)
    {
        // The mark is good for one message only; it is cleared even when the shortcut below is not
        // taken.
        m_CanvasMoved = false;
        // A pixel-perfect canvas takes the full path, because snapping depends on where things lie
        // on the pixel grid.
        if ((mask & 0x10) && !HasPixelPerfectCanvas())
        {
            // The whole canvas moved together: matrices change, the batches stay valid.
            MarkDirty(0x013);
            return;
        }
    }
    bool keep = true;
    if (mask & 0x40)
        keep = RefreshParentCanvas();
    if ((mask & 0x100) && m_MainHandle.IsRegistered())
    {
        m_MainHandle.data->flags |= kCanvasRebuild;
        keep = false;
    }
    // Snapped geometry can change with the transform, so the object's components are told to
    // recompute it, even if a rebuild is already flagged.
    if ((mask & 0xb) && HasPixelPerfectCanvas())
    {
        MessageData data;
        GetGameObject().SendMessageAny(kOnRectTransformDimensionsChange, data);
    }
    // Matrix, canvas bounds and clipping as in the shortcut above, but with the rebatch bit, since
    // this graphic moved relative to others.
    if (keep)
        MarkDirty(0x813);
}

void CanvasRenderer::OnCanvasHierarchyChanged()
{
    // The walk starts from m_Canvas, so it has to run before the pointer is cleared.
    ParentWalk(m_Canvas);
    if (CanvasManager* manager = CanvasManager::Get())
        manager->RemoveRendererDirty(m_Canvas, this);
    // The handles stay registered; only the link to the canvas is dropped.
    m_Canvas = nullptr;
}

void CanvasRenderer::ForgetCanvas(Canvas* canvas)
{
    // Renderers that belong to a different canvas are left alone.
    if (m_Canvas != canvas)
        return;
    if (CanvasManager* manager = CanvasManager::Get())
        manager->RemoveRendererDirty(m_Canvas, this);
    m_Canvas = nullptr;
}

void CanvasRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A registered renderer already has its place in a canvas, and an inactive one asks for none.
    if (!IsActive() || m_MainHandle.IsRegistered() || (mode & 1) != 0)
        return;
    Canvas* found = static_cast<Canvas*>(GetGameObject().FindExactComponentInParents(kClassIDCanvas));
    SetParentCanvas(found);
    if (found != nullptr)
    {
        // Nothing is registered here; the flag makes the canvas's hierarchy walk pick the renderer
        // up.
        found->GetRenderData().flags |= kCanvasRebuild;
        ParentWalk(found);
    }
}

void CanvasRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    FlagRenderData(m_MainHandle.data, kCanvasRebuild);
}

void CanvasRenderer::WillDestroyComponent()
{
    if (CanvasManager* manager = CanvasManager::Get())
        manager->RemoveRendererDirty(m_Canvas, this);
    m_Canvas = nullptr;
}

void CanvasRenderer::MainThreadCleanup()
{
    if (m_MainHandle.IsRegistered() || m_PopHandle.IsRegistered())
    {
        // Batching jobs read the instructions, so they are waited for before the entries and their
        // mesh references are released.
        if (m_Canvas != nullptr)
            m_Canvas->SyncJobs();
        if (m_MainHandle.IsRegistered())
            CanvasRenderData::ReleaseInstruction(m_MainHandle, *m_MainHandle.data);
        if (m_PopHandle.IsRegistered())
            CanvasRenderData::ReleaseInstruction(m_PopHandle, *m_PopHandle.data);
    }
    // Clear marks the renderer dirty and so queues it again. The removal from the queue must
    // therefore come after it, or the queue would keep a pointer to a destroyed object.
    Clear();
    if (CanvasManager* manager = CanvasManager::Get())
        manager->RemoveRendererDirty(m_Canvas, this);
    Super::MainThreadCleanup();
}

void CanvasRenderer::OnTransformChangedMessage(void* receiver, int, MessageData& data)
{
    // The integer carried by the message is the mask of transform changes.
    static_cast<CanvasRenderer*>(receiver)->OnTransformChanged(data.intValue);
}

void CanvasRenderer::OnCanvasGroupChangedMessage(void* receiver, int, MessageData&) { static_cast<CanvasRenderer*>(receiver)->OnCanvasGroupChanged(); }

void CanvasRenderer::OnCanvasHierarchyChangedMessage(void* receiver, int, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->OnCanvasHierarchyChanged();
}

void CanvasRenderer::InitializeClass()
{
    // The int parameter type matches the handler, which reads intValue; the other two messages
    // carry no parameter.
    GameObject::RegisterMessageHandler(kClassIDCanvasRenderer, kTransformChanged, &CanvasRenderer::OnTransformChangedMessage, kMessageParameterInt);
    GameObject::RegisterMessageHandler(kClassIDCanvasRenderer, kCanvasGroupChanged, &CanvasRenderer::OnCanvasGroupChangedMessage, 0);
    GameObject::RegisterMessageHandler(kClassIDCanvasRenderer, kCanvasHierarchyChanged, &CanvasRenderer::OnCanvasHierarchyChangedMessage, 0);
}

namespace
{
void RegisterCanvasRendererEntry()
{
    CanvasRenderer::RegisterClassA();
    RegisterTransferRedirects<CanvasRenderer>();
}
}  // namespace

void RegisterCanvasRendererClass()
{
    // Passes both functions on as callbacks; the message handlers are bound when InitializeClass
    // runs.
    RegisterInitializeClassCallback(kClassIDCanvasRenderer, RegisterCanvasRendererEntry, CanvasRenderer::InitializeClass, nullptr, nullptr);
}
