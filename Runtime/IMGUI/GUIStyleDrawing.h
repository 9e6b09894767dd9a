#pragma once
// Drawing a GUIStyle with a GUIContent in a rectangle of local GUI coordinates: the state's
// nine-sliced background, then the image and the text placed by alignment and image position,
// clipped through the clip texture; and the sizes and rectangles the drawing and the layout share.

#include "Math/Color.h"
#include "Math/Rect.h"
#include "Math/Vector2.h"
#include "ScriptSerialization/GUIStyle.h"

#include <string>

class Font;
class GUIState;

// Small helpers the drawing files share.
namespace guidraw
{
inline ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b) { return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

inline ColorRGBA32 ToBytes(const ColorRGBAf& c)
{
    ColorRGBA32 bytes;
    bytes.FromColorRGBAf(c);
    return bytes;
}

inline Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = a.x > b.x ? a.x : b.x, y0 = a.y > b.y ? a.y : b.y;
    const float x1 = a.x + a.width < b.x + b.width ? a.x + a.width : b.x + b.width;
    const float y1 = a.y + a.height < b.y + b.height ? a.y + a.height : b.y + b.height;
    return Rectf(x0, y0, x1 > x0 ? x1 - x0 : 0.0f, y1 > y0 ? y1 - y0 : 0.0f);
}
}  // namespace guidraw
class TextMeshGenerator;
class Texture;

// The native content of a control.
struct GUIContent
{
    std::u16string text;
    std::u16string tooltip;
    int32_t image = 0;  // instance id of a texture, 0 for none
};

// The style's font, else the default GUI font, else the built-in one.
Font* GetGUIStyleFont(const GUIStyle& style);
void SetGUIStyleDefaultFont(Font* font);
float GetGUIStyleLineHeight(const GUIStyle& style);

// The state drawn for these flags (normal when the chosen one has no background).
const GUIStyleState& GetGUIStyleState(const GUIStyle& style, const GUIState& state, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);

// The cached text layout of the content in the rectangle, or null without text or text module.
TextMeshGenerator* GetGUIStyleTextGenerator(const GUIStyle& style, const GUIState& state, const Rectf& rect, const GUIContent& content,
                                            const ColorRGBAf& color);

struct GUIContentRects
{
    Rectf image;
    Rectf text;
    Vector2f contentSize;
};
// Places image and text inside the content rectangle c; imageSize is scaled down in place as the
// image position requires.
GUIContentRects CalcGUIContentRects(const Rectf& c, Vector2f& imageSize, const Vector2f& textSize, int imagePosition, int alignment,
                                    const Vector2f& contentOffset);

// The rectangle minus the style's padding.
Rectf GetGUIStyleContentRect(const GUIStyle& style, const Rectf& rect);
// The two halves of a draw: the chosen state's nine-sliced background, then image and text.
void DrawGUIStyleBackground(const GUIStyle& style, const GUIState& state, const Rectf& rect, const GUIStyleState& s);
void DrawGUIStyleContent(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyleState& s);

void DrawGUIStyle(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive,
                  bool on, bool hasKeyboardFocus);
// Derives the flags from the state (hot control, keyboard control, mouse) and records tooltips.
void DrawGUIStyleControl(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, int32_t controlId, bool on);

// The native controls: a label draws on repaint; a button and a toggle answer presses, releases,
// drags and the space key and draw on repaint.
void DoLabel(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
bool DoButton(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
bool DoToggle(GUIState& state, const Rectf& rect, int32_t id, bool value, const GUIContent& content, const GUIStyle& style);

// The button's id hint.
constexpr int32_t kGUIButtonHint = 0x77471352;
