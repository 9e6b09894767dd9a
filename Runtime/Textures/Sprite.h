#pragma once
// Sprite (class id 213): a rectangle of a Texture2D with a pivot, a pixels-to-units scale, a
// nine-slice border and a small triangle mesh over the visible part of the rectangle. The mesh
// lives in a reference-counted SpriteRenderGeometry block shared with the render nodes that draw
// it; every change goes through copy-on-write, so a block a node holds never changes.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Geometry/AABB.h"
#include "Math/Rect.h"
#include "Math/Vector2.h"
#include "Math/Vector4.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferPPtr.h"
#include "Textures/Texture2D.h"

#include <atomic>
#include <cstdint>

// One mesh vertex: the position in world units around the pivot (z is 0) and its UV. Only the
// position is stored (version 2); version 1 data also holds the UV, which is read and replaced.
struct SpriteVertex
{
    Vector3f pos = Vector3f(0, 0, 0);
    Vector2f uv = Vector2f(0, 0);

    DECLARE_SERIALIZE(SpriteVertex)
};

template<class TransferFunction>
void SpriteVertex::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(pos, "pos");
    if (transfer.IsOldVersion(1))
        transfer.Transfer(uv, "uv");
}

// The drawable mesh of a sprite, shared by reference count between the sprite and the render
// nodes that draw it; the holder that drops the last reference frees it (label "Sprites").
class SpriteRenderGeometry
{
public:
    virtual ~SpriteRenderGeometry() {}

    static SpriteRenderGeometry* Create();
    // A private copy with one reference.
    SpriteRenderGeometry* Clone() const;
    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() const;
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

private:
    SpriteRenderGeometry();
    mutable std::atomic<int32_t> m_RefCount;

public:
    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices;  // three per triangle
};

// The closed outlines exchanged with the mesh generator, one loop per element.
typedef dynamic_array<dynamic_array<Vector2f> > SpriteOutlines;

// The packing and mesh bits of SpriteRenderData::settingsRaw.
enum SpritePackingRotation
{
    kSpritePackingRotationNone = 0,
    kSpritePackingRotationFlipHorizontal = 1,
    kSpritePackingRotationFlipVertical = 2,
    kSpritePackingRotationRotate180 = 3,
    kSpritePackingRotationRotate90 = 4
};
enum SpriteMeshType
{
    kSpriteMeshTypeFullRect = 0,
    kSpriteMeshTypeTight = 1
};

class Sprite;

class SpriteRenderData
{
public:
    SpriteRenderData();
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset;
    uint32_t settingsRaw;
    Vector4f uvTransform;  // texel x = pos.x × x + y, texel y = pos.y × z + w
    bool uvsOutOfDate;

    bool IsPacked() const { return (settingsRaw & 1u) != 0; }
    int GetPackingMode() const { return int((settingsRaw >> 1) & 1u); }
    int GetPackingRotation() const { return int((settingsRaw >> 2) & 0xFu); }
    int GetMeshType() const { return int((settingsRaw >> 6) & 1u); }
    void SetMeshType(int type) { settingsRaw = (settingsRaw & ~(1u << 6)) | (uint32_t(type & 1) << 6); }

    // The geometry block (made empty when there is none); no reference is added.
    SpriteRenderGeometry* AcquireRenderGeometry();
    const SpriteRenderGeometry* GetGeometry() const { return m_Geometry; }
    // Replaces a shared geometry block by a private copy.
    void UnshareData();

    void GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits);
    // Points in pixels from the sprite rectangle's lower-left corner.
    void SetVertices(const Vector2f* points, int count, const Sprite& sprite);
    void SetIndices(const uint16_t* indices, int count);
    void UpdateUVs(bool force, const Vector2f& pivot, const Rectf& rect);
    // A loaded mesh whose indices name missing vertices is dropped (with one error).
    void DropInvalidLoadedGeometry();

    DECLARE_SERIALIZE(SpriteRenderData)

private:
    SpriteRenderGeometry* m_Geometry;
};

// Fills the UVs of the vertices from their positions (see SpriteRenderData::uvTransform), for the
// packing rotation; an unknown rotation leaves them untouched.
void CalculateSpriteUVs(dynamic_array<SpriteVertex>& vertices, const Texture2D& texture, const Vector2f& pivot, const Rectf& rect,
                        const Vector4f& uvTransform, const Rectf& textureRect, const Vector2f& textureRectOffset, int packingRotation);

// A renderer that caches a pointer to a sprite: the sprite clears the caches of its users when it
// is destroyed.
class SpriteUser
{
public:
    virtual void ClearSpriteCache() = 0;

protected:
    ~SpriteUser() {}
};

class Sprite : public NamedObject
{
    DECLARE_OBJECT_CLASS(Sprite, NamedObject)
public:
    Sprite(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Sprite() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Sets up a new sprite over `rect` of `texture` (which must hold the rectangle). meshType 1
    // asks for a mesh that follows the alpha, made only for rectangles of at least 32 × 32 pixels
    // of a texture with CPU pixels; `outlines` are used with isPolygon.
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, unsigned extrude, int meshType,
                    const Vector4f& border, float detail, bool isPolygon, const SpriteOutlines* outlines);

    // Installs vertices (pixels from the rectangle's lower-left corner) and indices after the
    // checks; false (with one error) leaves the old mesh.
    bool OverrideGeometry(const Vector2f* vertices, int vertexCount, const uint16_t* indices, int indexCount);
    // The scripting entry: refused with an error on a sprite without a tight mesh.
    bool OverrideGeometryFromScript(const Vector2f* vertices, int vertexCount, const uint16_t* indices, int indexCount);

    AABB CalculateBounds(const Vector2f& offset, bool flipX, bool flipY) const;
    Vector4f GetPadding() const;
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    bool HasTightMesh() const { return m_RD.GetMeshType() == kSpriteMeshTypeTight; }
    // The pivot in pixels from the rectangle's lower-left corner.
    Vector2f GetPivotInPixels() const;
    Vector2f GetMinSize() const { return Vector2f(m_Border.x + m_Border.z, m_Border.y + m_Border.w); }

    // Outlines in world units around the pivot, for physics shapes. A negative extrude uses the
    // sprite's own.
    void GenerateOutline(float detail, uint8_t alphaTolerance, bool holeDetection, SpriteOutlines& outlines, int extrude);

    // Marks the UVs of every loaded sprite out of date (texture GPU sizes changed).
    static void MarkAllUVsDirty();

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    unsigned GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }

    List<SpriteUser>& GetUsers() { return m_Users; }

private:
    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    Vector2f m_Pivot;
    SpriteRenderData m_RD;
    float m_PixelsToUnits;
    uint32_t m_Extrude;
    bool m_IsPolygon;
    List<SpriteUser> m_Users;
};

template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    // A block render nodes still hold is never written into.
    UnshareData();
    if (m_Geometry == nullptr)
        AcquireRenderGeometry();
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    transfer.Transfer(m_Geometry->vertices, "vertices");
    transfer.Transfer(m_Geometry->indices, "indices");
    transfer.Align();
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform");
    if (transfer.IsReading())
    {
        uvsOutOfDate = true;
        DropInvalidLoadedGeometry();
    }
}

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
}

// The tight mesh and outlines of a rectangle of a texture (pixels whose alpha is above the
// tolerance). Every output is optional and left untouched when null.
void GenerateSpriteMesh(int textureInstanceID, float pixelsToUnits, const Rectf& rect, const Vector2f& offset, float detail,
                        uint8_t alphaTolerance, bool holeDetection, unsigned extrude, int mode, bool useGivenOutlines,
                        SpriteOutlines* outlines, dynamic_array<SpriteVertex>* vertices, dynamic_array<uint16_t>* indices,
                        Rectf* meshRect, Vector4f* uvTransform);
// The boundary of a triangle mesh as one chained point list.
void SpriteMeshToOutline(const dynamic_array<uint16_t>& indices, const dynamic_array<SpriteVertex>& vertices,
                         dynamic_array<Vector2f>& outline);

// Registers the Sprite class (and the texture reload hook that marks sprite UVs dirty).
void RegisterSpriteClass();
