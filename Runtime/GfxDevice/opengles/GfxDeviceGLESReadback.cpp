// Pixels out of the bound target of the GL core/ES device: resolves of multisampled surfaces, grabs
// into render textures and read-back into CPU images. They share the framebuffer blit, a temporary
// resolve surface for sources that need one, and the test of when a plain copy may convert.
#include "GfxDevice/opengles/GfxDeviceGLES.h"

#include "GfxDevice/opengles/GraphicsCapsGLES.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/Formats/Image.h"

#include <algorithm>
#include <vector>

namespace
{
// Covers half and full float together. IsCopyCompatibleGLES tests whether either bit is set, while
// NeedsResolve compares the masked bits of two formats, so half against full float counts as a
// difference there.
const uint32_t kFloatFlagsReadback = kFormatFlagFloat | kFormatFlagHalf;

// Levels 1 to 4 get the stricter ES rules for copies and float reads; every other level is treated
// as desktop GL.
bool IsESLevelReadback(int level)
{
    return level >= 1 && level <= 4;
}

// Colour channels and alpha of an entry by its external format; false when it is not classified.
bool ClassifyChannelsReadback(GLenum external, int& colors, bool& alpha)
{
    // Depth formats succeed with no colours and no alpha, a combination the copy test then
    // refuses. A format outside the list, GL_BGRA for example, makes the function return false and
    // leaves both outputs as they were.
    switch (external)
    {
        case GL_DEPTH_COMPONENT: case GL_DEPTH_STENCIL: colors = 0; alpha = false; return true;
        case GL_ALPHA: colors = 0; alpha = true; return true;
        case GL_RED: case GL_RED_INTEGER: colors = 1; alpha = false; return true;
        case GL_RG: case GL_RG_INTEGER: colors = 2; alpha = false; return true;
        case GL_RGB: case GL_RGB_INTEGER: colors = 3; alpha = false; return true;
        case GL_RGBA: case GL_RGBA_INTEGER: colors = 3; alpha = true; return true;
        default: return false;
    }
}

// Doubles as the list of image formats ReadbackImage accepts: 0 makes it return false. The size
// also gives the byte offset of a column, so column 10 of an RGB24 row starts at byte 30.
int ReadbackBytesPerPixelReadback(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: return 1;
        case kTexFormatRGB565: return 2;
        case kTexFormatRGB24: return 3;
        case kTexFormatRGBA32: case kTexFormatARGB32: return 4;
        case kTexFormatRGBAHalf: return 8;
        case kTexFormatARGBFloat: case kTexFormatRGBAFloat: return 16;
        default: return 0;
    }
}

// The GL format the image's own layout reads as, for the straight read.
GLenum ImageLayoutReadFormatReadback(TextureFormat format)
{
    // ARGB32, RGB565 and ARGBFloat give 0, which matches no real read format, so ReadbackImage
    // sends those images through pixel conversion.
    switch (format)
    {
        case kTexFormatAlpha8: return GL_ALPHA;
        case kTexFormatRGB24: return GL_RGB;
        case kTexFormatRGBA32: case kTexFormatRGBAHalf: case kTexFormatRGBAFloat: return GL_RGBA;
        default: return 0;
    }
}

bool IsHalfTypeReadback(GLenum type)
{
    // The ES extension's half float enum has a different value from the core one, so both must be
    // tested.
    return type == GL_HALF_FLOAT || type == GL_HALF_FLOAT_OES;
}
}  // namespace

// Tells whether glCopyTexSubImage2D may fill the destination format from the source format. Equal
// entries pass at once; desktop levels then need only agreement on integer or non-integer data,
// while ES levels also refuse floats and any channel the source lacks.
bool IsCopyCompatibleGLES(const TranslateGLES& translate, int sourceEntry, int destinationEntry, bool desktopLevel)
{
    if (sourceEntry == destinationEntry)
        return true;
    const FormatDescGLES& source = translate.GetFormatDesc(sourceEntry);
    const FormatDescGLES& destination = translate.GetFormatDesc(destinationEntry);
    // GL rejects a copy between integer and non-integer formats at every level, so this test comes
    // before the desktop shortcut.
    if ((source.flags & kFormatFlagInteger) != (destination.flags & kFormatFlagInteger))
        return false;
    if (desktopLevel)
        return true;
    // A float on either side is refused on ES, even when both are floats; two identical float
    // formats have already passed at the top.
    if ((source.flags & kFloatFlagsReadback) || (destination.flags & kFloatFlagsReadback))
        return false;
    int sourceColors = 0, destinationColors = 0;
    bool sourceAlpha = false, destinationAlpha = false;
    if (!ClassifyChannelsReadback(source.externalFormat, sourceColors, sourceAlpha) ||
        !ClassifyChannelsReadback(destination.externalFormat, destinationColors, destinationAlpha))
        return false;
    // No colours and no alpha means depth, which is not copied between two different entries.
    if ((sourceColors == 0 && !sourceAlpha) || (destinationColors == 0 && !destinationAlpha))
        return false;
    // The destination may drop channels but not gain them. RGBA to RGB passes (3 <= 3, no alpha
    // wanted), RGBA to alpha passes (0 <= 3, alpha present), RGB to RGBA fails on alpha and RG to
    // RGB fails because 3 > 2.
    return destinationColors <= sourceColors && (!destinationAlpha || sourceAlpha);
}

// Names the image format whose memory layout equals a GL format and type pair. A result of 0 means
// no such layout is listed, and ReadbackImage then changes the pair it reads with.
TextureFormat GetReadbackBufferFormat(GLenum format, GLenum type)
{
    if (type == GL_UNSIGNED_BYTE)
    {
        switch (format)
        {
            case GL_RGBA: return kTexFormatRGBA32;
            case GL_BGRA: return kTexFormatBGRA32;
            case GL_RGB: return kTexFormatRGB24;
            case GL_ALPHA: return kTexFormatAlpha8;
            default: return 0;
        }
    }
    if (type == GL_UNSIGNED_SHORT_5_6_5 && format == GL_RGB)
        return kTexFormatRGB565;
    if (IsHalfTypeReadback(type))
    {
        // Half floats have no three-channel case here, unlike full floats below, so GL_RGB with a
        // half type returns 0 and takes the caller's fallback.
        switch (format)
        {
            case GL_RGBA: return kTexFormatRGBAHalf;
            case GL_RG: return kTexFormatRGHalf;
            case GL_RED: return kTexFormatRHalf;
            default: return 0;
        }
    }
    if (type == GL_FLOAT)
    {
        switch (format)
        {
            case GL_RGBA: return kTexFormatRGBAFloat;
            case GL_RGB: return kTexFormatRGBFloat;
            case GL_RG: return kTexFormatRGFloat;
            case GL_RED: return kTexFormatRFloat;
            default: return 0;
        }
    }
    return 0;
}

// The window's entry is worked out from the device's back buffer format and the sRGB flag on each
// call; other surfaces carry the entry stored at creation. A null surface gives 0.
int GfxDeviceGLES::GetSurfaceFormatEntry(const RenderSurfaceBase* surface) const
{
    if (surface == nullptr)
        return 0;
    if (surface->backBuffer)
        return m_Api.translate.GetRenderTextureFormatEntry(GetGraphicsCapsGLES().backBufferFormat,
                                                          (surface->flags & kSurfaceGLESSRGB) != 0);
    return static_cast<const RenderSurfaceGLES*>(surface)->formatEntry;
}

// Decides whether pixels must pass through a frame buffer blit before they can be copied or read.
// The capability test matches the one in ResolveColor, so a true answer is not followed by that
// method returning early for lack of support.
bool GfxDeviceGLES::NeedsResolve(const RenderSurfaceBase* source, const RenderSurfaceBase* destination)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (source == nullptr || !caps.hasMultisampleRenderbuffers || caps.hasMultisampledRenderToTexture)
        return false;
    if (destination != nullptr && caps.hasFramebufferBlit)
    {
        // A change of float class asks for a blit even when the source has one sample, because the
        // blit converts. A half float target grabbed into an RGBA32 texture is such a case.
        const uint32_t from = m_Api.translate.GetFormatDesc(GetSurfaceFormatEntry(source)).flags & kFloatFlagsReadback;
        const uint32_t to = m_Api.translate.GetFormatDesc(GetSurfaceFormatEntry(destination)).flags & kFloatFlagsReadback;
        if (from != to)
            return true;
    }
    if (!source->backBuffer)
        return source->samples > 1;
    // GL_SAMPLES describes the frame buffer bound for drawing, so for the window the answer holds
    // only while the window is bound.
    return m_Api.GetInteger(GL_SAMPLES) > 0;
}

// True when the rectangle is the whole source and both formats are the same entry, so ResolveColor
// can write the final destination without a temporary. For a 1920 x 1080 source, x = 1 or a width
// of 1919 already fails.
bool GfxDeviceGLES::CanResolveDirectly(const RenderSurfaceBase* destination, int x, int y, int width, int height,
                                       const RenderSurfaceBase* source) const
{
    return x == 0 && y == 0 && width == source->width && height == source->height &&
           GetSurfaceFormatEntry(destination) == GetSurfaceFormatEntry(source);
}

// Blits a colour surface into the destination, resolving its samples. If the source is attached to
// the current target, that frame buffer is read at the matching attachment; otherwise one is
// looked up for the source alone.
void GfxDeviceGLES::ResolveColor(RenderSurfaceBase* destination, RenderSurfaceBase* source)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (!caps.hasMultisampleRenderbuffers || caps.hasMultisampledRenderToTexture || destination == nullptr || source == nullptr)
        return;
    // Depth whose contents were discarded is dropped now, before the blit reads the frame buffer.
    if (RenderSurfaceGLES* depth = static_cast<RenderSurfaceGLES*>(m_ActiveDepth);
        depth != nullptr && depth->invalidateOnSwitch && caps.hasInvalidateFramebuffer)
    {
        // The flag is cleared here so that InvalidateSwitchedAttachments at the end does not
        // invalidate the same depth again.
        depth->invalidateOnSwitch = 0;
        // Frame buffer 0 names its buffers GL_DEPTH and GL_STENCIL; frame buffer objects use the
        // attachment names. The wrong set is a GL error.
        const bool window = m_Api.GetBoundFramebuffer(kGLDrawFramebuffer) == 0;
        const GLenum attachments[2] = {GLenum(window ? GL_DEPTH : GL_DEPTH_ATTACHMENT),
                                       GLenum(window ? GL_STENCIL : GL_STENCIL_ATTACHMENT)};
        m_Api.glInvalidateFramebuffer(GL_DRAW_FRAMEBUFFER, 2, attachments);
    }
    const RenderSurfaceGLES* from = static_cast<const RenderSurfaceGLES*>(source);
    int index = 0;
    while (index < m_ActiveColorCount)
    {
        // A null entry in slot 0 stands for the window's colour buffer; a null in a later slot is
        // simply empty.
        const RenderSurfaceGLES* active = static_cast<const RenderSurfaceGLES*>(
            m_ActiveColor[index] != nullptr ? m_ActiveColor[index] : (index == 0 ? m_BackBufferColor : nullptr));
        // Surfaces also match when they share a GL render buffer or texture, not just when they
        // are the same object. Names of 0 are left out, or two surfaces without storage would
        // match.
        if (active == from || (active != nullptr && !from->backBuffer &&
                               ((from->renderbuffer != 0 && active->renderbuffer == from->renderbuffer) ||
                                (from->texture != 0 && active->texture == from->texture))))
            break;
        ++index;
    }
    // A source outside the bound target is read through a frame buffer of its own.
    const bool bound = index < m_ActiveColorCount;
    const GLuint sourceFramebuffer = bound ? m_Api.GetBoundFramebuffer(kGLDrawFramebuffer)
                                           : (from->backBuffer ? GetDefaultFramebuffer() : GetFramebufferForSurface(source, nullptr));
    // The read kind is 2 for the window and 3 plus the attachment index otherwise: a source at
    // index 2 of the bound target gives 5. An unbound source is alone in its frame buffer, so it
    // uses 3.
    const int readKind = sourceFramebuffer == 0 ? 2 : 3 + (bound ? index : 0);
    const GLuint destinationFramebuffer = GetFramebufferForSurface(destination, nullptr);
    // Both rectangles have the destination's size, so nothing is scaled; GL refuses a multisampled
    // blit between rectangles of different sizes.
    m_Api.BlitFramebuffer(sourceFramebuffer, readKind, destinationFramebuffer, 0, 0, destination->width, destination->height,
                          0, 0, destination->width, destination->height, 0);
    // Colour attachments are invalidated only after the blit, because the source may be one of
    // them and its contents would be undefined once dropped.
    InvalidateSwitchedAttachments();
}

// A multisampled colour surface into a single-sampled one.
void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceGLES* source = static_cast<RenderSurfaceGLES*>(sourceHandle.object);
    RenderSurfaceGLES* destination = static_cast<RenderSurfaceGLES*>(destinationHandle.object);
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    // The source must be a render buffer and the destination a texture; a source that has only a
    // texture is turned away as well.
    if (source->renderbuffer == 0 || destination->texture == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    // The barrier is issued at once: deferred ones are flushed ahead of draws, and this resolve
    // issues a blit instead.
    if (const TextureGLES* texture = FindTexture(destination->textureID))
        ImmediateBarrier(texture->writeStamp, kBarrierFramebuffer);
    ResolveColor(destination, source);
}

// Depth of a multisampled target into the texture of a single-sampled depth surface.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depthHandle)
{
    RenderSurfaceBase* depth = depthHandle.object;
    if (depth == nullptr || !GetGraphicsCapsGLES().hasFramebufferBlit)
        return;
    if (const TextureGLES* texture = FindTexture(depth->textureID))
        ImmediateBarrier(texture->writeStamp, kBarrierFramebuffer);
    // No colour and one depth surface make GetFramebufferFor return a depth-only frame buffer for
    // the blit to write.
    GfxRenderTargetSetup setup = {};
    setup.colorCount = 0;
    setup.depth = depth;
    setup.cubemapFace = -1;
    const GLuint current = m_Api.GetBoundFramebuffer(kGLDrawFramebuffer);
    const GLuint destination = GetFramebufferFor(setup);
    m_Api.BlitFramebuffer(current, 1, destination, 0, 0, depth->width, depth->height, 0, 0, depth->width, depth->height, 1);
    // The target bound at entry is bound again so that later draws still land there, and its
    // viewport and scissor are sent again.
    m_Api.BindFramebuffer(kGLDrawFramebuffer, current);
    SetViewport(m_Viewport);
    if (m_ScissorEnabled)
        SetScissorRect(m_Scissor);
}

// Returns a single-sampled copy of the source, left bound as the read frame buffer, or null when
// none is needed or its storage cannot be made. The caller reads the source itself on null, and
// must pass a copy to DestroyTemporarySurface.
RenderSurfaceBase* GfxDeviceGLES::ResolveIntoTemporary(RenderSurfaceBase* source, const RenderSurfaceBase* reference)
{
    if (!NeedsResolve(source, reference))
        return nullptr;
    RenderSurfaceGLES* temporary = static_cast<RenderSurfaceGLES*>(AllocRenderSurface(true));
    // A texture id makes CreateSurfaceStorage build a texture instead of a render buffer, which
    // lets GrabIntoRenderTexture sample the copy in its shader blit.
    temporary->textureID = CreateTextureID();
    temporary->width = source->width;
    temporary->height = source->height;
    temporary->volumeDepth = 1;
    temporary->samples = 1;
    temporary->flags = 0;
    temporary->dim = kTexDim2D;
    temporary->backBuffer = false;
    temporary->colorSurface = true;
    temporary->renderbuffer = temporary->texture = temporary->stencilRenderbuffer = 0;
    temporary->invalidateOnSwitch = 0;
    // The copy takes the reference's format, so the resolve converts too. ReadbackImage passes the
    // source as its own reference and keeps the format.
    temporary->formatEntry = GetSurfaceFormatEntry(reference);
    if (temporary->formatEntry <= 0 || !CreateSurfaceStorage(*temporary, true))
    {
        DestroyTemporarySurface(temporary);
        return nullptr;
    }
    ResolveColor(temporary, source);
    // Bound after the resolve, so that glReadPixels and glCopyTexSubImage2D in the callers read
    // the copy.
    m_Api.BindFramebuffer(kGLReadFramebuffer, GetFramebufferForSurface(temporary, nullptr));
    return temporary;
}

void GfxDeviceGLES::DestroyTemporarySurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The id is saved first because the surface is gone when it is handed back.
    // DestroyRenderSurfacePlatform has by then deleted the texture and the cached frame buffers
    // that used it.
    const TextureID texture = surface->textureID;
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
    FreeTextureID(texture);
}

// The grab copies a rectangle of the bound target into the render texture whose colour surface is
// the first argument (the second is that texture's depth surface, which is not copied here).
void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle destinationHandle, RenderSurfaceHandle, int x, int y,
                                          int width, int height)
{
    RenderSurfaceGLES* destination = static_cast<RenderSurfaceGLES*>(destinationHandle.object);
    if (destination == nullptr || destination->texture == 0 || width <= 0 || height <= 0)
        return;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const GLuint drawn = m_Api.GetBoundFramebuffer(kGLDrawFramebuffer);
    const GLuint read = m_Api.GetBoundFramebuffer(kGLReadFramebuffer);
    // Copies and pixel reads take from the read binding, so the target being drawn is bound there;
    // the previous binding is put back on both ways out.
    m_Api.BindFramebuffer(kGLReadFramebuffer, drawn);

    RenderSurfaceBase* color = m_ActiveColor[0] != nullptr ? m_ActiveColor[0] : m_BackBufferColor;
    RenderSurfaceBase* temporary = nullptr;
    if (NeedsResolve(color, destination))
    {
        // A full-size grab in the same format resolves straight into the destination, which saves
        // the temporary and a second copy.
        if (CanResolveDirectly(destination, x, y, width, height, color))
        {
            ResolveColor(destination, color);
            m_Api.BindFramebuffer(kGLDrawFramebuffer, drawn);
            m_Api.BindFramebuffer(kGLReadFramebuffer, read);
            return;
        }
        temporary = ResolveIntoTemporary(color, destination);
    }
    // When no temporary could be made, the active colour surface itself is used as the source.
    const RenderSurfaceGLES* source = static_cast<const RenderSurfaceGLES*>(temporary != nullptr ? temporary : color);
    const int sourceEntry = GetSurfaceFormatEntry(source);
    const int destinationEntry = destination->formatEntry;
    const bool sourceInteger = (m_Api.translate.GetFormatDesc(sourceEntry).flags & kFormatFlagInteger) != 0;
    if (const TextureGLES* texture = FindTexture(destination->textureID))
        DeferredBarrier(texture->writeStamp, kBarrierTextureUpdate);
    // glCopyTexSubImage2D writes to the bound texture, so the destination is bound before a route
    // is chosen.
    m_Api.BindTexture(0, destination->texture, GL_TEXTURE_2D);

    // A render buffer or the window cannot be sampled, and integer sources are kept off the shader
    // route too. These try a GL copy, then a blit, then a read through memory for entry 3, and
    // otherwise report an error.
    if (source->texture == 0 || sourceInteger)
    {
        const bool destinationInteger = (m_Api.translate.GetFormatDesc(destinationEntry).flags & kFormatFlagInteger) != 0;
        if (IsCopyCompatibleGLES(m_Api.translate, sourceEntry, destinationEntry, !IsESLevelReadback(m_Level)))
            m_Api.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        else if (caps.hasFramebufferBlit && sourceInteger == destinationInteger)
        {
            // With a temporary, its frame buffer is the current read binding left by
            // ResolveIntoTemporary; without one, the drawn target is read.
            const GLuint from = temporary != nullptr ? m_Api.GetBoundFramebuffer(kGLReadFramebuffer) : drawn;
            m_Api.BlitFramebuffer(from, from == 0 ? 2 : 3, GetFramebufferForSurface(destination, nullptr), x, y, width,
                                  height, 0, 0, width, height, 0);
        }
        else if (destinationEntry == 3)
        {
            // Four bytes per pixel keep each row a multiple of 4, so the default pack alignment
            // adds no padding. A 256 x 128 grab needs 131072 bytes.
            std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
            m_Api.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            m_Api.UploadTextureLevel(destination->texture, kTexDim2D, 0, 3, 0, width, height, 1,
                                     static_cast<int>(pixels.size()), pixels.data());
        }
        else
            ErrorString(Format("Unsupported render texture format :%d", destinationEntry));
    }
    else
    {
        const GLuint target = GetFramebufferForSurface(destination, nullptr);
        m_Api.BindFramebuffer(kGLDrawFramebuffer, target);
        m_Api.BindFramebuffer(kGLReadFramebuffer, target);
        // If the blit program cannot be prepared, nothing is drawn, but the bindings below are
        // still restored.
        if (m_BlitProgram.Prepare(*this, 1, false))
            m_BlitProgram.Blit(*this, source->width, source->height, source->texture, x, y, width, height, 0, 0, width, height);
        m_Api.BindFramebuffer(kGLDrawFramebuffer, drawn);
    }
    // Both bindings move back before the temporary is destroyed, since that deletes the frame
    // buffer that may still be bound for reading.
    m_Api.BindFramebuffer(kGLReadFramebuffer, read);
    if (temporary != nullptr)
    {
        m_Api.BindFramebuffer(kGLDrawFramebuffer, drawn);
        DestroyTemporarySurface(temporary);
    }
}

// Reads a rectangle of the bound target into an image at (destX, destY). The rectangle is clipped
// to the image there; pixels come in the format and type the implementation prefers and are
// converted from what that pair really is (a BGRA answer stays BGRA until converted).
bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    const TextureFormat format = image.GetFormat();
    // An unsupported format or an invalid image is a failure, while a rectangle clipped away
    // entirely further down returns true with the image untouched.
    const int pixelBytes = ReadbackBytesPerPixelReadback(format);
    if (pixelBytes == 0 || !image.IsValidImage())
        return false;
    // Pixels left of the image are cut and the source moves by the same amount: left 5, width 100,
    // destX -10 become left 15, width 90, destX 0. The vertical clip works the same way.
    if (destX < 0)
    {
        left -= destX;
        width += destX;
        destX = 0;
    }
    if (destY < 0)
    {
        bottom -= destY;
        height += destY;
        destY = 0;
    }
    // Cuts what passes the far edges: width 100 at destX 200 in a 256-pixel image becomes 56. The
    // 64-bit difference cannot overflow.
    width = std::min<int64_t>(width, int64_t(image.GetWidth()) - destX);
    height = std::min<int64_t>(height, int64_t(image.GetHeight()) - destY);
    if (width <= 0 || height <= 0)
        return true;

    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const GLuint read = m_Api.GetBoundFramebuffer(kGLReadFramebuffer);
    m_Api.BindFramebuffer(kGLReadFramebuffer, m_Api.GetBoundFramebuffer(kGLDrawFramebuffer));
    RenderSurfaceBase* color = m_ActiveColor[0] != nullptr ? m_ActiveColor[0] : m_BackBufferColor;
    // ResolveIntoTemporary gives up on entry 0, so a colour surface without one is given entry 3
    // beforehand.
    if (color != nullptr && !color->backBuffer && static_cast<RenderSurfaceGLES*>(color)->formatEntry == 0)
        static_cast<RenderSurfaceGLES*>(color)->formatEntry = 3;
    // With the source as its own reference there is no format difference, so only its sample count
    // decides whether a copy is made.
    RenderSurfaceBase* temporary = color != nullptr ? ResolveIntoTemporary(color, color) : nullptr;

    // ARGB32 keeps entry 0, which rules out each form of the straight read below; its channels are
    // reordered by the conversion.
    const int entry = format == kTexFormatARGB32 ? 0 : m_Api.translate.GetTextureFormatEntry(format, false);
    const FormatDescGLES& desc = m_Api.translate.GetFormatDesc(entry);
    const bool floatImage = format == kTexFormatARGBFloat || format == kTexFormatRGBAHalf || format == kTexFormatRGBAFloat;
    GLenum readFormat = GL_RGBA;
    GLenum readType = floatImage ? (m_Level == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT) : GL_UNSIGNED_BYTE;
    if (caps.hasImplementationReadFormat)
    {
        // GL answers these for the frame buffer bound for reading, so the query must come after
        // any resolve has bound the temporary.
        readFormat = static_cast<GLenum>(m_Api.GetInteger(GL_IMPLEMENTATION_COLOR_READ_FORMAT));
        readType = static_cast<GLenum>(m_Api.GetInteger(GL_IMPLEMENTATION_COLOR_READ_TYPE));
    }

    uint8_t* destination = image.GetRowPtr(destY) + size_t(destX) * size_t(pixelBytes);
    const bool layoutMatches = entry != 0 && readFormat == ImageLayoutReadFormatReadback(format) && desc.externalFormat == readFormat;
    // A straight read writes rows one after another, so the rectangle must span the image width
    // and rows must have no padding: 64 RGBA32 pixels need a row size of exactly 256. The last two
    // cases let GL convert between half and full float.
    const bool straight = width == image.GetWidth() && image.GetRowBytes() == width * pixelBytes &&
                          ((layoutMatches && readType == desc.type) ||
                           (format == kTexFormatRGBAFloat && IsHalfTypeReadback(readType) && entry != 0) ||
                           (format == kTexFormatRGBAHalf && readType == GL_FLOAT && !IsESLevelReadback(m_Level) && entry != 0));
    if (straight)
        m_Api.glReadPixels(left, bottom, width, height, desc.externalFormat, desc.type, destination);
    else
    {
        // The pair the implementation gave, read as it is; a pair no image format matches falls
        // back to the pair every context can read (RGBA bytes, or RGBA floats for float images).
        TextureFormat bufferFormat = GetReadbackBufferFormat(readFormat, readType);
        if (bufferFormat == 0)
        {
            // For a three-channel half float answer, which has no buffer format, a float image is
            // read as RGBA floats and a byte image as RGBA bytes.
            const bool floats = floatImage && (readType == GL_FLOAT || IsHalfTypeReadback(readType));
            readFormat = GL_RGBA;
            readType = floats ? GL_FLOAT : GL_UNSIGNED_BYTE;
            bufferFormat = floats ? kTexFormatRGBAFloat : kTexFormatRGBA32;
        }
        // Read in bands of rows through a buffer of a few megabytes: a script's rectangle as large
        // as the image (16384 x 16384 is 4 GB of floats) needs no buffer of its whole size.
        const size_t rowBytes = size_t(width) * size_t(GetBytesFromTextureFormat(bufferFormat));
        // Rows that fit in 4 MB, at least one and at most the height. A row of 16384 RGBA floats
        // is 262144 bytes, which gives bands of 16 rows.
        const int bandRows = int(std::clamp<size_t>((size_t(4) << 20) / std::max<size_t>(rowBytes, 1), 1, size_t(height)));
        std::vector<uint8_t> pixels(rowBytes * size_t(bandRows));
        for (int band = 0; band < height; band += bandRows)
        {
            const int rows = std::min(bandRows, height - band);
            // Rows outside the read target are not written by the read: they come out zero, as
            // from a fresh buffer.
            if (band != 0)
                std::fill(pixels.begin(), pixels.end(), uint8_t(0));
            m_Api.glReadPixels(left, bottom + band, width, rows, readFormat, readType, pixels.data());
            // Rows are converted singly because the buffer is tightly packed, while image rows may
            // have padding and start at destX.
            for (int y = 0; y < rows; ++y)
                ConvertImagePixels(pixels.data() + rowBytes * size_t(y), bufferFormat,
                                   image.GetRowPtr(destY + band + y) + size_t(destX) * size_t(pixelBytes), format, width);
        }
    }
    if (temporary != nullptr)
        DestroyTemporarySurface(temporary);
    // The early returns lie before the read binding is changed, so this is the one exit that has
    // to restore it.
    m_Api.BindFramebuffer(kGLReadFramebuffer, read);
    return true;
}
