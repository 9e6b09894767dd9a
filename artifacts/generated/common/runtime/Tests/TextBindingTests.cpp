// The text bindings (GUIText, TextMesh, Font, TextGenerator) called from C# in the hosted runtime
// (the environment of BindingHostedTests.cpp loads the assemblies and registers the bindings, the
// text module's among them). Installed fonts come from a folder of two DejaVu copies that a private
// fontconfig configuration names; glyph advances are checked against FreeType directly.

#include "RenderingBindingChecks.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Objects/BaseClasses/Object.h"
#include "Text/Font.h"
#include "Text/FontEngine.h"
#include "Text/TextGenerator.h"
#include "Text/TextMesh.h"
#include "Text/Scripting/TextBindings.h"
#include "Mono/MonoFunctions.h"
#include "Shaders/Materials/Material.h"
#include "Textures/Texture.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/";
std::string gFontFolder;

// Runs before any test: the installed fonts are the two copies, whatever the machine has.
class TextFontsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/qorva-textbindings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        gFontFolder = pattern;
        fs::create_directories(gFontFolder + "/fonts");
        fs::create_directories(gFontFolder + "/cache");
        for (const char* file : {"DejaVuSans.ttf", "DejaVuSerif.ttf"})
            fs::copy_file(std::string(kDejaVu) + file, gFontFolder + "/fonts/" + file);
        std::ofstream config(gFontFolder + "/fonts.conf");
        config << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>" << gFontFolder
               << "/fonts</dir>\n  <cachedir>" << gFontFolder << "/cache</cachedir>\n</fontconfig>\n";
        config.close();
        setenv("FONTCONFIG_FILE", (gFontFolder + "/fonts.conf").c_str(), 1);
        m_SavedTextureSize = GetGraphicsCapabilities().maxTextureSize;
        if (GetGraphicsCapabilities().maxTextureSize < 2048)
            GetGraphicsCapabilities().maxTextureSize = 2048;
    }
    void TearDown() override
    {
        GetGraphicsCapabilities().maxTextureSize = m_SavedTextureSize;
        std::filesystem::remove_all(gFontFolder);
    }

private:
    int m_SavedTextureSize = 0;
};
const auto* const gTextFonts = ::testing::AddGlobalTestEnvironment(new TextFontsEnvironment);

// FreeType's advance of a character at a pixel size, rounded as the font places glyphs.
int PlainAdvance(const char* file, uint32_t code, int size)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, (std::string(kDejaVu) + file).c_str(), 0, &face);
    FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    FT_Load_Char(face, code, FT_LOAD_NO_HINTING);
    const int advance = int(std::lround(double(face->glyph->advance.x) / 64.0));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return advance;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
}  // namespace

TEST(TextBindings, GUITextFieldsColoursAndMaterial)
{
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("GUITextAccessors"));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "text h\xc3\xa9llo");
    EXPECT_EQ(lines[1], "16bit -25536 -1");  // 16-bit fields, read sign-extended
    EXPECT_EQ(lines[2], "color 128 255 0 51 exact");  // clamped, x 255 + 0.5 truncated; read as byte / 255
    EXPECT_EQ(lines[3], "fields 3.5 -2 1.5 8 31 BoldAndItalic False");
    EXPECT_EQ(lines[4], "font True DejaVu Sans");
    // The font's material is copied into an instance the GUIText keeps and hands out again.
    EXPECT_EQ(lines[5], "material True True True");
    EXPECT_TRUE(StartsWith(lines[6], "destroyed NullReferenceException")) << lines[6];
}

TEST(TextBindings, TextMeshSettersRebuildOnlyOnChange)
{
    const int id = std::stoi(RenderingCheck("TextMeshCreate"));
    TextMesh* mesh = dynamic_cast<TextMesh*>(Object::IDToPointer(id));
    ASSERT_NE(mesh, nullptr);
    const int before = mesh->GetRebuildCount();
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("TextMeshAccessors"));
    // text, font size, anchor, alignment, colour, character size changed once each; the repeated
    // values changed nothing. The later field setters change five more.
    EXPECT_EQ(mesh->GetRebuildCount() - before, 6 + 5);
    const std::vector<std::string> expected = {"text abc 12", "16bit -25536 2", "color 128 255 0 51 exact",
                                               "fields 2 -1.25 2 3 False Italic"};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(StartsWith(RenderingCheck("TextMeshDestroy"), "destroyed NullReferenceException"));
}

TEST(TextBindings, FontCallsAndFontsMadeFromNames)
{
    Font* metrics = NewObject<Font>();
    metrics->Reset();
    metrics->SetName("Metrics");
    metrics->SetAscent(9.8f);
    metrics->SetLineSpacing(12.7f);
    metrics->GetFontNamesForWrite().push_back("Original");
    LogEntryRecorder log;
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("FontAccessors"));
    int refused = 0;
    for (const auto& entry : log.Entries())
        refused += entry.first == "Font.names can only be set for dynamic fonts." ? 1 : 0;
    EXPECT_EQ(refused, 1);
    DestroySingleObject(metrics);

    const std::string sansW = std::to_string(PlainAdvance("DejaVuSans.ttf", 'W', 24));
    const std::string serifW = std::to_string(PlainAdvance("DejaVuSerif.ttf", 'W', 24));
    ASSERT_NE(sansW, serifW);
    const std::vector<std::string> expected = {
        "metrics 9 12 False",  // truncated toward zero
        "static names Original",
        "characterInfo 2 [65 0.25 -0.0625 -2 7 8.5 0 Normal True] [66 0 0 0 0 9 0 Bold False]",
        "plain plain False True False",
        "missing False 777",  // not in the font: the out record untouched
        "present True 65 8.5 True",
        "dynamic DejaVu Sans 500 True DejaVu Sans True",  // size 720 capped
        "before request False 777",                      // the out record untouched
        "W True 87 24 " + sansW,
        "same names True",   // the glyphs stay
        "other order False",  // the texture was reset
        "serif W " + serifW,
        "rebuilt 1 1",  // one notification for the request, however often the texture grew
    };
    ASSERT_EQ(lines.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]);
    EXPECT_TRUE(StartsWith(lines.back(), "destroyed NullReferenceException")) << lines.back();
}

TEST(TextBindings, InstalledFontNamesInTableOrder)
{
    const std::vector<std::string> names = RenderingLines(RenderingCheck("InstalledFontNames"));
    std::vector<std::string> native;
    for (const QorvaStr& name : GetOSInstalledFontNames())
        native.emplace_back(name.c_str());
    EXPECT_EQ(names, native);
    const std::vector<std::string> families = {"DejaVu Sans", "DejaVu Serif"};
    EXPECT_EQ(names, families);
}

TEST(TextBindings, TextGeneratorPopulatesListsAndRefusesAfterDispose)
{
    // The best-fit size the native generator finds for the same settings.
    FontNameList names;
    names.push_back("DejaVu Sans");
    Font* font = Font::CreateDynamicFont(names, 16);
    TextGenerator native;
    TextGenerationSettings s;
    s.font = font;
    s.fontSize = 40;
    s.bestFit = true;
    s.minFontSize = 10;
    s.maxFontSize = 40;
    s.extents = Vector2f(120.0f, 200.0f);
    s.pivot = Vector2f(0.0f, 1.0f);
    ASSERT_TRUE(native.Populate("Qorvaglyph", 10, s));
    const int bestFit = native.GetFontSizeUsedForBestFit();
    EXPECT_GT(bestFit, 10);
    EXPECT_LT(bestFit, 40);
    Object* material = font->GetMaterial().Dereference();
    Object* texture = font->GetTextureReference().Dereference();
    DestroySingleObject(font);
    DestroySingleObject(material);
    DestroySingleObject(texture);

    const std::vector<std::string> lines = RenderingLines(RenderingCheck("TextGeneratorCalls"));
    const std::string nullList = "ArgumentException: The results list cannot be null";
    const std::string getRef = "NullReferenceException: GetRef";
    const std::vector<std::string> expected = {
        "fresh 0 0 0",
        "populate True 20 5 2 16",  // four characters and the end; the dynamic font's own size
        "extents 0 True True",
        "vertex 20 255 128 -1 -1",
        "lines 2 0 0 3 True",  // y up: the second line lies lower
        "chars 5 0 " + std::to_string(PlainAdvance("DejaVuSans.ttf", 'A', 16)) + " True",
        "null " + nullList + " | " + nullList + " | " + nullList,
        "long list 20 1000 0 1",  // the longer item array kept, the version one more
        "short list 2 2 True",
        "char list 5 True",
        "no font False 0 20",  // not generated, the last vertices still copied
        "best fit " + std::to_string(bestFit),
        "disposed " + getRef + " | " + getRef + " | " + getRef,
        "second dispose ok",
    };
    EXPECT_EQ(lines, expected);
}

TEST(TextBindings, ScriptingClassesAreTheEngineAssemblys)
{
    const TextScriptingClasses* classes = GetTextScriptingClasses();
    ASSERT_NE(classes, nullptr);
    const std::pair<MonoClass*, const char*> expected[] = {{classes->characterInfo, "CharacterInfo"},
                                                           {classes->textGenerator, "TextGenerator"},
                                                           {classes->uiCharInfo, "UICharInfo"},
                                                           {classes->uiLineInfo, "UILineInfo"},
                                                           {classes->uiVertex, "UIVertex"}};
    for (const auto& entry : expected)
    {
        ASSERT_NE(entry.first, nullptr) << entry.second;
        EXPECT_STREQ(scripting_class_get_name(entry.first), entry.second);
        EXPECT_STREQ(scripting_class_get_namespace(entry.first), "QorvaEngine");
    }
    // The records cross as they are: the managed sizes are the native ones.
    EXPECT_EQ(mono_class_array_element_size(classes->uiVertex), int(sizeof(UIVertex)));
    EXPECT_EQ(mono_class_array_element_size(classes->uiCharInfo), int(sizeof(UICharInfo)));
    EXPECT_EQ(mono_class_array_element_size(classes->uiLineInfo), int(sizeof(UILineInfo)));
    EXPECT_EQ(mono_class_array_element_size(classes->characterInfo), 52);
    ASSERT_FALSE(classes->invokeTextureRebuilt.IsNull());
    EXPECT_STREQ(scripting_method_get_name(classes->invokeTextureRebuilt), "InvokeTextureRebuilt_Internal");
}
