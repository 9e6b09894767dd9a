#pragma once
// The blit core: drawing a full-screen quad from a source texture into a destination render
// texture (none = the back buffer) with a material. Scripts reach it through Graphics.Blit and its
// material and multi-tap forms. The copy
// material is made once from the shader "Hidden/BlitCopy".

#include "Math/Vector2.h"

#include <vector>

class Material;
class RenderTexture;
class Texture;
struct ShaderPassContext;

// The copy material; when "Hidden/BlitCopy" cannot be found it logs "Unable to use Blit. Shader is
// not yet initialized!" and returns null (and tries again on the next call).
Material* GetBlitCopyMaterial();

// Graphics.Blit: with a source, or without a destination, draws the source with the copy material
// into the destination; with only a destination, copies the current camera's rectangle of the
// active target (the whole destination without a camera) into the destination.
void BlitCopy(ShaderPassContext& context, Texture* source, RenderTexture* destination);

// Draws the source with the material's pass (-1: every pass in order) into the destination. The
// destination is bound when bindDestination is set or when the active target is multi-sampled. A
// pass outside the material's range logs "Invalid pass number (%d) for Graphics.Blit (Material
// \"%s\" with %d passes)" and draws nothing.
void BlitWithMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, Material& material, int pass,
                      bool bindDestination, int cubeFace, const Vector2f& scale, const Vector2f& offset);

// Every pass of the material over an immediate quad whose texture unit k is shifted by offset k
// (in texels of the source); the material's "_BlurOffsets" carries the first offset and the flip.
// The destination is always bound; the material's own "_MainTex" is cleared afterwards when the
// source was assigned.
void BlitMultiTap(ShaderPassContext& context, Texture* source, RenderTexture* destination, Material& material,
                  const std::vector<Vector2f>& offsets, int cubeFace);

// Sets the texture as the material's "_MainTex" with scale (1, 1) and offset (0, 0) when both
// exist and the material has that property.
void SetBlitSourceOnMaterial(Material* material, Texture* texture);
