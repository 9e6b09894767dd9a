// Read-back, grabs and resolves against a plain GL program: the same pattern of scissored clears is
// made by the device and by plain GL; read-back into Alpha8, RGB24, RGBA32, RGBAHalf and RGBAFloat
// images, grabs into 8-bit and half-float render textures and a 4-sample target resolved must give
// what plain GL reads. Also: an implementation that prefers BGRA reads keeps red and blue in place,
// the rectangle is clipped to the image, and the copy-compatibility rules.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/TextureIdMap.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/ImageConversion.h"
#include "Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
// Dimensions of the test window, and so of the back buffer and the plain GL reference. The
// expected call prefix for the BGRA reads spells out this width as 64, so the two must change
// together.
const int kReadbackWidth = 64, kReadbackHeight = 48;

// One clear of the shared pattern. Both drawing functions walk the same table, so an edit here
// changes the device's picture and the reference alike.
struct PatternClear
{
    int x, y, width, height;  // width 0: the whole target
    float color[4];
};
// The order matters: the first entry clears the whole target and would wipe the others if it came
// later. The three rectangles don't overlap, and each has its own alpha, so Alpha8 read-back has
// something to tell apart. On the 32x32 multisampled target they are cut but still visible: the
// third keeps only columns 30 and 31 of rows 20 to 31, the fourth only rows 30 and 31 of columns 2
// to 7.
const PatternClear kPattern[] = {
    {0, 0, 0, 0, {0.9f, 0.1f, 0.3f, 1.0f}},
    {8, 4, 20, 12, {0.1f, 0.6f, 0.95f, 0.5f}},
    {30, 20, 16, 24, {0.5f, 0.25f, 0.0f, 0.75f}},
    {2, 30, 6, 6, {0.0f, 1.0f, 0.2f, 0.25f}},
};

// Makes the pattern in whatever target the device has bound. Depth and stencil are cleared too,
// unlike in the plain GL twin, but the checks compare colour only.
void DrawPatternWithDevice(GfxDeviceGLES& device, int width, int height)
{
    device.SetViewport(RectInt(0, 0, width, height));
    for (const PatternClear& c : kPattern)
    {
        if (c.width == 0)
            device.DisableScissor();
        else
            device.SetScissorRect(RectInt(c.x, c.y, c.width, c.height));
        device.Clear(kGfxClearAll, ColorRGBAf(c.color[0], c.color[1], c.color[2], c.color[3]), 1.0f, 0);
    }
    // Scissoring also limits framebuffer blits in GL, so it must not stay on for the grabs and
    // resolves that follow.
    device.DisableScissor();
}

// Issues the clears straight on the context, behind the device's back. It leaves the framebuffer
// binding, colour mask, clear colour and scissor box changed, so callers run InvalidateState
// before the device draws again.
void DrawPatternWithPlainGL(GLuint framebuffer)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // glClear obeys the colour mask; a mask left by earlier rendering would drop channels from the
    // reference.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (const PatternClear& c : kPattern)
    {
        if (c.width == 0)
            glDisable(GL_SCISSOR_TEST);
        else
        {
            glEnable(GL_SCISSOR_TEST);
            glScissor(c.x, c.y, c.width, c.height);
        }
        glClearColor(c.color[0], c.color[1], c.color[2], c.color[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

// Reads a rectangle as four floats per pixel, bottom row first, tightly packed. The read
// framebuffer binding and the pack alignment stay changed afterwards.
std::vector<float> ReadFloats(GLuint framebuffer, int x, int y, int width, int height)
{
    std::vector<float> pixels(size_t(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

// Counts the logged GL calls that start with one of the prefixes, since the last ClearGLCallLog.
// The prefixes carry the opening parenthesis so that a function whose name merely begins the same
// way isn't counted. A blit is looked up under two names because the device may use the direct
// state access entry point or the classic one.
int CountCallsOf(std::initializer_list<const char*> prefixes)
{
    int count = 0;
    // rfind with position 0 can match only at the start of the line, so a name inside the
    // arguments doesn't count.
    for (const std::string& line : GetGLCallLog())
        for (const char* prefix : prefixes)
            if (line.rfind(prefix, 0) == 0)
                ++count;
    return count;
}

// Wraps one colour surface and an optional depth surface as a render target setup. ReadbackImage
// and GrabIntoRenderTexture take no source surface, so the tests choose what is read by binding it
// with this first.
GfxRenderTargetSetup ReadbackTargetOf(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxRenderTargetSetup setup = {};
    setup.colorCount = 1;
    setup.color[0] = color;
    setup.depth = depth;
    setup.cubemapFace = -1;
    return setup;
}

// The value an image of the format holds for a reference pixel (RGBA bytes and RGBA floats as
// plain GL read them), as bytes.
std::vector<uint8_t> ExpectedPixel(TextureFormat format, const uint8_t* rgba, const float* floats)
{
    // The size of the result also serves ExpectImageMatches as the pixel stride, so a format needs
    // a case here before it can be checked.
    switch (format)
    {
        // The single byte is the alpha channel, not red as in a one-channel colour format.
        case kTexFormatAlpha8: return {rgba[3]};
        case kTexFormatRGB24: return {rgba[0], rgba[1], rgba[2]};
        case kTexFormatRGBA32: return {rgba[0], rgba[1], rgba[2], rgba[3]};
        // Alpha comes first in memory: a reference pixel of 1, 2, 3, 4 is expected as 4, 1, 2, 3.
        case kTexFormatARGB32: return {rgba[3], rgba[0], rgba[1], rgba[2]};
        case kTexFormatRGBAHalf:
        {
            std::vector<uint8_t> out(8);
            for (int c = 0; c < 4; ++c)
            {
                // Starts from the float reading rather than the bytes. The comparison is bit for
                // bit, so the device's result must round to the same half value.
                const uint16_t h = FloatToHalfRounded(floats[c]);
                std::memcpy(out.data() + c * 2, &h, 2);
            }
            return out;
        }
        case kTexFormatRGBAFloat:
        {
            std::vector<uint8_t> out(16);
            std::memcpy(out.data(), floats, 16);
            return out;
        }
        default: return {};
    }
}

// Checks an image read from (left, bottom) into (destX, destY): inside the rectangle each pixel is the
// reference's, outside it the image keeps its zero fill.
void ExpectImageMatches(const ImageReference& image, int left, int bottom, int width, int height, int destX, int destY,
                        const std::vector<uint8_t>& reference, const std::vector<float>& floats, int referenceWidth,
                        const char* what)
{
    const TextureFormat format = image.GetFormat();
    // The first reference pixel is used only to learn the byte size of the format: 1 for Alpha8, 3
    // for RGB24, 16 for RGBAFloat.
    const size_t pixelBytes = ExpectedPixel(format, reference.data(), floats.data()).size();
    int mismatches = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            // Each row is addressed through GetRowPtr, so padding between rows is neither compared
            // nor mistaken for pixels.
            const uint8_t* got = image.GetRowPtr(y) + size_t(x) * pixelBytes;
            std::vector<uint8_t> expected(pixelBytes, 0);
            if (x >= destX && x < destX + width && y >= destY && y < destY + height)
            {
                // Maps an image pixel back to the reference. For a read from (5, 3) into (2, 1),
                // image pixel (2, 1) gives row 3 + 1 - 1 = 3 and column 5 + 2 - 2 = 5, index 3 *
                // 64 + 5 = 197. This is computed only inside the rectangle, so the caller must
                // pass a rectangle already clipped to the reference.
                const size_t source = size_t(bottom + y - destY) * size_t(referenceWidth) + size_t(left + x - destX);
                expected = ExpectedPixel(format, &reference[source * 4], &floats[source * 4]);
            }
            // The increment runs only when the bytes differ: every mismatch is counted, but just
            // the first three are printed, which keeps a wholly wrong image from flooding the
            // output.
            if (std::memcmp(got, expected.data(), pixelBytes) != 0 && mismatches++ < 3)
                ADD_FAILURE() << what << ": format " << format << " pixel (" << x << ", " << y << ") first byte "
                              << int(got[0]) << " expected " << int(expected[0]);
        }
    EXPECT_EQ(mismatches, 0) << what << ": format " << format;
}

// An implementation that prefers another read pair than the one the driver would answer.
GLenum gFakeReadFormat = 0, gFakeReadType = 0;
// Holds the device's own entry point while the fake is installed. It must be set before the swap,
// because the fake forwards every other query to it.
void (*gRealGetIntegerv)(GLenum, GLint*) = nullptr;
// Replaces glGetIntegerv in the device's function table. A fake value of 0 means no override, and
// the query goes to the real function.
void FakeReadFormatGetIntegerv(GLenum name, GLint* value)
{
    if (name == GL_IMPLEMENTATION_COLOR_READ_FORMAT && gFakeReadFormat != 0)
        *value = GLint(gFakeReadFormat);
    else if (name == GL_IMPLEMENTATION_COLOR_READ_TYPE && gFakeReadType != 0)
        *value = GLint(gFakeReadType);
    else
        gRealGetIntegerv(name, value);
}

// Finds the first format entry with the given external format, type and flags. The search starts
// at 1 because 0 is the answer for "not found". The immutable flag is masked out of the entry
// before comparing, so callers must not pass it in, and entries without an internal format are
// skipped.
int FindEntry(const TranslateGLES& translate, GLenum external, GLenum type, uint32_t flags)
{
    for (int i = 1; i < kFormatEntryCount; ++i)
    {
        const FormatDescGLES& d = translate.GetFormatDesc(i);
        if (d.externalFormat == external && d.type == type && (d.flags & ~uint32_t(kFormatFlagImmutable)) == flags &&
            d.internalFormat != 0)
            return i;
    }
    return 0;
}
}  // namespace

// The body of the comparison, started by name in a child process by the GLESReadback tests below,
// under two different environments. The back buffer is drawn once, and the later read-backs and
// grabs rely on its contents, so nothing may draw over it before the grabs are done.
TEST(GLESReadbackChild, ReadbackGrabsAndResolvesMatchPlainGL)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    SetGLCallLogging(true);  // before the device loads its entry points: it gets the logging ones
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kReadbackWidth, kReadbackHeight);
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    // The call counts further down assume that a multisampled surface is resolved by an explicit
    // blit; with other capabilities they would not hold.
    ASSERT_TRUE(caps.hasFramebufferBlit && caps.hasMultisampleRenderbuffers && !caps.hasMultisampledRenderToTexture);

    // The plain GL program's picture.
    ReferenceTarget reference(kReadbackWidth, kReadbackHeight);
    DrawPatternWithPlainGL(reference.framebuffer);
    const std::vector<uint8_t> referenceBytes = ReadPixels(reference.framebuffer, kReadbackWidth, kReadbackHeight);
    const std::vector<float> referenceFloats = ReadFloats(reference.framebuffer, 0, 0, kReadbackWidth, kReadbackHeight);
    ASSERT_NE(referenceBytes[0], referenceBytes[2]) << "red and blue differ, so a swap shows";
    // The plain calls changed bindings, scissor, clear colour and pack state on the shared
    // context, so what the device remembers of that state no longer holds.
    device->InvalidateState();

    // The device's: the back buffer.
    device->BeginFrame();
    DrawPatternWithDevice(*device, kReadbackWidth, kReadbackHeight);
    GLint preferredFormat = 0, preferredType = 0;
    // GL answers these two queries for the framebuffer currently bound for reading, so they come
    // after the back buffer is in use. The values are only printed, to help explain a failure on
    // another driver.
    device->GetApi().glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &preferredFormat);
    device->GetApi().glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &preferredType);
    printf("implementation read pair: 0x%x 0x%x\n", preferredFormat, preferredType);

    // Read-back into each format: a rectangle at an offset of the image, and the whole width.
    const TextureFormat formats[] = {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatRGBA32, kTexFormatRGBAHalf,
                                     kTexFormatRGBAFloat, kTexFormatARGB32};
    for (TextureFormat format : formats)
    {
        Image part(40, 30, format), whole(kReadbackWidth, 20, format);
        // ExpectImageMatches wants zeros outside the rectangle, so the image must be cleared
        // first.
        std::memset(part.GetImageData(), 0, size_t(part.GetRowBytes()) * part.GetHeight());
        std::memset(whole.GetImageData(), 0, size_t(whole.GetRowBytes()) * whole.GetHeight());
        // Source columns 5 to 37 and rows 3 to 27 land in image columns 2 to 34 and rows 1 to 25,
        // which leaves a border on all four sides where a stray write would show.
        EXPECT_TRUE(device->ReadbackImage(part, 5, 3, 33, 25, 2, 1));
        ExpectImageMatches(part, 5, 3, 33, 25, 2, 1, referenceBytes, referenceFloats, kReadbackWidth, "rectangle at an offset");
        EXPECT_TRUE(device->ReadbackImage(whole, 0, 10, kReadbackWidth, 20, 0, 0));
        ExpectImageMatches(whole, 0, 10, kReadbackWidth, 20, 0, 0, referenceBytes, referenceFloats, kReadbackWidth,
                           "whole rows");
    }
    {
        Image dxt(4, 4, kTexFormatDXT1);
        EXPECT_FALSE(device->ReadbackImage(dxt, 0, 0, 4, 4, 0, 0)) << "a compressed image is not read into";
    }

    // The rectangle is clipped to the image at the destination: nothing is written past it. The image
    // lies inside a larger buffer whose guard bytes must stay.
    {
        // The image takes 16 * 8 * 3 = 384 bytes and is followed by 64 guard bytes. The memsets
        // below zero only the 384, so the guard keeps its 0xAB.
        std::vector<uint8_t> buffer(16 * 8 * 3 + 64, 0xAB);
        ImageReference view(16, 8, 16 * 3, kTexFormatRGB24, buffer.data());
        std::memset(buffer.data(), 0, 16 * 8 * 3);
        // From (10, 5) a 16x8 image has room for 16 - 10 = 6 columns and 8 - 5 = 3 rows, so the
        // 30x30 request shrinks to 6x3 with its source corner unchanged.
        EXPECT_TRUE(device->ReadbackImage(view, 4, 2, 30, 30, 10, 5));
        ExpectImageMatches(view, 4, 2, 6, 3, 10, 5, referenceBytes, referenceFloats, kReadbackWidth, "clipped");
        EXPECT_TRUE(std::all_of(buffer.begin() + 16 * 8 * 3, buffer.end(), [](uint8_t b) { return b == 0xAB; }))
            << "bytes past the image were written";
        std::memset(buffer.data(), 0, 16 * 8 * 3);
        // Cutting 3 columns and 2 rows off the low side shifts the source from (4, 2) to (7, 4)
        // and leaves 8 - 3 = 5 by 8 - 2 = 6 pixels at the image's origin.
        EXPECT_TRUE(device->ReadbackImage(view, 4, 2, 8, 8, -3, -2)) << "a negative destination moves the source";
        ExpectImageMatches(view, 7, 4, 5, 6, 0, 0, referenceBytes, referenceFloats, kReadbackWidth, "negative destination");
    }

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A converted read of a rectangle far taller than the target (RGBA bytes read for a float image,
    // 17.9 MB of them for 70,000 rows) with only 8 MB of address space to spare: read in bands, the
    // target's rows as the plain read, no buffer of the whole rectangle.
    {
        // The image itself needs 64 * 70000 * 16 bytes, about 72 MB, so it is allocated and zeroed
        // before the cap is in force.
        Image tall(kReadbackWidth, 70000, kTexFormatRGBAFloat);
        std::memset(tall.GetImageData(), 0, size_t(tall.GetRowBytes()) * tall.GetHeight());
        bool read = false;
        {
            // The cap covers the read alone. It ends with this scope, so the checks after it can
            // allocate freely.
            AddressSpaceCap cap(8u << 20);
            read = device->ReadbackImage(tall, 0, 0, kReadbackWidth, 70000, 0, 0);
        }
        EXPECT_TRUE(read);
        // Only the 48 rows that the target has are compared with the reference; rows 48 to 69999
        // must still hold their zero fill.
        ExpectImageMatches(tall, 0, 0, kReadbackWidth, kReadbackHeight, 0, 0, referenceBytes, referenceFloats, kReadbackWidth,
                           "a rectangle taller than the target, read in bands");
    }
#endif

    // An implementation that prefers BGRA bytes (as Mesa may): the pixels are converted from BGRA,
    // so red and blue stay in place; a pair no image format has falls back to RGBA bytes.
    {
        // The count at the end of this block must not include reads made by the earlier ones.
        ClearGLCallLog();
        gRealGetIntegerv = device->GetApi().glGetIntegerv;
        device->GetApi().glGetIntegerv = FakeReadFormatGetIntegerv;
        // The first pair corresponds to an image format, so it is used for reading; the second has
        // none.
        const GLenum pairs[][2] = {{GL_BGRA, GL_UNSIGNED_BYTE}, {GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV}};
        for (const auto& pair : pairs)
        {
            gFakeReadFormat = pair[0];
            gFakeReadType = pair[1];
            for (TextureFormat format : {kTexFormatRGBA32, kTexFormatRGB24, kTexFormatRGBAFloat})
            {
                Image image(kReadbackWidth, 16, format);
                std::memset(image.GetImageData(), 0, size_t(image.GetRowBytes()) * image.GetHeight());
                EXPECT_TRUE(device->ReadbackImage(image, 0, 0, kReadbackWidth, 16, 0, 0));
                ExpectImageMatches(image, 0, 0, kReadbackWidth, 16, 0, 0, referenceBytes, referenceFloats, kReadbackWidth,
                                   pair[0] == GL_BGRA ? "implementation prefers BGRA" : "unknown preferred pair");
            }
        }
        // The log prints enums in decimal: 32993 is GL_BGRA and 5121 is GL_UNSIGNED_BYTE. The
        // three image formats of the first pair give at least one such read each, and the fallback
        // reads of the second pair don't match the prefix.
        EXPECT_GE(CountCallsOf({"glReadPixels(0, 0, 64, 16, 32993, 5121, "}), 3) << "read as BGRA bytes";
        // The real entry point goes back before the fake values are reset, and before the rest of
        // the test queries GL through the device.
        device->GetApi().glGetIntegerv = gRealGetIntegerv;
        gFakeReadFormat = gFakeReadType = 0;
    }

    // Grabs of the back buffer. Plain GL copies the same rectangle into textures of the two formats.
    const int grabX = 6, grabY = 2, grabWidth = 40, grabHeight = 36;
    // Blits the grab rectangle from the reference into a fresh texture of the given format and
    // returns its contents as bytes (first) and floats (second). Source and destination have equal
    // size, so GL_NEAREST copies pixels without scaling. Both reads must happen before the
    // framebuffer and texture are deleted.
    auto plainGrab = [&](GLenum internalFormat) {
        GLuint texture = 0, framebuffer = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, internalFormat, grabWidth, grabHeight);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, reference.framebuffer);
        glBlitFramebuffer(grabX, grabY, grabX + grabWidth, grabY + grabHeight, 0, 0, grabWidth, grabHeight,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        std::vector<float> floats = ReadFloats(framebuffer, 0, 0, grabWidth, grabHeight);
        std::vector<uint8_t> bytes = ReadPixels(framebuffer, grabWidth, grabHeight);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
        return std::make_pair(bytes, floats);
    };
    const auto plain8 = plainGrab(GL_RGBA8);
    const auto plainHalf = plainGrab(GL_RGBA16F);
    device->InvalidateState();
    // A grab reads from the current render target, so the back buffer is bound again after the
    // plain GL work.
    device->SetRenderTargets(ReadbackTargetOf(device->GetBackBufferColorSurface().object,
                                              device->GetBackBufferDepthSurface().object));
    RenderSurfaceHandle grab8 = device->CreateRenderColorSurface(200, grabWidth, grabHeight, 1, 1, kTexDim2D, kRTFormatRGBA32, 0);
    RenderSurfaceHandle grabHalf =
        device->CreateRenderColorSurface(201, grabWidth, grabHeight, 1, 1, kTexDim2D, kRTFormatRGBAHalf, 0);
    ClearGLCallLog();
    device->GrabIntoRenderTexture(grab8, RenderSurfaceHandle(), grabX, grabY, grabWidth, grabHeight);
    EXPECT_EQ(CountCallsOf({"glCopyTexSubImage2D("}), 1) << "equal formats copy straight";
    EXPECT_EQ(CountCallsOf({"glBlitFramebuffer(", "glBlitNamedFramebuffer(", "glDrawElements("}), 0);
    ClearGLCallLog();
    // The 8-bit back buffer can't be copied directly into a half-float texture, so the grab takes
    // three steps, each counted below: a blit into a temporary, a draw into the destination, and
    // the deletion of the temporary.
    device->GrabIntoRenderTexture(grabHalf, RenderSurfaceHandle(), grabX, grabY, grabWidth, grabHeight);
    EXPECT_EQ(CountCallsOf({"glCopyTexSubImage2D("}), 0);
    EXPECT_EQ(CountCallsOf({"glBlitFramebuffer(", "glBlitNamedFramebuffer("}), 1) << "resolved into a half-float temporary";
    EXPECT_EQ(CountCallsOf({"glDrawElements("}), 1) << "drawn by the blit program";
    EXPECT_EQ(CountCallsOf({"glDeleteTextures("}), 1) << "the temporary is destroyed";
    EXPECT_EQ(device->GetApi().GetBoundFramebuffer(kGLDrawFramebuffer), device->GetDefaultFramebuffer())
        << "the grab leaves the target bound";
    {
        // The grabbed texture is checked by binding it as the target and reading it back, so this
        // leans on the read-back already verified above.
        device->SetRenderTargets(ReadbackTargetOf(grab8.object, nullptr));
        Image bytes(grabWidth, grabHeight, kTexFormatRGBA32);
        EXPECT_TRUE(device->ReadbackImage(bytes, 0, 0, grabWidth, grabHeight, 0, 0));
        EXPECT_EQ(std::vector<uint8_t>(bytes.GetImageData(), bytes.GetImageData() + plain8.first.size()), plain8.first);
        device->SetRenderTargets(ReadbackTargetOf(grabHalf.object, nullptr));
        Image floats(grabWidth, grabHeight, kTexFormatRGBAFloat);
        EXPECT_TRUE(device->ReadbackImage(floats, 0, 0, grabWidth, grabHeight, 0, 0));
        const float* got = reinterpret_cast<const float*>(floats.GetImageData());
        float worst = 0.0f;
        // The two pictures reach half-float by different routes, a draw here and a blit in plain
        // GL, so they are compared by largest difference instead of bit for bit. Half values just
        // below 1 are about 0.0005 apart, so 1e-3 allows two steps, while one 8-bit level, about
        // 0.0039, would still fail.
        for (size_t i = 0; i < plainHalf.second.size(); ++i)
            worst = std::max(worst, std::abs(got[i] - plainHalf.second[i]));
        EXPECT_LE(worst, 1e-3f) << "half-float grab against plain GL";
    }

    // A 4-sample render texture: grabbed whole into a texture of its format it resolves directly with
    // one blit and no temporary; read back, it resolves through a temporary.
    {
        const int size = 32;
        RenderSurfaceHandle msColor = device->CreateRenderColorSurface(0, size, size, 4, 1, kTexDim2D, kRTFormatRGBA32, 0);
        RenderSurfaceHandle msDepth = device->CreateRenderDepthSurface(0, size, size, 4, kTexDim2D, 2, 0);
        RenderSurfaceHandle resolved = device->CreateRenderColorSurface(202, size, size, 1, 1, kTexDim2D, kRTFormatRGBA32, 0);
        // With fewer samples the blit counts below would describe another path, so the test stops
        // here.
        ASSERT_EQ(msColor.object->samples, 4);
        device->SetRenderTargets(ReadbackTargetOf(msColor.object, msDepth.object));
        DrawPatternWithDevice(*device, size, size);
        ClearGLCallLog();
        device->GrabIntoRenderTexture(resolved, RenderSurfaceHandle(), 0, 0, size, size);
        EXPECT_EQ(CountCallsOf({"glBlitFramebuffer(", "glBlitNamedFramebuffer("}), 1);
        EXPECT_EQ(CountCallsOf({"glGenTextures(", "glCreateTextures(", "glCopyTexSubImage2D(", "glDrawElements("}), 0);
        Image direct(size, size, kTexFormatRGBA32);
        ClearGLCallLog();
        // The multisampled surface is still the bound target here; this read must come before the
        // switch to the resolved texture, or no resolve would be counted.
        EXPECT_TRUE(device->ReadbackImage(direct, 0, 0, size, size, 0, 0));
        EXPECT_EQ(CountCallsOf({"glBlitFramebuffer(", "glBlitNamedFramebuffer("}), 1) << "resolved into a temporary";
        device->SetRenderTargets(ReadbackTargetOf(resolved.object, nullptr));
        Image grabbed(size, size, kTexFormatRGBA32);
        EXPECT_TRUE(device->ReadbackImage(grabbed, 0, 0, size, size, 0, 0));

        // Plain GL: a 4-sample render buffer with the same clears, resolved by a blit.
        GLuint msBuffer = 0, msFramebuffer = 0;
        glGenRenderbuffers(1, &msBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, msBuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, size, size);
        glGenFramebuffers(1, &msFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msBuffer);
        DrawPatternWithPlainGL(msFramebuffer);
        ReferenceTarget single(size, size);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msFramebuffer);
        // Read and draw bindings differ, so the blit resolves from the 4-sample buffer into the
        // single-sample one. GL requires equal rectangle sizes for such a resolve.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, single.framebuffer);
        glBlitFramebuffer(0, 0, size, size, 0, 0, size, size, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        const std::vector<uint8_t> plain = ReadPixels(single.framebuffer, size, size);
        glDeleteFramebuffers(1, &msFramebuffer);
        glDeleteRenderbuffers(1, &msBuffer);
        device->InvalidateState();
        // Both ways out of the multisampled surface, the grab and the direct read-back, must give
        // the same bytes as the plain resolve.
        EXPECT_EQ(std::vector<uint8_t>(grabbed.GetImageData(), grabbed.GetImageData() + plain.size()), plain);
        EXPECT_EQ(std::vector<uint8_t>(direct.GetImageData(), direct.GetImageData() + plain.size()), plain);
        // The resolved texture is still the current target, so the back buffer is bound before the
        // surfaces are destroyed.
        device->SetRenderTargets(ReadbackTargetOf(device->GetBackBufferColorSurface().object,
                                                  device->GetBackBufferDepthSurface().object));
        device->DestroyRenderSurface(msColor);
        device->DestroyRenderSurface(msDepth);
        device->DestroyRenderSurface(resolved);
    }

    // Copy compatibility: on ES levels RGB may copy into R (fewer channels, no alpha) but not back,
    // float and integer entries never mix; desktop levels allow any non-integer pair.
    {
        const TranslateGLES& translate = device->GetApi().translate;
        const int rgb = FindEntry(translate, GL_RGB, GL_UNSIGNED_BYTE, 0);
        const int red = FindEntry(translate, GL_RED, GL_UNSIGNED_BYTE, 0);
        const int rgba = translate.GetRenderTextureFormatEntry(kRTFormatRGBA32, false);
        const int half = translate.GetRenderTextureFormatEntry(kRTFormatRGBAHalf, false);
        const int integer = translate.GetRenderTextureFormatEntry(kRTFormatRGBAInt, false);
        // An entry of 0 means the format wasn't found, and the table below would then compare
        // meaningless indices.
        ASSERT_TRUE(rgb > 0 && red > 0 && rgba > 0 && half > 0 && integer > 0)
            << rgb << " " << red << " " << rgba << " " << half << " " << integer;
        struct Case
        {
            int source, destination;
            bool desktop, compatible;
        };
        // Each row gives source, destination, desktop rule and expected answer. RGBA into
        // half-float appears twice, refused on ES and allowed on desktop, while RGBA into integer
        // is refused even on desktop. Integer into the same integer entry is allowed.
        const Case cases[] = {
            {rgb, red, false, true},     {red, rgb, false, false},   {rgba, rgb, false, true},
            {rgb, rgba, false, false},   {rgba, rgba, false, true}, {rgba, half, false, false},
            {rgba, half, true, true},    {rgba, integer, true, false}, {integer, integer, false, true},
        };
        for (const Case& c : cases)
            EXPECT_EQ(IsCopyCompatibleGLES(translate, c.source, c.destination, c.desktop), c.compatible)
                << c.source << " -> " << c.destination << (c.desktop ? " desktop" : " ES");
    }

    // Asked while the context is still current, this catches an error left by any earlier call,
    // whether made by the device or by the plain GL code.
    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR));
    device->EndFrame();
    // The render textures belong to the device and must go before it does; the window goes last,
    // after the device whose context was made for it.
    device->DestroyRenderSurface(grab8);
    device->DestroyRenderSurface(grabHalf);
    DestroyTestDevice(device);
    SetGLCallLogging(false);
    DestroyWindow(window);
}

// Runs the comparison with the GL version and extensions the driver offers by itself. The child's
// whole output becomes the failure message.
TEST(GLESReadback, ReadbackGrabsAndResolvesMatchPlainGL)
{
    const std::string output = RunGLESChild("GLESReadbackChild.ReadbackGrabsAndResolvesMatchPlainGL", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

// Runs the same comparison with direct state access hidden. It became core in GL 4.5, so masking
// the extension alone isn't enough and the version is lowered to 4.4 as well. The device then has
// to take its bind-to-edit paths.
TEST(GLESReadback, MatchWithoutDirectStateAccess)
{
    const std::string output = RunGLESChild("GLESReadbackChild.ReadbackGrabsAndResolvesMatchPlainGL",
                                            "-DISPLAY MESA_GL_VERSION_OVERRIDE=4.4 MESA_EXTENSION_OVERRIDE=-GL_ARB_direct_state_access");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

// Checks the mapping from a GL read pair to the image format of the intermediate buffer, without a
// device or context. An expected 0 means that no image format has that layout, the case in which
// read-back falls back to RGBA bytes. Both half-float enums are listed because the OES one has a
// different value from the core one.
TEST(GLESReadback, ReadbackBufferFormatOfEachReadPair)
{
    struct Case
    {
        GLenum format, type;
        TextureFormat expected;
    };
    const Case cases[] = {
        {GL_RGBA, GL_UNSIGNED_BYTE, kTexFormatRGBA32},  {GL_BGRA, GL_UNSIGNED_BYTE, kTexFormatBGRA32},
        {GL_RGB, GL_UNSIGNED_BYTE, kTexFormatRGB24},    {GL_ALPHA, GL_UNSIGNED_BYTE, kTexFormatAlpha8},
        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kTexFormatRGB565}, {GL_RGBA, GL_HALF_FLOAT, kTexFormatRGBAHalf},
        {GL_RGBA, GL_HALF_FLOAT_OES, kTexFormatRGBAHalf}, {GL_RGBA, GL_FLOAT, kTexFormatRGBAFloat},
        {GL_RED, GL_FLOAT, kTexFormatRFloat},           {GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 0},
        {GL_BGRA, GL_FLOAT, 0},                         {GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetReadbackBufferFormat(c.format, c.type), c.expected) << std::hex << c.format << " " << c.type;

    // The BGRA buffer converts into RGBA with red and blue in place.
    const uint8_t bgra[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    uint8_t rgba[8] = {};
    // Two pixels are converted: 10, 20, 30, 40 in B, G, R, A order becomes 30, 20, 10, 40, with
    // green and alpha staying where they were.
    ConvertImagePixels(bgra, kTexFormatBGRA32, rgba, kTexFormatRGBA32, 2);
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 8), (std::vector<uint8_t>{30, 20, 10, 40, 70, 60, 50, 80}));
}
