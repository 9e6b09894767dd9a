// The text layout on a static font whose metrics are chosen by hand: every glyph has advance 6 and
// a quad 6 wide and 10 high standing 8 above the base line; the space advances 3; size 10, ascent
// 8, descent -2, line spacing 12. Expected positions are worked out from those numbers.

#include "TextTestSupport.h"

#include "Input/TimeManager.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Text/Font.h"
#include "Text/TextFormat.h"
#include "Text/TextLayout.h"
#include "Text/TextMeshGenerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
Font* MakeStaticFont()
{
    Font* font = NewObject<Font>();
    font->Reset();
    font->SetFontSize(10);
    font->SetAscent(8.0f);
    font->SetDescent(-2.0f);
    font->SetLineSpacing(12.0f);
    font->SetPixelScale(1.0f);
    for (uint32_t code = 32; code < 127; ++code)
    {
        CharacterInfo info;
        info.index = code;
        info.advance = code == ' ' ? 3.0f : 6.0f;
        info.vert = code == ' ' ? Rectf() : Rectf(0.0f, 8.0f, 6.0f, -10.0f);
        info.uv = Rectf(float(code) / 128.0f, 0.5f, 1.0f / 128.0f, 0.25f);
        font->GetCharacterRects().push_back(info);
    }
    font->BuildCharacterInfoCache();
    return font;
}

struct LayoutRun
{
    std::vector<UIVertex> vertices;
    bool fits = false;
    int materials = 0;
    std::vector<std::vector<uint16_t>> indices;
    std::vector<Vector2f> cursors;
    std::vector<float> widths;
    std::vector<UILineInfo> lines;
    Rectf rect;
    int written = 0;
};

LayoutRun LayOut(Font* font, const std::u16string& text, float maxWidth = 0.0f, float lineSpacing = 1.0f, bool rich = false,
              float maxHeight = 3.4028235e38f, int tabSize = 4, int alignment = 0)
{
    LayoutRun run;
    run.vertices.resize(text.size() * 4 + 4);
    TextLayoutSettings s;
    s.text = reinterpret_cast<const uint16_t*>(text.data());
    s.textLength = int(text.size());
    s.font = font;
    s.maxWidth = maxWidth;
    s.maxHeight = maxHeight;
    s.lineSpacing = lineSpacing;
    s.richText = rich;
    s.tabSize = tabSize;
    s.alignment = alignment;
    s.vertices = run.vertices.data();
    s.vertexCount = int(run.vertices.size());
    TextLayout layout(s);
    layout.Prepare();
    run.fits = layout.Layout();
    run.materials = layout.GetMaterialCount();
    for (int m = 0; m < run.materials; ++m)
        run.indices.push_back(std::vector<uint16_t>(layout.GetIndices(m).begin(), layout.GetIndices(m).end()));
    run.cursors.assign(layout.GetCursorPositions().begin(), layout.GetCursorPositions().end());
    run.widths.assign(layout.GetAdvanceWidths().begin(), layout.GetAdvanceWidths().end());
    run.lines.assign(layout.GetLines().begin(), layout.GetLines().end());
    run.rect = layout.GetTextRect();
    run.written = layout.GetVerticesWritten();
    return run;
}

class TextLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override { font = MakeStaticFont(); }
    void TearDown() override
    {
        FlushTextMeshGenerators();
        DestroySingleObject(font);
    }
    Font* font = nullptr;
};
}  // namespace

TEST_F(TextLayoutTest, CasesOfWrappingTabsSpacingTagsMaterialsAndHeight)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        float maxWidth, lineSpacing;
        bool rich;
        float maxHeight;
        int tabSize;
        bool fits;
        std::vector<std::pair<int, Vector2f>> cursors;  // character index, expected cursor
        size_t lineCount;
        size_t triangleIndices;  // in material 0
    };
    const Case cases[] = {
        // "aa aa" in 20: the second word wraps to the next base line (8 + 12), back to x 0.
        {"wrap", u"aa aa", 20, 1, false, 3.4e38f, 4, true, {{0, {0, 0}}, {3, {0, 12}}, {4, {6, 12}}}, 2, 24},
        // One word wider than the line is broken inside (the fourth letter at 18 + 6 > 20).
        {"broken word", u"aaaaa", 20, 1, false, 3.4e38f, 4, false, {{2, {12, 0}}, {3, {0, 12}}}, 2, 30},
        // Tab stops every 4 spaces of 3: the letter after a tab at 6 stands at 12.
        {"tab", u"a\ta", 0, 1, false, 3.4e38f, 4, true, {{1, {6, 0}}, {2, {12, 0}}}, 1, 12},
        // A tab size of 0 advances nothing.
        {"tab size 0", u"a\ta", 0, 1, false, 3.4e38f, 0, true, {{2, {6, 0}}}, 1, 12},
        // Line spacing 2: the first line advances by the ascent, the second by 2 x (10 + 2) = 24.
        {"spacing 2", u"a\na", 0, 2, false, 3.4e38f, 4, true, {{0, {0, 0}}, {2, {0, 24}}}, 2, 12},
        // Tags are degenerate quads: one visible letter, the tag characters still count.
        {"colour tags", u"<color=red>a</color>", 0, 1, true, 3.4e38f, 4, true, {{11, {0, 0}}, {20, {6, 0}}}, 1, 6},
        // Too tall without out-of-bounds generation: only the lines that fit stay.
        {"height", u"a\na\na", 0, 1, false, 25, 4, false, {{2, {0, 12}}}, 2, 12},
        // An empty text: one line, one cursor at the origin, no triangles.
        {"empty", u"", 0, 1, false, 3.4e38f, 4, true, {{0, {0, 0}}}, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const LayoutRun run = LayOut(font, c.text, c.maxWidth, c.lineSpacing, c.rich, c.maxHeight, c.tabSize);
        EXPECT_EQ(c.fits, run.fits);
        for (const auto& [index, expected] : c.cursors)
        {
            ASSERT_LT(size_t(index), run.cursors.size());
            EXPECT_FLOAT_EQ(expected.x, run.cursors[size_t(index)].x) << index;
            EXPECT_FLOAT_EQ(expected.y, run.cursors[size_t(index)].y) << index;
        }
        EXPECT_EQ(c.lineCount, run.lines.size());
        EXPECT_EQ(c.triangleIndices, run.indices[0].size());
    }
}

TEST_F(TextLayoutTest, TagCharactersGetZeroWidthsAndDegenerateQuads)
{
    const LayoutRun run = LayOut(font, u"<color=red>a</color>", 0, 1, true);
    for (int i : {0, 5, 10, 12, 15, 19})
    {
        EXPECT_EQ(0.0f, run.widths[size_t(i)]) << i;
        const UIVertex* q = &run.vertices[size_t(4 * i)];
        EXPECT_EQ(q[0].position.x, q[2].position.x);
        EXPECT_EQ(q[0].position.y, q[2].position.y);
    }
    EXPECT_EQ(6.0f, run.widths[11]);
    EXPECT_EQ(255, run.vertices[44].color.r);
    EXPECT_EQ(0, run.vertices[44].color.g);
    // The visible quad: 6 wide, from 8 above the base line (at y 8) to 2 below it.
    const UIVertex* q = &run.vertices[44];
    EXPECT_FLOAT_EQ(0.0f, q[0].position.x);
    EXPECT_FLOAT_EQ(0.0f, q[0].position.y);
    EXPECT_FLOAT_EQ(6.0f, q[2].position.x);
    EXPECT_FLOAT_EQ(10.0f, q[2].position.y);
    EXPECT_EQ((std::vector<uint16_t>{45, 46, 44, 46, 47, 44}), run.indices[0]);
}

TEST_F(TextLayoutTest, MaterialsAboveSevenWarnAndDrawWithMaterialZero)
{
    LogCapture log;
    const LayoutRun run = LayOut(font, u"<material=9>a</material><material=2>b</material>", 0, 1, true);
    EXPECT_EQ(1, log.Count("Only 8 materials are allowed per TextMesh."));
    EXPECT_EQ(3, run.materials);
    EXPECT_EQ(6u, run.indices[0].size());
    EXPECT_EQ(0u, run.indices[1].size());
    EXPECT_EQ(6u, run.indices[2].size());
}

TEST_F(TextLayoutTest, QuadsOfZeroOrNonFiniteHeightHaveNoWidth)
{
    for (const std::u16string& text : {std::u16string(u"<quad width=2 height=0>a"), std::u16string(u"<quad width=inf height=1>a")})
    {
        const LayoutRun run = LayOut(font, text, 0, 1, true);
        EXPECT_EQ(0.0f, run.widths[0]);
        const size_t letter = text.size() - 1;
        EXPECT_FLOAT_EQ(0.0f, run.cursors[letter].x);
    }
    // A regular quad: width / height x the size (10).
    const LayoutRun run = LayOut(font, u"<quad width=2 height=1>a", 0, 1, true);
    EXPECT_FLOAT_EQ(20.0f, run.widths[0]);
}

TEST_F(TextLayoutTest, CentredAndRightAlignedLinesEndUpAroundZero)
{
    const LayoutRun centred = LayOut(font, u"aa\naaaa", 0, 1, false, 3.4e38f, 4, 1);
    EXPECT_FLOAT_EQ(-6.0f, centred.cursors[0].x);
    EXPECT_FLOAT_EQ(-12.0f, centred.cursors[3].x);
    EXPECT_FLOAT_EQ(-12.0f, centred.rect.x);
    EXPECT_FLOAT_EQ(24.0f, centred.rect.width);
    const LayoutRun right = LayOut(font, u"aa\naaaa", 0, 1, false, 3.4e38f, 4, 2);
    EXPECT_FLOAT_EQ(-12.0f, right.cursors[0].x);
    EXPECT_FLOAT_EQ(-24.0f, right.cursors[3].x);
    // Top of the first line at 0, bottom of the second 2 below its base line 20.
    EXPECT_FLOAT_EQ(0.0f, right.rect.y);
    EXPECT_FLOAT_EQ(22.0f, right.rect.height);
}

TEST_F(TextLayoutTest, MarkupThatIsUnbalancedOrNamesAttributesIsPlainText)
{
    struct Case
    {
        std::u16string text;
        size_t records;
    };
    const Case cases[] = {
        {u"<color=red>a", 0},            // never closed
        {u"<b>a</b=1>", 0},               // a closing tag with a value is no tag
        {u"<b>a</b><x>", 0},              // a tag named x discards all markup
        {u"<size=0>a</size>", 2},
        {u"<quad size=4 x=0.5>", 2},      // the quad and its closing twin
        {u"<COLOR=#ff0000>a</color>", 2},
    };
    for (const Case& c : cases)
    {
        dynamic_array<FormatChange> records(kMemTempAlloc);
        ParseMarkup(reinterpret_cast<const uint16_t*>(c.text.data()), int(c.text.size()), records);
        EXPECT_EQ(c.records, records.size());
    }
    dynamic_array<FormatChange> quad(kMemTempAlloc);
    const std::u16string q = u"<quad size=4 x=0.5 width=2>";
    ParseMarkup(reinterpret_cast<const uint16_t*>(q.data()), int(q.size()), quad);
    ASSERT_EQ(2u, quad.size());
    EXPECT_EQ(kFormatImage | kFormatSize, quad[0].flags);
    EXPECT_EQ(4, quad[0].size);
    EXPECT_FLOAT_EQ(0.5f, quad[0].imageRect.x);
    EXPECT_FLOAT_EQ(2.0f, quad[0].imageRect.width);
    EXPECT_EQ(int(q.size()), quad[0].skipCharacters);
    EXPECT_EQ(0, quad[1].skipCharacters);
    EXPECT_EQ(kFormatImage | kFormatSize | kFormatPop, quad[1].flags);
    dynamic_array<FormatChange> color(kMemTempAlloc);
    const std::u16string red = u"<color=#ff0000>a</color>";
    ParseMarkup(reinterpret_cast<const uint16_t*>(red.data()), int(red.size()), color);
    ASSERT_EQ(2u, color.size());
    EXPECT_EQ(255, color[0].color.r);
    EXPECT_EQ(0, color[0].color.g);
    // Plain text keeps the tag characters as letters.
    const LayoutRun plain = LayOut(font, u"<color=red>a", 0, 1, true);
    EXPECT_FLOAT_EQ(6.0f, plain.widths[0]);
}

TEST_F(TextLayoutTest, CursorBisectionFindsCharactersAndLines)
{
    const std::u16string text = u"abc\ndef";
    TextMeshGenerator* entry = GetTextMeshGenerator(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), font, 0, 0, 0,
                                                    4, 1, false, false, ColorRGBA32(0xFFFFFFFFu), 1, 0, 0);
    const Rectf rect(0, 0, 100, 100);
    // Line one: cursors at x 0, 6, 12, 18 and y 0; line two at y 12.
    struct Case
    {
        Vector2f point;
        int index;
    };
    const Case cases[] = {{{-5, 2}, 0}, {{7, 2}, 1}, {{10, 2}, 2}, {{1, 14}, 4}, {{13, 14}, 6}, {{50, 80}, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(c.index, entry->GetCursorIndexAtPosition(rect, c.point)) << c.point.x << "," << c.point.y;
    EXPECT_FLOAT_EQ(0.0f, entry->GetCursorPosition(rect, -5).x);
    EXPECT_FLOAT_EQ(18.0f, entry->GetCursorPosition(rect, 99).x);
    EXPECT_FLOAT_EQ(12.0f, entry->GetCursorPosition(rect, 99).y);
}

TEST_F(TextLayoutTest, TheCacheKeepsOneEntryPerKeyAndFreesItInFrame16)
{
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    SetManagerInContext(kTimeManager, time);
    while (time->GetRenderFrameCount() < 10)
        time->Update();
    const std::u16string text = u"cache";
    auto get = [&](ColorRGBA32 color, int anchor) {
        return GetTextMeshGenerator(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), font, anchor, 0, 0, 4, 1, false,
                                    false, color, 1, 0, 0);
    };
    TextMeshGenerator* first = get(ColorRGBA32(0xFFFFFFFFu), 0);
    EXPECT_EQ(first, get(ColorRGBA32(0xFFFFFFFFu), 0));
    EXPECT_EQ(first, get(ColorRGBA32(0xFFFFFFFFu), 9));  // anchor 9 matches any anchor
    EXPECT_NE(first, get(ColorRGBA32(0xFF0000FFu), 0));  // another colour, another entry
    EXPECT_EQ(2u, GetTextMeshGeneratorCount());
    // A mesh of four vertices per position plus the closing line end, with bounds of the text.
    EXPECT_EQ(4u * 6u, first->GetMesh()->GetVertexCount());
    EXPECT_FLOAT_EQ(15.0f, first->GetMesh()->GetBounds().m_Center.x);
    for (int frame = 11; frame <= 15; ++frame)
    {
        time->Update();
        GarbageCollectTextMeshGenerators();
        EXPECT_EQ(2u, GetTextMeshGeneratorCount()) << frame;
    }
    time->Update();
    GarbageCollectTextMeshGenerators();
    EXPECT_EQ(0u, GetTextMeshGeneratorCount());
    SetManagerInContext(kTimeManager, nullptr);
    DestroySingleObject(time);
}

TEST_F(TextLayoutTest, StaticFontsWarnOnSizeAndStyleOverrides)
{
    LogCapture log;
    const std::u16string text = u"x";
    GetTextMeshGenerator(reinterpret_cast<const uint16_t*>(text.data()), 1, font, 0, 0, 0, 4, 1, false, false, ColorRGBA32(0xFFFFFFFFu),
                         1, 20, 0);
    GetTextMeshGenerator(reinterpret_cast<const uint16_t*>(text.data()), 1, font, 0, 0, 0, 4, 1, false, false, ColorRGBA32(0xFFFFFFFFu),
                         1, 20, 0);
    EXPECT_EQ(1, log.Count("Font size and style overrides are only supported for dynamic fonts."));
    Rectf vert, uv;
    bool flipped = false;
    EXPECT_TRUE(font->GetCharacterInfo('x', 0, 0, 1.0f, vert, uv, flipped));
    EXPECT_FALSE(font->GetCharacterInfo('x', 20, 0, 1.0f, vert, uv, flipped));
}
