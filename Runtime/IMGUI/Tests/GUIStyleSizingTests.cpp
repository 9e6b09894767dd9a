// The height a style asks for an empty content: one line of its font (scaled by the style's font
// size) plus the vertical padding, by both measures the layout uses, unless the style shows only
// images or fixes its height.
#include "IMGUI/GUIState.h"
#include "IMGUI/GUIStyleSizing.h"
#include "Objects/BaseClasses/Object.h"
#include "Text/Font.h"

#include <gtest/gtest.h>

namespace
{
// A font of a known line spacing as the styles' default font, for the length of a test.
class DefaultFontScope
{
public:
    DefaultFontScope(float lineSpacing, int fontSize) : m_Font(NewObject<Font>())
    {
        m_Font->Reset();
        m_Font->SetLineSpacing(lineSpacing);
        m_Font->SetFontSize(fontSize);
        SetGUIStyleDefaultFont(m_Font);
    }
    ~DefaultFontScope()
    {
        SetGUIStyleDefaultFont(nullptr);
        DestroySingleObject(m_Font);
    }

private:
    Font* m_Font;
};
}  // namespace

TEST(GUIStyleSizing, EmptyTextWithoutAnImageMeasuresOneLine)
{
    const DefaultFontScope font(17.0f, 16);
    const GUIState& state = GetGUIState(0);
    struct Case
    {
        const char* name;
        int imagePosition;
        int fontSize;
        float fixedHeight;
        float expected;  // padding 4 above and 5 below
    };
    const Case cases[] = {
        {"image left", 0, 0, 0.0f, 17.0f + 9.0f},
        {"image above", 1, 0, 0.0f, 17.0f + 9.0f},
        {"text only", 3, 0, 0.0f, 17.0f + 9.0f},
        // The style's own size scales the font's line: 17 x 32 / 16.
        {"text only at size 32", 3, 32, 0.0f, 34.0f + 9.0f},
        // A style of images alone has no line for text.
        {"image only", 2, 0, 0.0f, 9.0f},
        {"fixed height", 0, 0, 30.0f, 30.0f},
    };
    for (const Case& c : cases)
    {
        GUIStyle style;
        style.m_Padding = RectOffset{3, 3, 4, 5};
        style.m_ImagePosition = c.imagePosition;
        style.m_FontSize = c.fontSize;
        style.m_FixedHeight = c.fixedHeight;
        const GUIContent empty;
        // The layout's height of a laid-out control, and the size a control asks for: the same.
        EXPECT_FLOAT_EQ(c.expected, CalcGUIStyleHeight(style, state, empty, 120.0f)) << c.name;
        EXPECT_FLOAT_EQ(c.expected, CalcGUIStyleSize(style, state, empty).y) << c.name;
        // The width is the padding alone (no text to measure).
        EXPECT_FLOAT_EQ(6.0f, CalcGUIStyleSize(style, state, empty).x) << c.name;
    }
}
