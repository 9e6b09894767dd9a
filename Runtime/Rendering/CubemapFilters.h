#pragma once
// GPU routines that draw into the faces and mip levels of cube render textures, one quad per face
// and mip (DrawCubemapFaceQuad): blending two cube maps into a third through "Hidden/CubeBlend",
// and the glossy-reflection chain of a freshly rendered probe cube map through "Hidden/CubeBlur"
// and "Hidden/CubeCopy" (each mip a wider blur of the one above, then the chain resampled so that
// mip k holds the blur a surface of roughness k/6 reflects). The materials are made on first use
// (hide flags 61) and kept.

class Material;
class RenderTexture;
class Texture;

// For every mip level i of the target (while its width >> i is positive) and every face of the
// mask: "_Level" = i and one face quad at depth 1 - 1/65536 with the material's first pass.
// Ends on the back buffer with the device matrices restored. Returns false.
bool DrawMaterialOnCubeFaces(Material& material, int faceMask, RenderTexture& target);

// Draws every face and mip of the target as a blend of a and b ("_TexA", "_TexB", "_value" = blend
// clamped to 0..1; a blend of 1 with a == b copies a). False when "Hidden/CubeBlend" is missing
// or there is no target (nothing drawn).
bool CubemapBlend(Texture* a, Texture* b, float blend, RenderTexture* target);

// The blur chain of cube1 with cube2 as scratch over the faces of the mask and the mips
// firstMip..lastMip (-1: to the 1-texel mip); with convolve and the chain finished in this call,
// cube1 is resampled into the glossy chain and filtered trilinearly. -1 when a texture or one of
// the two shaders is missing, 1 when this call finished the cube map (face 5 in the mask), else 0.
int CubemapBlurMips(RenderTexture* cube1, RenderTexture* cube2, bool skipSeed, int faceMask, int firstMip, int lastMip, bool convolve);

// The level of the blurred chain that output mip k of a cube map of the given width samples:
// u = (k/6)^1.9 x width x 2, then 7 - log2(256 / P) plus the fraction (u - P) / P for the power of
// two P at or below u (from 256 down); 7 for the 1-texel mip.
float CubemapConvolutionLevel(int mip, int width);
