/*
 * Builds and maintains the triangle mesh with which a rectangle of a texture is drawn.
 * Sprite::Initialize turns the rectangle and pivot into positions around the pivot, either as a
 * plain quad or through GenerateSpriteMesh, and records in uvTransform how a position maps back to
 * a texel. UVs follow separately: uvsOutOfDate marks them stale, and UpdateUVs recomputes them
 * from positions once the texture resolves. The mesh lives in a reference-counted block that
 * others may hold, so writers call UnshareData before they take the block to change it. The
 * outline code goes the other way, from pixels or from a finished mesh to closed point loops.
 */
#include "Textures/Sprite.h"

#include "Foundation/Containers/DenseHashMap.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/Geometry/OutlineGenerator.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cmath>
#include <new>

IMPLEMENT_OBJECT_CLASS(Sprite, "Sprite", false, false)

// ---------------------------------------------------------------------------------------------
// Geometry block

SpriteRenderGeometry::SpriteRenderGeometry() : m_RefCount(1), vertices(kMemDynamicArray), indices(kMemDynamicArray) {}

// The new block starts with a count of 1, which belongs to the caller and must be given back with
// Release.
SpriteRenderGeometry* SpriteRenderGeometry::Create()
{
    void* memory = QORVA_MALLOC_ALIGNED(kMemSprites, sizeof(SpriteRenderGeometry), 16);
    // Placement new into labelled, 16-byte aligned memory means that a plain delete would not
    // match; Release runs the destructor and frees with the same label instead.
    return new (memory) SpriteRenderGeometry();
}

SpriteRenderGeometry* SpriteRenderGeometry::Clone() const
{
    // The copy comes from Create, so it starts with its own count of 1, however many holders the
    // source block has.
    SpriteRenderGeometry* copy = Create();
    copy->vertices.assign(vertices.begin(), vertices.end());
    copy->indices.assign(indices.begin(), indices.end());
    return copy;
}

void SpriteRenderGeometry::Release() const
{
    // fetch_sub returns the value before the subtraction, so 1 means this call dropped the last
    // reference. The acquire-release order makes the other holders' earlier accesses complete
    // before the block is destroyed here.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SpriteRenderGeometry* self = const_cast<SpriteRenderGeometry*>(this);
        self->~SpriteRenderGeometry();
        QORVA_FREE(kMemSprites, self);
    }
}

// ---------------------------------------------------------------------------------------------
// Render data

SpriteRenderData::SpriteRenderData()
    : textureRect(0, 0, 0, 0), textureRectOffset(0, 0), settingsRaw(0), uvTransform(1, 0, 1, 0), uvsOutOfDate(true),
      m_Geometry(SpriteRenderGeometry::Create())
{
}

// Gives up only this object's reference; a block that is still held elsewhere outlives the render
// data.
SpriteRenderData::~SpriteRenderData()
{
    if (m_Geometry != nullptr)
        m_Geometry->Release();
}

// The returned pointer is borrowed. A later UnshareData may put another block in its place, so
// fetch the pointer after unsharing and don't keep it across calls that change the mesh.
SpriteRenderGeometry* SpriteRenderData::AcquireRenderGeometry()
{
    if (m_Geometry == nullptr)
        m_Geometry = SpriteRenderGeometry::Create();
    return m_Geometry;
}

// A count of 1 means that this object is the sole holder and may write in place. With a count of
// 3, the data moves to a fresh block and the old one stays with its two other holders.
void SpriteRenderData::UnshareData()
{
    if (m_Geometry == nullptr || m_Geometry->GetRefCount() == 1)
        return;
    // The clone is taken before the release, because the other holders may let go in the meantime
    // and this release could then free the source.
    SpriteRenderGeometry* copy = m_Geometry->Clone();
    m_Geometry->Release();
    m_Geometry = copy;
}

// Builds two triangles that cover the whole rectangle and sets the matching uvTransform. The UVs
// are left at zero, so the caller has to mark them out of date.
void SpriteRenderData::GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits)
{
    UnshareData();
    SpriteRenderGeometry& geometry = *AcquireRenderGeometry();
    const float hw = rect.width * 0.5f;
    const float hh = rect.height * 0.5f;
    const float ox = offset.x;
    const float oy = offset.y;
    const float p = pixelsToUnits;
    // Inverts the corner formula below. For rect (10, 20, 64, 32), offset (0, -16) and 100 pixels
    // per unit this gives (100, 42, 100, 20); the top edge lies at y = (16 + 16) / 100 = 0.32 and
    // maps back to texel 0.32 × 100 + 20 = 52, the rectangle's top.
    uvTransform = Vector4f(p, rect.x + hw + ox, p, rect.y + hh + oy);
    const Vector3f corners[4] = {Vector3f((-hw - ox) / p, (hh - oy) / p, 0.0f), Vector3f((hw - ox) / p, (hh - oy) / p, 0.0f),
                                 Vector3f((-hw - ox) / p, (-hh - oy) / p, 0.0f), Vector3f((hw - ox) / p, (-hh - oy) / p, 0.0f)};
    geometry.vertices.resize_uninitialized(4);
    for (int i = 0; i < 4; ++i)
    {
        geometry.vertices[i].pos = corners[i];
        geometry.vertices[i].uv = Vector2f(0, 0);
    }
    // The corners are top left, top right, bottom left and bottom right, so both triangles run
    // clockwise and share the edge between 1 and 2.
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    geometry.indices.assign(quad, quad + 6);
}

// Replaces positions only and relies on the uvTransform and textureRect already stored. The
// indices still belong to the old mesh until SetIndices runs, so the two calls go together.
void SpriteRenderData::SetVertices(const Vector2f* points, int count, const Sprite& sprite)
{
    UnshareData();
    SpriteRenderGeometry& geometry = *AcquireRenderGeometry();
    const Rectf& rect = sprite.GetRect();
    const Vector2f& offset = sprite.GetOffset();
    const float p = sprite.GetPixelsToUnits();
    geometry.vertices.resize_uninitialized(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
    {
        SpriteVertex& v = geometry.vertices[size_t(i)];
        // Half the size plus the offset is the pivot measured from the lower-left corner. For a
        // width of 64 and an offset of -32 the pivot is at 0, so a point at x = 50 with 100 pixels
        // per unit lands at 0.5.
        v.pos = Vector3f((points[i].x - (rect.width * 0.5f + offset.x)) / p, (points[i].y - (rect.height * 0.5f + offset.y)) / p, 0.0f);
        v.uv = Vector2f(0, 0);  // until the texture resolves
    }
    if (const Texture2D* tex = texture)
    {
        CalculateSpriteUVs(geometry.vertices, *tex, sprite.GetPivot(), rect, uvTransform, textureRect, textureRectOffset,
                           GetPackingRotation());
        // The UVs were just computed from the new positions, so the next unforced UpdateUVs has
        // nothing to do.
        uvsOutOfDate = false;
    }
}

// Writes into the block without unsharing it; Transfer has already made it private before it
// reads. An empty mesh passes the test, while 5 indices, or an index of 4 with 4 vertices, drop
// it.
void SpriteRenderData::DropInvalidLoadedGeometry()
{
    SpriteRenderGeometry& geometry = *AcquireRenderGeometry();
    const size_t vertexCount = geometry.vertices.size();
    bool valid = geometry.indices.size() % 3 == 0;
    for (size_t i = 0; valid && i < geometry.indices.size(); ++i)
        valid = geometry.indices[i] < vertexCount;
    if (valid)
        return;
    ErrorString(Format("Sprite mesh dropped: its %d indices reference vertices beyond its %d vertices or do not form triangles.",
                       int(geometry.indices.size()), int(vertexCount)));
    // Both arrays go together, so no index is left without its vertex.
    geometry.vertices.clear_dealloc();
    geometry.indices.clear_dealloc();
}

// Checks nothing but a negative count, which becomes an empty list. OverrideGeometry tests the
// indices against the vertex count before it gets here.
void SpriteRenderData::SetIndices(const uint16_t* source, int count)
{
    UnshareData();
    SpriteRenderGeometry& geometry = *AcquireRenderGeometry();
    geometry.indices.assign(source, source + std::max(count, 0));
}

void SpriteRenderData::UpdateUVs(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!uvsOutOfDate && !force)
        return;
    const Texture2D* tex = texture;
    if (tex == nullptr)
        return;  // the flag stays set until the texture resolves
    // UVs are part of the shared block, so even a pure UV refresh needs a private copy before it
    // writes.
    UnshareData();
    CalculateSpriteUVs(AcquireRenderGeometry()->vertices, *tex, pivot, rect, uvTransform, textureRect, textureRectOffset,
                       GetPackingRotation());
    uvsOutOfDate = false;
}

void CalculateSpriteUVs(dynamic_array<SpriteVertex>& vertices, const Texture2D& texture, const Vector2f& pivot, const Rectf& rect,
                        const Vector4f& uvTransform, const Rectf& textureRect, const Vector2f& textureRectOffset, int packingRotation)
{
    // The rotation field is four bits wide and can hold up to 15, but only 0 to 4 have a mapping.
    // This test is also what lets the default case below stand for the 90 degree rotation alone.
    if (packingRotation < kSpritePackingRotationNone || packingRotation > kSpritePackingRotationRotate90)
        return;
    const float W = float(texture.GetGPUWidth());
    const float H = float(texture.GetGPUHeight());
    // uvTransform.y is the pivot's texel, so taking off the pivot's distance from the left edge
    // gives the rectangle's left edge, and adding the offset gives that of textureRect. The flips
    // need these edges.
    const float left = uvTransform.y - rect.width * pivot.x + textureRectOffset.x;
    const float right = left + textureRect.width;
    const float bottom = uvTransform.w - rect.height * pivot.y + textureRectOffset.y;
    const float top = bottom + textureRect.height;
    const float L = left / W, R = right / W, B = bottom / H, T = top / H;
    for (SpriteVertex& v : vertices)
    {
        const float u = (v.pos.x * uvTransform.x + uvTransform.y) / W;
        const float w = (v.pos.y * uvTransform.z + uvTransform.w) / H;
        switch (packingRotation)
        {
            case kSpritePackingRotationNone: v.uv = Vector2f(u, w); break;
            // L + R - u mirrors inside the texture rectangle. With edges at texels 10 and 74,
            // texel 10 becomes 74 and texel 30 becomes 54, so the result stays within the same
            // area.
            case kSpritePackingRotationFlipHorizontal: v.uv = Vector2f(L + R - u, w); break;
            case kSpritePackingRotationFlipVertical: v.uv = Vector2f(u, B + T - w); break;
            case kSpritePackingRotationRotate180: v.uv = Vector2f(L + R - u, B + T - w); break;
            default:
                // The quarter turn swaps the position's axes before the transform is applied: y
                // picks the column and x picks the row.
                v.uv = Vector2f((v.pos.y * uvTransform.x + uvTransform.y) / W, (v.pos.x * uvTransform.z + uvTransform.w) / H);
                break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Sprite

Sprite::Sprite(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Rect(0, 0, 0, 0), m_Offset(0, 0), m_Border(0, 0, 0, 0), m_Pivot(0, 0), m_PixelsToUnits(100.0f),
      m_Extrude(0), m_IsPolygon(false)
{
}

Sprite::~Sprite() {}

void Sprite::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Not forced, because reading the render data has already set the flag. If the texture doesn't
    // resolve yet, the flag stays set for a later call.
    m_RD.UpdateUVs(false, m_Pivot, m_Rect);
}

void Sprite::MainThreadCleanup()
{
    // Every renderer that caches this sprite forgets it; the list is left empty.
    while (!m_Users.empty())
    {
        ListNode<SpriteUser>* node = m_Users.First();
        SpriteUser* user = node->GetData();
        // The node is unlinked before the callback, so the loop ends even if ClearSpriteCache does
        // nothing to the list.
        node->RemoveFromList();
        if (user != nullptr)
            user->ClearSpriteCache();
    }
    Super::MainThreadCleanup();
}

// Sets every input of the mesh first, then the mesh, then textureRect and its offset, which depend
// on the mesh bounds. UVs are not computed here, only flagged as stale.
void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, unsigned extrude, int meshType,
                        const Vector4f& border, float detail, bool isPolygon, const SpriteOutlines* outlines)
{
    m_Rect = rect;
    m_Pivot = pivot;
    m_PixelsToUnits = pixelsToUnits;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = isPolygon;
    const float centerX = rect.width * 0.5f + rect.x;
    const float centerY = rect.height * 0.5f + rect.y;
    // The offset is the pivot's distance from the rectangle's centre in pixels: a width of 64
    // gives -32 for pivot 0, 0 for pivot 0.5 and 32 for pivot 1.
    m_Offset = Vector2f((rect.x + rect.width * pivot.x) - centerX, (rect.y + rect.height * pivot.y) - centerY);
    m_RD.texture = texture;

    const SharedTextureData* pixels = texture != nullptr ? texture->GetSharedData() : nullptr;
    const bool hasPixels = pixels != nullptr && pixels->HasData();
    // Polygon sprites skip the size and pixel tests. Otherwise both sides must reach 32 pixels, so
    // a 64 × 20 rectangle gets the quad even when a tight mesh was asked for.
    const bool tight = isPolygon || (meshType == kSpriteMeshTypeTight && rect.width >= 32.0f && rect.height >= 32.0f && hasPixels);
    if (tight)
    {
        // Unsharing comes before the reference is taken; GenerateSpriteMesh swaps new arrays into
        // this block, which must not be one that others hold.
        m_RD.UnshareData();
        SpriteRenderGeometry& geometry = *m_RD.AcquireRenderGeometry();
        // A local copy, because the generator takes the outlines through a writable pointer and
        // fills them with the traced contours when it traces. The caller's list stays as it was.
        SpriteOutlines given(kMemTempAlloc);
        if (outlines != nullptr)
            for (const dynamic_array<Vector2f>& outline : *outlines)
            {
                given.push_back(dynamic_array<Vector2f>(kMemTempAlloc));
                given.back().assign(outline.begin(), outline.end());
            }
        Rectf meshRect(0, 0, 0, 0);
        GenerateSpriteMesh(texture != nullptr ? texture->GetInstanceID() : 0, pixelsToUnits, m_Rect, m_Offset, detail, 0, true, m_Extrude, 1,
                           isPolygon, &given, &geometry.vertices, &geometry.indices, &meshRect, &m_RD.uvTransform);
        // The mesh bounds are relative to the rectangle's corner, so they are moved into texture
        // pixels here.
        m_RD.textureRect = Rectf(rect.x + meshRect.x, rect.y + meshRect.y, meshRect.width, meshRect.height);
        m_RD.SetMeshType(kSpriteMeshTypeTight);
        if (geometry.vertices.size() > 65535)
        {
            // 16-bit indices and the draw limits hold no more; the sprite keeps its rectangle.
            ErrorStringObject(Format("Sprite '%s': the generated mesh has %d vertices, more than 65535; the sprite rectangle is used instead.",
                                     GetName(), int(geometry.vertices.size())),
                              this);
            // This also overwrites the uvTransform that the generator set, keeping it in step with
            // the quad's positions.
            m_RD.GenerateQuadMesh(m_Rect, m_Offset, pixelsToUnits);
            m_RD.textureRect = m_Rect;
        }
    }
    else
    {
        m_RD.GenerateQuadMesh(m_Rect, m_Offset, pixelsToUnits);
        m_RD.textureRect = m_Rect;
        // Stores the type that was asked for, not the shape that was made. A tight request that
        // fell back to the quad still answers true in HasTightMesh, so scripts may replace its
        // geometry.
        m_RD.SetMeshType(meshType & 1);
    }
    m_RD.uvsOutOfDate = true;
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - m_Rect.x, m_RD.textureRect.y - m_Rect.y);
}

// Every check runs before the first change, which is how a refusal leaves the old mesh whole.
// Points on the rectangle's edges are accepted, and with 65535 vertices the highest valid index is
// 65534.
bool Sprite::OverrideGeometry(const Vector2f* vertices, int vertexCount, const uint16_t* indices, int indexCount)
{
    const int kMaxVertices = 65535;
    if (vertexCount > kMaxVertices)
    {
        ErrorStringObject(Format("Vertex array is too large. A sprite mesh may not have more than %d vertices.", kMaxVertices), this);
        return false;
    }
    if (indexCount % 3 != 0)
    {
        ErrorStringObject("Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.", this);
        return false;
    }
    for (int i = 0; i < indexCount; ++i)
        if (int(indices[i]) >= vertexCount)
        {
            ErrorStringObject(Format("Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: %d, "
                                     "VertexCount: %d.",
                                     indexCount, vertexCount),
                              this);
            return false;
        }
    for (int i = 0; i < vertexCount; ++i)
    {
        const Vector2f& v = vertices[i];
        if (v.x < 0.0f || v.y < 0.0f || v.x > m_Rect.width || v.y > m_Rect.height)
        {
            ErrorStringObject(
                Format("Invalid vertex array. Some vertices are outside of the Sprite rectangle: (%f, %f).", m_Rect.width, m_Rect.height),
                this);
            return false;
        }
    }
    m_RD.SetVertices(vertices, vertexCount, *this);
    m_RD.SetIndices(indices, indexCount);
    return true;
}

bool Sprite::OverrideGeometryFromScript(const Vector2f* vertices, int vertexCount, const uint16_t* indices, int indexCount)
{
    if (!HasTightMesh())
    {
        ErrorStringObject(Format("Not allowed to override geometry on sprite '%s'", GetName()), this);
        return false;
    }
    return OverrideGeometry(vertices, vertexCount, indices, indexCount);
}

// The box is given in units as centre and half size, with a half depth of 0.1 so that a flat
// sprite still has volume.
AABB Sprite::CalculateBounds(const Vector2f& offset, bool flipX, bool flipY) const
{
    const float p = m_PixelsToUnits;
    const float hw = m_Rect.width / p * 0.5f;
    const float hh = m_Rect.height / p * 0.5f;
    const float ox = m_Offset.x / p;
    const float oy = m_Offset.y / p;
    float left = offset.x - (ox + hw);
    float right = hw - ox + offset.x;
    float bottom = offset.y - (oy + hh);
    float top = hh - oy + offset.y;
    if (flipX)
    {
        // Mirrors around zero, after the offset was added, so the offset is mirrored too. A span
        // from 0 to 0.64 becomes -0.64 to 0; the edges trade places so that left stays the
        // smaller.
        const float l = -right, r = -left;
        left = l;
        right = r;
    }
    if (flipY)
    {
        const float b = -top, t = -bottom;
        bottom = b;
        top = t;
    }
    // The corners (left, top, 0.1) and (right, bottom, -0.1).
    const Vector3f a(left, top, 0.1f);
    const Vector3f b(right, bottom, -0.1f);
    // Sorting per axis is needed because a has the larger y and z, and it keeps the half sizes
    // from going negative.
    const Vector3f minimum(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    const Vector3f maximum(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// The empty margins in the order left, bottom, right, top. For a 64 × 64 rectangle whose texture
// part is 50 × 40 at offset (5, 3) they are 5, 3, 9 and 21.
Vector4f Sprite::GetPadding() const
{
    const SpriteRenderData& rd = m_RD;
    return Vector4f(rd.textureRectOffset.x, rd.textureRectOffset.y, m_Rect.width - (rd.textureRectOffset.x + rd.textureRect.width),
                    m_Rect.height - (rd.textureRectOffset.y + rd.textureRect.height));
}

namespace
{
// The reciprocal texel sizes the UV rectangles are measured in; false when the texture is gone.
bool SpriteUVScale(const Texture2D* texture, float& sx, float& sy)
{
    // sx and sy stay unset on this path, so callers must test the result before using them.
    if (texture == nullptr)
        return false;
    const bool unscaled = texture->IsUnscaledTextureUploaded();
    const float W = float(unscaled ? texture->GetDataWidth() : texture->GetGPUWidth());
    const float H = float(unscaled ? texture->GetDataHeight() : texture->GetGPUHeight());
    sx = 1.0f / W;
    sy = 1.0f / H;
    return true;
}
}  // namespace

Vector4f Sprite::GetOuterUV() const
{
    float sx, sy;
    if (!SpriteUVScale(m_RD.texture, sx, sy))
        return Vector4f(0, 0, 1, 1);
    const Rectf& r = m_RD.textureRect;
    // Packed as left, bottom, right, top, so z and w are edges and not a size.
    return Vector4f(r.x * sx, r.y * sy, (r.x + r.width) * sx, (r.y + r.height) * sy);
}

Vector4f Sprite::GetInnerUV() const
{
    float sx, sy;
    if (!SpriteUVScale(m_RD.texture, sx, sy))
        return Vector4f(0, 0, 1, 1);
    const Rectf& r = m_RD.textureRect;
    const Vector4f padding = GetPadding();
    // The border is measured from the full rectangle but r starts after the padding, so the
    // padding is taken off. A border of 12 with a padding of 5 lies 7 pixels inside r, which is 12
    // inside the full rectangle.
    const float left = r.x + m_Border.x - padding.x;
    const float bottom = r.y + m_Border.y - padding.y;
    const float right = r.x + r.width - (m_Border.z - padding.z);
    const float top = r.y + r.height - (m_Border.w - padding.w);
    return Vector4f(left * sx, bottom * sy, right * sx, top * sy);
}

Vector2f Sprite::GetPivotInPixels() const
{
    return Vector2f(m_Rect.width * 0.5f + m_Offset.x, m_Rect.height * 0.5f + m_Offset.y);
}

// Only sets flags; each sprite's UVs change at its next UpdateUVs with a resolved texture.
void Sprite::MarkAllUVsDirty()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDSprite, sprites, false);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->m_RD.uvsOutOfDate = true;
}

// Pass an empty list for a sprite that isn't a polygon: GenerateSpriteMesh takes a filled one as
// its input and traces nothing.
void Sprite::GenerateOutline(float detail, uint8_t alphaTolerance, bool holeDetection, SpriteOutlines& outlines, int extrude)
{
    if (m_IsPolygon)
    {
        SpriteRenderGeometry* geometry = m_RD.AcquireRenderGeometry();
        outlines.resize_initialized(1, dynamic_array<Vector2f>(kMemDynamicArray));
        // The extra reference keeps the block alive while its arrays are read. Mesh positions are
        // already in units around the pivot, so this branch returns without the scaling done
        // below.
        geometry->AddRef();
        SpriteMeshToOutline(geometry->indices, geometry->vertices, outlines[0]);
        geometry->Release();
        return;
    }
    const unsigned useExtrude = extrude < 0 ? m_Extrude : unsigned(extrude);
    const Texture2D* texture = m_RD.texture;
    // When the texture doesn't resolve, the stored instance ID is passed on, so the generator
    // makes its own attempt to find it.
    GenerateSpriteMesh(texture != nullptr ? texture->GetInstanceID() : m_RD.texture.GetInstanceID(), m_PixelsToUnits, m_Rect, m_Offset, detail,
                       alphaTolerance, holeDetection, useExtrude, 1, true, &outlines, nullptr, nullptr, nullptr, nullptr);
    const float scale = 1.0f / m_PixelsToUnits;
    // Traced points come back in pixels around the pivot; dividing by the pixels per unit brings
    // them to the same space as the mesh positions.
    for (dynamic_array<Vector2f>& outline : outlines)
        for (Vector2f& point : outline)
            point = point * scale;
}

// ---------------------------------------------------------------------------------------------
// Mesh and outline generation

void GenerateSpriteMesh(int textureInstanceID, float pixelsToUnits, const Rectf& rect, const Vector2f& offset, float detail,
                        uint8_t alphaTolerance, bool holeDetection, unsigned extrude, int mode, bool useGivenOutlines,
                        SpriteOutlines* outlines, dynamic_array<SpriteVertex>* vertices, dynamic_array<uint16_t>* indices,
                        Rectf* meshRect, Vector4f* uvTransform)
{
    // Outputs are written as the steps succeed, so an early return leaves the remaining ones as
    // the caller set them.
    const Texture2D* texture = PPtr<Texture2D>::FromInstanceID(textureInstanceID).Dereference();
    if (texture == nullptr)
        return;
    const int W = texture->GetDataWidth();
    const int H = texture->GetDataHeight();
    const int x0 = int(std::floor(rect.x));
    const int y0 = int(std::floor(rect.y));
    const int right = int(std::ceil(rect.x + rect.width));
    const int top = int(std::ceil(rect.y + rect.height));
    // Rounding outwards may pass the texture's edge by one pixel, which is allowed here and cut
    // off below. With W = 256, a right edge of 256.5 rounds to 257 and is clamped to 256; 258 is
    // refused.
    if (x0 < 0 || y0 < 0 || right > W + 1 || top > H + 1)
        return;
    const int x1 = std::min(right, W);
    const int y1 = std::min(top, H);
    const int cw = x1 - x0;
    const int ch = y1 - y0;
    // For a rectangle on whole pixels, cx and cy are the pivot measured from the block's
    // lower-left corner. Rect (10, 20, 64, 32) with offset (0, -16) gives (32, 0).
    const float cx = float(cw) * 0.5f + offset.x - (rect.x - float(x0));
    const float cy = float(ch) * 0.5f + offset.y - (rect.y - float(y0));
    // Written before any tracing, so it is set even if the pixels can't be read later.
    if (uvTransform != nullptr)
        *uvTransform = Vector4f(pixelsToUnits, cx + rect.x, pixelsToUnits, cy + rect.y);

    OutlineGenerator tracer;
    if (useGivenOutlines && outlines != nullptr && !outlines->empty())
    {
        // Given outlines are relative to the block's centre.
        for (const dynamic_array<Vector2f>& given : *outlines)
        {
            tracer.GetContours().push_back(OutlineContour());
            OutlineContour& contour = tracer.GetContours().back();
            for (const Vector2f& p : given)
                contour.m_Points.push_back(ContourPoint(p.x + float(cw) * 0.5f, p.y + float(ch) * 0.5f));
            // The size and bounds are set once the points are in; GetBounds is asked for the mesh
            // rectangle at the end.
            contour.SetSize(cw, ch);
            contour.UpdateBounds();
        }
    }
    else
    {
        if (cw <= 0 || ch <= 0)
            return;
        dynamic_array<ColorRGBA32> whole(kMemDefault);
        whole.resize_uninitialized(size_t(W) * size_t(H));
        if (!texture->GetPixels32(0, whole.data(), int(whole.size())))
        {
            ErrorString("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?");
            return;
        }
        dynamic_array<ColorRGBA32> block(kMemDefault);
        block.resize_uninitialized(size_t(cw) * size_t(ch));
        // Cuts the block out row by row, as its rows are cw pixels long while those of the texture
        // are W.
        for (int y = 0; y < ch; ++y)
            std::copy(whole.data() + size_t(y0 + y) * size_t(W) + size_t(x0), whole.data() + size_t(y0 + y) * size_t(W) + size_t(x0 + cw),
                      block.data() + size_t(y) * size_t(cw));
        // The full-size copy is released before tracing starts, so the two stages don't add up in
        // memory.
        whole.clear_dealloc();
        // Detail and reduction run opposite ways: 1 gives 0, 0.25 gives 0.75, and values above 1
        // count as 1. A negative detail is passed to the tracer unchanged.
        const float reduction = detail >= 0.0f ? 1.0f - std::min(detail, 1.0f) : detail;
        // The tracer gets an extrude from 1 to 32: 0 becomes 1 and 40 becomes 32.
        const int tracerExtrude = extrude == 0 ? 1 : int(std::min(extrude, 32u));
        tracer.Generate(block.data(), cw, ch, reduction, alphaTolerance, holeDetection, tracerExtrude, 1.0f, mode);
        if (outlines != nullptr)
        {
            outlines->resize_initialized(size_t(tracer.GetContourCount()), dynamic_array<Vector2f>(kMemDynamicArray));
            for (int i = 0; i < tracer.GetContourCount(); ++i)
            {
                OutlineContour path;
                tracer.GetContour(i, path);
                dynamic_array<Vector2f> points(kMemDynamicArray);
                points.reserve(path.m_Points.size());
                for (const ContourPoint& p : path.m_Points)
                    points.push_back(Vector2f(p.x - cx, p.y - cy));
                (*outlines)[size_t(i)].swap(points);
            }
        }
    }

    if (vertices != nullptr)
    {
        dynamic_array<Vector2f> triangleVertices(kMemTempAlloc);
        dynamic_array<uint16_t> triangleIndices(kMemTempAlloc);
        // Runs for given and traced contours alike. If no triangles come out, the caller's old
        // vertices and indices stay in place.
        tracer.Tessellate(triangleVertices, triangleIndices, !useGivenOutlines);
        if (!triangleIndices.empty())
        {
            // Reversed: the last triangle first, each with its winding flipped.
            dynamic_array<uint16_t> reversed(kMemDynamicArray);
            reversed.resize_uninitialized(triangleIndices.size());
            for (size_t i = 0; i < triangleIndices.size(); ++i)
                reversed[i] = triangleIndices[triangleIndices.size() - 1 - i];
            dynamic_array<SpriteVertex> out(kMemDynamicArray);
            out.resize_uninitialized(triangleVertices.size());
            for (size_t i = 0; i < triangleVertices.size(); ++i)
            {
                // Subtracting the pivot and dividing gives units: a block x of 40 with cx = 32 and
                // 100 pixels per unit becomes 0.08.
                out[i].pos = Vector3f((triangleVertices[i].x - cx) / pixelsToUnits, (triangleVertices[i].y - cy) / pixelsToUnits, 0.0f);
                out[i].uv = Vector2f(0, 0);
            }
            vertices->swap(out);
            if (indices != nullptr)
                indices->swap(reversed);
        }
    }
    if (meshRect != nullptr)
    {
        Rectf bounds;
        *meshRect = tracer.GetBounds(bounds) ? bounds : Rectf(0, 0, float(cw), float(ch));
    }
}

namespace
{
// An edge between two vertex numbers. Hash and equality ignore its direction, while the stored a
// and b keep it for the chaining.
struct SpriteEdgeKey
{
    int32_t a, b;
};
struct SpriteEdgeHash
{
    size_t operator()(const SpriteEdgeKey& k) const
    {
        const uint32_t lo = uint32_t(std::min(k.a, k.b));
        const uint32_t hi = uint32_t(std::max(k.a, k.b));
        // Ordering the pair first makes equal edges hash alike, as the map requires: (3, 7) and
        // (7, 3) both give 7 | (3 << 16) = 196615.
        return size_t(hi | (lo << 16));
    }
};
struct SpriteEdgeEqual
{
    bool operator()(const SpriteEdgeKey& x, const SpriteEdgeKey& y) const
    {
        return (x.a == y.a && x.b == y.b) || (x.a == y.b && x.b == y.a);
    }
};
typedef DenseHashMap<SpriteEdgeKey, int32_t, SpriteEdgeHash, SpriteEdgeEqual, kMemTempAlloc> SpriteEdgeCountMap;

void AddOutlineEdge(int a, int b, SpriteEdgeCountMap& edges)
{
    // A new edge keeps the orientation it was first seen in.
    std::pair<SpriteEdgeCountMap::iterator, bool> inserted = edges.insert(SpriteEdgeCountMap::value_type(SpriteEdgeKey{a, b}, 1));
    if (!inserted.second)
        ++inserted.first->second;
}
}  // namespace

void SpriteMeshToOutline(const dynamic_array<uint16_t>& indices, const dynamic_array<SpriteVertex>& vertices, dynamic_array<Vector2f>& outline)
{
    SpriteEdgeCountMap edges;
    // The map reserves one key to mark free slots. Indices are 16-bit and unsigned, so no real
    // edge can be (-1, -1).
    edges.set_empty_key(SpriteEdgeKey{-1, -1});
    // Counts how many triangles use each edge; those used once form the boundary. For the quad 0 1
    // 2, 2 1 3 the edge 1-2 is counted twice and drops out, leaving 0→1, 1→3, 3→2 and 2→0.
    for (size_t t = 0; t + 3 <= indices.size(); t += 3)
    {
        AddOutlineEdge(indices[t], indices[t + 1], edges);
        AddOutlineEdge(indices[t + 1], indices[t + 2], edges);
        AddOutlineEdge(indices[t + 2], indices[t], edges);
    }
    dynamic_array<SpriteEdgeKey> boundary(kMemTempAlloc);
    for (SpriteEdgeCountMap::const_iterator it = edges.begin(); it != edges.end(); ++it)
        if (it->second == 1)
            boundary.push_back(it->first);
    // Chains the edges: each next edge starts where the previous one ends, as far as they connect.
    const size_t n = boundary.size();
    for (size_t j = 1; j < n; ++j)
    {
        const int32_t t = boundary[j - 1].b;
        // If no remaining edge starts at t, the edge already at j begins a new run, so separate
        // loops end up one after the other in the same list. The search is quadratic in the number
        // of boundary edges.
        for (size_t k = j; k < n; ++k)
            if (boundary[k].a == t)
            {
                std::swap(boundary[j], boundary[k]);
                break;
            }
    }
    outline.clear_dealloc();
    outline.reserve(n);
    for (size_t j = 0; j < n; ++j)
    {
        // Only each edge's start is emitted, so a closed loop doesn't repeat its first point; the
        // quad above yields four points. An index without a vertex yields the origin.
        const int32_t index = boundary[j].a;
        const Vector3f p = size_t(index) < vertices.size() ? vertices[size_t(index)].pos : Vector3f(0, 0, 0);
        outline.push_back(Vector2f(p.x, p.y));
    }
}

// ---------------------------------------------------------------------------------------------

namespace
{
void RegisterSpriteClassAndRedirects()
{
    Sprite::RegisterClassA();
    RegisterTransferRedirects<Sprite>();
}
}  // namespace

void RegisterSpriteClass()
{
    RegisterInitializeClassCallback(kClassIDSprite, RegisterSpriteClassAndRedirects, nullptr, nullptr, nullptr);
}
