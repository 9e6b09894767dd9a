#pragma once
// Texel copies between textures on the device without filtering or format conversion: a whole
// texture, one element (array slice, cube face, volume slice) at one mip level, or a region of one.
// The arguments are checked with their messages first, and readable CPU data is copied along when
// both sides have it, so that later pixel reads see the copied texels. False when a check fails.

class Texture;

bool CopyTexture(Texture* source, Texture* destination);
bool CopyTexture(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement,
                 int destinationMip);
bool CopyTexture(Texture* source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height,
                 Texture* destination, int destinationElement, int destinationMip, int destinationX, int destinationY);
