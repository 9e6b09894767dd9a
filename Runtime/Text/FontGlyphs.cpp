// Glyph rasterisation: the face for a character, a synthetic bold or italic transform when the face
// lacks the style, FreeType's load and render in the font's hinting mode, and conversion to 8-bit grey.

#include "Foundation/Log/Log.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "Platform/Windows/Registry.h"
#include "Text/Font.h"
#include "Text/FontEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cmath>

namespace
{
FT_Bitmap gConversionBitmap;
bool gConversionBitmapCreated = false;
int gSystemSmoothing = -1;  // -1 not read yet, else 0 or 1

bool SystemSmoothsFonts()
{
    if (gSystemSmoothing < 0)
    {
        // "FontSmoothing" under "Control Panel\Desktop", the current user's value first; "2" when absent.
        QorvaStr value = "2";
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        {
            HKEY key = nullptr;
            if (RegOpenKeyExA(root, "Control Panel\\Desktop", 0, KEY_READ, &key) != ERROR_SUCCESS)
                continue;
            char buffer[64] = {};
            DWORD type = 0, size = sizeof(buffer) - 1;
            const LSTATUS status = RegQueryValueExA(key, "FontSmoothing", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
            RegCloseKey(key);
            if (status == ERROR_SUCCESS && type == REG_SZ)
            {
                buffer[size < sizeof(buffer) ? size : sizeof(buffer) - 1] = 0;
                value = buffer;
                break;
            }
        }
        gSystemSmoothing = value == "2" ? 1 : 0;
    }
    return gSystemSmoothing == 1;
}
}  // namespace

void ReleaseGlyphConversionBitmap(FT_Library library)
{
    if (gConversionBitmapCreated && library != nullptr)
        FT_Bitmap_Done(library, &gConversionBitmap);
    gConversionBitmapCreated = false;
}

void ResetFontSmoothingSetting() { gSystemSmoothing = -1; }

int32_t FontRenderingModeToLoadFlags(int mode)
{
    switch (mode)
    {
        case 0: return FT_LOAD_NO_HINTING;
        case 1: return FT_LOAD_DEFAULT;
        case 2: return FT_LOAD_TARGET_MONO;
        case 3: return SystemSmoothsFonts() ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO;
        default: ErrorString("Unknown font rendering mode."); return FT_LOAD_NO_HINTING;
    }
}

const uint8_t* Font::RenderGlyph(uint32_t& width, uint32_t& height, int32_t& pitch, Rectf& vert, float& advance, uint32_t code,
                                 int size, float scale, uint32_t style)
{
    if (size == 0)
        size = m_FontSize;
    FT_Face face = m_FaceCache->GetFaceForCharacter(m_FontNames, m_FallbackFonts, int(style), code);
    if (face == nullptr)
    {
        Font* builtin = static_cast<Font*>(GetBuiltinResourceManager().GetResource(kClassIDFont, "Arial.ttf"));
        if (builtin == nullptr || builtin == this)
            return nullptr;
        face = builtin->GetFaceCache().GetFaceForCharacter(builtin->GetFontNames(), builtin->GetFallbackFonts(), int(style), code);
        if (face == nullptr)
            return nullptr;
    }
    FT_Library library = GetFontEngineLibrary();
    if (library == nullptr)
        return nullptr;

    const int faceStyle = GetFaceStyle(face);
    FT_Matrix matrix;
    matrix.xx = (style & kStyleBold) && !(faceStyle & kStyleBold) ? 0x14000 : 0x10000;
    matrix.xy = (style & kStyleItalic) && !(faceStyle & kStyleItalic) ? 0x4000 : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    FT_Set_Transform(face, &matrix, nullptr);

    // 26.6 points at 72 dots per inch: one point is one pixel. Sizes beyond FreeType's range fail.
    const float points = float(size) * scale * 64.0f;
    if (!(points >= 1.0f) || points > 1.0e7f)
        return nullptr;
    // A face keeps its size: consecutive glyphs of one size set it once (the size object's client
    // field remembers the request; a new face's size starts without one).
    const FT_F26Dot6 charSize = FT_F26Dot6(points);
    if (face->size == nullptr || face->size->generic.data != reinterpret_cast<void*>(intptr_t(charSize)))
    {
        if (FT_Set_Char_Size(face, 0, charSize, 72, 72) != 0)
            return nullptr;
        face->size->generic.data = reinterpret_cast<void*>(intptr_t(charSize));
    }
    const FT_UInt glyph = FT_Get_Char_Index(face, code);
    if (glyph == 0)
        return nullptr;
    const int32_t flags = FontRenderingModeToLoadFlags(m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyph, flags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode((flags >> 16) & 15)) != 0)
        return nullptr;

    FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!gConversionBitmapCreated)
        {
            FT_Bitmap_Init(&gConversionBitmap);
            gConversionBitmapCreated = true;
        }
        if (FT_Bitmap_Convert(library, bitmap, &gConversionBitmap, 4) != 0)
            return nullptr;
        // Fewer than 2 grey levels cannot be spread over 0..255: the bytes stay as they are.
        const int levels = gConversionBitmap.num_grays;
        if (levels != 256 && levels >= 2)
        {
            // Only the pixels of each row: the row padding of the reused bitmap keeps bytes of an
            // earlier glyph, which must not be scaled again (and past 255).
            const float factor = 1.0f / float(levels - 1) * 255.0f;
            const size_t pitch = size_t(std::abs(gConversionBitmap.pitch));
            for (size_t row = 0; row < gConversionBitmap.rows; ++row)
                for (size_t x = 0; x < gConversionBitmap.width && x < pitch; ++x)
                {
                    uint8_t& v = gConversionBitmap.buffer[row * pitch + x];
                    v = uint8_t(std::min(255.0f, float(v) * factor));
                }
        }
        bitmap = &gConversionBitmap;
    }

    width = bitmap->width;
    height = bitmap->rows;
    pitch = bitmap->pitch;
    const float k = 1.0f / scale;
    vert = Rectf(float(slot->bitmap_left) * k, float(slot->bitmap_top) * k, float(width) * k, -(float(height) * k));
    advance = std::floor(float(slot->metrics.horiAdvance) / 64.0f * k + 0.5f);
    return width * height != 0 ? bitmap->buffer : nullptr;
}
