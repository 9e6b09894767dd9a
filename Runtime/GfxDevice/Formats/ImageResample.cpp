/*
 * Filters an image to a new size through stb_image_resize, in a format that both the library and
 * the ordinary blit can handle. ResampleImageHighQuality gets the working format from
 * ChooseResampleFormat, converts the source into it at the source's size, filters once, and
 * converts the result out at the destination's size. A side that already has the working format
 * skips its conversion. ResampleImage turns the format into the channel count, alpha position and
 * component type the library expects, and the library's scratch memory comes through the allocator
 * functions named in the STBIR macros.
 */
#include "GfxDevice/Formats/ImageResample.h"

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/Formats/ImageConversion.h"

namespace
{
void* ResampleAllocate(size_t size) { return QORVA_MALLOC_ALIGNED(kMemTempAlloc, size, 16); }
void ResampleRelease(void* memory) { QORVA_FREE(kMemTempAlloc, memory); }
const ResampleAllocator kResampleAllocator = {&ResampleAllocate, &ResampleRelease};

void* StbirAllocate(size_t size, void* context)
{
    // A null context falls back to the same allocator here and in StbirFree. The two must keep
    // choosing alike, or a block would be released by a pair that did not allocate it.
    const ResampleAllocator* allocator = context ? static_cast<const ResampleAllocator*>(context) : &kResampleAllocator;
    return allocator->allocate(size);
}

void StbirFree(void* memory, void* context)
{
    const ResampleAllocator* allocator = context ? static_cast<const ResampleAllocator*>(context) : &kResampleAllocator;
    allocator->release(memory);
}
}  // namespace

// Both macros must stand before the include, because stb_image_resize falls back to malloc and
// free when they are not defined.
#define STBIR_MALLOC(size, context) StbirAllocate((size), (context))
#define STBIR_FREE(memory, context) StbirFree((memory), (context))
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

const ResampleAllocator& GetResampleAllocator() { return kResampleAllocator; }

// The first entry of kOrder that equals the source format, or the destination format where
// allowed, wins, so the order of the list decides: RGBAFloat into RGBA32 is filtered as RGBA32,
// and RGB24 into RGBA32 filters three channels instead of four.
TextureFormat ChooseResampleFormat(TextureFormat s, TextureFormat d)
{
    // A destination without alpha cannot be the working format of a source that has it: RGBA32
    // into RGB24 is filtered as RGBA32 and drops alpha in the final conversion.
    const bool useDestination = !HasAlphaTextureFormat(s) || HasAlphaTextureFormat(d);
    static const TextureFormat kOrder[] = {kTexFormatAlpha8, kTexFormatRGB24,   kTexFormatBGR24,
                                           kTexFormatRGBA32, kTexFormatBGRA32,  kTexFormatARGB32,
                                           kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};
    for (TextureFormat candidate : kOrder)
        if (candidate == s || (useDestination && candidate == d))
            return candidate;
    // Packed fields are narrower than the resizer's components, so these formats widen to 8 bits
    // per channel. The 4444 tests come before RGB565, so ARGB4444 into RGB565 works in ARGB32 and
    // carries its alpha through the filter.
    if (s == kTexFormatARGB4444 || d == kTexFormatARGB4444)
        return kTexFormatARGB32;
    if (s == kTexFormatRGBA4444 || d == kTexFormatRGBA4444)
        return kTexFormatRGBA32;
    if (s == kTexFormatRGB565 || d == kTexFormatRGB565)
        return kTexFormatRGB24;
    // RGBAHalf into RGBAHalf ends here, for example, since no half format is in the list.
    return 0;
}

namespace
{
int ResampleChannelCount(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: return 1;
        case kTexFormatRGB24: case kTexFormatBGR24: case kTexFormatRGBFloat: return 3;
        case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatBGRA32: case kTexFormatARGBFloat:
        case kTexFormatRGBAFloat: return 4;
        default: return -1;
    }
}

int ResampleAlphaChannel(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatARGB32: case kTexFormatARGBFloat: return 0;
        case kTexFormatRGBA32: case kTexFormatBGRA32: case kTexFormatRGBAFloat: return 3;
        default: return STBIR_ALPHA_CHANNEL_NONE;
    }
}
}  // namespace

void ResampleImage(const ImageReference& source, ImageReference& destination)
{
    const TextureFormat format = source.GetFormat();
    const int channels = ResampleChannelCount(format);
    if (channels < 0 || destination.GetFormat() != format || !source.IsValidImage() || !destination.IsValidImage())
        return;
    const bool isFloat = format == kTexFormatARGBFloat || format == kTexFormatRGBAFloat || format == kTexFormatRGBFloat;
    // Each axis picks its own filter, and an equal size counts as not shrinking: 64 × 16 into 32 ×
    // 32 uses Mitchell across and the cubic B-spline down.
    const stbir_filter horizontal =
        destination.GetWidth() < source.GetWidth() ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    const stbir_filter vertical =
        destination.GetHeight() < source.GetHeight() ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    // The premultiplied flag stops the library from weighting colour by alpha, so each channel is
    // filtered on its own. Passing the row bytes lets either image have padded rows.
    stbir_resize(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(),
                 destination.GetImageData(), destination.GetWidth(), destination.GetHeight(), destination.GetRowBytes(),
                 isFloat ? STBIR_TYPE_FLOAT : STBIR_TYPE_UINT8, channels, ResampleAlphaChannel(format),
                 STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, horizontal, vertical,
                 STBIR_COLORSPACE_LINEAR, const_cast<ResampleAllocator*>(&kResampleAllocator));
}

void ResampleImageHighQuality(const ImageReference& source, ImageReference& destination)
{
    const TextureFormat working = ChooseResampleFormat(source.GetFormat(), destination.GetFormat());
    // Without a working format, or without a conversion into or out of it, the destination stays
    // as it is: unconverted temporary pixels must never reach the resizer or the destination.
    if (working == 0 || !HasImageConversionRoute(source.GetFormat(), working) ||
        !HasImageConversionRoute(working, destination.GetFormat()))
        return;
    const bool sourceWorks = source.GetFormat() == working;
    const bool destinationWorks = destination.GetFormat() == working;
    if (sourceWorks && destinationWorks)
    {
        ResampleImage(source, destination);
        return;
    }
    if (destinationWorks)
    {
        // The temporary has the source's size because kBlitCopy does not scale; only the resizer
        // changes the size.
        Image converted(source.GetWidth(), source.GetHeight(), working);
        BlitImage(converted, source, ImageReference::kBlitCopy);
        ResampleImage(converted, destination);
        return;
    }
    if (sourceWorks)
    {
        Image resampled(destination.GetWidth(), destination.GetHeight(), working);
        ResampleImage(source, resampled);
        BlitImage(destination, resampled, ImageReference::kBlitCopy);
        return;
    }
    Image converted(source.GetWidth(), source.GetHeight(), working);
    Image resampled(destination.GetWidth(), destination.GetHeight(), working);
    BlitImage(converted, source, ImageReference::kBlitCopy);
    ResampleImage(converted, resampled);
    BlitImage(destination, resampled, ImageReference::kBlitCopy);
}
