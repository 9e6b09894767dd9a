// The polygon form of a sprite's physics outline: the member of Polygon2D that needs the sprite
// code, kept beside it so that the geometry floor does not include the textures.
#include "Math/Geometry/Polygon2D.h"
#include "Textures/Sprite.h"

void Polygon2D::GenerateFromSprite(Sprite& sprite, const Vector2f& offset, float detail, uint8_t alphaTolerance, bool holeDetection)
{
    SetPathCount(0);
    // The physics outline follows the opaque pixels themselves, so nothing is extruded.
    SpriteOutlines outlines(kMemTempAlloc);
    sprite.GenerateOutline(detail, alphaTolerance, holeDetection, outlines, 0);
    SetPathCount(static_cast<int>(outlines.size()));
    for (size_t i = 0; i < outlines.size(); ++i)
        SetPath(static_cast<int>(i), outlines[i]);
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (TPath& path : m_Paths)
        for (Vector2f& point : path)
            point += offset;
}
