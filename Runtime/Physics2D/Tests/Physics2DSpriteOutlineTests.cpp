// A polygon collider added next to a sprite renderer takes the sprite's traced outline (holes
// included), and a sprite without opaque pixels gives the pentagon fitted to the renderer bounds.
// The references are the texture itself (every opaque pixel centre lies in the collider) and the
// traced outline read back from the collider (the fixtures cover exactly its odd-even region).
#include "GameManagers/GameObjectUtility.h"
#include "Physics2D/PolygonCollider2D.h"
#include "Physics2D/Tests/Physics2DTestSupport.h"
#include "Renderers/SpriteRenderer.h"
#include "Textures/Sprite.h"
#include "Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
const int kSize = 64;
const float kPixelsPerUnit = 32.0f;

class SpriteOutline2DTest : public Physics2DTest
{
protected:
    void TearDown() override
    {
        Physics2DTest::TearDown();
        for (Object* o : m_Assets)
            DestroySingleObject(o);
        m_Assets.clear();
    }

    // A 64 x 64 sprite, pivot at the centre, 32 pixels a unit, opaque where `opaque` says; a polygon
    // sprite takes its outline from its own mesh.
    Sprite* MakeSprite(const std::function<bool(int, int)>& opaque, bool polygon = false)
    {
        Texture2D* texture = NewObject<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(kSize, kSize, kTexFormatRGBA32, 0, 1, -1, 0));
        std::vector<ColorRGBA32> pixels(kSize * kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                pixels[y * kSize + x] = ColorRGBA32(255, 255, 255, opaque(x, y) ? 255 : 0);
        texture->SetPixels32(0, pixels.data(), kSize * kSize);
        m_Assets.push_back(texture);
        Sprite* sprite = NewObject<Sprite>();
        sprite->Reset();
        sprite->Initialize(texture, Rectf(0, 0, kSize, kSize), Vector2f(0.5f, 0.5f), kPixelsPerUnit, 0, kSpriteMeshTypeFullRect,
                           Vector4f(0, 0, 0, 0), -1.0f, polygon, nullptr);
        sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Assets.push_back(sprite);
        return sprite;
    }

    // A sprite renderer showing the sprite, then a polygon collider added (its reset reads the sprite).
    PolygonCollider2D& AddColliderNextTo(Sprite* sprite)
    {
        GameObject& go = Make("Sprite", Vector3f(0, 0, 0), "SpriteRenderer");
        static_cast<SpriteRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDSpriteRenderer))->SetSprite(PPtr<Sprite>(sprite));
        AddComponentsByName(go, "PolygonCollider2D", nullptr);
        return Get<PolygonCollider2D>(go);
    }

    // Pixel (x, y)'s centre in the collider's space.
    static Vector2f PixelCentre(int x, int y) { return Vector2f((x + 0.5f - kSize / 2) / kPixelsPerUnit, (y + 0.5f - kSize / 2) / kPixelsPerUnit); }

    // Odd-even membership of a point in the paths, and its distance to the nearest path edge.
    static bool InsidePaths(const Polygon2D& paths, const Vector2f& p, float& edgeDistance)
    {
        bool inside = false;
        edgeDistance = 1e30f;
        for (int i = 0; i < paths.GetPathCount(); ++i)
        {
            const Polygon2D::TPath& path = paths.GetPath(i);
            for (size_t k = 0, j = path.size() - 1; k < path.size(); j = k++)
            {
                const Vector2f a = path[j], b = path[k];
                if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
                    inside = !inside;
                const Vector2f ab = b - a, ap = p - a;
                const float t = std::clamp(Dot(ap, ab) / std::max(Dot(ab, ab), 1e-12f), 0.0f, 1.0f);
                edgeDistance = std::min(edgeDistance, Magnitude(ap - ab * t));
            }
        }
        return inside;
    }

    // Every opaque pixel centre lies in the collider; every pixel centre farther than half a pixel
    // from the outline is in the collider exactly when it is inside the outline by the odd-even rule.
    void ExpectCovers(const PolygonCollider2D& collider, const std::function<bool(int, int)>& opaque)
    {
        int missed = 0, wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const Vector2f p = PixelCentre(x, y);
                const bool inside = collider.OverlapPoint(p);
                missed += opaque(x, y) && !inside;
                float distance;
                const bool expected = InsidePaths(collider.GetPolygon(), p, distance);
                wrong += distance > 0.5f / kPixelsPerUnit && expected != inside;
            }
        EXPECT_EQ(0, missed) << "opaque pixels outside the collider";
        EXPECT_EQ(0, wrong) << "pixels where the collider and its outline disagree";
    }

    std::vector<Object*> m_Assets;
};

TEST_F(SpriteOutline2DTest, TheColliderTakesTheSpriteOutlineAndItsHoles)
{
    struct Case
    {
        const char* what;
        std::function<bool(int, int)> opaque;
        int minimumPaths;
        const int* hole;
    };
    static const int kRingHole[2] = {32, 32};
    const Case cases[] = {
        {"a square of 32 pixels", [](int x, int y) { return x >= 16 && x < 48 && y >= 16 && y < 48; }, 1, nullptr},
        {"a ring (square with a square hole)",
         [](int x, int y) { return x >= 8 && x < 56 && y >= 8 && y < 56 && !(x >= 24 && x < 40 && y >= 24 && y < 40); }, 2, kRingHole},
        {"an L shape", [](int x, int y) { return x >= 10 && x < 54 && y >= 10 && y < 54 && !(x >= 30 && y >= 30); }, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PolygonCollider2D& collider = AddColliderNextTo(MakeSprite(c.opaque));
        ASSERT_GE(collider.GetPolygon().GetPathCount(), c.minimumPaths);
        // Not the pentagon: the outline has its own points.
        EXPECT_GT(collider.GetPolygon().GetTotalPointCount(), 5u);
        ExpectCovers(collider, c.opaque);
        if (c.hole != nullptr)
        {
            EXPECT_FALSE(collider.OverlapPoint(PixelCentre(c.hole[0], c.hole[1]))) << "the hole is open";
        }
    }
}

TEST_F(SpriteOutline2DTest, ATransparentSpriteGivesThePentagonFittedToTheRendererBounds)
{
    PolygonCollider2D& collider = AddColliderNextTo(MakeSprite([](int, int) { return false; }));
    ASSERT_EQ(1, collider.GetPolygon().GetPathCount());
    const Polygon2D::TPath& path = collider.GetPolygon().GetPath(0);
    ASSERT_EQ(5u, path.size());
    // The sprite is 2 units wide (64 pixels at 32 a unit), so its bounds' larger extent is 1.
    for (size_t i = 0; i < path.size(); ++i)
    {
        const double angle = double(i) * 2.0 * M_PI / 5.0;
        EXPECT_NEAR(std::sin(angle), path[i].x, 1e-5) << i;
        EXPECT_NEAR(std::cos(angle), path[i].y, 1e-5) << i;
    }
}

// The polygon takes every path the sprite traced, as traced; an offset moves every point by itself.
TEST_F(SpriteOutline2DTest, GenerateFromSpriteKeepsTheTracedPathsAndAddsTheOffset)
{
    auto ring = [](int x, int y) { return x >= 8 && x < 56 && y >= 8 && y < 56 && !(x >= 24 && x < 40 && y >= 24 && y < 40); };
    struct Case
    {
        const char* what;
        Sprite* sprite;
        Vector2f offset;
    };
    const Case cases[] = {
        {"a ring, no offset", MakeSprite(ring), Vector2f(0, 0)},
        {"a ring, moved", MakeSprite(ring), Vector2f(1.5f, -0.25f)},
        {"a polygon sprite without a mesh (one empty path)", MakeSprite([](int, int) { return false; }, true), Vector2f(3, 4)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SpriteOutlines traced(kMemTempAlloc);
        c.sprite->GenerateOutline(0.25f, 200, true, traced, 0);
        Polygon2D polygon;
        polygon.GenerateFromSprite(*c.sprite, c.offset, 0.25f, 200, true);
        ASSERT_EQ(static_cast<int>(traced.size()), polygon.GetPathCount());
        ASSERT_GT(traced.size(), 0u);
        for (size_t i = 0; i < traced.size(); ++i)
        {
            const Polygon2D::TPath& path = polygon.GetPath(static_cast<int>(i));
            ASSERT_EQ(traced[i].size(), path.size()) << i;
            for (size_t k = 0; k < path.size(); ++k)
            {
                EXPECT_EQ(traced[i][k].x + c.offset.x, path[k].x) << i << " " << k;
                EXPECT_EQ(traced[i][k].y + c.offset.y, path[k].y) << i << " " << k;
            }
        }
    }
    // The mesh-less polygon sprite traces one empty path, which the collider's reset keeps.
    PolygonCollider2D& collider = AddColliderNextTo(cases[2].sprite);
    ASSERT_EQ(1, collider.GetPolygon().GetPathCount());
    EXPECT_EQ(0u, collider.GetPolygon().GetTotalPointCount());
}
}  // namespace
