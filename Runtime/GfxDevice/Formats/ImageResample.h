#pragma once
// Mode 3 of BlitImage: resampling with separable filters through stb_image_resize. This file picks
// the working format, converts into and out of it with the ordinary blit and fixes every parameter
// the resizer gets.

#include "GfxDevice/Formats/Image.h"

#include <cstddef>

// The allocation context handed to the resizer: its memory comes from the labelled allocator.
struct ResampleAllocator
{
    void* (*allocate)(size_t size);
    void (*release)(void* memory);
};
// Allocates under "TempAlloc" at 16-byte alignment.
const ResampleAllocator& GetResampleAllocator();

// The caller makes sure both images have pixels. Without a working format nothing is written.
void ResampleImageHighQuality(const ImageReference& source, ImageReference& destination);
// The working format, or 0 when there is none.
TextureFormat ChooseResampleFormat(TextureFormat sourceFormat, TextureFormat destinationFormat);
// One resizer call between two images of the same format; formats the resizer cannot take are
// refused here, leaving the destination unchanged.
void ResampleImage(const ImageReference& source, ImageReference& destination);
