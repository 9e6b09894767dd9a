#pragma once
// Drawing a texture into a screen rectangle, whole or nine-sliced by pixel borders, through the
// default GUI material ("Hidden/Internal-GUITexture") or a given one. Used by the software cursor,
// Graphics.DrawTexture, GUI textures and the splash screen. The device's matrices must already map
// pixels to the screen (LoadScreenPixelMatrix, SetupPixelOrthoProjection).

#include "Math/Color.h"
#include "Math/Rect.h"

#include <cstdint>

class Material;
class ShaderPropertySheet;
class Texture;

// One vertex of GUI geometry in the dynamic vertex buffer: position (z 0), colour, texture coordinate.
struct GUIVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUIVertex) == 24, "GUI vertices are 24 bytes");

// The geometry DrawGUITexture writes: with all borders 0 a quad (4 vertices, 6 indices), else the
// 4 x 4 grid of the nine slices (16 vertices, 54 indices). Answers the vertex count written; the
// index count is 6 or 54. Rows run from the rectangle's top (y + height) down.
int BuildDrawGUITextureMesh(const Rectf& rect, int textureWidth, int textureHeight, const Rectf& source, int left,
                            int right, int top, int bottom, float borderScale, const ColorRGBA32& color, GUIVertex* vertices,
                            uint16_t* indices);

// The default GUI material, made on first need from the built-in GUI texture shader; null without
// that shader.
Material* GetGUITextureMaterial();
// Forgets the default material (the objects go with the rest at shutdown).
void ForgetGUITextureMaterial();

// Sets "_MainTex" and its scale: a 2D texture whose data size is not a power of two, stored padded on
// the device, samples only its data part.
void SetGUIMainTexture(ShaderPropertySheet& sheet, Texture* texture);

void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& source, int left, int right, int top, int bottom,
                    float borderScale, ColorRGBA32 color, Material* material);
void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& source, int left, int right, int top, int bottom,
                    ColorRGBA32 color, Material* material);
void DrawGUITexture(const Rectf& rect, Texture* texture, int left, int right, int top, int bottom, ColorRGBA32 color,
                    Material* material);
void DrawGUITextureDefault(const Rectf& rect, Texture* texture, ColorRGBA32 color, Material* material);
