// libFuzzer target over the font reading road. The first byte chooses the road for the rest:
//   0: a Font through the native streamed reader, 1: the byte-swapping streamed reader,
//   2: the reader that goes through the stored type tree (the class's own tree),
//   3: the bytes as a font file of a dynamic font (FreeType opens them from memory).
// Every road then wakes the font as loading does (old grid fonts converted, the lookup cache built,
// a dynamic font's faces opened and its texture set up), requests and lays out a short text and
// rasterises a few glyphs.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"
#include "Text/Font.h"
#include "Text/TextLayout.h"
#include "Textures/Texture2D.h"
#include "Textures/TextureClasses.h"

#include <vector>

namespace
{
void Exercise(Font& font)
{
    const uint16_t text[] = {'H', 'g', ' ', 'W', '<', 'b', '>', 'i', '<', '/', 'b', '>', '\t', 0x00E9, '\n', 'q'};
    const int count = int(sizeof(text) / sizeof(text[0]));
    std::vector<UIVertex> vertices(size_t(count) * 4 + 4);
    TextLayoutSettings settings;
    settings.text = text;
    settings.textLength = count;
    settings.font = &font;
    settings.richText = true;
    settings.maxWidth = 40.0f;
    settings.vertices = vertices.data();
    settings.vertexCount = int(vertices.size());
    TextLayout layout(settings);
    layout.Prepare();
    layout.Layout();
    layout.GetTextRect();
    uint32_t w = 0, h = 0;
    int32_t pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    for (uint32_t code : {uint32_t('A'), uint32_t('g'), uint32_t(0x4E00)})
        for (uint32_t style = 0; style < 4; ++style)
            font.RenderGlyph(w, h, pitch, vert, advance, code, 12, 1.0f, style);
    font.GetCharacterIndexAtWidth(text, count, 30.0f, 0, 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectFuzzing({.classes = {&RegisterGameManagersClasses, &RegisterTextureClasses},
                        .redirects = {&RegisterGameManagersTransferRedirects},
                        .managerContext = true,
                        .messages = true});
    if (size == 0)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    Font* font = NewObject<Font>();
    font->Reset();
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    if ((data[0] & 3) < 3)
    {
        // The byte-swapping reader is told no flags.
        FuzzReadWith(*font, bytes, FuzzReader(data[0] & 3), 0);
    }
    else
    {
        font->SetConvertCase(Font::kDynamicFont);
        font->SetFontSize(16);
        font->SetFontData(bytes.data(), bytes.size());
    }
    // Sizes beyond what a request may ask are clamped by the font; keep the fuzzer's glyphs small.
    if (font->GetFontSize() > 64 || font->GetFontSize() < 0)
        font->SetFontSize(16);
    font->SetTexture(PPtr<Texture>(texture));
    font->AwakeFromLoad(kDidLoadFromDisk);
    Exercise(*font);
    DestroySingleObject(font);
    DestroySingleObject(texture);
    return 0;
}
