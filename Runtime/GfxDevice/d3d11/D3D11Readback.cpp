// Direct3D 11 copies and read-back: Graphics.CopyTexture (whole, element, region) between textures of
// one format group, screenshots and ReadPixels of the bound colour target through staging textures
// (bottom-up rectangles flipped into the top-down resources, multisampled targets resolved first),
// the conversion of read-back rows into images, and grabs of the target into render textures.
#include "GfxDevice/d3d11/D3D11BuiltinPrograms.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/D3D11Formats.h"
#include "GfxDevice/d3d11/D3D11GfxDevice.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Math/ColorUtility.h"

#include <algorithm>
#include <cstring>

// Turns the bits of a 16-bit half into the bits of the equal 32-bit float, with no rounding. The
// sign is split off and joined again at the end, so the cases below deal with magnitudes alone.
// The result is an integer, which lets callers move it into images with memcpy and no float
// arithmetic.
uint32_t D3D11WidenHalf(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t bits = half & 0x7FFFu;
    // Both zeros leave here: 0x0000 gives 0 and 0x8000 gives 0x80000000, so a negative zero keeps
    // its sign.
    if (bits == 0)
        return sign;
    const uint32_t exponent = bits >> 10;
    // Shifting by 13 lines the 10-bit mantissa up with the 23-bit one, and the constant moves the
    // exponent from bias 15 to bias 127. For 1.0, 0x3C00 shifts to 0x07800000 and the sum is
    // 0x3F800000. Exponent 31 marks infinity and NaN and has to become 255, hence the larger
    // constant: 0x7C00 gives 0x7F800000, and NaN mantissa bits are kept.
    if (exponent != 0)
        return sign | ((bits << 13) + (exponent == 31 ? 0x70000000u : 0x38000000u));
    // A denormal: 2^-14 x (1 + m / 1024) less 2^-14, which is exact.
    const uint32_t biased = (bits << 13) + 0x38800000u;
    float value;
    std::memcpy(&value, &biased, 4);
    // For the smallest half, 0x0001, biased is 0x38802000, or 2^-14 x (1 + 1/1024). Taking 2^-14
    // away leaves 2^-24, and the subtraction itself normalizes the result.
    value -= 1.0f / 16384.0f;
    uint32_t out;
    std::memcpy(&out, &value, 4);
    return sign | out;
}

// Converts mapped top-down rows into the bottom-up image at (destX, destY). Returns false when the
// image is not valid or its format does not pair with the source kind. A rectangle that falls
// partly or wholly outside the image still counts as success. The rows must hold height rows of
// rowPitch bytes, even where clipping leaves some of them unread.
bool WriteReadbackPixels(ImageReference& image, int destX, int destY, int width, int height, D3D11ReadbackSource source,
                         const uint8_t* rows, uint32_t rowPitch)
{
    const TextureFormat format = image.GetFormat();
    // Sources of 8 bits pair with the two 8-bit image formats, and half or float sources with the
    // three floating-point ones. An outBytes of 0 marks a pair with no conversion, including any
    // image format not in the switch.
    const bool bytes = source == kD3D11ReadbackRGBA8 || source == kD3D11ReadbackBGRA8;
    int outBytes = 0;
    switch (format)
    {
        case kTexFormatRGB24: outBytes = bytes ? 3 : 0; break;
        case kTexFormatARGB32: outBytes = bytes ? 4 : 0; break;
        case kTexFormatARGBFloat: outBytes = bytes ? 0 : 16; break;
        case kTexFormatRGBAHalf: outBytes = bytes ? 0 : 8; break;
        case kTexFormatRGBAFloat: outBytes = bytes ? 0 : 16; break;
        default: break;
    }
    if (outBytes == 0 || !image.IsValidImage())
        return false;
    // Rows and columns outside the image are not written.
    if (destX < 0 || destY < 0 || destX >= image.GetWidth())
        return true;
    // Clips at the right edge: with an image 100 wide, destX 90 and width 20, 10 columns are
    // written. The source still advances by whole rows through rowPitch, so clipping does not
    // shift later rows.
    const int columns = std::min(width, image.GetWidth() - destX);
    const int inBytes = bytes ? 4 : source == kD3D11ReadbackFloat32 ? 16 : 8;
    for (int row = 0; row < height; ++row)
    {
        // Flips the rows: with destY 10 and height 4, source row 0 goes to image row 13 and row 3
        // to row 10. Targets fall as row grows, so a row above the image is skipped with continue;
        // the rows after it may still fit.
        const int target = destY + height - 1 - row;
        if (target >= image.GetHeight())
            continue;
        // Mapped rows can be padded, so each row starts at a multiple of rowPitch and not at width
        // times the pixel size.
        const uint8_t* in = rows + static_cast<size_t>(row) * rowPitch;
        uint8_t* out = image.GetRowPtr(target) + static_cast<size_t>(destX) * outBytes;
        for (int i = 0; i < columns; ++i, in += inBytes, out += outBytes)
        {
            if (bytes)
            {
                // Channels in R, G, B, A order whatever the source's order.
                const uint8_t r = source == kD3D11ReadbackRGBA8 ? in[0] : in[2], g = in[1], b = source == kD3D11ReadbackRGBA8 ? in[2] : in[0],
                              a = in[3];
                if (format == kTexFormatRGB24)
                    out[0] = r, out[1] = g, out[2] = b;
                else
                    out[0] = a, out[1] = r, out[2] = g, out[3] = b;
                continue;
            }
            // The four channels are held as raw float bits in R, G, B, A order. Where they are
            // just reordered or copied, no float operation touches them and NaN patterns survive.
            uint32_t rgba[4];
            if (source == kD3D11ReadbackFloat32)
                std::memcpy(rgba, in, 16);
            else
            {
                uint16_t halves[4];
                std::memcpy(halves, in, 8);
                // Half to half needs no conversion, so the 8 bytes go straight across and the
                // widening below is skipped.
                if (format == kTexFormatRGBAHalf)
                {
                    std::memcpy(out, halves, 8);
                    continue;
                }
                for (int c = 0; c < 4; ++c)
                    rgba[c] = D3D11WidenHalf(halves[c]);
            }
            if (format == kTexFormatRGBAHalf)
            {
                // Half sources have already left the loop body above, so this narrowing runs for
                // 32-bit float sources alone. FloatToHalf needs a real float, hence the copy out
                // of the raw bits.
                uint16_t halves[4];
                for (int c = 0; c < 4; ++c)
                {
                    float value;
                    std::memcpy(&value, &rgba[c], 4);
                    halves[c] = FloatToHalf(value);
                }
                std::memcpy(out, halves, 8);
            }
            else if (format == kTexFormatARGBFloat)
            {
                // This format stores alpha first, as the 8-bit ARGB32 case does: a source of (r,
                // g, b, a) is written as a, r, g, b.
                const uint32_t argb[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
                std::memcpy(out, argb, 16);
            }
            else
                std::memcpy(out, rgba, 16);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Copies

bool D3D11GfxDevice::CheckCopyTextureFormats(const D3D11TextureRecord* source, const D3D11TextureRecord* destination)
{
    // The common gate of the three copy methods, which issue no copy when it returns false. It
    // takes the records as the lookup returned them, so an unknown ID arrives as null and is
    // reported here. The source is tested first, so one call logs at most one error.
    if (source == nullptr || source->resource == nullptr)
    {
        ErrorString("Graphics.CopyTexture could not find source D3D11 texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    if (destination == nullptr || destination->resource == nullptr)
    {
        ErrorString("Graphics.CopyTexture could not find destination D3D11 texture object. Maybe it is a RenderTexture that is not created "
                    "yet?");
        return false;
    }
    // Formats are compared by their typeless family because the copies below move bits without
    // converting them. Two formats that differ just in how the same bits are read can be copied;
    // others are refused here.
    const uint32_t from = DXGIFormatTypelessFamily(source->format), to = DXGIFormatTypelessFamily(destination->format);
    if (from != to)
    {
        ErrorString(Format("Graphics.CopyTexture can only copy between same texture format groups (d3d11 base formats: src=%i dst=%i)",
                           static_cast<int>(from), static_cast<int>(to)));
        return false;
    }
    return true;
}

// Copies the entire resource with all its mips and elements. CopyResource needs both textures to
// have the same type, dimensions, mip count and array size. Just the format group is checked here,
// so matching the rest is up to the caller. Without a context nothing is looked at or logged.
void D3D11GfxDevice::CopyTexture(TextureID source, TextureID destination)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    const D3D11TextureRecord* from = m_Textures.FindTexture(source);
    const D3D11TextureRecord* to = m_Textures.FindTexture(destination);
    if (context != nullptr && CheckCopyTextureFormats(from, to))
        context->CopyResource(to->resource, from->resource);
}

// Copies one mip of one array element or cube face. The subresource index is mip + element x mip
// count, so mip 1 of element 2 in a texture with 5 mips is 1 + 2 x 5 = 11. The mip counts passed
// in must therefore be the textures' real ones, or another subresource is addressed. The null box
// means the whole subresource.
void D3D11GfxDevice::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int sourceMipCount, TextureID destination,
                                        int destinationElement, int destinationMip, int destinationMipCount)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    const D3D11TextureRecord* from = m_Textures.FindTexture(source);
    const D3D11TextureRecord* to = m_Textures.FindTexture(destination);
    if (context == nullptr || !CheckCopyTextureFormats(from, to))
        return;
    context->CopySubresourceRegion(to->resource, D3D11CalcSubresource(destinationMip, destinationElement, destinationMipCount), 0, 0, 0,
                                   from->resource, D3D11CalcSubresource(sourceMip, sourceElement, sourceMipCount), nullptr);
}

// Copies a rectangle of one subresource to a position in another. The coordinates go to Direct3D
// as given, counted from the resource's first row; the bottom-up flip of the read-back methods is
// not applied here.
void D3D11GfxDevice::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceMipCount, int sourceX, int sourceY,
                                       int width, int height, TextureID destination, int destinationElement, int destinationMip,
                                       int destinationMipCount, int destinationX, int destinationY)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    const D3D11TextureRecord* from = m_Textures.FindTexture(source);
    const D3D11TextureRecord* to = m_Textures.FindTexture(destination);
    if (context == nullptr || !CheckCopyTextureFormats(from, to))
        return;
    // Right, bottom and back are exclusive: sourceX 16 with width 32 gives the span 16 to 48.
    // Front 0 and back 1 select the single depth slice of a 2D texture; an empty depth range would
    // copy nothing.
    const D3D11_BOX box{static_cast<UINT>(sourceX), static_cast<UINT>(sourceY), 0, static_cast<UINT>(sourceX + width),
                        static_cast<UINT>(sourceY + height), 1};
    context->CopySubresourceRegion(to->resource, D3D11CalcSubresource(destinationMip, destinationElement, destinationMipCount),
                                   static_cast<UINT>(destinationX), static_cast<UINT>(destinationY), 0, from->resource,
                                   D3D11CalcSubresource(sourceMip, sourceElement, sourceMipCount), &box);
}

// ---------------------------------------------------------------------------------------------
// Read-back

namespace
{
// The bound colour target's texture (a reference the caller releases) with its description.
ID3D11Texture2D* BoundTargetTexture(const D3D11BoundColor& bound, D3D11_TEXTURE2D_DESC& desc)
{
    // The texture is reached through the view, so the result is the resource the view really
    // targets. The description is filled in only when a texture is returned; with null the
    // caller's desc stays as it was.
    if (bound.surface == nullptr || bound.view == nullptr)
        return nullptr;
    ID3D11Resource* resource = nullptr;
    bound.view->GetResource(&resource);
    if (resource == nullptr)
        return nullptr;
    ID3D11Texture2D* texture = nullptr;
    if (resource->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture)) < 0)
        texture = nullptr;
    // GetResource and QueryInterface each add a reference. Dropping the first one here leaves
    // exactly one, on the returned texture, for the caller to release.
    resource->Release();
    if (texture)
        texture->GetDesc(&desc);
    return texture;
}

// Makes a texture the CPU can map for reading, with the size of the rectangle and not of the whole
// target, so just the wanted pixels are transferred. It has one mip and one sample, which is why
// the callers address it as subresource 0. The name is a format string that receives the width and
// height. The caller releases the result.
ID3D11Texture2D* CreateStagingTexture(int width, int height, DXGI_FORMAT format, const char* name)
{
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
        return nullptr;
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc = {1, 0};
    // A staging texture cannot be bound to the pipeline, so BindFlags stays 0 and its contents
    // come from a copy. CPU read access is what allows the later Map with D3D11_MAP_READ.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    if (device->CreateTexture2D(&desc, nullptr, &staging) < 0)
        return nullptr;
    SetD3D11DebugName(staging, name, width, height);
    return staging;
}
}  // namespace

// A multisampled target resolved into a cache entry of its size; null when single-sampled (the
// texture itself is read) or when no entry could be made (*failed set).
D3D11ResolveTexture* D3D11GfxDevice::ResolveForReading(ID3D11Texture2D* texture, const D3D11_TEXTURE2D_DESC& desc, RenderTextureFormat format,
                                                       bool sRGB)
{
    // Null has two meanings here, and ReadSource tells them apart by looking at the sample count
    // again.
    if (desc.SampleDesc.Count <= 1)
        return nullptr;
    D3D11ResolveTexture* entry = m_ResolveTextures.Get(static_cast<int>(desc.Width), static_cast<int>(desc.Height), format, sRGB);
    if (entry == nullptr || entry->texture == nullptr)
        return nullptr;
    // Multisampled textures cannot be copied by region into a single-sampled one, so the samples
    // are averaged first. Subresource 0 is resolved into subresource 0, in the same format and
    // sRGB choice the entry was asked for. The entry stays with m_ResolveTextures, and callers do
    // not release it.
    GetD3D11DeviceContext()->ResolveSubresource(entry->texture, 0, texture, 0, D3D11ColorFormatForRenderTextureFormat(format, sRGB));
    return entry;
}

namespace
{
// What a read reads: the target, or its resolved copy; null when a multisampled target has no copy.
ID3D11Texture2D* ReadSource(ID3D11Texture2D* texture, const D3D11_TEXTURE2D_DESC& desc, D3D11ResolveTexture* resolved)
{
    // No reference is added to the result, so callers release the texture from BoundTargetTexture
    // and leave this pointer alone.
    if (desc.SampleDesc.Count <= 1)
        return texture;
    return resolved ? resolved->texture : nullptr;
}
}  // namespace

// After a pending sRGB change is applied: the bound colour target's texture (a reference).
ID3D11Texture2D* D3D11GfxDevice::BoundTargetForReading(D3D11BoundColor& bound, D3D11_TEXTURE2D_DESC& desc)
{
    // The bound colour is fetched after this step, so bound and desc describe the state with the
    // change already in it. Fetching first could leave the caller with a view that has been
    // replaced.
    if (m_SRGBWrite != m_AppliedSRGBWrite)
        ApplyPendingSRGB();
    bound = GetD3D11BoundColor();
    return BoundTargetTexture(bound, desc);
}

// Reads a rectangle, given from the bottom left, into tightly packed R, G, B, A bytes with the
// bottom row first. rgba32 must have room for width x height x 4 bytes. Once the texture is held,
// failures flow through null pointers to the single release at the end instead of returning early.
bool D3D11GfxDevice::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr || rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    D3D11BoundColor bound;
    D3D11_TEXTURE2D_DESC desc{};
    ID3D11Texture2D* texture = BoundTargetForReading(bound, desc);
    if (texture == nullptr)
        return false;
    bool ok = false;
    const bool rgba = desc.Format == DXGI_FORMAT_R8G8B8A8_TYPELESS || desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM ||
                      desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    const bool bgra = desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM || desc.Format == DXGI_FORMAT_B8G8R8A8_TYPELESS;
    // A rectangle outside the target reads nothing.
    const bool inside = left >= 0 && bottom >= 0 && left + width <= static_cast<int>(desc.Width) && bottom + height <= static_cast<int>(desc.Height);
    // An unsuitable format or rectangle gives a null source before any resolve is done; that in
    // turn gives no staging texture and a false result.
    ID3D11Texture2D* source =
        (rgba || bgra) && inside ? ReadSource(texture, desc, ResolveForReading(texture, desc, bound.surface->format, m_SRGBWrite)) : nullptr;
    // The staging format is the plain UNORM member of the target's family. A copy inside one
    // family moves bytes unchanged, so sRGB-encoded values arrive still encoded.
    ID3D11Texture2D* staging = source ? CreateStagingTexture(width, height, rgba ? DXGI_FORMAT_R8G8B8A8_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM,
                                                             "CaptureScreenshot-Texture2D-%dx%d")
                                      : nullptr;
    if (staging)
    {
        // Turns the bottom-up position into a top-down one: for a target 720 high, bottom 100 and
        // height 50 give top 720 - 150 = 570, and the box covers rows 570 to 620. The bounds test
        // above keeps this unsigned subtraction from wrapping.
        const UINT top = desc.Height - static_cast<UINT>(bottom + height);
        const D3D11_BOX box{static_cast<UINT>(left), top, 0, static_cast<UINT>(left + width), top + static_cast<UINT>(height), 1};
        context->CopySubresourceRegion(staging, 0, 0, 0, 0, source, 0, &box);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // With no flags given, Map waits until the GPU has finished the copy, so this call stalls
        // the CPU. The mapped pointer is good until Unmap, and the rows have to be copied out
        // before then.
        if (context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) >= 0)
        {
            // The first mapped row is the rectangle's top: it lands in the last image row.
            for (int row = 0; row < height; ++row)
            {
                // RowPitch can be larger than width x 4, while the output rows have no padding;
                // the two offsets are computed separately for that reason.
                const uint8_t* in = static_cast<const uint8_t*>(mapped.pData) + static_cast<size_t>(row) * mapped.RowPitch;
                uint8_t* out = rgba32 + static_cast<size_t>(height - 1 - row) * width * 4;
                if (rgba)
                    std::memcpy(out, in, static_cast<size_t>(width) * 4);
                else
                    for (int i = 0; i < width; ++i, in += 4, out += 4)
                        out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
            }
            context->Unmap(staging, 0);
            ok = true;
        }
        staging->Release();
    }
    texture->Release();
    return ok;
}

// Takes the same route as CaptureScreenshot, through resolve, staging copy and mapping, but
// accepts float and half targets too, reads the bound cube face and leaves pixel conversion to
// WriteReadbackPixels. A rectangle outside the target is an error that is logged, and the texture
// reference is dropped before that return.
bool D3D11GfxDevice::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr || width <= 0 || height <= 0)
        return false;
    D3D11BoundColor bound;
    D3D11_TEXTURE2D_DESC desc{};
    ID3D11Texture2D* texture = BoundTargetForReading(bound, desc);
    if (texture == nullptr)
        return false;
    if (left < 0 || bottom < 0 || left + width > static_cast<int>(desc.Width) || bottom + height > static_cast<int>(desc.Height))
    {
        ErrorString(Format("[d3d11] attempting to ReadPixels outside of RenderTexture bounds! Reading (%i, %i, %i, %i) from (%i, %i)", left, bottom,
                           left + width, bottom + height, static_cast<int>(desc.Width), static_cast<int>(desc.Height)));
        texture->Release();
        return false;
    }
    // The switch picks a typed staging format from the target's own family, since a region copy
    // cannot convert, and the matching kind for the pixel conversion. UNKNOWN left in place means
    // the format cannot be read, and no staging texture is made.
    DXGI_FORMAT stagingFormat = DXGI_FORMAT_UNKNOWN;
    D3D11ReadbackSource kind = kD3D11ReadbackRGBA8;
    // Affects the resolve of a multisampled target alone. The staging format is UNORM either way,
    // so the image receives the stored bytes without an sRGB conversion.
    bool sRGB = false;
    switch (desc.Format)
    {
        case DXGI_FORMAT_R32G32B32A32_TYPELESS:
        case DXGI_FORMAT_R32G32B32A32_FLOAT: stagingFormat = DXGI_FORMAT_R32G32B32A32_FLOAT, kind = kD3D11ReadbackFloat32; break;
        case DXGI_FORMAT_R16G16B16A16_TYPELESS:
        case DXGI_FORMAT_R16G16B16A16_FLOAT: stagingFormat = DXGI_FORMAT_R16G16B16A16_FLOAT, kind = kD3D11ReadbackHalf16; break;
        case DXGI_FORMAT_R8G8B8A8_TYPELESS:
        case DXGI_FORMAT_R8G8B8A8_UNORM: stagingFormat = DXGI_FORMAT_R8G8B8A8_UNORM; break;
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB: stagingFormat = DXGI_FORMAT_R8G8B8A8_UNORM, sRGB = true; break;
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_TYPELESS: stagingFormat = DXGI_FORMAT_B8G8R8A8_UNORM, kind = kD3D11ReadbackBGRA8; break;
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB: stagingFormat = DXGI_FORMAT_B8G8R8A8_UNORM, kind = kD3D11ReadbackBGRA8, sRGB = true; break;
        default: break;
    }
    bool ok = false;
    ID3D11Texture2D* source =
        stagingFormat != DXGI_FORMAT_UNKNOWN ? ReadSource(texture, desc, ResolveForReading(texture, desc, bound.surface->format, sRGB)) : nullptr;
    ID3D11Texture2D* staging = source ? CreateStagingTexture(width, height, stagingFormat, "Readback-Texture2D-%dx%d") : nullptr;
    if (staging)
    {
        // The clamp turns a negative face into face 0 and keeps the index within the six faces of
        // a cube.
        const int face = std::clamp(bound.face, 0, 5);
        // When the target itself is read, the index is that of the face's first mip: face 2 of a
        // cube with 4 mips is subresource 8. The resolved copy holds its result in subresource 0,
        // so the face must not be applied to it.
        const UINT subresource = source == texture ? static_cast<UINT>(face) * desc.MipLevels : 0;
        const UINT top = desc.Height - static_cast<UINT>(bottom + height);
        const D3D11_BOX box{static_cast<UINT>(left), top, 0, static_cast<UINT>(left + width), top + static_cast<UINT>(height), 1};
        context->CopySubresourceRegion(staging, 0, 0, 0, 0, source, subresource, &box);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) >= 0)
        {
            // The rows are still top-down here; WriteReadbackPixels does the flip and the clipping
            // against the image. It has to run before Unmap, which ends the life of pData.
            WriteReadbackPixels(image, destX, destY, width, height, kind, static_cast<const uint8_t*>(mapped.pData), mapped.RowPitch);
            context->Unmap(staging, 0);
            ok = true;
        }
        staging->Release();
    }
    texture->Release();
    return ok;
}

// The bound colour target's rectangle into a render texture: copied when the element sizes agree.
void D3D11GfxDevice::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle, int x, int y, int width, int height)
{
    // Resolves the target if it is multisampled, then takes one of two routes: a direct copy into
    // the destination, or a draw through GrabThroughBlit. Missing surfaces or an empty rectangle
    // end the call with nothing changed.
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    RenderSurfaceBase* destinationColor = colorHandle.object;
    if (context == nullptr || destinationColor == nullptr || width <= 0 || height <= 0)
        return;
    D3D11TextureRecord* destination = m_Textures.FindTexture(destinationColor->textureID);
    const D3D11BoundColor bound = GetD3D11BoundColor();
    if (destination == nullptr || destination->resource == nullptr || bound.surface == nullptr || bound.surface->texture == nullptr)
        return;
    if (m_SRGBWrite != m_AppliedSRGBWrite)
        ApplyPendingSRGB();
    const bool sRGB = GetGraphicsCapabilities().d3d11FeatureLevel >= 3 && (bound.surface->flags & kD3D11SurfaceSRGB) != 0;
    D3D11_TEXTURE2D_DESC desc{};
    ID3D11Texture2D* texture = BoundTargetTexture(bound, desc);
    if (texture == nullptr)
        return;
    D3D11ResolveTexture* resolved = ResolveForReading(texture, desc, bound.surface->format, sRGB);
    ID3D11Texture2D* source = ReadSource(texture, desc, resolved);
    // A region copy moves bits and cannot change the element size. A 32-bit target grabbed into a
    // 64-bit half texture, for example, takes the blit below, where sampling and output convert
    // the values.
    if (source != nullptr && DXGIFormatBitsPerElement(destination->format) == DXGIFormatBitsPerElement(desc.Format))
    {
        // y counts from the bottom: with a target 1080 high, y 0 and height 540, rows 540 to 1080
        // are copied. They land at the destination's top left corner.
        const UINT top = desc.Height - static_cast<UINT>(y + height);
        const D3D11_BOX box{static_cast<UINT>(x), top, 0, static_cast<UINT>(x + width), top + static_cast<UINT>(height), 1};
        context->CopySubresourceRegion(destination->resource, 0, 0, 0, 0, source, 0, &box);
    }
    else if (source != nullptr)
        GrabThroughBlit(colorHandle, depthHandle, resolved ? resolved->view : bound.surface->shaderView, x, y, width, height,
                        static_cast<int>(desc.Width), static_cast<int>(desc.Height));
    // Drops the one reference from BoundTargetTexture. The resolved copy and the shader views used
    // above are borrowed and are not released.
    texture->Release();
}

// Another element size: the rectangle is drawn into the destination with the internal blit; the
// viewport, scissor and targets are put back afterwards.
void D3D11GfxDevice::GrabThroughBlit(RenderSurfaceHandle color, RenderSurfaceHandle depth, ID3D11ShaderResourceView* view, int x, int y,
                                     int width, int height, int sourceWidth, int sourceHeight)
{
    // The current state must be saved before the calls below overwrite it. The targets are held as
    // a copy, so the restore does not depend on what is bound in between.
    const D3D11BoundColor previous = GetD3D11BoundColor();
    const RectInt viewport = m_Viewport;
    const bool scissor = m_ScissorEnabled;
    const RectInt scissorRect = m_ScissorRect;
    // A scissor rectangle left over from the previous target would cut off part of the quad.
    DisableScissor();
    RenderSurfaceBase* target = color.object;
    SetD3D11RenderTargets(1, &target, depth.object, 0, -1, 0, false);
    // The viewport spans the whole destination, so the source rectangle is stretched over it
    // whatever its size.
    SetViewport(RectInt(0, 0, target->width, target->height));
    const float W = static_cast<float>(sourceWidth), H = static_cast<float>(sourceHeight);
    // Texture coordinates run downwards while y runs upwards, so t is flipped. With H 720, y 100
    // and height 50, the quad's bottom edge gets 620/720 and its top edge 570/720.
    DrawBlitQuad(x / W, (H - y) / H, (x + width) / W, (H - y - height) / H, view);
    // Puts back the full set of colour targets with depth, mip, face and slice, not just the first
    // target.
    SetD3D11RenderTargets(previous.colorCount, previous.colors, previous.depth, previous.mip, previous.face, previous.slice, false);
    SetViewport(viewport);
    if (scissor)
        SetScissorRect(scissorRect);
}

// Draws a quad over the current viewport, sampling the view; (s0, t0) belongs to the bottom left
// corner and (s1, t1) to the top right. Targets and viewport must be set beforehand. It talks to
// the context directly, so it also has to keep the device's record of bound state in step.
void D3D11GfxDevice::DrawBlitQuad(float s0, float t0, float s1, float t1, ID3D11ShaderResourceView* view)
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (device == nullptr || context == nullptr)
        return;
    // No blending, depth always passing without writes, no culling.
    GfxBlendState blend;
    GfxDepthState depthState;
    depthState.depthWrite = false;
    depthState.depthFunc = 8;
    GfxRasterState raster;
    raster.cullMode = 0;
    // States are set through the device's own methods, so its tracking stays correct. The depth
    // and raster states are then applied by hand because the draw below goes straight to the
    // context.
    SetBlendState(CreateBlendState(blend));
    SetDepthState(CreateDepthState(depthState));
    SetRasterState(CreateRasterState(raster));
    ApplyDepthStencilState();
    ApplyRasterState();

    // Shaders, layout and vertex buffer are made on first use and kept. m_BlitFailed stops a
    // failed shader from being compiled and logged again on every grab.
    if (m_BlitVertexShader == nullptr && !m_BlitFailed)
    {
        const D3D11BuiltinProgram* vertex = FindD3D11BuiltinProgram("blit_vs");
        const D3D11BuiltinProgram* pixel = FindD3D11BuiltinProgram("blit_ps");
        HRESULT hr = device->CreateVertexShader(vertex->bytes, vertex->size, nullptr, &m_BlitVertexShader);
        if (hr < 0)
        {
            ErrorString(Format("d3d11: failed to create internal blit vertex shader, HR=%x", static_cast<unsigned>(hr)));
            m_BlitVertexShader = nullptr;
            m_BlitFailed = true;
            return;
        }
        hr = device->CreatePixelShader(pixel->bytes, pixel->size, nullptr, &m_BlitPixelShader);
        if (hr < 0)
        {
            ErrorString(Format("d3d11: failed to create internal blit pixel shader, HR=%x", static_cast<unsigned>(hr)));
            // The vertex shader is given up along with the pixel shader, so a non-null vertex
            // shader implies that both exist. The check before drawing relies on this and does not
            // test the pixel shader.
            SafeRelease(m_BlitVertexShader);
            m_BlitPixelShader = nullptr;
            m_BlitFailed = true;
            return;
        }
        SetD3D11DebugName(m_BlitVertexShader, "VS-Blit-%d", static_cast<int>(vertex->size));
        SetD3D11DebugName(m_BlitPixelShader, "PS-Blit-%d", static_cast<int>(pixel->size));
        // A vertex is 20 bytes: three position floats at offset 0 and two texture coordinates at
        // offset 12. This must agree with the vertex array, the buffer size of 4 x 20 and the
        // stride used below.
        const D3D11_INPUT_ELEMENT_DESC elements[2] = {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
                                                      {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        if (device->CreateInputLayout(elements, 2, vertex->bytes, vertex->size, &m_BlitInputLayout) < 0)
            m_BlitInputLayout = nullptr;
        SetD3D11DebugName(m_BlitInputLayout, "InputLayout-Blit");
        D3D11_BUFFER_DESC desc{4 * 20, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        if (device->CreateBuffer(&desc, nullptr, &m_BlitVertices) < 0)
            m_BlitVertices = nullptr;
        SetD3D11DebugName(m_BlitVertices, "VertexBuffer-Blit");
    }
    // Also covers a layout or buffer that could not be made. As the vertex shader then exists,
    // creation is not tried again and later calls stop here.
    if (m_BlitVertexShader == nullptr || m_BlitInputLayout == nullptr || m_BlitVertices == nullptr)
        return;

    // The device's programs are forgotten: the next draw sets its own shaders, layout and buffers.
    for (int stage = 1; stage < kShaderTypeCount; ++stage)
    {
        m_ActivePrograms[stage] = nullptr;
        m_ActiveProgramParams[stage] = nullptr;
        // Stage kinds start at 1 while SetShader counts from 0, hence stage - 1 below. Stages
        // other than vertex and pixel get null, or a geometry or tessellation program from an
        // earlier draw would process the quad.
        ID3D11DeviceChild* shader = stage == 1 ? static_cast<ID3D11DeviceChild*>(m_BlitVertexShader)
                                    : stage == 2 ? static_cast<ID3D11DeviceChild*>(m_BlitPixelShader)
                                                 : nullptr;
        if (m_BoundShaders[stage] != shader)
            context->SetShader(static_cast<UINT>(stage - 1), shader);
        m_BoundShaders[stage] = shader;
    }
    m_ActiveConstantBuffers.clear();
    m_ActiveVSInputSignature = nullptr;

    // A strip over clip space at depth 0.1: bottom left, top left, bottom right, top right.
    const float vertices[4][5] = {{-1, -1, 0.1f, s0, t0}, {-1, 1, 0.1f, s0, t1}, {1, -1, 0.1f, s1, t0}, {1, 1, 0.1f, s1, t1}};
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Discard hands out fresh memory, so an earlier blit the GPU has not yet drawn keeps its own
    // vertices.
    if (context->Map(m_BlitVertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) < 0)
        return;
    std::memcpy(mapped.pData, vertices, sizeof(vertices));
    context->Unmap(m_BlitVertices, 0);
    const UINT stride = 20, offset = 0;
    context->IASetInputLayout(m_BlitInputLayout);
    context->IASetVertexBuffers(0, 1, &m_BlitVertices, &stride, &offset);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    // The cached values follow what was just bound on the context. If they kept the old values, a
    // later draw could find its layout or buffer already current and skip binding it.
    m_CurrentInputLayout = m_BlitInputLayout;
    m_CurrentVertexBuffers[0] = m_BlitVertices;
    m_CurrentStrides[0] = stride;
    m_CurrentTopology = 0;

    ID3D11SamplerState* sampler = m_Textures.GetBuiltinSamplerState(0);
    context->SetShaderResources(1, 0, 1, &view);
    context->SetSamplers(1, 0, 1, &sampler);
    // Pixel slot 0 was changed behind the cache, so its texture and sampler IDs are set to -1 and
    // the next request for that slot is not taken as already bound. Index 2 is the pixel kind,
    // which the context calls number as 1.
    m_BoundTextureIDs[2][0] = m_BoundSamplerIDs[2][0] = -1;
    m_Textures.ForgetSamplerBindings();
    context->Draw(4, 0);
    // The view may belong to the very target that GrabThroughBlit binds again next, and a resource
    // cannot be shader input and render target at the same time.
    ID3D11ShaderResourceView* none = nullptr;
    context->SetShaderResources(1, 0, 1, &none);
}
