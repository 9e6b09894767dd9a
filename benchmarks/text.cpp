// Text against its anchors in the same run (compare the items_per_second of each pair):
// - laying out and meshing a 2,000-character paragraph in the built-in font's face (Liberation Sans,
//   size 16, every glyph already in the texture): a TextMeshGenerator generated from scratch, against
//   HarfBuzz shaping the same text with the same face (hb_shape);
// - 500 new glyphs rasterised and packed into a dynamic font's texture (cleared before each batch),
//   against a bare FT_Load_Char render loop over the same characters.
// Without a graphics device the packed glyphs are not uploaded; the packing, copies and records are
// all done.
#include "GameManagers/Tests/ObjectModelStartUp.h"
#include <benchmark/benchmark.h>

#include "BenchmarkSmoke.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Meshes/Mesh.h"
#include "GameManagers/GameManagerClasses.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Text/Font.h"
#include "Text/TextMeshGenerator.h"
#include "Textures/Texture2D.h"
#include "Textures/TextureClasses.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Both sides of each pair use this one file: the engine's font gets its bytes, while FreeType and
// HarfBuzz open it by path.
const char* const kFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> FontBytes()
{
    std::ifstream in(kFontFile, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void StartEngine()
{
    // The initialiser of this static runs on the first call only, so later fonts reuse the running
    // engine.
    static bool started = [] {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        StartObjectModel({.classes = {RegisterTextureClasses, RegisterMeshClasses}});
        return true;
    }();
    (void)started;
}

// Reset comes first on each new object and AwakeFromLoad last, so the font wakes with its data,
// size and texture in place; a new setting belongs before that call. The caller hands the font
// back through DestroyFont, which takes the texture with it.
Font* MakeFont(const std::vector<uint8_t>& bytes)
{
    StartEngine();
    // No device here: the texture limit is the one a desktop GL device reports.
    GetGraphicsCapabilities().maxTextureSize = 4096;
    Font* font = NewObject<Font>();
    font->Reset();
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontSize(16);
    font->GetFontNamesForWrite().push_back("Liberation Sans");
    font->SetFontData(bytes.data(), bytes.size());
    font->SetTexture(PPtr<Texture>(texture));
    // Lies under the 4096 limit set above and has room for the 500-glyph batch: at a rough 16 × 16
    // pixels each, the glyphs cover 128,000 of 1,048,576 pixels.
    font->SetTexSize(1024, 1024);
    font->AwakeFromLoad(kDidLoadFromDisk);
    return font;
}

void DestroyFont(Font* font)
{
    // Looked up before the font is destroyed, because the reference is read from the font.
    Object* texture = font->GetTextureReference().Dereference();
    DestroySingleObject(font);
    if (texture != nullptr)
        DestroySingleObject(texture);
}

// A paragraph of words from the printable ASCII letters, with spaces, 2,000 characters.
std::u16string Paragraph()
{
    const std::u16string words[] = {u"Quick", u"brown", u"foxes", u"jump", u"over", u"lazy", u"dogs", u"while", u"text",
                                    u"flows", u"across", u"lines,", u"Qorva!", u"0123", u"glyphs"};
    std::u16string text;
    // One round of the 15 words with their spaces is 88 characters. After 22 rounds (1,936) and
    // the words up to "across" the text has 1,998, so "lines," still goes in and brings it to
    // 2,005; the resize then cuts it to exactly 2,000, ending in "li".
    for (size_t i = 0; text.size() < 2000; ++i)
        text += words[i % 15] + u" ";
    text.resize(2000);
    return text;
}

// 500 characters the face holds, from '!' upwards.
std::vector<uint32_t> NewCharacters(FT_Face face)
{
    std::vector<uint32_t> codes;
    // Index 0 means the face lacks the character. Codes 127 to 160 (delete, the C1 controls and
    // the no-break space) are left out as they draw nothing. The 0x3000 bound ends the search, so
    // fewer than 500 may come back, and it keeps each code within one UTF-16 unit, which the
    // char16_t cast in PackNewGlyphs relies on.
    for (uint32_t c = 33; codes.size() < 500 && c < 0x3000; ++c)
        if (FT_Get_Char_Index(face, c) != 0 && (c < 127 || c > 160))
            codes.push_back(c);
    return codes;
}

void LayOutAndMeshParagraph(benchmark::State& state)
{
    Font* font = MakeFont(FontBytes());
    const std::u16string text = Paragraph();
    const uint16_t* units = reinterpret_cast<const uint16_t*>(text.data());
    // Glyph packing is done here, ahead of the loop, so that only layout and meshing are timed.
    font->RequestCharactersInTexture(units, int(text.size()), 0, 1.0f, 0, nullptr);
    TextMeshGenerator::Key key;
    key.fontInstanceID = font->GetInstanceID();
    key.wrapWidth = 600.0f;
    for (auto _ : state)
    {
        TextMeshGenerator entry(units, int(text.size()), key);
        entry.Generate(font);
        benchmark::DoNotOptimize(entry.GetMesh());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    DestroyFont(font);
}

void HarfBuzzShapeParagraph(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, kFontFile, 0, &face);
    // The size is in 1/64 point, and at 72 dpi a point is a pixel, so this gives the same 16 as
    // MakeFont. It must precede hb_ft_font_create, which takes its scale from the face's current
    // size.
    FT_Set_Char_Size(face, 0, 16 * 64, 72, 72);
    hb_font_t* font = hb_ft_font_create(face, nullptr);
    hb_buffer_t* buffer = hb_buffer_create();
    const std::u16string text = Paragraph();
    for (auto _ : state)
    {
        // Shaping turns the buffer's characters into glyphs, so each pass has to clear it and add
        // the text again. Clearing also drops the script, direction and language, hence the new
        // guess.
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, int(text.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    hb_buffer_destroy(buffer);
    // The font was created without a destroy callback and does not own the face, which is released
    // separately after it.
    hb_font_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void PackNewGlyphs(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = FontBytes();
    Font* font = MakeFont(bytes);
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, kFontFile, 0, &face);
    std::vector<uint32_t> codes = NewCharacters(face);
    codes.resize(size_t(SmokeSize(int64_t(codes.size()), 10)));
    std::u16string text;
    for (uint32_t c : codes)
        text.push_back(char16_t(c));
    for (auto _ : state)
    {
        state.PauseTiming();
        // Without this, passes after the first would find the glyphs already packed. The clearing
        // itself is not timed.
        font->ResetDynamicTexture();
        state.ResumeTiming();
        font->RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, 1.0f, 0, nullptr);
        benchmark::DoNotOptimize(font->GetCharacterRects().data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    DestroyFont(font);
}

void FreeTypeRenderLoop(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, kFontFile, 0, &face);
    FT_Set_Char_Size(face, 0, 16 * 64, 72, 72);
    std::vector<uint32_t> codes = NewCharacters(face);
    // The same list and the same SmokeSize call as in PackNewGlyphs, so both sides handle the same
    // characters.
    codes.resize(size_t(SmokeSize(int64_t(codes.size()), 10)));
    for (auto _ : state)
    {
        for (uint32_t c : codes)
        {
            // Each load overwrites the face's one glyph slot, so a bitmap is rendered and then
            // dropped, with no packing or copying.
            FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(codes.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
}  // namespace

BENCHMARK(LayOutAndMeshParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(HarfBuzzShapeParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(PackNewGlyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(FreeTypeRenderLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
