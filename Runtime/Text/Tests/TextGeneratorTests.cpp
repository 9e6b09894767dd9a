// The text generator (best fit, anchor and pivot placement, managed coordinates) and dynamic fonts
// made from family names. Fonts come from the test folder of DejaVu copies.

#include "TextTestSupport.h"

#include "GfxDevice/GraphicsCaps.h"
#include "Objects/BaseClasses/Object.h"
#include "Shaders/Materials/Material.h"
#include "Text/Font.h"
#include "Text/TextGenerator.h"
#include "Text/TextMeshGenerator.h"
#include "Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Keeps the given order, which matters: the family named first is the one tried first for a glyph.
FontNameList Names(std::initializer_list<const char*> names)
{
    FontNameList list;
    for (const char* name : names)
        list.push_back(name);
    return list;
}

// For fonts from CreateDynamicFont, which come with a material as well as a texture. The material
// is fetched before the font that refers to it is destroyed.
void DestroyCreatedFont(Font* font)
{
    Object* material = font->GetMaterial().Dereference();
    DestroyFontAndTexture(font);
    if (material != nullptr)
        DestroySingleObject(material);
}

// The advance FreeType gives a character of a file at a pixel size, rounded as glyphs are placed.
float PlainAdvance(const std::string& file, uint32_t code, int size)
{
    // Uses a FreeType library of its own, so the expected value doesn't pass through the engine
    // code under test.
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, file.c_str(), 0, &face);
    // Sizes are in 1/64 point, and at 72 dpi a point equals a pixel: size 16 is passed as 1024 and
    // means 16 pixels. The zero width means the same as the height.
    FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    FT_Load_Char(face, code, FT_LOAD_NO_HINTING);
    // The advance is in 1/64 pixel too, so a value of 700 would be 10.94 and round to 11.
    const float advance = std::round(float(face->glyph->advance.x) / 64.0f);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return advance;
}

class TextGeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are shared state returned by reference, so a copy is kept and TearDown
        // writes it back for the tests that follow.
        savedCaps = GetGraphicsCapabilities();
        // Set before the font is created, so that its texture is made under a fixed limit.
        GetGraphicsCapabilities().maxTextureSize = 4096;
        font = Font::CreateDynamicFont(Names({"DejaVu Sans"}), 16);
    }
    void TearDown() override
    {
        // Cached generators are dropped while the font they were built from still exists.
        FlushTextMeshGenerators();
        DestroyCreatedFont(font);
        GetGraphicsCapabilities() = savedCaps;
    }
    // The optional trials array receives the font sizes that a best-fit search lays out, in order.
    bool Populate(TextGenerator& generator, const std::string& text, const TextGenerationSettings& settings,
                  dynamic_array<int>* trials = nullptr)
    {
        return generator.Populate(text.data(), text.size(), settings, trials);
    }
    // The width of the text on one line at a size: the rectangle of an unbounded layout.
    float MeasuredWidth(const std::string& text, int size)
    {
        TextGenerator generator;
        TextGenerationSettings s;
        s.font = font;
        s.fontSize = size;
        // With overflow allowed in both directions neither extent limits the layout, so the text
        // stays on one line however wide it gets.
        s.verticalOverflow = s.horizontalOverflow = 1;
        s.updateBounds = true;
        EXPECT_TRUE(Populate(generator, text, s));
        return generator.GetRectExtents().x;
    }

    GraphicsCapabilities savedCaps;
    Font* font = nullptr;
};

// Feeds the input to the Python model and returns what it prints. popen with "r" can only read, so
// the input travels through a temporary file. If the pipe can't be opened the result has no lines,
// which the caller's count of compared lines catches.
std::string RunModel(const std::string& input)
{
    char path[] = "/tmp/qorva-bestfit-XXXXXX";
    // mkstemp creates the file and opens it; the stream below opens it again by name, so the
    // descriptor is only held until it is closed at the end.
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    {
        // The surrounding block destroys the stream, which flushes the whole input to disk before
        // the command starts.
        std::ofstream out(path);
        out << input;
    }
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/Text/Tests/Data/best_fit_model.py < " + path;
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, n);
        // A script that ends with an error gives a nonzero status and fails here, even if it
        // printed some lines first.
        EXPECT_EQ(pclose(pipe), 0);
    }
    close(fd);
    std::remove(path);
    return output;
}
}  // namespace

TEST_F(TextGeneratorTest, BestFitSearchMatchesTheModelOverMeasuredWidths)
{
    const std::string word = "Qorvaglyph";
    std::vector<float> widths;
    // Sizes start at 1 and indices at 0, so widths[n] belongs to size n + 1: widths[29] is the
    // width at size 30.
    for (int size = 1; size <= 40; ++size)
        widths.push_back(MeasuredWidth(word, size));
    // The limits below lie between measured widths, which only makes sense if the word gets wider
    // from size 10 to size 40.
    ASSERT_LT(widths[9], widths[39]);

    struct Case
    {
        const char* name;
        int minimum, maximum, start;
        float scale, extentsX;
        int verticalOverflow, horizontalOverflow;
    };
    const float mid = widths[29] + 0.5f;  // size 30 fits, 31 does not
    // Each row aims at one edge. "start40" tries 40 and then 25, halfway between 10 and 40;
    // "raised" has a minimum above its maximum; "below" starts under the minimum. In "scaled" the
    // division by 2 cancels the scale, so the limit is the width at size 27 plus a half.
    const Case cases[] = {
        {"start40", 10, 40, 40, 1.0f, mid, 0, 0},
        {"nothing", 10, 40, 40, 1.0f, 1.5f, 0, 0},
        {"everything", 10, 40, 22, 1.0f, 100000.5f, 0, 0},
        {"raised", 20, 12, 16, 1.0f, mid, 0, 0},
        {"below", 10, 30, 4, 1.0f, widths[16] + 0.25f, 0, 0},
        {"scaled", 5, 20, 20, 2.0f, (widths[26] + 0.5f) / 2.0f, 0, 0},
        {"verticalOnly", 10, 40, 40, 1.0f, mid, 1, 0},
        {"bothOverflow", 10, 40, 40, 1.0f, mid, 1, 1},
    };
    std::ostringstream input;
    std::map<std::string, std::string> ours;
    for (const Case& c : cases)
    {
        TextGenerator generator;
        TextGenerationSettings s;
        s.font = font;
        s.fontSize = c.start;
        s.scaleFactor = c.scale;
        s.bestFit = true;
        s.minFontSize = c.minimum;
        s.maxFontSize = c.maximum;
        s.verticalOverflow = c.verticalOverflow;
        s.horizontalOverflow = c.horizontalOverflow;
        // The height is ample for one line at these sizes, which leaves the width as the deciding
        // limit.
        s.extents = Vector2f(c.extentsX, 1000.0f);
        dynamic_array<int> trials;
        ASSERT_TRUE(Populate(generator, word, s, &trials)) << c.name;
        std::string line = c.name;
        for (int t : trials)
            line += " " + std::to_string(t);
        // The name followed by the trial sizes, separated by single spaces, has to match the
        // model's output character for character.
        ours[c.name] = line;
        // The last size tried is the one the generator must keep.
        EXPECT_EQ(generator.GetFontSizeUsedForBestFit(), trials.back()) << c.name;
        // The limit as the generator computes it, in float.
        char limit[64];
        // Nine significant digits are enough to restore a float exactly, so the model compares
        // against the same limit and not a rounded one.
        std::snprintf(limit, sizeof(limit), "%.9g", double(c.extentsX * c.scale + 0.0001f));
        // The order of these fields, followed by the forty widths, is the format the script reads;
        // change both together.
        input << c.name << ' ' << c.minimum << ' ' << c.maximum << ' ' << c.start << ' ' << c.scale << ' ' << limit << ' '
              << c.verticalOverflow << ' ' << c.horizontalOverflow;
        for (float w : widths)
            input << ' ' << w;
        input << '\n';
    }
    std::istringstream model(RunModel(input.str()));
    int compared = 0;
    for (std::string line; std::getline(model, line); ++compared)
    {
        // The first word selects the case. A name that isn't known creates an empty entry in the
        // map and so fails the comparison.
        const std::string name = line.substr(0, line.find(' '));
        EXPECT_EQ(ours[name], line);
    }
    // Without this count a model that printed too few lines, or none, would pass unnoticed.
    EXPECT_EQ(compared, int(std::size(cases)));
    // The edges named for the search: the second trial after a start of 40 that does not fit, the
    // minimum when nothing fits, one layout when both directions overflow.
    EXPECT_EQ(ours["start40"].rfind("start40 40 25 ", 0), 0u) << ours["start40"];
    // Looks at the last three characters, a space and the number, so that a final size such as 110
    // would not match.
    EXPECT_EQ(ours["nothing"].substr(ours["nothing"].size() - 3), " 10");
    EXPECT_EQ(ours["bothOverflow"], "bothOverflow 40");
}

TEST_F(TextGeneratorTest, AnchorAndPivotPlaceTheTextInTheRectangle)
{
    const Vector2f extents(200.0f, 100.0f);
    // floor(x + 0.5) rounds halves upwards for negative values as well: -3.5 becomes -3, where
    // std::round would give -4. The descent is negative, so subtracting it adds to the height.
    const float ascent = std::floor(font->GetAscent() + 0.5f), descent = std::floor(font->GetDescent() + 0.5f);
    const float textHeight = ascent - descent;
    const Vector2f pivots[] = {Vector2f(0.0f, 0.0f), Vector2f(0.5f, 0.5f), Vector2f(1.0f, 1.0f)};
    // Crosses three pivots with nine anchors, 27 layouts in all; the trace below names the pair
    // that failed.
    for (const Vector2f& pivot : pivots)
        for (int anchor = 0; anchor < 9; ++anchor)
        {
            SCOPED_TRACE(testing::Message() << "anchor " << anchor << " pivot " << pivot.x);
            TextGenerator generator;
            TextGenerationSettings s;
            s.font = font;
            s.anchor = anchor;
            s.pivot = pivot;
            s.extents = extents;
            ASSERT_TRUE(Populate(generator, "Hi there", s));
            ASSERT_EQ(generator.GetLineCount(), 1);
            // The rectangle in managed coordinates (y up), placed by its pivot.
            const float left = -pivot.x * extents.x, right = left + extents.x;
            // Pivot (0.5, 0.5) puts the 200 x 100 rectangle at -100 to 100 across and -50 to 50
            // upwards; pivot (0, 0) puts it at 0 to 200 and 0 to 100.
            const float bottom = -pivot.y * extents.y, top = bottom + extents.y;
            const UICharInfo& first = generator.GetCharacters()[0];
            // The count includes an entry for the end of the text, so the last real character is
            // at count - 2: index 7 of 9 for "Hi there".
            const UICharInfo& last = generator.GetCharacters()[generator.GetCharacterCount() - 2];
            const float lineLeft = first.cursorPos.x, lineRight = last.cursorPos.x + last.charWidth;
            // The anchor number is row x 3 + column. Anchor 5 gives column 2, right, and row 1,
            // middle.
            switch (anchor % 3)
            {
                case 0: EXPECT_NEAR(lineLeft, left, 0.51f); break;
                // Centring gets twice the tolerance of the edges, to leave room for positions that
                // are moved to whole pixels.
                case 1: EXPECT_NEAR((lineLeft + lineRight) / 2.0f, (left + right) / 2.0f, 1.01f); break;
                case 2: EXPECT_NEAR(lineRight, right, 0.51f); break;
            }
            const float textTop = generator.GetLines()[0].topY;
            switch (anchor / 3)
            {
                case 0: EXPECT_NEAR(textTop, top, 0.51f); break;
                case 1: EXPECT_NEAR(textTop - textHeight / 2.0f, (top + bottom) / 2.0f, 1.01f); break;
                case 2: EXPECT_NEAR(textTop - textHeight, bottom, 0.51f); break;
            }
            // Every glyph sits below the line's top and the cursor's base line.
            for (int v = 0; v < generator.GetVertexCount(); ++v)
                EXPECT_LE(generator.GetVertices()[v].position.y, textTop + 0.01f);
        }
}

TEST_F(TextGeneratorTest, CharactersAndLinesAreInManagedCoordinates)
{
    TextGenerator generator;
    TextGenerationSettings s;
    s.font = font;
    s.extents = Vector2f(300.0f, 200.0f);
    // This pivot puts the top-left corner at the origin, so the first line's top is 0 and the
    // lines below it have negative y.
    s.pivot = Vector2f(0.0f, 1.0f);
    ASSERT_TRUE(Populate(generator, "AB\nC", s));
    ASSERT_EQ(generator.GetLineCount(), 2);
    EXPECT_EQ(generator.GetCharacterCount(), 5);  // four characters and the end
    const dynamic_array<UILineInfo>& lines = generator.GetLines();
    EXPECT_EQ(lines[0].startCharIdx, 0);
    // The line break counts as a character: A is 0, B is 1, the break is 2 and C is 3.
    EXPECT_EQ(lines[1].startCharIdx, 3);
    EXPECT_FLOAT_EQ(lines[0].topY, 0.0f);
    // The second line lies one line height lower: y decreases downwards.
    EXPECT_NEAR(lines[1].topY, -float(lines[0].height), 1.0f);
    const dynamic_array<UICharInfo>& chars = generator.GetCharacters();
    EXPECT_FLOAT_EQ(chars[0].cursorPos.x, 0.0f);
    EXPECT_GT(chars[1].cursorPos.x, 0.0f);
    EXPECT_FLOAT_EQ(chars[0].cursorPos.y, chars[1].cursorPos.y);
    EXPECT_LT(chars[3].cursorPos.y, chars[0].cursorPos.y);
    EXPECT_FLOAT_EQ(chars[3].cursorPos.x, 0.0f);
    EXPECT_FLOAT_EQ(chars[0].charWidth, PlainAdvance(DejaVuPath("DejaVuSansCondensed.ttf"), 'A', 16));
    // Glyph quads (one per character and one for the end): the vertex array is cut to what was
    // written, each vertex keeps its defaults.
    EXPECT_EQ(generator.GetVertexCount(), 20);
    EXPECT_EQ(generator.GetVertices().size(), 20u);
    for (const UIVertex& v : generator.GetVertices())
    {
        EXPECT_EQ(v.normal, Vector3f(0.0f, 0.0f, -1.0f));
        EXPECT_EQ(v.tangent, Vector4f(1.0f, 0.0f, 0.0f, -1.0f));
    }
}

TEST_F(TextGeneratorTest, WithoutAFontOnlyTheGeneratedFlagChanges)
{
    TextGenerator generator;
    EXPECT_EQ(generator.GetVertexCount(), 0);
    TextGenerationSettings s;
    s.font = font;
    s.extents = Vector2f(300.0f, 200.0f);
    ASSERT_TRUE(Populate(generator, "Hello", s));
    const size_t vertices = generator.GetVertices().size();
    // Five characters and the end make 6 quads of 4 vertices.
    EXPECT_EQ(vertices, 24u);
    s.font = nullptr;
    // A failed call clears the generated flag and leaves the arrays from "Hello" as they were. The
    // count getters then report 0 while the arrays still hold 24 vertices and 6 characters, so a
    // reader must go by the counts and not by the array sizes.
    EXPECT_FALSE(Populate(generator, "Other text", s));
    EXPECT_FALSE(generator.IsGenerated());
    EXPECT_EQ(generator.GetVertexCount(), 0);
    EXPECT_EQ(generator.GetLineCount(), 0);
    EXPECT_EQ(generator.GetVertices().size(), vertices);
    EXPECT_EQ(generator.GetCharacters().size(), 6u);
}

TEST_F(TextGeneratorTest, HeightOverflowKeepsTheLinesThatFit)
{
    TextGenerator generator;
    TextGenerationSettings s;
    s.font = font;
    // Too low for four lines at size 16. How many fit depends on the font's line height, so the
    // checks accept one to three.
    s.extents = Vector2f(300.0f, 40.0f);
    ASSERT_TRUE(Populate(generator, "one\ntwo\nthree\nfour", s));
    EXPECT_TRUE(generator.IsGenerated());
    EXPECT_GE(generator.GetLineCount(), 1);
    EXPECT_LT(generator.GetLineCount(), 4);
    // The dropped lines take their characters and quads with them.
    const int kept = generator.GetLineCount();
    // The index at which the first dropped line starts: "one" and its break take 4 characters,
    // "two" brings it to 8 and "three" to 14.
    const int firstDropped = kept == 1 ? 4 : kept == 2 ? 8 : 14;
    EXPECT_EQ(generator.GetCharacterCount(), firstDropped);
    EXPECT_EQ(generator.GetVertexCount(), 4 * firstDropped);
    // With this flag the same text in the same rectangle keeps all four lines, so the height alone
    // caused the cut.
    s.generateOutOfBounds = true;
    ASSERT_TRUE(Populate(generator, "one\ntwo\nthree\nfour", s));
    EXPECT_EQ(generator.GetLineCount(), 4);
}

TEST_F(TextGeneratorTest, DynamicFontFromFamilyNames)
{
    // The size is capped; the names become the objects' names; the texture starts at 256 x 256.
    Font* big = Font::CreateDynamicFont(Names({"DejaVu Sans", "DejaVu Serif"}), 720);
    EXPECT_TRUE(big->IsDynamic());
    EXPECT_EQ(big->GetFontSize(), 500);
    EXPECT_STREQ(big->GetName(), "DejaVu Sans");
    Texture2D* texture = dynamic_cast<Texture2D*>(big->GetTextureReference().Dereference());
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "DejaVu Sans");
    EXPECT_EQ(texture->GetDataWidth(), 256);
    EXPECT_EQ(texture->GetDataHeight(), 256);
    Material* material = big->GetMaterial().Dereference();
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "DejaVu Sans");
    EXPECT_EQ(material->GetTexture(Tinctor::FastPropertyName("_MainTex")), texture);
    EXPECT_GT(big->GetAscent(), 0.0f);
    DestroyCreatedFont(big);

    Font* small = Font::CreateDynamicFont(Names({"DejaVu Sans"}), 24);
    EXPECT_EQ(small->GetFontSize(), 24);
    // Glyphs come from the test folder's face for "DejaVu Sans" (its condensed copy holds that key),
    // not from the built-in font or another family.
    const uint16_t w = 'W';
    // The glyph is requested first, so that the advance below is read for a character the font has
    // already loaded.
    ASSERT_TRUE(small->RequestCharactersInTexture(&w, 1, 24, 1.0f, 0, nullptr));
    EXPECT_FLOAT_EQ(small->GetCharacterAdvance('W', 24, 0, 1.0f), PlainAdvance(DejaVuPath("DejaVuSansCondensed.ttf"), 'W', 24));
    // Makes the check above meaningful: if both files gave W the same advance, a glyph from the
    // wrong font would go unnoticed.
    EXPECT_NE(PlainAdvance(DejaVuPath("DejaVuSansCondensed.ttf"), 'W', 24), PlainAdvance(LiberationSansPath(), 'W', 24));

    // The same names keep the glyphs; another order drops them.
    EXPECT_FALSE(small->GetCharacterCache().empty());
    small->SetFontNames(Names({"DejaVu Sans"}));
    EXPECT_FALSE(small->GetCharacterCache().empty());
    small->SetFontNames(Names({"DejaVu Serif", "DejaVu Sans"}));
    EXPECT_TRUE(small->GetCharacterCache().empty());
    // The change before this also altered the number of names. From here the same two names are
    // swapped, so that the order alone must empty the cache.
    small->SetFontNames(Names({"DejaVu Sans", "DejaVu Serif"}));
    ASSERT_TRUE(small->RequestCharactersInTexture(&w, 1, 24, 1.0f, 0, nullptr));
    small->SetFontNames(Names({"DejaVu Serif", "DejaVu Sans"}));
    EXPECT_TRUE(small->GetCharacterCache().empty());
    ASSERT_TRUE(small->RequestCharactersInTexture(&w, 1, 24, 1.0f, 0, nullptr));
    // With the serif family now first, W has to come from its file and not from the sans face used
    // before.
    EXPECT_FLOAT_EQ(small->GetCharacterAdvance('W', 24, 0, 1.0f), PlainAdvance(DejaVuPath("DejaVuSerif.ttf"), 'W', 24));
    DestroyCreatedFont(small);

    // Without names: empty object names and no families.
    Font* unnamed = Font::CreateDynamicFont(FontNameList(), 16);
    EXPECT_STREQ(unnamed->GetName(), "");
    EXPECT_TRUE(unnamed->GetFontNames().empty());
    EXPECT_STREQ(unnamed->GetTextureReference().Dereference()->GetName(), "");
    DestroyCreatedFont(unnamed);
}

TEST_F(TextGeneratorTest, NamesOfAStaticFontStay)
{
    Font* fixed = NewObject<Font>();
    fixed->Reset();
    // Writes to the list directly, since SetFontNames is the call that is expected to refuse a
    // static font.
    fixed->GetFontNamesForWrite().push_back("Original");
    // Created just before the refused call, so that the count of one covers that call and not the
    // setup above.
    LogCapture log;
    fixed->SetFontNames(Names({"DejaVu Sans"}));
    EXPECT_EQ(log.Count("Font.names can only be set for dynamic fonts."), 1);
    ASSERT_EQ(fixed->GetFontNames().size(), 1u);
    EXPECT_EQ(fixed->GetFontNames()[0], "Original");
    DestroySingleObject(fixed);
}
