#pragma once
// The vertex of generated text and UI geometry, and the character and line records of laid-out
// text. The managed UIVertex, UICharInfo and UILineInfo have these layouts field for field.

#include "Math/Color.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"

struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(UIVertex) == 60, "UIVertex is 60 bytes");

// A cursor position and the advance of the character that starts there.
struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo is 12 bytes");

struct UILineInfo
{
    int startCharIdx;
    int height;
    float topY;
};
static_assert(sizeof(UILineInfo) == 12, "UILineInfo is 12 bytes");
