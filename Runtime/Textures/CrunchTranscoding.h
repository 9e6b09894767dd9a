#pragma once
// Transcoding of a crunched texture's data (one crunch file) into plain DXT blocks, laid out as the
// texture data of a 2D texture or cube map: image count full mip chains one after another.

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/Formats/TextureFormat.h"

#include <cstdint>

// In: the crunch file's byte count and the texture's format. Out: the byte count of the returned
// buffer and DXT1, DXT3 or DXT5. The file must be crunch DXT1, DXT3 or DXT5 with imageCount faces of
// width × height; the first mipCount levels of each image are written. Returns a buffer allocated
// under label (alignment 16) that the caller frees, or null after logging an error.
uint8_t* DecrunchTextureData(const uint8_t* crunchBytes, uint32_t& inOutByteCount, TextureFormat& inOutFormat,
                             int mipCount, int width, int height, int imageCount, MemLabelIdentifier label);
