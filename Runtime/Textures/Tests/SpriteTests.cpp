// Sprite: the full-rectangle mesh and its UVs for every packing rotation, the tight request's
// fallbacks, a tight mesh of an alpha disc, OverrideGeometry's checks, bounds with flips, the
// copy-on-write geometry block, the users' caches on destruction, UV invalidation by the master
// texture limit, the mesh boundary as an outline, and the serialized form against
// Data/Sprite/make_objects.py (vertex versions 1 and 2, both byte orders).

#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "TextureTestSupport.h"
#include "Textures/Sprite.h"

#include <cmath>

// Builds sprites over small textures and checks their meshes, UVs, bounds and stored bytes against
// values worked out by hand. MakeTexture and MakeSprite put what they create into m_Made, and
// TearDown destroys it, so tests clean up only what they take out of that list. Most checks read
// the geometry block through GetRenderData and AcquireRenderGeometry, and fetch it again after a
// change because the sprite may then hold another block. The golden tests skip Initialize and fill
// an empty sprite through the serialization readers.
class SpriteTest : public TextureDeviceTest
{
protected:
    void TearDown() override
    {
        // Objects go in the order they were made, a texture before the sprites built on it, and
        // all of them before the base class tears down.
        for (Object* o : m_Made)
            DestroySingleObject(o);
        m_Made.clear();
        TextureDeviceTest::TearDown();
    }
    Texture2D* MakeTexture(int width, int height)
    {
        Texture2D* texture = NewTexture(width, height, kTexFormatRGBA32, false);
        m_Made.push_back(texture);
        return texture;
    }
    // Initialize fills the sprite and AwakeFromLoad then finishes it as an object created from
    // code. The border is zero, and detail stays at -1 unless a test passes its own value.
    Sprite* MakeSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float ppu, int meshType, float detail = -1.0f)
    {
        Sprite* sprite = NewObject<Sprite>();
        sprite->Reset();
        sprite->Initialize(texture, rect, pivot, ppu, 0, meshType, Vector4f(0, 0, 0, 0), detail, false, nullptr);
        sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Made.push_back(sprite);
        return sprite;
    }
    // Owns its objects until TearDown. A test that destroys one of them itself must remove it from
    // here first, or it would be destroyed twice.
    std::vector<Object*> m_Made;
};

namespace
{
// Stands in for a user of a sprite and counts how often it is told to drop its cache. The node
// points back to this object, which is how the sprite's user list reaches it.
struct SpriteCacheUser : SpriteUser
{
    ListNode<SpriteUser> node{this};
    int cleared = 0;
    void ClearSpriteCache() override { ++cleared; }
};
}  // namespace

TEST_F(SpriteTest, QuadMeshAndUVsForEveryPackingRotation)
{
    // A 64 x 32 rectangle at (16, 8) of a 128 x 64 texture, pivot at the centre, 32 pixels a unit:
    // uvTransform (32, 48, 32, 24); u = (x·32 + 48)/128, v = (y·32 + 24)/64; the texel box is
    // L = 0.125, R = 0.625, B = 0.125, T = 0.625.
    Texture2D* texture = MakeTexture(128, 64);
    // The offsets in uvTransform are the pivot in texture pixels: 16 + 64 × 0.5 = 48 and 8 + 32 ×
    // 0.5 = 24.
    Sprite* sprite = MakeSprite(texture, Rectf(16, 8, 64, 32), Vector2f(0.5f, 0.5f), 32.0f, kSpriteMeshTypeFullRect);
    SpriteRenderData& rd = sprite->GetRenderData();
    EXPECT_EQ(Vector4f(32, 48, 32, 24), rd.uvTransform);
    const SpriteRenderGeometry& geometry = *rd.AcquireRenderGeometry();
    ASSERT_EQ(4u, geometry.vertices.size());
    // The corners run top left, top right, bottom left, bottom right. 64 × 32 pixels at 32 a unit
    // make 2 × 1 units around the centred pivot, hence ±1 and ±0.5.
    const Vector3f positions[4] = {Vector3f(-1, 0.5f, 0), Vector3f(1, 0.5f, 0), Vector3f(-1, -0.5f, 0), Vector3f(1, -0.5f, 0)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(positions[i], geometry.vertices[i].pos) << i;
    // Two triangles that share the edge between vertices 1 and 2.
    EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 2, 1, 3}), std::vector<uint16_t>(geometry.indices.begin(), geometry.indices.end()));
    // Creating the sprite has already computed the UVs, so nothing is left pending.
    EXPECT_FALSE(rd.uvsOutOfDate);

    // The UVs are listed in the order of the four vertices above.
    struct RotationCase
    {
        int rotation;
        Vector2f uv[4];
    };
    // Rotations 1, 2 and 3 mirror the texel box left to right, top to bottom, and both ways. For
    // rotation 4 the first vertex (-1, 0.5) gives u = (0.5 × 32 + 48) / 128 = 0.5 and v = (-1 × 32
    // + 24) / 64 = -0.125. The order of the cases matters, because the last one expects what the
    // one before it left behind.
    const RotationCase cases[] = {
        {0, {Vector2f(0.125f, 0.625f), Vector2f(0.625f, 0.625f), Vector2f(0.125f, 0.125f), Vector2f(0.625f, 0.125f)}},
        {1, {Vector2f(0.625f, 0.625f), Vector2f(0.125f, 0.625f), Vector2f(0.625f, 0.125f), Vector2f(0.125f, 0.125f)}},
        {2, {Vector2f(0.125f, 0.125f), Vector2f(0.625f, 0.125f), Vector2f(0.125f, 0.625f), Vector2f(0.625f, 0.625f)}},
        {3, {Vector2f(0.625f, 0.125f), Vector2f(0.125f, 0.125f), Vector2f(0.625f, 0.625f), Vector2f(0.125f, 0.625f)}},
        // Axes swapped: ((y·32 + 48)/128, (x·32 + 24)/64).
        {4, {Vector2f(0.5f, -0.125f), Vector2f(0.5f, 0.875f), Vector2f(0.25f, -0.125f), Vector2f(0.25f, 0.875f)}},
        // Unknown: the previous UVs (those of rotation 4) stay.
        {5, {Vector2f(0.5f, -0.125f), Vector2f(0.5f, 0.875f), Vector2f(0.25f, -0.125f), Vector2f(0.25f, 0.875f)}},
    };
    for (const RotationCase& c : cases)
    {
        SCOPED_TRACE(c.rotation);
        // The rotation takes four bits starting at bit 2; the mask clears just those, so the other
        // settings keep their values. Rotation 4 is stored as 4 << 2 = 16.
        rd.settingsRaw = (rd.settingsRaw & ~(0xFu << 2)) | (uint32_t(c.rotation) << 2);
        // The UVs aren't marked out of date here, so true is passed to have them computed again
        // all the same.
        rd.UpdateUVs(true, sprite->GetPivot(), sprite->GetRect());
        const SpriteRenderGeometry& g = *rd.AcquireRenderGeometry();
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(c.uv[i].x, g.vertices[i].uv.x) << i;
            EXPECT_FLOAT_EQ(c.uv[i].y, g.vertices[i].uv.y) << i;
        }
    }
}

TEST_F(SpriteTest, TightRequestsThatCannotBeMetGiveTheQuadWithTheTightBit)
{
    Texture2D* readable = MakeTexture(64, 64);
    Texture2D* noPixels = MakeTexture(64, 64);
    // Without its pixel data the texture offers no alpha to trace, so a tight mesh can't be built
    // even at full size.
    noPixels->ReleaseTextureData();
    struct TightCase
    {
        Texture2D* texture;
        Rectf rect;
        int meshType;
        bool tightBit;
    };
    // A side of 31 pixels is too small for a tight mesh in either direction. The last case asks
    // for the full rectangle, so its quad is no fallback and carries no tight bit.
    const TightCase cases[] = {
        {readable, Rectf(0, 0, 31, 64), kSpriteMeshTypeTight, true},
        {readable, Rectf(0, 0, 64, 31), kSpriteMeshTypeTight, true},
        {noPixels, Rectf(0, 0, 64, 64), kSpriteMeshTypeTight, true},
        {readable, Rectf(0, 0, 64, 64), kSpriteMeshTypeFullRect, false},
    };
    for (const TightCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rect.width << "x" << c.rect.height << " type " << c.meshType);
        Sprite* sprite = MakeSprite(c.texture, c.rect, Vector2f(0.5f, 0.5f), 100.0f, c.meshType);
        EXPECT_EQ(4u, sprite->GetRenderData().AcquireRenderGeometry()->vertices.size());
        EXPECT_EQ(c.tightBit, sprite->HasTightMesh());
        // A fallback keeps the whole requested rectangle, unlike a traced mesh, whose texture
        // rectangle shrinks to the traced bounds.
        EXPECT_EQ(c.rect, sprite->GetRenderData().textureRect);
        // OverrideGeometry is allowed on exactly the sprites with the tight bit.
        Log().clear();
        // This triangle lies inside every rectangle above and its indices are valid, so a refusal
        // can only come from the kind of sprite.
        const Vector2f v[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
        const uint16_t i[3] = {0, 1, 2};
        EXPECT_EQ(c.tightBit, sprite->OverrideGeometryFromScript(v, 3, i, 3));
        EXPECT_EQ(c.tightBit ? 0u : 1u, LogCount("Not allowed to override geometry on sprite"));
    }
}

TEST_F(SpriteTest, TightMeshOfAnAlphaDiscCoversItsArea)
{
    // A disc of radius 20 pixels in a 64 x 64 texture at full detail; the mesh must keep every opaque
    // pixel centre inside and stay close to the disc.
    const int size = 64;
    const float radius = 20.0f;
    Texture2D* texture = MakeTexture(size, size);
    std::vector<ColorRGBA32> pixels(size * size);
    std::vector<Vector2f> opaque;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Distances are measured from pixel centres to the centre of the texture at (32, 32),
            // so the disc is symmetric on the even-sized grid.
            const float dx = x + 0.5f - 32.0f, dy = y + 0.5f - 32.0f;
            const bool inside = dx * dx + dy * dy <= radius * radius;
            pixels[y * size + x] = ColorRGBA32(255, 255, 255, inside ? 255 : 0);
            if (inside)
                opaque.push_back(Vector2f(x + 0.5f, y + 0.5f));
        }
    // The pixels must be in the texture before the sprite is made, since the tight mesh is traced
    // from them at that point.
    texture->SetPixels32(0, pixels.data(), size * size);
    Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 1.0f, kSpriteMeshTypeTight, 1.0f);
    ASSERT_TRUE(sprite->HasTightMesh());
    const SpriteRenderGeometry& g = *sprite->GetRenderData().AcquireRenderGeometry();
    // The tight bit is also set on a fallback quad; more than four vertices show that the outline
    // was really traced.
    ASSERT_GT(g.vertices.size(), 4u);
    ASSERT_EQ(0u, g.indices.size() % 3);
    // Positions are in units around the pivot (the centre, 1 pixel a unit): back to pixels.
    auto P = [&](uint16_t i) { return Vector2f(g.vertices[i].pos.x + 32.0f, g.vertices[i].pos.y + 32.0f); };
    double area = 0.0;
    for (size_t t = 0; t < g.indices.size(); t += 3)
    {
        const Vector2f a = P(g.indices[t]), b = P(g.indices[t + 1]), c = P(g.indices[t + 2]);
        // Half the cross product is the triangle's area, and fabs makes it independent of the
        // winding. An overlap between triangles would be counted twice and push the sum towards
        // the upper limit.
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5;
    }
    const double disc = 3.14159265358979 * radius * radius;
    // The mesh covers the disc grown by the one-pixel extrusion and the tracer's one-pixel outward
    // offset: its area lies between the disc's and that of the disc grown by 2.5 pixels, and no
    // vertex lies more than 3 pixels outside the disc.
    EXPECT_GT(area, disc);
    // With radius 20 the limits are about 1257 and, at 22.5, about 1590 square pixels.
    EXPECT_LT(area, 3.14159265358979 * (radius + 2.5) * (radius + 2.5));
    for (size_t i = 0; i < g.vertices.size(); ++i)
    {
        const Vector2f p = P(uint16_t(i));
        EXPECT_LE(std::sqrt((p.x - 32) * (p.x - 32) + (p.y - 32) * (p.y - 32)), radius + 3.0f) << i;
    }
    // Missed pixels are counted and reported once at the end, not one failure for each pixel.
    int outside = 0;
    for (const Vector2f& p : opaque)
    {
        bool covered = false;
        for (size_t t = 0; t < g.indices.size() && !covered; t += 3)
        {
            const Vector2f a = P(g.indices[t]), b = P(g.indices[t + 1]), c = P(g.indices[t + 2]);
            // Each value tells on which side of one triangle edge the pixel centre lies.
            const float d1 = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            const float d2 = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
            const float d3 = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
            // The centre is inside when all three signs agree, whichever way the triangle winds.
            // Zero counts as inside, so a centre on an edge shared by two triangles isn't reported
            // as a gap.
            covered = (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
        }
        outside += covered ? 0 : 1;
    }
    EXPECT_EQ(0, outside);
    // The texture rectangle is the traced bounds: inside the sprite rectangle, around the disc.
    const Rectf& r = sprite->GetRenderData().textureRect;
    // The disc spans 32 - 20 = 12 to 32 + 20 = 52 along x, and the traced rectangle must contain
    // that span without leaving the texture.
    EXPECT_LE(r.x, 12.0f);
    EXPECT_GE(r.x + r.width, 52.0f);
    EXPECT_GE(r.x, 0.0f);
    EXPECT_LE(r.x + r.width, 64.0f);
}

TEST_F(SpriteTest, OverrideGeometryChecksInOrder)
{
    Texture2D* texture = MakeTexture(128, 128);
    Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f), 100.0f, kSpriteMeshTypeTight);
    ASSERT_TRUE(sprite->HasTightMesh());
    struct OverrideCase
    {
        int vertexCount;
        std::vector<uint16_t> indices;
        Vector2f corner;  // the last vertex; the others at (1, 1)
        const char* message;  // nullptr: accepted
    };
    // The limits are tested from both sides. 65535 vertices pass and 65536 don't; a vertex exactly
    // on the corner (100, 50) passes, while -0.001 or 50.01 is outside. Two indices make no whole
    // triangle, and index 3 is the first one past three vertices. An empty mesh is accepted.
    const OverrideCase cases[] = {
        {65535, {0, 1, 2}, Vector2f(100, 50), nullptr},
        {65536, {0, 1, 2}, Vector2f(1, 1), "Vertex array is too large. A sprite mesh may not have more than 65535 vertices."},
        {3, {0, 1}, Vector2f(1, 1), "Invalid triangle index count."},
        {3, {0, 1, 3}, Vector2f(1, 1), "Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 3."},
        {3, {0, 1, 2}, Vector2f(-0.001f, 1), "Some vertices are outside of the Sprite rectangle: (100.000000, 50.000000)."},
        {3, {0, 1, 2}, Vector2f(1, 50.01f), "Some vertices are outside of the Sprite rectangle"},
        {0, {}, Vector2f(0, 0), nullptr},
    };
    for (const OverrideCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.vertexCount << " vertices, " << c.indices.size() << " indices");
        // All cases share one sprite, so each starts from the mesh the last accepted case left.
        // The counts are kept to show that a refusal changes nothing.
        const size_t verticesBefore = sprite->GetRenderData().AcquireRenderGeometry()->vertices.size();
        const size_t indicesBefore = sprite->GetRenderData().AcquireRenderGeometry()->indices.size();
        std::vector<Vector2f> vertices(size_t(c.vertexCount), Vector2f(1, 1));
        // Calling back() on an empty vector is undefined, and the last case has no vertices.
        if (!vertices.empty())
            vertices.back() = c.corner;
        Log().clear();
        // For the empty case data() may be null, which must be accepted along with a count of 0.
        const bool accepted = sprite->OverrideGeometry(vertices.data(), c.vertexCount, c.indices.data(), int(c.indices.size()));
        const SpriteRenderGeometry& after = *sprite->GetRenderData().AcquireRenderGeometry();
        if (c.message == nullptr)
        {
            EXPECT_TRUE(accepted);
            EXPECT_TRUE(Log().empty());
            // Fatal on a mismatch, because back() is read from this array below.
            ASSERT_EQ(size_t(c.vertexCount), after.vertices.size());
            EXPECT_EQ(c.indices.size(), after.indices.size());
            if (c.vertexCount > 0)
            {
                // Pixels from the corner to units around the pivot: (100 - 50)/100, (50 - 25)/100.
                EXPECT_EQ(Vector3f(0.5f, 0.25f, 0), after.vertices.back().pos);
            }
        }
        else
        {
            EXPECT_FALSE(accepted);
            EXPECT_EQ(1u, LogCount(c.message));
            EXPECT_EQ(verticesBefore, after.vertices.size());
            EXPECT_EQ(indicesBefore, after.indices.size());
        }
    }
}

TEST_F(SpriteTest, BoundsFollowThePivotAndTheFlips)
{
    Texture2D* texture = MakeTexture(64, 64);
    // Pivot on the left edge, halfway up; 64 x 32 pixels at 32 a unit: x from 0 to 2, y ±0.5.
    Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 64, 32), Vector2f(0.0f, 0.5f), 32.0f, kSpriteMeshTypeFullRect);
    struct BoundsCase
    {
        bool flipX, flipY;
        Vector2f offset;
        Vector3f min, max;
    };
    // A flip mirrors the box around the pivot, not around its own centre: x from 0 to 2 becomes -2
    // to 0. The flip in y changes nothing here because the pivot is halfway up. The offset is
    // added to both ends, and the flat mesh gets a depth of ±0.1.
    const BoundsCase cases[] = {
        {false, false, Vector2f(0, 0), Vector3f(0, -0.5f, -0.1f), Vector3f(2, 0.5f, 0.1f)},
        {true, false, Vector2f(0, 0), Vector3f(-2, -0.5f, -0.1f), Vector3f(0, 0.5f, 0.1f)},
        {false, true, Vector2f(0, 0), Vector3f(0, -0.5f, -0.1f), Vector3f(2, 0.5f, 0.1f)},
        {false, false, Vector2f(1, -1), Vector3f(1, -1.5f, -0.1f), Vector3f(3, -0.5f, 0.1f)},
    };
    for (const BoundsCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.flipX << c.flipY);
        const AABB box = sprite->CalculateBounds(c.offset, c.flipX, c.flipY);
        EXPECT_EQ(c.min, box.GetMin());
        EXPECT_EQ(c.max, box.GetMax());
    }
    // The pivot is a fraction of the rectangle: 0 × 64 = 0 and 0.5 × 32 = 16.
    EXPECT_EQ(Vector2f(0, 16), sprite->GetPivotInPixels());
}

TEST_F(SpriteTest, PaddingAndUVRectangles)
{
    Texture2D* texture = MakeTexture(128, 64);
    Sprite* sprite = MakeSprite(texture, Rectf(16, 8, 64, 32), Vector2f(0.5f, 0.5f), 32.0f, kSpriteMeshTypeFullRect);
    SpriteRenderData& rd = sprite->GetRenderData();
    // A packed texture rectangle inside the sprite rectangle: 4 pixels in from the left and bottom.
    rd.textureRect = Rectf(20, 12, 56, 24);
    // The offset must agree with the rectangle set above: 20 - 16 and 12 - 8.
    rd.textureRectOffset = Vector2f(4, 4);
    // Padding is what the packed rectangle leaves free at the left, bottom, right and top. The
    // sprite ends at 80 and 40 and the packed rectangle at 76 and 36, so the right and top are 4
    // as well.
    EXPECT_EQ(Vector4f(4, 4, 4, 4), sprite->GetPadding());
    // Left, bottom, right and top edges in texture pixels, divided by the texture size.
    EXPECT_EQ(Vector4f(20.0f / 128, 12.0f / 64, 76.0f / 128, 36.0f / 64), sprite->GetOuterUV());
    // Border (1, 2, 3, 4) minus the padding on each side.
    Sprite* bordered = NewObject<Sprite>();
    m_Made.push_back(bordered);
    // The border is given as left, bottom, right, top. This sprite is not packed, so there is no
    // padding to take off.
    bordered->Initialize(texture, Rectf(16, 8, 64, 32), Vector2f(0.5f, 0.5f), 32.0f, 0, 0, Vector4f(1, 2, 3, 4), -1.0f, false, nullptr);
    // The border moves each edge inwards: 16 + 1 = 17, 8 + 2 = 10, 80 - 3 = 77 and 40 - 4 = 36.
    EXPECT_EQ(Vector4f(17.0f / 128, 10.0f / 64, 77.0f / 128, 36.0f / 64), bordered->GetInnerUV());
    // The smallest size still has room for opposite borders: 1 + 3 across and 2 + 4 up.
    EXPECT_EQ(Vector2f(4, 6), bordered->GetMinSize());
}

TEST_F(SpriteTest, HeldGeometryIsNeverChangedAndUsersForgetADestroyedSprite)
{
    Texture2D* texture = MakeTexture(64, 64);
    Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, kSpriteMeshTypeTight);
    SpriteRenderGeometry* held = sprite->GetRenderData().AcquireRenderGeometry();
    held->AddRef();  // a render node's reference
    const size_t heldVertices = held->vertices.size();
    const Vector2f v[3] = {Vector2f(0, 0), Vector2f(64, 0), Vector2f(0, 64)};
    const uint16_t i[3] = {0, 1, 2};
    // While someone else holds the block, the sprite must switch to a new one and not write into
    // the shared one.
    ASSERT_TRUE(sprite->OverrideGeometry(v, 3, i, 3));
    EXPECT_NE(held, sprite->GetRenderData().AcquireRenderGeometry());
    EXPECT_EQ(heldVertices, held->vertices.size());
    // Only the reference added by this test is left: the sprite has given up its own, and
    // AcquireRenderGeometry added none for the caller to return.
    EXPECT_EQ(1, held->GetRefCount());
    // This gives up the last reference, so held must not be used from here on.
    held->Release();

    SpriteCacheUser first, second;
    first.node.InsertBefore(sprite->GetUsers().First());
    second.node.InsertBefore(sprite->GetUsers().First());
    // Taken out of the list because the sprite is destroyed here; TearDown would otherwise destroy
    // it again.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), sprite));
    DestroySingleObject(sprite);
    EXPECT_EQ(1, first.cleared);
    EXPECT_EQ(1, second.cleared);
    // Destruction must also unlink the nodes. They belong to the users, which outlive the sprite,
    // and would otherwise still point into its list.
    EXPECT_FALSE(first.node.IsInList());
    EXPECT_FALSE(second.node.IsInList());
}

TEST_F(SpriteTest, MasterTextureLimitMarksUVsOutOfDateAndTheNextUpdateUsesTheNewSize)
{
    // Made with NewTexture directly because MakeTexture passes false for the last argument; it
    // therefore has to be added to m_Made by hand.
    Texture2D* texture = NewTexture(128, 64, kTexFormatRGBA32, true);
    m_Made.push_back(texture);
    Sprite* sprite = MakeSprite(texture, Rectf(16, 8, 64, 32), Vector2f(0.5f, 0.5f), 32.0f, kSpriteMeshTypeFullRect);
    ASSERT_FALSE(sprite->GetRenderData().uvsOutOfDate);
    // Changing the limit only marks the UVs; they are computed again by the next UpdateUVs.
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_TRUE(sprite->GetRenderData().uvsOutOfDate);
    // With false the update relies on the mark set above, and clears it once the UVs are done.
    sprite->GetRenderData().UpdateUVs(false, sprite->GetPivot(), sprite->GetRect());
    EXPECT_FALSE(sprite->GetRenderData().uvsOutOfDate);
    // Vertex 0 is at x = -1, so its numerator is -1 × 32 + 48 = 16. The divisor is the texture's
    // GPU width as it is after the change of limit.
    const float u = sprite->GetRenderData().AcquireRenderGeometry()->vertices[0].uv.x;
    EXPECT_FLOAT_EQ(16.0f / float(texture->GetGPUWidth()), u);
}

TEST_F(SpriteTest, MeshBoundaryOfTheQuadIsItsFourCornersInOrder)
{
    Texture2D* texture = MakeTexture(64, 64);
    Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 64.0f, kSpriteMeshTypeFullRect);
    const SpriteRenderGeometry& g = *sprite->GetRenderData().AcquireRenderGeometry();
    dynamic_array<Vector2f> outline(kMemTempAlloc);
    outline.push_back(Vector2f(9, 9));  // replaced
    // The diagonal belongs to both triangles and so is no part of the boundary; only the four
    // outer sides remain.
    SpriteMeshToOutline(g.indices, g.vertices, outline);
    ASSERT_EQ(4u, outline.size());
    // Each point is a corner, each step goes along one side of the square (no diagonal).
    for (size_t k = 0; k < 4; ++k)
    {
        // The index wraps round, so the step from the last point back to the first is checked too.
        // 64 pixels at 64 a unit put the corners at ±0.5.
        const Vector2f a = outline[k], b = outline[(k + 1) % 4];
        EXPECT_FLOAT_EQ(0.5f, std::fabs(a.x));
        EXPECT_FLOAT_EQ(0.5f, std::fabs(a.y));
        // Exactly one coordinate may stay the same in a step: a diagonal would change both, and a
        // repeated point neither.
        EXPECT_TRUE((a.x == b.x) != (a.y == b.y)) << k;
    }
}

TEST_F(SpriteTest, GoldenObjectsReadInBothByteOrdersAndWriteBack)
{
    struct GoldenCase
    {
        const char* file;
        bool bigEndian;
        int vertexVersion;
    };
    const GoldenCase cases[] = {
        {"sprite_v2.le.bin", false, 2},
        {"sprite_v2.be.bin", true, 2},
        {"sprite_v1.le.bin", false, 1},
        {"sprite_v1.be.bin", true, 1},
    };
    // This file is also what the write-back is compared with, for both vertex versions.
    const std::vector<uint8_t> v2 = ReadTestFile(TextureTestData("Sprite/sprite_v2.le.bin"));
    ASSERT_EQ(232u, v2.size());
    for (const GoldenCase& c : cases)
        for (bool safe : {false, true})
        {
            if (c.vertexVersion == 1 && !safe)
                continue;  // old data is read through its type tree only
            SCOPED_TRACE(testing::Message() << c.file << (safe ? " safe" : " streamed"));
            const std::vector<uint8_t> source = ReadTestFile(TextureTestData(std::string("Sprite/") + c.file));
            ASSERT_FALSE(source.empty());
            dynamic_array<uint8_t> data(kMemTempAlloc);
            data.assign(source.begin(), source.end());
            Sprite* sprite = NewObject<Sprite>();
            m_Made.push_back(sprite);
            MemoryStreamReader provider(data);
            size_t consumed = 0;
            if (safe)
            {
                TypeTree tree;
                GenerateTypeTree(*sprite, tree, 0);
                if (c.vertexVersion == 1)
                {
                    // The stored tree of old data: SpriteVertex version 1 with "uv" after "pos".
                    size_t dataNode = 0;
                    // Looks for the vertex type by name, since its place in the flat node list
                    // depends on the fields before it. Node 0 is the root, so 0 can mean that
                    // nothing was found.
                    for (size_t n = 0; n < tree.GetNodeCount(); ++n)
                        if (std::string(TypeTreeIterator(&tree, n).Type()) == "SpriteVertex")
                            dataNode = n;
                    ASSERT_NE(0u, dataNode);
                    tree.GetNode(dataNode).m_Version = 1;
                    // A version 1 vertex takes 12 bytes for the position and 8 for the UV, 20 in
                    // all.
                    tree.GetNode(dataNode).m_ByteSize = 20;
                    const uint8_t level = tree.GetNode(dataNode).m_Level;
                    const size_t insertAt = dataNode + 5;  // after pos, x, y, z
                    TypeTreeIterator uv = tree.AddChild(TypeTreeIterator(&tree, dataNode));
                    tree.SetTypeName(uv.GetIndex(), "Vector2f");
                    tree.SetFieldName(uv.GetIndex(), "uv");
                    tree.GetNode(uv.GetIndex()).m_ByteSize = 8;
                    for (const char* axis : {"x", "y"})
                    {
                        TypeTreeIterator field = tree.AddChild(uv);
                        tree.SetTypeName(field.GetIndex(), "float");
                        tree.SetFieldName(field.GetIndex(), axis);
                        tree.GetNode(field.GetIndex()).m_ByteSize = 4;
                    }
                    ASSERT_EQ(level + 1, tree.GetNode(uv.GetIndex()).m_Level);
                    // Move the three new nodes from the end to their place.
                    std::vector<TypeTreeNode> nodes(tree.GetNodes().begin(), tree.GetNodes().end());
                    // The rotation brings uv and its x and y to sit right after the position's z,
                    // and moves the nodes behind them back by three. The order of the nodes has to
                    // match the order of the stored bytes, or the fields after the position would
                    // be read from the wrong place.
                    std::rotate(nodes.begin() + long(insertAt), nodes.end() - 3, nodes.end());
                    for (size_t n = 0; n < nodes.size(); ++n)
                        tree.GetNode(n) = nodes[n];
                }
                SafeBinaryRead reader;
                // This reader takes the byte order as a flag at run time, while the streamed
                // reader takes it as a template argument; hence the two separate branches below.
                reader.Init(tree.Root(), 0, data.size(), c.bigEndian ? uint32_t(kTransferSwapBytes) : 0u, kMemTempAlloc)
                    .BeginRead(&provider, 0, data.size());
                sprite->VirtualRedirectTransfer(reader);
                consumed = reader.GetCachedReader().EndRead();
            }
            else if (c.bigEndian)
            {
                StreamedBinaryRead<true> reader;
                reader.Init(0).BeginRead(&provider, 0, data.size());
                sprite->VirtualRedirectTransfer(reader);
                consumed = reader.GetCachedReader().EndRead();
            }
            else
            {
                StreamedBinaryRead<false> reader;
                reader.Init(0).BeginRead(&provider, 0, data.size());
                sprite->VirtualRedirectTransfer(reader);
                consumed = reader.GetCachedReader().EndRead();
            }
            // Reading must end exactly at the end of the file, so no field was left out or read
            // twice.
            EXPECT_EQ(source.size(), consumed);
            EXPECT_STREQ("GoldenSprite", sprite->GetName());
            EXPECT_EQ(Rectf(16, 8, 64, 32), sprite->GetRect());
            EXPECT_EQ(Vector4f(1, 2, 3, 4), sprite->GetBorder());
            EXPECT_EQ(32.0f, sprite->GetPixelsToUnits());
            EXPECT_EQ(Vector2f(0.5f, 0.5f), sprite->GetPivot());
            EXPECT_EQ(2u, sprite->GetExtrude());
            EXPECT_TRUE(sprite->HasTightMesh());
            EXPECT_TRUE(sprite->GetRenderData().IsPacked());
            EXPECT_EQ(Vector4f(32, 48, 32, 24), sprite->GetRenderData().uvTransform);
            const SpriteRenderGeometry& g = *sprite->GetRenderData().AcquireRenderGeometry();
            // Five vertices and nine indices make three triangles. The size is fatal because
            // element 3 is read next.
            ASSERT_EQ(5u, g.vertices.size());
            EXPECT_EQ(Vector3f(0, 0.5f, 0), g.vertices[3].pos);
            EXPECT_EQ(9u, g.indices.size());
            EXPECT_EQ(3, g.indices[8]);
            EXPECT_TRUE(sprite->GetRenderData().uvsOutOfDate);  // no texture: recomputed once it resolves
            // The writer is little-endian, so only sprites read from little-endian files are
            // written back. One read from version 1 comes out without its per-vertex UV and must
            // equal the version 2 file as well.
            if (!c.bigEndian)
            {
                // Written back as the current version: the v2 file exactly.
                dynamic_array<uint8_t> written(kMemTempAlloc);
                MemoryStreamWriter out(written);
                StreamedBinaryWrite<false> writer;
                writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
                sprite->VirtualRedirectTransfer(writer);
                // The bytes can be compared only once the cached writer has finished.
                ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
                EXPECT_EQ(v2, std::vector<uint8_t>(written.begin(), written.end()));
            }
        }
}

TEST_F(SpriteTest, LoadedIndicesBeyondTheVerticesDropTheMesh)
{
    std::vector<uint8_t> source = ReadTestFile(TextureTestData("Sprite/sprite_v2.le.bin"));
    ASSERT_EQ(232u, source.size());
    // The last index (3) becomes 5, past the five vertices. The indices follow the name (16 bytes),
    // 60 bytes of fields, two references (24), the vertex count and 5 × 12 bytes, the index count.
    const size_t lastIndex = 16 + 60 + 24 + 4 + 60 + 4 + 8 * 2;
    // The offset adds up to 184, the low byte of the ninth 16-bit index. Checking for the known 3
    // makes a change in the file layout stop the test here, before the wrong byte is altered.
    ASSERT_EQ(3, source[lastIndex]);
    // Five vertices allow indices 0 to 4, so 5 is the first value out of range.
    source[lastIndex] = 5;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(source.begin(), source.end());
    Sprite* sprite = NewObject<Sprite>();
    m_Made.push_back(sprite);
    MemoryStreamReader provider(data);
    StreamedBinaryRead<false> reader;
    reader.Init(0).BeginRead(&provider, 0, data.size());
    Log().clear();
    // The bad index doesn't stop the read; the sprite reports it and goes on without a mesh.
    sprite->VirtualRedirectTransfer(reader);
    EXPECT_EQ(1u, LogCount("Sprite mesh dropped"));
    // Vertices and indices must go together, so that neither array is left without the other.
    EXPECT_TRUE(sprite->GetRenderData().AcquireRenderGeometry()->vertices.empty());
    EXPECT_TRUE(sprite->GetRenderData().AcquireRenderGeometry()->indices.empty());
}
