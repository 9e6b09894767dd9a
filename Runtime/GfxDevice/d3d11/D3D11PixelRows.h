#pragma once
// The Direct3D 11 back end's pixel-row converter (D3D11Textures.cpp, also declared in D3D11Textures.h),
// declared here without the Direct3D 11 and DXGI headers for the Direct3D 12 back end: pixels of a
// format the device cannot take as stored, as 32-bit RGBA rows of the given pitch.

#include "GfxDevice/Formats/TextureFormat.h"

#include <cstdint>

void ConvertPixelsToRGBA32(const uint8_t* source, uint8_t* destination, int width, int height, int pitch, TextureFormat format);
