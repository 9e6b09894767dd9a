/*
 * Writes a textured screen rectangle as vertices and indices into the device's dynamic vertex
 * buffer and draws it with the passes of a material. The shorter draw overloads fill in a whole
 * source rectangle, zero borders or a border scale of 1 and end in the longest one. That one picks
 * the material, gets a chunk, lets the mesh builder fill it, releases it, sets the texture and
 * then draws. The default material is kept between calls and made again when its reference no
 * longer resolves.
 */
#include "Rendering/GUITextureDrawing.h"
#include "Math/FloatConversion.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/DynamicVBO.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/MeshVertexFormat.h"
#include "Rendering/CameraUtil.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Materials/QorvaPropertySheet.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/Texture.h"

#include <cmath>

namespace
{
enum
{
    // Must match the members of GUIVertex: the mask selects both the vertex format and the
    // channels the chunk is drawn with.
    kGUIVertexChannels = (1 << kShaderChannelVertex) | (1 << kShaderChannelColor) | (1 << kShaderChannelTexCoord0),
};

PPtr<Material> gGUIMaterial;

// A script's NaN or huge rectangle is held to the int range (its conversion was undefined).
int RoundToPixel(float value) { return ClampedFloatToInt<int>(std::floor(value + 0.5f)); }

// The sliced grid's indices: two triangles per cell, cells row by row.
void WriteGridIndices(uint16_t* indices)
{
    int i = 0;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            // Vertices are numbered four to a row, so a + 4 is the same column one row on. Row 1,
            // column 2 gives a = 6 and the triangles 6, 10, 7 and 7, 10, 11.
            const uint16_t a = uint16_t(4 * row + column);
            const uint16_t cell[6] = {a, uint16_t(a + 4), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 4), uint16_t(a + 5)};
            for (uint16_t index : cell)
                indices[i++] = index;
        }
}
}  // namespace

int BuildDrawGUITextureMesh(const Rectf& rect, int textureWidth, int textureHeight, const Rectf& source, int left,
                            int right, int top, int bottom, float borderScale, const ColorRGBA32& color, GUIVertex* vertices,
                            uint16_t* indices)
{
    // Both edges are rounded, not the width, so rectangles that compute the same edge meet on the
    // same pixel. An x of 10.4 with width 5.3 runs from 10 to 16.
    const float x0 = float(RoundToPixel(rect.x)), x1 = float(RoundToPixel(rect.x + rect.width));
    const float y0 = float(RoundToPixel(rect.y)), y1 = float(RoundToPixel(rect.y + rect.height));
    const float uLo = source.x, vLo = source.y, uHi = source.x + source.width, vHi = source.y + source.height;
    if (left == 0 && right == 0 && top == 0 && bottom == 0)
    {
        vertices[0] = {x0, y1, 0, color, uLo, vLo};
        vertices[1] = {x1, y1, 0, color, uHi, vLo};
        vertices[2] = {x0, y0, 0, color, uLo, vHi};
        vertices[3] = {x1, y0, 0, color, uHi, vHi};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        for (int i = 0; i < 6; ++i)
            indices[i] = quad[i];
        return 4;
    }
    // A border is as wide on screen as its value, but covers borderScale times that many texels.
    // With left 8, a texture width of 64 and scale 2, the column is 8 wide and u advances by 2 * 8
    // / 64 = 0.25.
    const float tw = float(textureWidth), th = float(textureHeight), k = borderScale;
    const float xs[4] = {x0, x0 + float(left), x1 - float(right), x1};
    const float us[4] = {uLo, uLo + k * float(left) / tw, uHi - k * float(right) / tw, uHi};
    // The bottom border is measured from y1, the top border from y0. For y0 = 0, y1 = 100, bottom
    // 10 and top 20 the rows lie at 100, 90, 20 and 0.
    const float ys[4] = {y1, y1 - float(bottom), y0 + float(top), y0};
    const float vs[4] = {vLo, vLo + k * float(bottom) / th, vHi - k * float(top) / th, vHi};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            vertices[4 * row + column] = {xs[column], ys[row], 0, color, us[column], vs[row]};
    WriteGridIndices(indices);
    return 16;
}

Material* GetGUITextureMaterial()
{
    if (Material* material = gGUIMaterial.Dereference())
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-GUITexture") : nullptr;
    // Nothing is stored on failure, so the next call searches for the shader again.
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, 61);
    gGUIMaterial = material;
    return material;
}

void ForgetGUITextureMaterial() { gGUIMaterial = PPtr<Material>(); }

void SetGUIMainTexture(ShaderPropertySheet& sheet, Texture* texture)
{
    static const Tinctor::FastPropertyName mainTex("_MainTex");
    SetSheetTexture(sheet, mainTex, texture);
    if (!sheet.HasProperty(mainTex))
        return;
    Vector2f scale(1.0f, 1.0f);
    if (texture != nullptr && texture->GetDimension() == kTexDim2D &&
        (!IsPowerOfTwo(texture->GetDataWidth()) || !IsPowerOfTwo(texture->GetDataHeight())) && !texture->IsNPOTAllowed() &&
        texture->GetUsageMode() != 6)
    {
        // With mipmaps, both sizes are shifted by the master limit before dividing. Data of 100 x
        // 50 in storage of 128 x 64 gives 100 / 128 = 50 / 64 = 0.78125 on both axes; a storage
        // size shifted to 0 falls back to scale 1, which avoids a division by zero.
        const int shift = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
        const int gpuWidth = texture->GetGPUWidth() >> shift, gpuHeight = texture->GetGPUHeight() >> shift;
        scale.x = gpuWidth < 1 ? 1.0f : float(texture->GetDataWidth() >> shift) / float(gpuWidth);
        scale.y = gpuHeight < 1 ? 1.0f : float(texture->GetDataHeight() >> shift) / float(gpuHeight);
    }
    sheet.SetTextureScaleAndOffset(mainTex, scale, Vector2f(0.0f, 0.0f));
}

void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& source, int left, int right, int top, int bottom,
                    float borderScale, ColorRGBA32 color, Material* material)
{
    // Runs ahead of the checks, so a call with its own material or a null texture can still create
    // the default one.
    Material* defaultMaterial = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    if (GetGraphicsCapabilities().needsToSwizzleVertexColors)
        std::swap(color.r, color.b);
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr)
        material = defaultMaterial;
    if (device == nullptr || material == nullptr)
        return;
    // Has to agree with the border test in BuildDrawGUITextureMesh, since the chunk is sized from
    // it: 16 vertices would overrun a quad's room.
    const bool sliced = left != 0 || right != 0 || top != 0 || bottom != 0;
    const uint32_t vertexCount = sliced ? 16 : 4, indexCount = sliced ? 54 : 6;
    DynamicVBO& vbo = device->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(GUIVertex), vertexCount, indexCount, kPrimitiveTriangles, &chunk))
        return;
    BuildDrawGUITextureMesh(rect, texture->GetDataWidth(), texture->GetDataHeight(), source, left, right, top, bottom,
                            borderScale, color, static_cast<GUIVertex*>(chunk.vertexPointer),
                            static_cast<uint16_t*>(chunk.indexPointer));
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    // Goes into the material's own properties, so a passed material keeps this texture after the
    // draw.
    SetGUIMainTexture(material->GetWritableProperties(), texture);
    const MeshVertexFormat* format = static_cast<const MeshVertexFormat*>(ResolveMeshVertexFormat(kGUIVertexChannels));
    Shader* shader = material->GetShader();
    if (shader == nullptr)
        return;
    const int subShader = shader->GetActiveSubShaderIndex();
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        // A pass that yields no channels is skipped; the remaining ones still draw from the same
        // chunk.
        const ChannelAssigns* channels = material->SetPassSlow(pass, GetDefaultPassContext(), subShader);
        if (channels == nullptr)
            continue;
        VertexDeclaration* declaration =
            format != nullptr ? const_cast<MeshVertexFormat*>(format)->GetVertexDeclaration(channels->sourceMask & kGUIVertexChannels, nullptr)
                              : nullptr;
        vbo.DrawChunk(chunk, *channels, kGUIVertexChannels, declaration, nullptr, 0);
    }
}

void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& source, int left, int right, int top, int bottom,
                    ColorRGBA32 color, Material* material)
{
    DrawGUITexture(rect, texture, source, left, right, top, bottom, 1.0f, color, material);
}

void DrawGUITexture(const Rectf& rect, Texture* texture, int left, int right, int top, int bottom, ColorRGBA32 color,
                    Material* material)
{
    DrawGUITexture(rect, texture, Rectf(0, 0, 1, 1), left, right, top, bottom, 1.0f, color, material);
}

void DrawGUITextureDefault(const Rectf& rect, Texture* texture, ColorRGBA32 color, Material* material)
{
    // Four zero borders select the plain quad.
    DrawGUITexture(rect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, 1.0f, color, material);
}
