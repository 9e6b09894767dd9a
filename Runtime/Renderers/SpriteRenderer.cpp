/*
 * Turns sprite components into render nodes and draws those nodes from vertices written on the CPU
 * into the dynamic vertex buffer. The component keeps a resolved sprite pointer, a property sheet
 * and bounds in step with its sprite and flips. Node preparation, on a job or the main thread,
 * copies colour and flips into a payload and takes a geometry reference; the draw functions work
 * from the node alone and the cleanup callback drops the reference. A single node is written in
 * local space, while several are planned into calls and batches, moved to world space by jobs and
 * drawn together.
 */
#include "Renderers/SpriteRenderer.h"

#include "Objects/Modules/AnimationBinding.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Math/Geometry/Intersection.h"
#include "Meshes/MeshVertexFormat.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(SpriteRenderer, "SpriteRenderer", false, true)

namespace
{
const uint32_t kNoSpriteNode = 0xFFFFFFFFu;
const uint32_t kMaxSpriteCallVertices = 32767;
const uint32_t kMaxSpriteVertices = 65535;
const uint32_t kSpritesPerBatch = 64;
// Jobs each fill one batch, so this also bounds the number of jobs scheduled for one draw call.
const uint32_t kBatchesPerCall = 128;
// Indexed by format: 1 for normals plus 2 for tangents, the sum GetSpriteVertexFormatIndex
// answers. Position, colour and UV are in all four, and the strides below follow the same order.
const uint32_t kSpriteChannelMasks[4] = {13, 15, 141, 143};
// Position 12, colour 4 and UV 8 bytes make 24; normals add 12 and tangents 16, hence 36, 40 and
// 52. These must agree with what WriteSpriteVertices writes, or the batches of a call land at the
// wrong offsets.
const uint32_t kSpriteStrides[4] = {24, 36, 40, 52};

SpriteRenderer::DefaultMaterialFunction gDefaultSpriteMaterial = nullptr;
VertexFormatRequest gSpriteFormats[4];
bool gSpriteFormatsRequested = false;

// One batch of a merged draw, filled by a job: the entries' vertices moved to world space.
struct SpriteBatchEntry
{
    // Borrowed: the entry adds no reference, so the one held by the node payload has to last until
    // the job has run.
    const SpriteRenderGeometry* geometry;
    ColorRGBAf color;
    uint32_t channelMask;
    Matrix4x4f matrix;
};

struct SpriteBatch
{
    GeometryJobOutput output;  // first: the instruction's output finds the record
    SpriteBatchEntry entries[kSpritesPerBatch];
    // Position of the batch's first vertex within the whole call, not within the batch's own
    // output memory.
    uint32_t startVertex;
    uint32_t entryCount;
};

void FillSpriteBatchJob(const GeometryJobInstruction& instruction)
{
    SpriteBatch* batch = reinterpret_cast<SpriteBatch*>(instruction.output);
    // Without output memory the job writes nothing and only frees its record.
    if (batch->output.vertexPointer != nullptr && batch->output.indexPointer != nullptr)
    {
        uint8_t* vertices = static_cast<uint8_t*>(batch->output.vertexPointer);
        uint16_t* indices = static_cast<uint16_t*>(batch->output.indexPointer);
        // The batches of a call share one vertex range, so indices are shifted by the vertices
        // before them. With startVertex 256, the first four-vertex sprite uses 256 to 259 and the
        // next starts at 260.
        uint32_t baseVertex = batch->startVertex;
        for (uint32_t i = 0; i < batch->entryCount; ++i)
        {
            const SpriteBatchEntry& entry = batch->entries[i];
            vertices = WriteSpriteVertices(vertices, indices, *entry.geometry, entry.matrix, ConvertToDeviceVertexColor(entry.color),
                                           entry.channelMask, baseVertex);
            indices += entry.geometry->indices.size();
            baseVertex += uint32_t(entry.geometry->vertices.size());
        }
    }
    // The job owns the record: DrawSpriteNodes allocates it and does not use it again after
    // scheduling.
    QORVA_DELETE(batch, kMemTempJobAlloc);
}

// The node's world matrix with the flips folded in (a scale of −1 on the flipped axes).
Matrix4x4f FlippedMatrix(const Matrix4x4f& matrix, bool flipX, bool flipY)
{
    if (!flipX && !flipY)
        return matrix;
    Matrix4x4f scale(Matrix4x4f::kIdentity);
    scale.Get(0, 0) = flipX ? -1.0f : 1.0f;
    scale.Get(1, 1) = flipY ? -1.0f : 1.0f;
    Matrix4x4f result;
    // The scale is the right-hand factor, so the mirroring happens around the sprite's own origin
    // before the world transform is applied.
    MultiplyMatrices4x4(matrix, scale, result);
    return result;
}

VertexDeclaration* SpriteDeclaration(int formatIndex)
{
    MeshVertexFormat* format = GetSpriteVertexFormat(formatIndex);
    // A format that cannot be resolved yet gives a null declaration, which goes on to the draw
    // call as it is.
    return format != nullptr ? format->GetVertexDeclaration(kSpriteChannelMasks[formatIndex], nullptr) : nullptr;
}

void ApplyNodeProperties(GfxDevice& device, const RenderNode& node)
{
    if (node.rendererData.m_CustomProperties != nullptr)
        device.SetShaderPropertiesShared(*node.rendererData.m_CustomProperties);
}

// The node payload with the node's callbacks; false when no memory could be had.
bool FinishSpriteNode(RenderNode& node, void* memory, const SpriteRenderer& renderer, Sprite& sprite)
{
    // Tested before the geometry reference is taken, so a failure leaves none to give back; both
    // callers then release the node.
    if (memory == nullptr)
        return false;
    SpriteRenderGeometry* geometry = sprite.GetRenderData().AcquireRenderGeometry();
    // Empty geometry still gives a valid node, but with a null pointer that the draw functions and
    // the cleanup skip.
    if (geometry->vertices.empty() || geometry->indices.empty())
        geometry = nullptr;
    else
        geometry->AddRef();
    // Colour and flips are copied, so later changes to the component do not reach a node that is
    // already prepared.
    SpriteRenderNodeData* data = static_cast<SpriteRenderNodeData*>(memory);
    *data = SpriteRenderNodeData{geometry, uint8_t(renderer.GetFlipX() ? 1 : 0), uint8_t(renderer.GetFlipY() ? 1 : 0), renderer.GetColor()};
    node.drawData = data;
    node.drawSingle = SpriteRenderer::DrawSpriteNode;
    node.drawMotion = nullptr;
    node.drawMultiple = SpriteRenderer::DrawSpriteNodes;
    // Pairs with the AddRef above: without this callback the geometry reference would not be
    // returned when the node is released.
    node.cleanup = SpriteRenderer::ReleaseSpriteNode;
    node.batchFlags = kRenderNodeBatchable;
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Formats, colours and vertices

int GetSpriteVertexFormatIndex(uint32_t sourceChannels)
{
    // Channels other than normal and tangent do not matter here. Normals alone give 1, tangents
    // alone 2, both 3, neither 0.
    return ((sourceChannels & (1u << kShaderChannelNormal)) != 0 ? 1 : 0) + ((sourceChannels & (1u << kShaderChannelTangent)) != 0 ? 2 : 0);
}

// The mask wraps the index into the four-entry table, so 4 reads entry 0.
uint32_t GetSpriteVertexChannelMask(int formatIndex) { return kSpriteChannelMasks[formatIndex & 3]; }
uint32_t GetSpriteVertexStride(int formatIndex) { return kSpriteStrides[formatIndex & 3]; }

MeshVertexFormat* GetSpriteVertexFormat(int formatIndex)
{
    formatIndex &= 3;
    // The format registered by InitializeClass is preferred; failing that it is resolved from the
    // channel mask, provided a format manager exists. With neither, the answer is null.
    MeshVertexFormat* format = GetMeshVertexFormat(gSpriteFormats[formatIndex]);
    if (format == nullptr && GetMeshVertexFormatManagerPtr() != nullptr)
        format = static_cast<MeshVertexFormat*>(const_cast<void*>(ResolveMeshVertexFormat(kSpriteChannelMasks[formatIndex])));
    return format;
}

ColorRGBA32 ConvertToDeviceVertexColor(const ColorRGBAf& color)
{
    ColorRGBAf c = color;
    // Vertex colours get no conversion from the hardware the way sRGB textures do, so it is done
    // here. Alpha is not a colour value and stays unconverted.
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        c.r = GammaToLinearSpace(c.r);
        c.g = GammaToLinearSpace(c.g);
        c.b = GammaToLinearSpace(c.b);
    }
    // Clamped before the cast because converting an out-of-range float to a byte is undefined.
    // Adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    auto toByte = [](float v) { return uint8_t(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA32(toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a));
}

// Writes the vertices interleaved as position, normal, colour, UV, tangent, with the optional ones
// left out by the mask. The caller must supply room for vertices × stride bytes and for the
// indices. The result points behind the last vertex, ready for the next sprite; the index pointer
// is for the caller to advance.
uint8_t* WriteSpriteVertices(uint8_t* vertexOut, uint16_t* indexOut, const SpriteRenderGeometry& geometry, const Matrix4x4f& matrix,
                             ColorRGBA32 color, uint32_t channelMask, uint32_t baseVertex)
{
    const bool normals = (channelMask & (1u << kShaderChannelNormal)) != 0;
    const bool tangents = (channelMask & (1u << kShaderChannelTangent)) != 0;
    const float normal[3] = {0.0f, 0.0f, -1.0f};
    const float tangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
    for (const SpriteVertex& v : geometry.vertices)
    {
        const Vector3f p = matrix.MultiplyPoint3(v.pos);
        std::memcpy(vertexOut, &p, 12);
        vertexOut += 12;
        if (normals)
        {
            std::memcpy(vertexOut, normal, 12);
            vertexOut += 12;
        }
        std::memcpy(vertexOut, &color, 4);
        vertexOut += 4;
        std::memcpy(vertexOut, &v.uv, 8);
        vertexOut += 8;
        if (tangents)
        {
            std::memcpy(vertexOut, tangent, 16);
            vertexOut += 16;
        }
    }
    // Every index plus the base vertex, in 16 bits.
    const size_t count = geometry.indices.size();
    // In merged draws the sum fits 16 bits: a shared call stops at 32767 vertices, and a larger
    // sprite is alone in its call with base 0, so its highest index is at most 65534.
    for (size_t i = 0; i < count; ++i)
        indexOut[i] = uint16_t(geometry.indices[i] + baseVertex);
    return vertexOut;
}

// Packs sprites greedily in a single pass and keeps their order, because overlapping sprites
// depend on it. Entries hold input positions, batches are ranges of entries and calls are ranges
// of batches. Counts {4, 0, 20000, 20000} give entries {0, 2, 3}: the first call has one batch of
// 20004 vertices, and the last sprite opens a second call since 40004 exceeds 32767.
void PlanSpriteDraws(const uint32_t* vertexCounts, uint32_t count, SpriteDrawPlan& plan)
{
    plan.entries.clear();
    plan.batches.clear();
    plan.calls.clear();
    bool callOpen = false;
    bool batchOpen = false;
    auto closeBatch = [&]() { batchOpen = false; };
    auto closeCall = [&]() {
        // A batch cannot span two calls, because its start vertex counts from the beginning of its
        // call.
        closeBatch();
        callOpen = false;
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t n = vertexCounts[i];
        if (n == 0 || n > kMaxSpriteVertices)
            continue;  // nothing to draw; too many vertices for 16-bit indices
        if (callOpen && plan.calls.back().vertexCount + n > kMaxSpriteCallVertices)
            closeCall();
        if (!callOpen)
        {
            plan.calls.push_back(SpriteDrawPlan::Call{uint32_t(plan.batches.size()), 0, 0});
            callOpen = true;
        }
        // The reference holds for the rest of this pass, as no further call is added before the
        // next sprite.
        SpriteDrawPlan::Call& call = plan.calls.back();
        bool openedBatch = false;
        if (!batchOpen)
        {
            // The call's vertex count before this sprite is added is the batch's start vertex.
            plan.batches.push_back(SpriteDrawPlan::Batch{uint32_t(plan.entries.size()), 0, call.vertexCount, 0});
            ++call.batchCount;
            batchOpen = true;
            // The call limit is tested only for a sprite that opened a batch. The 128th batch
            // therefore holds one sprite, and a call at most 127 × 64 + 1 = 8129; with four
            // vertices each that is 32516, still below the vertex limit.
            openedBatch = true;
        }
        // Taken after the push above, which may move the stored batches.
        SpriteDrawPlan::Batch& batch = plan.batches.back();
        plan.entries.push_back(i);
        ++batch.entryCount;
        batch.vertexCount += n;
        call.vertexCount += n;
        if (batch.entryCount == kSpritesPerBatch)
            closeBatch();
        // A sprite too large for a shared call is drawn alone; a call ends after the node that
        // opened its last batch.
        if (n > kMaxSpriteCallVertices || (openedBatch && call.batchCount == kBatchesPerCall))
            closeCall();
    }
}

// ---------------------------------------------------------------------------------------------
// The component

SpriteRenderer::SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererSprite, label, mode), m_Color(1, 1, 1, 1), m_FlipX(false), m_FlipY(false), m_CachedSprite(nullptr),
      m_UserNode(this)
{
    SetShadowCastingMode(kShadowCastingOff);
    SetReceiveShadows(false);
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
}

SpriteRenderer::~SpriteRenderer() {}

void SpriteRenderer::SetDefaultMaterialFunction(DefaultMaterialFunction function) { gDefaultSpriteMaterial = function; }

void SpriteRenderer::SmartReset()
{
    Super::SmartReset();
    // The slot is made first so that index 0 exists for the default material, and it remains,
    // empty, when there is none.
    SetMaterialCount(1);
    if (gDefaultSpriteMaterial != nullptr)
        SetMaterial(gDefaultSpriteMaterial(), 0);
    else
        LogStringOnce("SpriteRenderer: no default sprite material is available (the graphics settings do not provide one); "
                      "the new renderer's material slot stays empty",
                      kLogModeLog);
}

void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    // Comparing instance IDs makes a repeated assignment cheap, which matters for animation curves
    // that set the same sprite over and over.
    if (sprite.GetInstanceID() == m_Sprite.GetInstanceID())
        return;
    // Assigned before the three calls below, since the bounds, the property sheet and the cached
    // pointer are all derived from m_Sprite.
    m_Sprite = sprite;
    BoundsChanged();
    UpdateSpriteProperties();
    RefreshSpriteCache();
}

void SpriteRenderer::SetFlipX(bool flip)
{
    if (flip == m_FlipX)
        return;
    m_FlipX = flip;
    // The bounds depend on the flip: a sprite reaching from x = 0 to 2 covers −2 to 0 once
    // flipped.
    BoundsChanged();
}

void SpriteRenderer::SetFlipY(bool flip)
{
    if (flip == m_FlipY)
        return;
    m_FlipY = flip;
    BoundsChanged();
}

void SpriteRenderer::RefreshSpriteCache()
{
    Sprite* sprite = m_Sprite;
    // Compares resolved pointers, not IDs, so the cache is also corrected when the same reference
    // now resolves to another object or to null.
    if (sprite == m_CachedSprite)
        return;
    m_CachedSprite = sprite;
    SetTransformDirty();
    BoundsChanged();
    // The list node can be in one sprite's user list at a time, so it leaves the old list before
    // joining the new one. With a null sprite it stays unlinked.
    m_UserNode.RemoveFromList();
    if (sprite != nullptr)
        m_UserNode.InsertBefore(sprite->GetUsers().First());
}

void SpriteRenderer::UpdateSpriteProperties()
{
    Sprite* sprite = m_Sprite;
    if (sprite == nullptr)
        return;  // the sheet keeps its previous values
    static const Tinctor::FastPropertyName kMainTex("_MainTex");
    static const Tinctor::FastPropertyName kTexelSize("_MainTex_TexelSize");
    static const Tinctor::FastPropertyName kAlphaTex("_AlphaTex");
    const SpriteRenderData& rd = sprite->GetRenderData();
    ShaderPropertySheet& sheet = GetCustomPropertiesRememberToUpdateHash();
    // Room for the main texture, its texel size and the optional alpha texture.
    sheet.ReserveProperties(3);
    const Texture2D* texture = rd.texture;
    // A sprite without a texture writes ID 0 and a zero texel size, so the values of the previous
    // sprite do not linger.
    sheet.SetTextureProperty(kMainTex, texture != nullptr ? texture->GetUnscaledTextureID() : TextureID(0), kTexDim2D);
    sheet.SetVector(kTexelSize, texture != nullptr ? Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetDataWidth()),
                                                                float(texture->GetDataHeight()))
                                                   : Vector4f(0, 0, 0, 0));
    const Texture2D* alpha = rd.alphaTexture;
    if (alpha != nullptr)
        sheet.SetTextureProperty(kAlphaTex, alpha->GetUnscaledTextureID(), kTexDim2D);
    // Has to follow the last property written; a hash taken earlier would describe the old
    // contents.
    sheet.ComputeHash();
    // The keyword follows the current sprite: it is switched off again when a sprite with a
    // separate alpha texture gives way to one without. Empty material slots are skipped.
    for (int i = 0; i < GetMaterialCount(); ++i)
        if (Material* material = GetMaterial(i))
        {
            if (alpha != nullptr)
                material->EnableKeyword("ETC1_EXTERNAL_ALPHA");
            else
                material->DisableKeyword("ETC1_EXTERNAL_ALPHA");
        }
}

AABB SpriteRenderer::GetSpriteBounds() const
{
    const Sprite* sprite = m_Sprite;
    // Without a sprite the bounds shrink to a point at the local origin.
    if (sprite == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return sprite->CalculateBounds(Vector2f(0, 0), m_FlipX, m_FlipY);
}

void SpriteRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading can fill m_Sprite and the flips without going through the setters, so what the
    // setters derive from them is rebuilt here.
    BoundsChanged();
    UpdateSpriteProperties();
    RefreshSpriteCache();
}

void SpriteRenderer::MainThreadCleanup()
{
    // Unlinked while the renderer is still whole; otherwise the sprite's user list would keep
    // pointing at a destroyed component.
    m_UserNode.RemoveFromList();
    m_CachedSprite = nullptr;
    Super::MainThreadCleanup();
}

void SpriteRenderer::UpdateLocalAABB() { m_RendererData.m_TransformInfo.localAABB = GetSpriteBounds(); }

void SpriteRenderer::UpdateTransformInfo()
{
    TransformInfo& info = m_RendererData.m_TransformInfo;
    if (m_TransformDirty)
    {
        Transform& transform = GetTransform();
        info.worldMatrix = transform.GetLocalToWorldMatrix();
        // A sprite is never drawn with a flipped winding, whatever the scale of its transform.
        info.transformType = (static_cast<uint32_t>(transform.GetTransformType()) & ~5u) | 2u;
    }
    // Must come before the world box is computed, which needs the current local box as well as the
    // current matrix.
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // Done on every call, so either a moved transform or changed local bounds reaches the world
    // box.
    TransformAABBByCorners(info.localAABB, info.worldMatrix, info.worldAABB);
}

uint32_t SpriteRenderer::AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    // A sprite node is drawn with a single material, so a renderer with more is refused with a
    // warning instead of being drawn in part.
    if (GetMaterialCount() > 1)
    {
        WarningStringObject(Format("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
                                   "SpriteRenderer's material list.",
                                   GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : ""),
                            this);
        return kNoSpriteNode;
    }
    // Checked before flattening, so that no queue slot is used for a renderer without a sprite;
    // the dereference further down relies on it.
    if (m_CachedSprite == nullptr)
        return kNoSpriteNode;
    const uint32_t index = FlattenToRenderQueue(queue, source);
    if (index == kNoSpriteNode)
        return kNoSpriteNode;
    if (!FinishSpriteNode(queue.GetNode(index), source.AllocateAligned8(sizeof(SpriteRenderNodeData)), *this, *m_CachedSprite))
    {
        // The node is already in the queue at this point, so it has to be released along with what
        // flattening put into it.
        ReleaseRenderNode(queue, index);
        return kNoSpriteNode;
    }
    return index;
}

// ---------------------------------------------------------------------------------------------
// Node preparation (renderer type 3)

struct SpriteNodeBuilder
{
    // Flattens one renderer into node nodeIndex; false when it added no node.
    static bool Build(const RenderNodeRun& run, SpriteRenderer& renderer, uint32_t nodeIndex, bool fromJob)
    {
        RenderNode& node = run.queue->GetNode(nodeIndex);
        // Cleared before anything can fail, so that releasing a half-built node does not meet a
        // stale callback or payload.
        node.materials = nullptr;
        node.materialCount = 0;
        node.cleanup = nullptr;
        node.drawData = nullptr;
        // Reads the cached transform as it is, so callers must see to it that it is current:
        // OnMainThread refreshes it, OnJob defers a renderer whose cache is dirty.
        FlattenCommonData(renderer, renderer.GetTransformInfoDoNotUpdate(), 0.0f, node);
        ClearProbes(node);
        node.lightProbeIndex = -1;
        if (!FlattenMaterials(renderer, *run.allocator, node, fromJob))
        {
            // Gives back the property sheet reference the node holds; the slot itself is not
            // consumed and the next renderer may overwrite it.
            if (node.rendererData.m_CustomProperties != nullptr)
                node.rendererData.m_CustomProperties->Release();
            node.rendererData.m_CustomProperties = nullptr;
            return false;
        }
        if (!FinishSpriteNode(node, run.allocator->Allocate(sizeof(SpriteRenderNodeData)), renderer, *renderer.m_CachedSprite))
        {
            ReleaseRenderNode(*run.queue, nodeIndex);
            return false;
        }
        return true;
    }

    static uint32_t OnMainThread(const RenderNodeRun& run, uint32_t nodeIndex)
    {
        for (int i = 0; i < run.count; ++i)
        {
            BaseRenderer* base = run.nodes[run.items[i]].renderer;
            // Stops at the first item that is not a sprite, so the cast below needs the items of a
            // run to be sorted by renderer type.
            if (base == nullptr || base->GetRendererType() != kRendererSprite)
                break;
            SpriteRenderer& renderer = static_cast<SpriteRenderer&>(*base);
            if (renderer.m_CachedSprite == nullptr)
                continue;
            // Brings the UVs up to date before Build picks up the geometry. This is the work that
            // OnJob leaves to the main thread.
            renderer.m_CachedSprite->GetRenderData().UpdateUVs(false, renderer.m_CachedSprite->GetPivot(), renderer.m_CachedSprite->GetRect());
            renderer.GetTransformInfo();  // refreshes a dirty cache
            // Only a successful build uses up an index, so the nodes stay contiguous and the
            // returned value is the next free slot.
            if (Build(run, renderer, nodeIndex, false))
                ++nodeIndex;
        }
        return nodeIndex;
    }

    static uint32_t OnJob(const RenderNodeRun& run, uint32_t nodeIndex, RenderNodePrepareContext& job)
    {
        for (int i = 0; i < run.count; ++i)
        {
            BaseRenderer* base = run.nodes[run.items[i]].renderer;
            if (base == nullptr || base->GetRendererType() != kRendererSprite)
                break;
            SpriteRenderer& renderer = static_cast<SpriteRenderer&>(*base);
            Sprite* sprite = renderer.m_CachedSprite;
            if (sprite == nullptr)
                continue;
            // UVs still to compute, a dirty transform cache or a material not ready: the main thread.
            if (sprite->GetRenderData().uvsOutOfDate || renderer.NeedsToUpdateTransformInfo() || !Build(run, renderer, nodeIndex, true))
            {
                // Build is the last operand of the test, so the slot is not touched while UVs or
                // transform are stale. Any failed build, including one for lack of memory, is also
                // retried this way, and nodeIndex stays free for the next sprite.
                DeferRenderNodeToMainThread(job, run, i);
                continue;
            }
            ++nodeIndex;
        }
        return nodeIndex;
    }
};

namespace
{
// Object-reference curves on "m_Sprite" choose the renderer's sprite; floats are not served.
class SpriteRendererPropertyHandler : public CustomBindingHandler
{
public:
    float GetFloatValue(const CurveTarget&) const override { return 0.0f; }
    void SetFloatValue(const CurveTarget&, float) const override {}
    void SetObjectReferenceValue(const CurveTarget& target, int instanceID) const override
    {
        if (SpriteRenderer* renderer = AsSpriteRenderer(target))
            renderer->SetSprite(PPtr<Sprite>::FromInstanceID(instanceID));
    }
    int GetObjectReferenceValue(const CurveTarget& target) const override
    {
        const SpriteRenderer* renderer = AsSpriteRenderer(target);
        return renderer ? renderer->GetSprite().GetInstanceID() : 0;
    }
    bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& binding) const override
    {
        // Both conditions are needed: a float curve is turned down even when it names m_Sprite.
        if (!pptrCurve || std::strcmp(attribute, "m_Sprite") != 0)
            return false;
        binding.attribute = 0;
        return true;
    }
    // Answers the class of object the curve's values refer to, not that of the renderer being
    // animated.
    int BindValue(Object&, const GenericBinding&, CurveTarget&) const override { return kClassIDSprite; }

private:
    static SpriteRenderer* AsSpriteRenderer(const CurveTarget& target)
    {
        Object* object = target.targetObject;
        return object != nullptr && object->IsDerivedFrom(kClassIDSpriteRenderer) ? static_cast<SpriteRenderer*>(object) : nullptr;
    }
};

const int kSpriteBindingType = 23;
SpriteRendererPropertyHandler* gSpriteHandler = nullptr;
}  // namespace

void SpriteRenderer::CleanupClass()
{
    if (gSpriteHandler == nullptr)
        return;
    // Unregistered before the deletion, so the animation module is not left holding a pointer to a
    // freed handler.
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterCustomBinding(kClassIDSpriteRenderer, kSpriteBindingType, nullptr);
    QORVA_DELETE(gSpriteHandler, kMemAnimation);
    // Lets a later InitializeClass create and register a new handler.
    gSpriteHandler = nullptr;
}

void SpriteRenderer::InitializeClass()
{
    if (IAnimation* animation = GetIAnimation())
        if (gSpriteHandler == nullptr)
        {
            gSpriteHandler = QORVA_NEW(SpriteRendererPropertyHandler, kMemAnimation)();
            animation->RegisterCustomBinding(kClassIDSpriteRenderer, kSpriteBindingType, gSpriteHandler);
        }
    RegisterRenderNodePrepareFunctions(kRendererSprite, &SpriteNodeBuilder::OnMainThread, &SpriteNodeBuilder::OnJob, nullptr, nullptr);
    // The requests are registered once; CleanupClass leaves the flag set, so initializing again
    // does not register the same request objects twice.
    if (!gSpriteFormatsRequested)
    {
        for (int i = 0; i < 4; ++i)
            RegisterVertexFormatRequest(gSpriteFormats[i], kSpriteChannelMasks[i]);
        gSpriteFormatsRequested = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void SpriteRenderer::ReleaseSpriteNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    SpriteRenderNodeData* data = static_cast<SpriteRenderNodeData*>(queue.GetNode(nodeIndex).drawData);
    if (data != nullptr && data->geometry != nullptr)
    {
        data->geometry->Release();
        // Makes a second release of the same node harmless to the reference count. The payload
        // memory itself is not freed here, as it came from the queue's allocator.
        data->geometry = nullptr;
    }
}

void SpriteRenderer::DrawSpriteNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(node.drawData);
    if (data == nullptr || data->geometry == nullptr || channels == nullptr)
        return;
    const SpriteRenderGeometry& geometry = *data->geometry;
    // The channels the shader reads choose the format, so normals and tangents are written only
    // when they are needed.
    const int format = GetSpriteVertexFormatIndex(channels->sourceMask);
    GfxDevice& device = *GetThreadOrMainGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const uint32_t vertexCount = uint32_t(geometry.vertices.size());
    const uint32_t indexCount = uint32_t(geometry.indices.size());
    DynamicVBOChunkHandle chunk;
    // When the buffer has no room the sprite is left out of this draw.
    if (!vbo.GetChunk(kSpriteStrides[format], vertexCount, indexCount, kPrimitiveTriangles, &chunk) || chunk.vertexPointer == nullptr ||
        chunk.indexPointer == nullptr)
        return;
    // Only the flips are applied to the vertices here. Unlike in DrawSpriteNodes, the world matrix
    // on the device has to place the sprite.
    const Matrix4x4f flips = FlippedMatrix(Matrix4x4f(Matrix4x4f::kIdentity), data->flipX != 0, data->flipY != 0);
    WriteSpriteVertices(static_cast<uint8_t*>(chunk.vertexPointer), static_cast<uint16_t*>(chunk.indexPointer), geometry, flips,
                        ConvertToDeviceVertexColor(data->color), kSpriteChannelMasks[format], 0);
    // The chunk is handed back with the counts actually written before it is drawn.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    ApplyNodeProperties(device, node);
    vbo.DrawChunk(chunk, *channels, kSpriteChannelMasks[format], SpriteDeclaration(format), nullptr, 0);
}

void SpriteRenderer::DrawSpriteNodes(const RenderNodeQueue& queue, const RenderMultipleData& batch, const ChannelAssigns* channels)
{
    if (batch.count == 0 || channels == nullptr)
        return;
    GfxDevice& device = *GetThreadOrMainGfxDevice();
    // The jobs move the vertices to world space, so the device must not transform them a second
    // time.
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
    const int format = GetSpriteVertexFormatIndex(channels->sourceMask);
    VertexDeclaration* declaration = SpriteDeclaration(format);
    const uint32_t stride = kSpriteStrides[format];

    dynamic_array<uint32_t> vertexCounts(kMemTempAlloc);
    vertexCounts.resize_uninitialized(batch.count);
    for (uint32_t i = 0; i < batch.count; ++i)
    {
        const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(queue.GetNode(batch.instances[i].nodeIndex).drawData);
        // Nodes without geometry count as 0 and the plan leaves them out, which is why the loop
        // over the entries can use the payload and its geometry unchecked.
        vertexCounts[i] = data != nullptr && data->geometry != nullptr ? uint32_t(data->geometry->vertices.size()) : 0u;
    }
    SpriteDrawPlan plan;
    PlanSpriteDraws(vertexCounts.data(), batch.count, plan);

    // Its property sheet serves every call of the batch, so the merged nodes need equal
    // properties.
    const RenderNode& first = queue.GetNode(batch.instances[0].nodeIndex);
    dynamic_array<GeometryJobInstruction> instructions(kMemTempAlloc);
    // The plan closes a call at its 128th batch, so the list does not grow beyond this.
    instructions.reserve(kBatchesPerCall);
    for (const SpriteDrawPlan::Call& call : plan.calls)
    {
        const uint32_t fence = device.AllocateGeometryJobFence();
        instructions.clear();
        uint32_t callIndices = 0;
        for (uint32_t b = call.firstBatch; b < call.firstBatch + call.batchCount; ++b)
        {
            const SpriteDrawPlan::Batch& planned = plan.batches[b];
            SpriteBatch* record = QORVA_NEW(SpriteBatch, kMemTempJobAlloc)();
            // The null pointers are what the job tests for when no output memory was provided.
            record->output = GeometryJobOutput{};
            record->startVertex = planned.startVertex;
            record->entryCount = planned.entryCount;
            uint32_t batchIndices = 0;
            for (uint32_t e = 0; e < planned.entryCount; ++e)
            {
                // Two steps of indirection: the plan's entry gives the position in the batch's
                // instances, and the instance gives the node.
                const RenderNode& node = queue.GetNode(batch.instances[plan.entries[planned.firstEntry + e]].nodeIndex);
                const SpriteRenderNodeData& data = *static_cast<const SpriteRenderNodeData*>(node.drawData);
                record->entries[e] = SpriteBatchEntry{data.geometry, data.color, kSpriteChannelMasks[format],
                                                      FlippedMatrix(node.rendererData.m_TransformInfo.worldMatrix, data.flipX != 0, data.flipY != 0)};
                batchIndices += uint32_t(data.geometry->indices.size());
            }
            GeometryJobInstruction instruction = {};
            instruction.fence = fence;
            instruction.output = &record->output;
            instruction.stride = stride;
            instruction.vertexCount = planned.vertexCount;
            instruction.indexCount = batchIndices;
            instructions.push_back(instruction);
            callIndices += batchIndices;
        }
        if (instructions.empty())
            continue;
        DynamicVBOChunkHandle chunk;
        device.ScheduleDynamicVBOGeometryJobs(FillSpriteBatchJob, instructions.data(), uint32_t(instructions.size()), kPrimitiveTriangles,
                                              &chunk);
        // Comes after all batches of the call are scheduled under this fence and before the draw
        // that reads their output.
        device.EndGeometryJob(fence);
        ApplyNodeProperties(device, first);
        // Covers the whole call and starts at zero, because the jobs already added the base vertex
        // to the indices. Two sprites of 4 vertices and 6 indices give counts of 8 and 12.
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangles;
        range.vertexCount = call.vertexCount;
        range.indexCount = callIndices;
        device.GetDynamicVBO().DrawChunk(chunk, *channels, kSpriteChannelMasks[format], declaration, &range, 1);
    }
}
