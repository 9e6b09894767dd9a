#pragma once
// Packing textures into one atlas texture over the guillotine packer of the geometry utilities: the
// atlas is sized, filled with the textures' pixels (all the mip levels the two share) and uploaded.

#include "Math/Rect.h"

class Texture2D;

// Null entries get an empty rectangle; a texture listed twice shares one rectangle. False when
// packing or the atlas's creation fails (the atlas is then not finished).
bool PackTextureAtlasSimple(Texture2D* atlas, int atlasMaximumSize, int textureCount, Texture2D** textures,
                            RectT<float>* outRects, int spacing, bool upload, bool markNoLongerReadable);
// The packing proper over distinct non-null textures.
bool BuildTextureAtlas(Texture2D* atlas, int maximumSize, int count, Texture2D** textures, RectT<float>* outRects,
                       int spacing, int forceMipmaps);
// Rebuilds the mips of an uncompressed atlas and uploads it.
void FinishAtlasTexture(Texture2D* atlas, bool markNoLongerReadable);
