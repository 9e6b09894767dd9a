// The legacy OpenGL device's textures, render surfaces and read-back: uploads of 2D, cube and 3D
// textures (decompressing or converting what the GL cannot take), render surfaces made of GL
// textures or render buffers attached to frame-buffer objects, resolves, grabs, pixel reads and
// sparse textures.
#include <GL/glew.h>

#include "GfxDevice/opengl/GfxDeviceGL.h"
#include "GfxDevice/opengl/GraphicsCapsGL.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/TextureUploadFormats.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/ImageConversion.h"
#include "GfxDevice/Formats/TextureFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The row position is the numeric value of the `TextureFormat`, so rows must keep their order and
// new ones go at the end. The columns are linear internal format, sRGB internal format, pixel
// format and type. The three S3TC rows have zero pixel format and type because compressed uploads
// take neither; code that tests `format == 0` therefore turns compressed formats away, while code
// that tests `linear == 0` lets them through.
const TextureUploadFormatGL kUploadFormats[] = {
    {0, 0, 0, 0},
    {GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},
    {GL_RGBA4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
    {GL_RGB8, GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8},
    {GL_RGBA32F, GL_SRGB_ALPHA, GL_RGBA, GL_FLOAT},
    {GL_RGB5, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {GL_RGB8, GL_SRGB8, GL_BGR, GL_UNSIGNED_BYTE},
    {GL_ALPHA16, GL_ALPHA16, GL_ALPHA, GL_UNSIGNED_SHORT},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0},
    {GL_RGBA4, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    // BGRA bytes keep their alpha in sRGB too.
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {GL_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_RG16F, GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {GL_RGBA16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {GL_R32F, GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG32F, GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGBA32F, GL_RGBA32F, GL_RGBA, GL_FLOAT},
};
// Upper bound for the lookup. With 21 rows the valid indices are 0 to 20.
const int kUploadFormatCount = int(sizeof(kUploadFormats) / sizeof(kUploadFormats[0]));

// A range test, so it depends on the DXT formats having consecutive enum values.
bool IsBlockCompressedGL(TextureFormat format) { return format >= kTexFormatDXT1 && format <= kTexFormatDXT5; }

// Mobile block formats, which no desktop driver samples: always decompressed.
bool IsMobileBlockFormat(TextureFormat format) { return (format >= 30 && format <= 36) || (format >= 45 && format <= 59); }

// Any dimension other than 3D and cube ends up as a plain 2D target.
GLenum TargetOfDimension(TextureDimension dim)
{
    return dim == kTexDim3D ? GL_TEXTURE_3D : dim == kTexDimCUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

// ARGB floats in, RGBA floats out (or back): each 16-byte pixel's four floats rotated by one.
void RotateFloatPixels(float* pixels, size_t count, bool lastFirst)
{
    // With `lastFirst` false the pixel (A, R, G, B) becomes (R, G, B, A), the order GL_RGBA
    // expects on upload. With it true (R, G, B, A) becomes (A, R, G, B) again, which read-back
    // uses. `count` is in pixels, not floats, and the change is made in place.
    for (size_t i = 0; i < count; ++i)
    {
        float* p = pixels + i * 4;
        if (lastFirst)
            std::rotate(p, p + 3, p + 4);
        else
            std::rotate(p, p + 1, p + 4);
    }
}

// Storage for a render buffer: multisampled from the requested count down to 2, stopping at the
// first the driver takes, else single-sampled; answers the sample count made.
int RenderbufferStorageWithFallback(GLenum internal, int width, int height, int samples)
{
    // The request is capped at the driver's maximum, which is itself taken as at least 1. A
    // request of 8 on a driver with a maximum of 4 tries 4, 3 and 2; a request of 1 skips the loop
    // and goes straight to single-sampled storage.
    samples = std::min(samples, std::max(GetGraphicsCapsGL().maxSamples, 1));
    for (int count = samples; count >= 2; --count)
    {
        // Errors left by earlier calls are drained first. Otherwise the check after the allocation
        // would pick up an old error and reject a sample count the driver accepted.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, count, internal, width, height);
        if (glGetError() == GL_NO_ERROR)
            return count;
    }
    // Reached when no multisampled count worked or none was asked for. The returned 1 is stored in
    // the surface's `samples`, which later decides whether a grab needs a blit.
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, internal, width, height);
    return 1;
}

// GLEW exposes entry points beyond OpenGL 1.1 as macros over pointers that are filled when GLEW is
// initialised. A wrapper reads the pointer at the time of the call, so the function table can hold
// its address at any time.
void DefaultGetInternalformativ(unsigned target, unsigned internal, unsigned name, int count, int* values)
{
    glGetInternalformativ(target, internal, name, count, values);
}
void DefaultTexPageCommitment(unsigned target, int level, int x, int y, int z, int width, int height, int depth,
                              unsigned char commit)
{
    glTexPageCommitmentARB(target, level, x, y, z, width, height, depth, commit);
}
void DefaultTexStorage2D(unsigned target, int levels, unsigned internal, int width, int height)
{
    glTexStorage2D(target, levels, internal, width, height);
}
// This and the next wrapper give the core entry points the plain function type the table needs,
// whatever calling convention the platform's GL headers declare.
void DefaultTexParameteri(unsigned target, unsigned name, int value) { glTexParameteri(target, name, value); }
void DefaultGetTexParameteriv(unsigned target, unsigned name, int* value) { glGetTexParameteriv(target, name, value); }
}  // namespace

// Zero, negative and too large formats share the all-zero row 0, so callers test a field for zero
// instead of checking the range themselves. The reference points into a constant table and stays
// valid.
const TextureUploadFormatGL& GetTextureUploadFormatGL(TextureFormat format)
{
    return format > 0 && format < kUploadFormatCount ? kUploadFormats[format] : kUploadFormats[0];
}

// The `srgb` request changes the result for format 0 only; other formats return the same entry
// either way. Formats 1 and 3 have no entry because the colour surface creation handles them as
// depth formats before it asks here.
RenderTextureFormatGL GetRenderTextureFormatGL(RenderTextureFormat format, bool srgb)
{
    switch (format)
    {
        case 0: return {srgb ? GLenum(GL_SRGB8_ALPHA8) : GLenum(GL_RGBA), GL_BGRA, GL_UNSIGNED_BYTE};
        case 2: return {GL_RGBA16F_ARB, GL_BGRA, GL_HALF_FLOAT};
        case 4: return {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        case 5: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4};
        case 6: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1};
        case 8: return {GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_10_10_10_2};
        case 11: return {GL_RGBA32F, GL_BGRA, GL_FLOAT};
        case 12: return {GL_RG32F, GL_RG, GL_FLOAT};
        case 13: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
        case 14: return {GL_R32F, GL_RED, GL_FLOAT};
        case 15: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
        case 16: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        default: return {0, 0, 0};
    }
}

// Returns the one table by reference, so an entry replaced through it takes effect for all later
// sparse-texture calls. The static is built on first use.
SparseTextureApiGL& GetSparseTextureApiGL()
{
    static SparseTextureApiGL api = {DefaultGetInternalformativ, DefaultTexPageCommitment, DefaultTexStorage2D,
                                     DefaultTexParameteri, DefaultGetTexParameteriv};
    return api;
}

// ---- texture records ----------------------------------------------------------------------------

GfxDeviceGL::TextureGL& GfxDeviceGL::RegisterGLTexture(TextureID texture, TextureDimension dim)
{
    // Indexing the map inserts an empty record for an unknown id, and its name of 0 is what marks
    // it as new. The `dim` argument matters only then: an existing record keeps its target, which
    // is why the upload methods set `target` themselves afterwards. References to map elements
    // stay valid when other ids are added.
    TextureGL& record = m_Textures[texture];
    if (record.name == 0)
    {
        glGenTextures(1, &record.name);
        record.target = TargetOfDimension(dim);
        record.ownsName = true;
    }
    return record;
}

// Binds a texture for editing on unit 0 and keeps the shadowed state in step. Uploads, parameter
// changes and copies go through here so that `SetTextures` can trust `m_UnitTextures` when it
// decides to skip a bind.
void GfxDeviceGL::BindTextureUnit0(const TextureGL& record)
{
    if (m_ActiveUnit != 0)
    {
        glActiveTexture(GL_TEXTURE0);
        m_ActiveUnit = 0;
    }
    // The bind is made without looking at the shadow. The name is then recorded, so a later
    // `SetTextures` on unit 0 sees that the texture drawn with before has been displaced and binds
    // it again.
    glBindTexture(record.target, record.name);
    m_UnitTextures[0] = record.name;
}

// Answers 0 for an id without a record, which is also the GL's name for no texture. It looks up
// with `find` because indexing would add a record.
uint32_t GfxDeviceGL::GetTextureName(TextureID texture) const
{
    auto found = m_Textures.find(texture);
    return found != m_Textures.end() ? found->second.name : 0;
}

// ---- uploads ------------------------------------------------------------------------------------

// The mip chains of `faces` images (one for 2D, six for a cube, each `faceBytes` apart), converted
// to what the GL takes: decompressed to RGBA32 where it cannot sample the blocks, RGBM-decoded for
// usage mode 2, converted to RGBA32 when the format has no upload entry.
void GfxDeviceGL::UploadTextureImages(TextureGL& record, const uint8_t* data, size_t dataSize, size_t faceBytes, int width,
                                      int height, int faces, TextureFormat format, int mipCount, bool fresh, int usage,
                                      TextureColorSpace colorSpace)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // Three cases send S3TC blocks through the decompressor: the driver lacks the formats, usage
    // mode 2 needs real pixels to decode, or the colour space is 2.
    const bool decompress = IsMobileBlockFormat(format) ||
                            (IsBlockCompressedGL(format) && (!caps.hasS3TCCompression || usage == 2 || colorSpace == 2));
    // Uncompressed data is converted when the table has no row for its format, or when usage mode
    // 2 has to be decoded. Decompression already yields RGBA32, so the two flags are never set
    // together.
    const bool convert = !decompress && (GetTextureUploadFormatGL(format).linear == 0 || usage == 2);
    // From here on two formats are in play: `format` describes the caller's bytes and steps
    // through them, while `uploadFormat` describes what is handed to the GL.
    const TextureFormat uploadFormat = decompress || convert ? kTexFormatRGBA32 : format;
    if (!decompress && !convert && GetTextureUploadFormatGL(format).linear == 0)
        return;
    const TextureUploadFormatGL& gl = GetTextureUploadFormatGL(uploadFormat);
    // Colour spaces 1 and 2 both pick the sRGB internal format; any other value picks the linear
    // one.
    const GLint internal = GLint(colorSpace == 1 || colorSpace == 2 ? gl.srgb : gl.linear);
    // Tested on the upload format, so DXT data that was decompressed takes the uncompressed path
    // below.
    const bool compressed = IsBlockCompressedGL(uploadFormat);
    const int levels = std::max(mipCount, 1);
    BindTextureUnit0(record);
    // Limits sampling to the levels that were announced. A chain of 3 levels sets a maximum of 2;
    // without it the GL would expect a chain down to 1 x 1 and treat a shorter one as incomplete
    // for mipmapped filters. A count of 0 is taken as one level.
    glTexParameteri(record.target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(record.target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    // Rows are tightly packed. A 3-pixel RGB row is 9 bytes, but the GL's default alignment of 4
    // would step 12 bytes and shear the image.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    std::vector<uint8_t> scratch;
    // Sized once for level 0, the largest level, taking the larger of what the decompressor and a
    // plain RGBA32 image need. The smaller levels reuse the same memory.
    if (decompress || convert)
        scratch.resize(std::max(GetDecompressedImageSize(width, height), CalculateImageSize(width, height, kTexFormatRGBA32)));
    for (int face = 0; face < faces; ++face)
    {
        // The six cube face targets have consecutive values from positive X onward, so the data
        // must hold the faces in that order.
        const GLenum target = faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : record.target;
        size_t offset = size_t(face) * faceBytes;
        // Set again for each face, because the compressed branch may switch it on partway down a
        // chain and the next face starts over at its largest level.
        bool storageFromHere = fresh;
        for (int level = 0; level < levels; ++level)
        {
            // Each side halves on its own and stops at 1: an 8 x 2 image gives 4 x 1 at level 1
            // and 2 x 1 at level 2.
            const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
            // Measured in the source format, since it moves the offset through the caller's data.
            // The size passed to a compressed upload is computed separately from the upload
            // format.
            const size_t sourceBytes = CalculateImageSize(w, h, format);
            // Data shorter than its levels is not read past its end.
            if (data == nullptr || offset + sourceBytes > dataSize)
                break;
            const uint8_t* source = data + offset;
            offset += sourceBytes;
            const uint8_t* pixels = source;
            if (decompress)
            {
                // The decompressor may leave its rows `pitch` bytes apart, wider than the level
                // itself. The loop closes the gaps to `w * 4`, which the unpack state above
                // expects. With w = 2 and a pitch of 16, row 1 moves from byte 16 to byte 8. Row 0
                // is already in place, and `memmove` is used because source and target can
                // overlap.
                int pitch = 0;
                DecompressTextureImageForUpload(w, h, format, source, scratch.data(), &pitch, usage);
                for (int row = 1; row < h; ++row)
                    std::memmove(scratch.data() + size_t(row) * w * 4, scratch.data() + size_t(row) * pitch, size_t(w) * 4);
                pixels = scratch.data();
            }
            else if (convert)
            {
                // The cast only satisfies the constructor, which wants a writable pointer. The
                // image serves as the source of the blit into `scratch`.
                ImageReference from(w, h, GetRowBytesFromWidthAndFormat(w, format), format, const_cast<uint8_t*>(source));
                ImageReference to(w, h, w * 4, kTexFormatRGBA32, scratch.data());
                BlitImage(to, from, ImageReference::kBlitCopy);
                if (usage == 2)
                    DecodeRGBMPixels(w, h, scratch.data(), w * 4, kTexFormatRGBA32, 5);
                pixels = scratch.data();
            }
            else if (format == kTexFormatARGBFloat)
            {
                // A, R, G, B floats go up as R, G, B, A.
                scratch.assign(source, source + sourceBytes);
                // The rotation works on a copy because the caller's data is const.
                RotateFloatPixels(reinterpret_cast<float*>(scratch.data()), size_t(w) * h, false);
                pixels = scratch.data();
            }
            // Once a level falls under 4 texels on a side, `storageFromHere` stays set for the
            // rest of that face. Updating a 16 x 16 chain replaces levels 16, 8 and 4 in place and
            // allocates again for levels 2 and 1.
            if (compressed)
            {
                // Levels under one block on a side always get storage of their own.
                if (w < 4 || h < 4)
                    storageFromHere = true;
                const GLsizei bytes = GLsizei(CalculateImageSize(w, h, uploadFormat));
                if (storageFromHere)
                    glCompressedTexImage2DARB(target, level, GLenum(internal), w, h, 0, bytes, pixels);
                else
                    glCompressedTexSubImage2DARB(target, level, 0, 0, w, h, GLenum(internal), bytes, pixels);
            }
            else if (storageFromHere)
                glTexImage2D(target, level, internal, w, h, 0, gl.format, gl.type, pixels);
            else
                glTexSubImage2D(target, level, 0, 0, w, h, gl.format, gl.type, pixels);
        }
    }
}

// Uploads a 2D image with its mip chain. This method decides whether storage has to be allocated
// and leaves conversion and the level loop to `UploadTextureImages`. Existing storage is only
// overwritten, so without flag bit 2 the size, format and level count must match those of the
// earlier upload.
void GfxDeviceGL::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width,
                                  int height, TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usage,
                                  TextureColorSpace colorSpace)
{
    if (dim != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    // RGBM stays encoded only where fixed-function units could decode it, which this device never claims.
    const int usageMode = usage == 2 ? 2 : 0;
    // This has to be decided before `RegisterGLTexture`, which adds the record whose absence is
    // being tested. Storage is allocated when the id is unknown, when the GL does not know the
    // name as a texture, or when flag bit 2 asks for it.
    auto found = m_Textures.find(texture);
    const bool fresh = found == m_Textures.end() || !glIsTexture(found->second.name) || (uploadFlags & 2) != 0;
    TextureGL& record = RegisterGLTexture(texture, kTexDim2D);
    // An existing record keeps the target it was made with, so it is set here for the upload that
    // follows.
    record.target = GL_TEXTURE_2D;
    // A negative size becomes 0, which makes the level loop stop at its first bounds check. The
    // face stride of 0 is harmless because there is only one face.
    UploadTextureImages(record, data, size_t(std::max(dataSize, 0)), 0, width, height, 1, format, mipCount, fresh,
                        usageMode, colorSpace);
}

// Shares the 2D path with six faces. Face n starts at n times `faceDataSize`, so padding after a
// face's mip chain is skipped. Storage is allocated on each call, and usage mode 0 means no
// decoding.
void GfxDeviceGL::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                    TextureFormat format, int mipCount, uint32_t, TextureColorSpace colorSpace)
{
    TextureGL& record = RegisterGLTexture(texture, kTexDimCUBE);
    record.target = GL_TEXTURE_CUBE_MAP;
    UploadTextureImages(record, data, size_t(std::max(dataSize, 0)), size_t(std::max(faceDataSize, 0)), size, size, 6,
                        format, mipCount, true, 0, colorSpace);
}

// Unlike the 2D path, this one has no conversion fallback: a format the GL cannot take directly is
// logged and dropped.
void GfxDeviceGL::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                  TextureFormat format, int mipCount, uint32_t)
{
    if (!GetGraphicsCapabilities().has3DTextures)
        return;
    const TextureUploadFormatGL& gl = GetTextureUploadFormatGL(format);
    // The pixel format is tested rather than the internal format, so S3TC blocks are refused along
    // with formats that have no row. It comes before the registration, so a refused upload adds no
    // record.
    if (gl.format == 0)
    {
        printf_console("OPENGL: 3D texture format %d is not uploaded by this device\n", int(format));
        return;
    }
    TextureGL& record = RegisterGLTexture(texture, kTexDim3D);
    record.target = GL_TEXTURE_3D;
    const int levels = std::max(mipCount, 1);
    BindTextureUnit0(record);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    size_t offset = 0;
    std::vector<uint8_t> scratch;
    for (int level = 0; level < levels; ++level)
    {
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1), d = std::max(depth >> level, 1);
        // One slice times the depth, and the depth halves with the level as well. An 8 x 8 x 4
        // RGBA32 volume takes 256 x 4 = 1024 bytes at level 0 and 64 x 2 = 128 bytes at level 1.
        const size_t bytes = CalculateImageSize(w, h, format) * size_t(d);
        // Stops at the first level that does not fit completely. The negative check comes before
        // the cast, because a negative size would turn into a huge unsigned one.
        if (data == nullptr || dataSize < 0 || offset + bytes > size_t(dataSize))
            break;
        const uint8_t* pixels = data + offset;
        if (format == kTexFormatARGBFloat)
        {
            // The whole volume level is copied and rotated at once, since its slices lie back to
            // back without padding.
            scratch.assign(pixels, pixels + bytes);
            RotateFloatPixels(reinterpret_cast<float*>(scratch.data()), size_t(w) * h * d, false);
            pixels = scratch.data();
        }
        // Storage is specified anew for each level, in the linear internal format; this method
        // receives no colour space.
        glTexImage3D(GL_TEXTURE_3D, level, GLint(gl.linear), w, h, d, 0, gl.format, gl.type, pixels);
        offset += bytes;
    }
}

// Replaces a rectangle of one existing level. Nothing is converted here, so `format` needs a pixel
// format in the table, which rules out compressed blocks. Requests that fail a check are dropped
// silently.
void GfxDeviceGL::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                         int width, int height, TextureFormat format, TextureColorSpace)
{
    auto found = m_Textures.find(texture);
    const TextureUploadFormatGL& gl = GetTextureUploadFormatGL(format);
    // A region whose data is missing or short is not read past the data's end.
    if (found == m_Textures.end() || found->second.name == 0 || gl.format == 0 || data == nullptr || width <= 0 ||
        height <= 0 || dataSize < 0 || size_t(dataSize) < CalculateImageSize(width, height, format))
        return;
    // Only existing texels are rewritten, so the level must already have storage and the rectangle
    // must lie inside it. Otherwise the GL raises an error and changes nothing.
    BindTextureUnit0(found->second);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, gl.format, gl.type, data);
}

// Forgets a texture id and frees its GL name if the device generated it. An unknown id is ignored,
// so a second call for the same id does nothing.
void GfxDeviceGL::DeleteTexture(TextureID texture)
{
    auto found = m_Textures.find(texture);
    if (found == m_Textures.end())
        return;
    // The shadow entries are invalidated because the GL may hand the same name out again. A new
    // texture with a recycled name would otherwise look already bound, and `SetTextures` would
    // skip the bind it needs.
    m_SparseTextures.erase(texture);
    for (uint32_t& bound : m_UnitTextures)
        if (bound == found->second.name)
            bound = ~0u;
    // Names that came in through `RegisterNativeTexture` belong to whoever created them; only the
    // record is dropped.
    if (found->second.ownsName)
        glDeleteTextures(1, &found->second.name);
    // Erased last, because the steps above still read the name through the iterator.
    m_Textures.erase(found);
}

// Adopts a GL texture made elsewhere under an engine id. An id that already has a record is left
// alone, so replacing a native texture takes an unregister first. Clearing `ownsName` is what
// keeps `DeleteTexture` from freeing the foreign name.
void GfxDeviceGL::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim)
{
    if (m_Textures.count(texture) != 0)
        return;
    TextureGL& record = m_Textures[texture];
    record.name = uint32_t(nativeTexture);
    record.target = TargetOfDimension(dim);
    record.ownsName = false;
}

// Drops adopted records only. An id whose name the device generated is left as it is and has to go
// through `DeleteTexture`.
void GfxDeviceGL::UnregisterNativeTexture(TextureID texture)
{
    auto found = m_Textures.find(texture);
    if (found != m_Textures.end() && !found->second.ownsName)
        m_Textures.erase(found);
}

intptr_t GfxDeviceGL::GetNativeTexturePointer(TextureID texture) { return intptr_t(GetTextureName(texture)); }

// Binds a list of textures to their units. The stage is not used because units are shared by both
// stages of a GL program.
void GfxDeviceGL::SetTextures(ShaderType, int count, const GfxTextureParam* textures)
{
    for (int i = 0; i < count; ++i)
    {
        auto found = m_Textures.find(textures[i].textureID);
        const int unit = textures[i].textureIndex;
        // Entries without a GL texture, or with a unit outside the 32 that `m_UnitTextures`
        // tracks, are skipped; such a unit keeps whatever was bound to it.
        if (found == m_Textures.end() || found->second.name == 0 || unit < 0 || unit >= 32)
            continue;
        // Selecting the unit comes before the bind check because the fixed-function calls further
        // down also act on the active unit, even when the bind itself is skipped.
        if (m_ActiveUnit != unit)
        {
            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            m_ActiveUnit = unit;
        }
        // The shadow saves the GL call when consecutive draws use the same texture on the same
        // unit.
        if (m_UnitTextures[unit] != found->second.name)
        {
            glBindTexture(found->second.target, found->second.name);
            m_UnitTextures[unit] = found->second.name;
        }
        // Without a program the unit samples through the fixed-function texture environment.
        if (m_BoundProgram == 0)
        {
            glEnable(found->second.target);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        }
    }
}

// Sets filtering, wrapping, anisotropy, mip bias and depth comparison. The GL keeps these in the
// texture object, so they stay with the texture whichever unit it is bound to later, and the
// texture has to be bound before any of them is set.
void GfxDeviceGL::SetTextureParams(TextureID texture, TextureDimension dim, int filter, int wrapU, int, int anisoLevel,
                                   bool hasMipMap, float mipBias, TextureColorSpace, int shadowSamplingMode)
{
    TextureGL& record = RegisterGLTexture(texture, dim);
    BindTextureUnit0(record);
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // The requested level is capped at what the driver reports: 16 on a driver with a maximum of 8
    // sets 8. 3D textures are left without anisotropy.
    if (caps.hasAnisoFilter && dim != kTexDim3D)
        glTexParameterf(record.target, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(std::min(anisoLevel, caps.maxAnisoLevel)));
    // One wrap mode serves all axes: 0 repeats and any other value clamps to the edge. The R axis
    // is set only for 3D and cube textures, the ones addressed with three coordinates.
    const GLint wrap = wrapU == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(record.target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(record.target, GL_TEXTURE_WRAP_T, wrap);
    if (dim == kTexDim3D || dim == kTexDimCUBE)
        glTexParameteri(record.target, GL_TEXTURE_WRAP_R, wrap);
    if (filter == 2 && !hasMipMap)
        filter = 1;
    // Magnification reads the base level only, so the GL accepts just nearest or linear here.
    glTexParameteri(record.target, GL_TEXTURE_MAG_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
    // Filter 0 is nearest, 1 is linear within the nearest level, and 2 also blends between levels.
    // Filter 2 gives GL_LINEAR_MIPMAP_LINEAR with mips and GL_LINEAR without. The case without
    // mips matters because a mipmapped filter on a texture lacking its lower levels makes it
    // incomplete.
    const GLint minFilter = !hasMipMap ? (filter == 0 ? GL_NEAREST : GL_LINEAR)
                            : filter == 0 ? GL_NEAREST_MIPMAP_NEAREST
                            : filter == 1 ? GL_LINEAR_MIPMAP_NEAREST
                                          : GL_LINEAR_MIPMAP_LINEAR;
    glTexParameteri(record.target, GL_TEXTURE_MIN_FILTER, minFilter);
    if (caps.hasMipLevelBias)
        glTexParameterf(record.target, GL_TEXTURE_LOD_BIAS, mipBias);
    // Shadow sampling: 0 compares against the reference, 1 reads the raw depth, others leave it.
    if (shadowSamplingMode == 0)
    {
        // A lookup then yields the comparison result instead of the depth: it passes where the
        // reference is less than or equal to the stored depth.
        glTexParameteri(record.target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
        glTexParameteri(record.target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    else if (shadowSamplingMode == 1)
        glTexParameteri(record.target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
}

// ---- render surfaces ----------------------------------------------------------------------------

bool GfxDeviceGL::CreateColorRenderSurfacePlatform(RenderSurfaceBase* base, RenderTextureFormat format)
{
    // `base` must point to memory of the size that `RenderSurfaceStructMemorySize` reports, as the
    // fields past the base part are written here.
    RenderSurfaceGL& surface = *static_cast<RenderSurfaceGL*>(base);
    // The count starts at 1 for this surface. `AliasRenderSurfacePlatform` raises it, and
    // `DestroyRenderSurfacePlatform` frees the GL objects and the counter when the last holder
    // goes.
    surface.references = QORVA_NEW(std::atomic<int>, kMemGfxDevice)(1);
    surface.format = format;
    surface.renderbuffer = 0;
    TextureGL* record = surface.textureID != 0 ? &RegisterGLTexture(surface.textureID, surface.dim) : nullptr;
    if (format == 1 || format == 3)
    {
        // Depth formats: the colour side is nothing, or a stand-in buffer where drivers need one.
        if (GetGraphicsCapsGL().useDummyColorForDepthOnly)
        {
            // Only a render buffer is made and no texture storage. `AttachColor` likewise ignores
            // the texture id for formats 1 and 3 and attaches this buffer, or none when the name
            // stayed 0.
            glGenRenderbuffersEXT(1, &surface.renderbuffer);
            glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, surface.renderbuffer);
            glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, surface.width, surface.height);
        }
        return true;
    }
    const RenderTextureFormatGL gl = GetRenderTextureFormatGL(format, (surface.flags & kSurfaceGLSRGB) != 0);
    // A format without a table entry fails the creation before any storage is specified.
    if (gl.internal == 0)
        return false;
    if (record != nullptr)
    {
        BindTextureUnit0(*record);
        const bool mips = (surface.flags & kSurfaceGLMipmap) != 0;
        // A maximum of 1000 is the GL's own initial value and leaves the chain open. With 0 the
        // texture counts as complete with its single level.
        glTexParameteri(record->target, GL_TEXTURE_MAX_LEVEL, mips ? 1000 : 0);
        if (record->target == GL_TEXTURE_CUBE_MAP)
            for (int face = 0; face < 6; ++face)
                glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GLint(gl.internal), surface.width,
                             surface.height, 0, gl.format, gl.type, nullptr);
        else if (record->target == GL_TEXTURE_3D)
            glTexImage3D(GL_TEXTURE_3D, 0, GLint(gl.internal), surface.width, surface.height,
                         std::max(surface.volumeDepth, 1), 0, gl.format, gl.type, nullptr);
        else
            glTexImage2D(record->target, 0, GLint(gl.internal), surface.width, surface.height, 0, gl.format, gl.type,
                         nullptr);
        // Null pixels only reserved the base level. Generating mips straight away gives the lower
        // levels storage too, so they can be attached as targets by mip level.
        if (mips)
            glGenerateMipmapEXT(record->target);
        // A surface with a texture is single-sampled whatever was requested. Multisampled colour
        // lives in a render buffer and reaches a texture through `ResolveColorSurface`.
        surface.samples = 1;
        return true;
    }
    glGenRenderbuffersEXT(1, &surface.renderbuffer);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, surface.renderbuffer);
    // Writes back the count that was really made, which can be lower than the request.
    surface.samples = RenderbufferStorageWithFallback(gl.internal, surface.width, surface.height, std::max(surface.samples, 1));
    return true;
}

// Makes the depth side of a target. Format 0 without a texture id creates no GL object and still
// succeeds; binding such a surface attaches render buffer 0, meaning no depth.
bool GfxDeviceGL::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* base, DepthBufferFormat format)
{
    RenderSurfaceGL& surface = *static_cast<RenderSurfaceGL*>(base);
    surface.references = QORVA_NEW(std::atomic<int>, kMemGfxDevice)(1);
    surface.format = format;
    surface.renderbuffer = 0;
    // Stencil exists only for format 2 on a driver that can render to it. `SetRenderTargets`
    // repeats this condition when it chooses whether to attach stencil, so the two must change
    // together.
    const bool packed = format == 2 && GetGraphicsCapabilities().hasRenderTargetStencil;
    // Format 1 gives 16 bits. Format 2 gives 24 bits of depth with 8 of stencil, or 24 bits alone
    // when stencil is not available.
    const GLenum internal = format == 1 ? GL_DEPTH_COMPONENT16 : packed ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    if (surface.textureID != 0)
    {
        TextureGL& record = RegisterGLTexture(surface.textureID, kTexDim2D);
        record.target = GL_TEXTURE_2D;
        BindTextureUnit0(record);
        // No pixels are passed, yet the pixel format must still suit the internal one: the GL
        // rejects a depth-stencil texture described with a plain depth format.
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), surface.width, surface.height, 0,
                     packed ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT,
                     packed ? GL_UNSIGNED_INT_24_8 : format == 1 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (surface.flags & kSurfaceGLShadowmap)
        {
            // Shadow maps return the result of comparing against the reference coordinate. Other
            // depth textures return the depth itself.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        surface.samples = 1;
    }
    else if (format != 0)
    {
        glGenRenderbuffersEXT(1, &surface.renderbuffer);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, surface.renderbuffer);
        surface.samples = RenderbufferStorageWithFallback(internal, surface.width, surface.height, std::max(surface.samples, 1));
    }
    // Success is reported even when the multisampled request fell back to fewer samples; `samples`
    // tells the caller what it got.
    return true;
}

// Makes `destination` a second holder of the same GL objects. The copy covers the whole struct,
// counter pointer included, so both surfaces count on one counter. Whatever `destination` held
// before is overwritten without being released, so it must not own anything.
void GfxDeviceGL::AliasRenderSurfacePlatform(RenderSurfaceBase* destination, RenderSurfaceBase* source)
{
    std::memcpy(destination, source, sizeof(RenderSurfaceGL));
    RenderSurfaceGL& alias = *static_cast<RenderSurfaceGL*>(destination);
    if (alias.references != nullptr)
        alias.references->fetch_add(1);
    if (alias.textureID != 0 && m_Textures.count(alias.textureID) == 0)
        RegisterGLTexture(alias.textureID, alias.dim);
}

// Returns to the window's frame buffer and resets the shadowed target state to match. Without that
// reset the next `SetRenderTargets` would compare against surfaces that are no longer bound, and
// might skip a setup it needs.
void GfxDeviceGL::SwitchToBackBuffer()
{
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    std::fill(std::begin(m_ActiveColor), std::end(m_ActiveColor), nullptr);
    m_ActiveColor[0] = m_BackBufferColor;
    m_ActiveColorCount = 1;
    m_ActiveDepth = m_BackBufferDepth;
    m_ActiveMipLevel = 0;
    m_ActiveFace = -1;
    // Forgetting the blend state lets the colour mask be worked out again for the new target.
    m_Blend = nullptr;
}

// Releases one holder's share of a surface, and the GL objects with the last one. Destroying a
// surface that is still a current target is reported and sends rendering back to the window.
void GfxDeviceGL::DestroyRenderSurfacePlatform(RenderSurfaceBase* base)
{
    RenderSurfaceGL& surface = *static_cast<RenderSurfaceGL*>(base);
    if (surface.backBuffer)
        return;
    // `fetch_sub` returns the count before the subtraction. With two holders the first call sees 2
    // and returns; the second sees 1 and goes on to free the objects.
    if (surface.references != nullptr && surface.references->fetch_sub(1) > 1)
        return;
    if (surface.references != nullptr)
        QORVA_DELETE(surface.references, kMemGfxDevice);
    surface.references = nullptr;
    if (surface.textureID != 0)
        DeleteTexture(surface.textureID);
    bool active = false;
    const char* kActiveMessage = "RenderTexture warning: Destroying active render texture. Switching to main context.";
    if (m_ActiveDepth == base)
    {
        ErrorString(kActiveMessage);
        active = true;
    }
    // There is no early exit, so a surface bound in several colour slots is reported once for
    // each.
    for (int i = 0; i < m_ActiveColorCount; ++i)
        if (m_ActiveColor[i] == base)
        {
            ErrorString(kActiveMessage);
            active = true;
        }
    // The switch comes before the render buffer is deleted, so the buffer is not removed from
    // under a frame buffer that is still bound. It also clears the pointers to `base` from the
    // active targets.
    if (active)
        SwitchToBackBuffer();
    if (surface.renderbuffer != 0)
        glDeleteRenderbuffersEXT(1, &surface.renderbuffer);
    surface.renderbuffer = 0;
}

// Generates the two frame-buffer names on first need. Without render-to-texture support they stay
// 0, which `SetRenderTargets` takes as the window and the resolves take as a reason not to use
// them. Calling it repeatedly costs only the tests.
void GfxDeviceGL::EnsureFramebuffers()
{
    if (!GetGraphicsCapabilities().hasRenderToTexture)
        return;
    if (m_TargetFramebuffer == 0)
        glGenFramebuffersEXT(1, &m_TargetFramebuffer);
    if (m_ResolveFramebuffer == 0)
        glGenFramebuffersEXT(1, &m_ResolveFramebuffer);
}

// A colour surface's texture (the face of a cube, at the mip level) or render buffer; nothing for
// an empty surface or the colour side of a depth format.
void GfxDeviceGL::AttachColor(uint32_t attachment, const RenderSurfaceGL* surface, int mipLevel, CubemapFace face)
{
    // Formats 1 and 3 are depth formats. Their colour side has no texture image to attach, even
    // when the surface carries a texture id.
    const bool depthFormat = surface != nullptr && (surface->format == 1 || surface->format == 3);
    auto found = surface != nullptr && surface->textureID != 0 && !depthFormat ? m_Textures.find(surface->textureID)
                                                                               : m_Textures.end();
    if (found != m_Textures.end() && found->second.name != 0)
    {
        // The face is clamped, so the -1 that stands for no particular face attaches positive X. A
        // 3D texture is attached by its first slice.
        if (found->second.target == GL_TEXTURE_CUBE_MAP)
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment,
                                      GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(int(face), 0, 5)),
                                      found->second.name, mipLevel);
        else if (found->second.target == GL_TEXTURE_3D)
            glFramebufferTexture3DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_3D, found->second.name, mipLevel, 0);
        else
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_2D, found->second.name, mipLevel);
    }
    else
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT,
                                     surface != nullptr ? surface->renderbuffer : 0);
}

// Makes a set of surfaces the current targets. It leaves early when nothing changed, else attaches
// colours and depth to the shared target frame buffer or selects the window. It then builds mips
// for the targets left behind and records the new setup.
void GfxDeviceGL::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    EnsureFramebuffers();
    const int count = std::clamp(int(setup.colorCount), 0, int(kMaxSupportedRenderTargets));
    // Flag bit 0x10 forces the setup even when the surfaces match. The stale mark does the same
    // after a colour resolve has borrowed the target frame buffer. Mip level and face count as
    // changes too, since they select another image of the same surface.
    bool same = !(setup.flags & 0x10) && !m_TargetAttachmentsStale && count == m_ActiveColorCount && setup.depth == m_ActiveDepth &&
                setup.mipLevel == m_ActiveMipLevel && setup.cubemapFace == m_ActiveFace;
    for (int i = 0; same && i < count; ++i)
        same = setup.color[i] == m_ActiveColor[i];
    if (same)
        return;
    ++m_Stats.stateChanges.renderTargetChanges;
    m_TargetAttachmentsStale = false;

    // The first colour surface alone decides between the window and the frame-buffer object. The
    // window brings its own depth, so nothing is attached in that case.
    const RenderSurfaceGL* first = count > 0 ? static_cast<const RenderSurfaceGL*>(setup.color[0]) : nullptr;
    if ((first != nullptr && first->backBuffer) || m_TargetFramebuffer == 0)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    else
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_TargetFramebuffer);
        // Clears the previous setup's attachments. Going from three colours to one would otherwise
        // leave slots 1 and 2 attached, and leftovers of another size can make the frame buffer
        // incomplete.
        for (int i = 0; i < m_AttachedColorCount; ++i)
            glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GLenum(GL_COLOR_ATTACHMENT0_EXT + i), GL_RENDERBUFFER_EXT, 0);
        int attached = 0;
        for (int i = 0; i < count; ++i)
        {
            const RenderSurfaceGL* color = static_cast<const RenderSurfaceGL*>(setup.color[i]);
            AttachColor(GLenum(GL_COLOR_ATTACHMENT0_EXT + i), color, setup.mipLevel, setup.cubemapFace);
            const bool empty = color == nullptr || ((color->textureID == 0 || color->format == 1 || color->format == 3) &&
                                                    color->renderbuffer == 0);
            // `attached` ends as one past the last slot in use, not as the number of surfaces:
            // slots {A, none, C} give 3, so C keeps its output index 2.
            if (!empty)
                attached = i + 1;
        }
        // Records `count` rather than `attached`, which covers all the slots touched above.
        m_AttachedColorCount = count;
        // An empty first surface means no colour.
        if (attached == 0)
        {
            // With no colour attached, a draw or read buffer that still names an attachment would
            // make the frame buffer incomplete under the EXT rules. Depth-only passes depend on
            // this.
            glDrawBuffer(GL_NONE);
            glReadBuffer(GL_NONE);
        }
        else
        {
            // A driver with a single target draws to the first attachment, however many were
            // given.
            if (attached == 1 || GetGraphicsCapabilities().maxMRTs == 1)
                glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
            else
            {
                GLenum buffers[kMaxSupportedRenderTargets];
                for (int i = 0; i < attached; ++i)
                    buffers[i] = GLenum(GL_COLOR_ATTACHMENT0_EXT + i);
                glDrawBuffersARB(attached, buffers);
            }
            // Later pixel reads and texture copies from this frame buffer take the first colour
            // surface.
            glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        }
        // Stencil is detached up front because the loop below stops before it when the new depth
        // has none, and the previous surface's stencil would stay attached. The depth point needs
        // no such step, since the loop sets it in each case.
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
        const RenderSurfaceGL* depth = static_cast<const RenderSurfaceGL*>(setup.depth);
        // The window's depth is not an object that can be attached to another frame buffer, so it
        // is treated as no depth here.
        const bool usable = depth != nullptr && !depth->backBuffer;
        auto texture = usable && depth->textureID != 0 ? m_Textures.find(depth->textureID) : m_Textures.end();
        const bool stencil = usable && depth->format == 2 && GetGraphicsCapabilities().hasRenderTargetStencil;
        // Depth and stencil share one packed image, so the same texture or render buffer goes to
        // both points.
        for (GLenum attachment : {GLenum(GL_DEPTH_ATTACHMENT_EXT), GLenum(GL_STENCIL_ATTACHMENT_EXT)})
        {
            if (attachment == GL_STENCIL_ATTACHMENT_EXT && !stencil)
                break;
            if (texture != m_Textures.end())
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_2D, texture->second.name, 0);
            else
                glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT,
                                             usable ? depth->renderbuffer : 0);
        }
    }

    // Textures of targets left behind get their mip levels when they ask for them.
    for (int i = 0; i < m_ActiveColorCount; ++i)
    {
        // This runs after the new targets are attached, so a texture left behind is no longer
        // being drawn to, and before `m_ActiveColor` is overwritten, since that is where the
        // previous targets are found.
        const RenderSurfaceGL* previous = static_cast<const RenderSurfaceGL*>(m_ActiveColor[i]);
        // Both mip flags are needed. A surface that is also among the new targets is skipped
        // because drawing to it continues.
        if (previous == nullptr || previous->backBuffer || !(previous->flags & kSurfaceGLMipmap) ||
            !(previous->flags & kSurfaceGLAutoMips) || std::find(setup.color, setup.color + count, m_ActiveColor[i]) != setup.color + count)
            continue;
        auto found = m_Textures.find(previous->textureID);
        if (found == m_Textures.end())
            continue;
        BindTextureUnit0(found->second);
        glGenerateMipmapEXT(found->second.target);
    }
    // Slots past `count` become null, so `GetActiveRenderColorSurface` does not hand out surfaces
    // of an earlier, larger setup.
    std::fill(std::begin(m_ActiveColor), std::end(m_ActiveColor), nullptr);
    for (int i = 0; i < count; ++i)
        m_ActiveColor[i] = setup.color[i];
    m_ActiveColorCount = count;
    m_ActiveDepth = setup.depth;
    m_ActiveMipLevel = setup.mipLevel;
    m_ActiveFace = setup.cubemapFace;
    // The colour mask depends on whether the target has colour.
    m_Blend = nullptr;
}

RenderSurfaceHandle GfxDeviceGL::GetActiveRenderColorSurface(int index)
{
    // An index out of range gives an empty handle, just as an unused slot gives one with a null
    // surface.
    if (index < 0 || index >= kMaxSupportedRenderTargets)
        return RenderSurfaceHandle();
    return RenderSurfaceHandle(m_ActiveColor[index]);
}

RenderSurfaceHandle GfxDeviceGL::GetActiveRenderDepthSurface() { return RenderSurfaceHandle(m_ActiveDepth); }

// ---- resolves and grabs -------------------------------------------------------------------------

void GfxDeviceGL::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    EnsureFramebuffers();
    const RenderSurfaceGL* source = static_cast<const RenderSurfaceGL*>(sourceHandle.object);
    const RenderSurfaceGL* destination = static_cast<const RenderSurfaceGL*>(destinationHandle.object);
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    // The source has to be a render buffer and the destination a texture. A surface that already
    // renders into a texture has nothing to resolve and ends in the warning.
    auto texture = destination->textureID != 0 ? m_Textures.find(destination->textureID) : m_Textures.end();
    if (texture == m_Textures.end() || source->renderbuffer == 0 || m_TargetFramebuffer == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    // Each image is attached while its own frame buffer is bound to both points. Only then are the
    // two split into read and draw sides, which is what the blit works between.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_TargetFramebuffer);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, source->renderbuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture->second.name, 0);
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_TargetFramebuffer);
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
    // Copying from a multisampled buffer to a single-sampled one averages the samples. The GL
    // demands equal rectangle sizes for that, so both surfaces should have the same dimensions.
    glBlitFramebufferEXT(0, 0, source->width, source->height, 0, 0, destination->width, destination->height,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The destination texture is detached so that it is not still attached to a frame buffer when
    // it is sampled or deleted later.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_TargetFramebuffer);
    // The target frame buffer's colour attachment was replaced: the next target setup attaches again.
    m_TargetAttachmentsStale = true;
}

void GfxDeviceGL::ResolveDepthIntoTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle)
{
    EnsureFramebuffers();
    const RenderSurfaceGL* color = static_cast<const RenderSurfaceGL*>(colorHandle.object);
    const RenderSurfaceGL* depth = static_cast<const RenderSurfaceGL*>(depthHandle.object);
    // Only a depth surface with a texture can receive the result; otherwise the call does nothing.
    if (depth == nullptr || depth->textureID == 0)
        return;
    auto texture = m_Textures.find(depth->textureID);
    if (texture == m_Textures.end())
        return;
    // The blit is used where the driver has it, except on AMD. The other way copies from the bound
    // frame buffer at the end of the method.
    if (GetGraphicsCapsGL().hasFramebufferBlit && !GetGraphicsCapsGL().isAMD && m_ResolveFramebuffer != 0)
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
        if (color != nullptr && color->textureID == 0 && color->renderbuffer != 0)
            glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, color->renderbuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, texture->second.name, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
        // The depth is read from whatever the target frame buffer has attached. `depth` supplies
        // only the destination texture and the size, so the depth to resolve must belong to the
        // targets set last.
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_TargetFramebuffer);
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
        // Depth can be blitted only with GL_NEAREST; the GL rejects linear filtering for it.
        glBlitFramebufferEXT(0, 0, depth->width, depth->height, 0, 0, depth->width, depth->height, GL_DEPTH_BUFFER_BIT,
                             GL_NEAREST);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
        // Both attachments are removed so that the shared resolve frame buffer starts empty for
        // its next user.
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, 0);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_TargetFramebuffer);
        return;
    }
    // With a depth texture bound, this copy reads the depth buffer of the bound frame buffer
    // instead of its colour.
    BindTextureUnit0(texture->second);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, depth->width, depth->height);
}

// Copies part of the current colour target into a texture. The source handle is not used: pixels
// come from the frame buffer bound at the time of the call.
void GfxDeviceGL::GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle destinationHandle, int x, int y, int width,
                                        int height)
{
    const RenderSurfaceGL* destination = static_cast<const RenderSurfaceGL*>(destinationHandle.object);
    if (destination == nullptr || destination->textureID == 0)
        return;
    auto texture = m_Textures.find(destination->textureID);
    if (texture == m_Textures.end())
        return;
    const RenderSurfaceBase* current = m_ActiveColor[0];
    // `glCopyTexSubImage2D` cannot read a multisampled frame buffer, so such a target needs the
    // blit, which resolves on the way.
    const bool multisampled = current != nullptr && !current->backBuffer && current->samples >= 2;
    if (GetGraphicsCapsGL().hasFramebufferBlit && multisampled)
    {
        EnsureFramebuffers();
        GLint previous = 0;
        // The binding is asked from the GL so that exactly what was bound is read from and
        // restored afterwards.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture->second.name, 0);
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(previous));
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
        // The read buffer belongs to the frame buffer being read and the draw buffer to the
        // resolve one. `ResolveDepthIntoTexture` leaves the latter at GL_NONE, and a colour blit
        // would then write nothing.
        glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        glBlitFramebufferEXT(x, y, x + width, y + height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previous));
        return;
    }
    BindTextureUnit0(texture->second);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

// ---- read-back ----------------------------------------------------------------------------------

bool GfxDeviceGL::ReadPixelsGL(int x, int y, int width, int height, unsigned format, unsigned type, void* destination)
{
    GLint samples = 0;
    // Describes the frame buffer bound now. A value of 0 or 1 means its pixels can be read
    // directly.
    glGetIntegerv(GL_SAMPLES, &samples);
    GLuint temporaryTexture = 0, temporaryFramebuffer = 0;
    GLint previousTexture = 0, previousFramebuffer = 0;
    if (samples > 1)
    {
        // Both checks come before any GL object is made, so a refusal has nothing to undo.
        if (!GetGraphicsCapsGL().hasFramebufferBlit)
        {
            ErrorString("Cannot read from image without framebuffer blit extension!");
            return false;
        }
        if (type == GL_FLOAT && !GetGraphicsCapabilities().supportsTextureFormat[kTexFormatARGBFloat])
        {
            ErrorString("Cannot read from image without floating texture extension!");
            return false;
        }
        // The multisampled rectangle is resolved into a single-sampled copy first.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
        // Texture and frame-buffer bindings are saved because the calls below bind directly,
        // without updating the shadowed state. Restoring them keeps `m_UnitTextures` true.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previousFramebuffer);
        glGenTextures(1, &temporaryTexture);
        glBindTexture(GL_TEXTURE_2D, temporaryTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // Float storage is used only for float reads, which would otherwise be cut to 8 bits per
        // channel on the way.
        glTexImage2D(GL_TEXTURE_2D, 0, type == GL_FLOAT ? GL_RGBA32F : GL_RGBA, width, height, 0, GL_RGBA,
                     type == GL_FLOAT ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffersEXT(1, &temporaryFramebuffer);
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, temporaryFramebuffer);
        glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, temporaryTexture, 0);
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(previousFramebuffer));
        // Reading 64 x 32 pixels at (100, 50) copies them to (0, 0) of the temporary texture,
        // which is only as large as the rectangle. Both rectangles have the same size, as a
        // multisample resolve requires.
        glBlitFramebufferEXT(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // Binds the copy for reading as well, since `glReadPixels` takes the read side, and the
        // origin moves to 0 to match.
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, temporaryFramebuffer);
        x = y = 0;
    }
    // Rows are laid out by the pack state the caller has set, so row length and alignment must be
    // right before this method is called.
    glReadPixels(x, y, width, height, format, type, destination);
    if (temporaryFramebuffer != 0)
    {
        // The old bindings come back before the temporary objects are deleted, because deleting a
        // bound one would reset its binding to 0.
        glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previousFramebuffer));
        glDeleteFramebuffersEXT(1, &temporaryFramebuffer);
        glDeleteTextures(1, &temporaryTexture);
    }
    return true;
}

// Fills `rgba32` with `width * height * 4` bytes without row padding. The GL counts rows from the
// bottom, so the first row in memory is the lowest one on screen.
bool GfxDeviceGL::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return ReadPixelsGL(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
}

// Reads part of the bound frame buffer into an image in the image's own format. The rectangle is
// first trimmed on all four sides to fit the image.
bool GfxDeviceGL::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    const TextureFormat format = image.GetFormat();
    const TextureUploadFormatGL& gl = GetTextureUploadFormatGL(format);
    const int pixelBytes = GetBytesFromTextureFormat(format);
    // Compressed formats have no pixel format in the table, so they are refused here together with
    // images that have no memory.
    if (gl.format == 0 || pixelBytes <= 0 || image.GetImageData() == nullptr)
        return false;
    // The rectangle is clipped to the image at the destination: nothing is written past it.
    if (destX < 0)
    {
        // The source moves along with the destination, so the remaining pixels land where they
        // would have. With destX = -3, left = 10 and width = 20 this reads 17 pixels from 13 into
        // column 0.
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
    // Runs after the negative offsets are gone, so what remains is the room to the right of and
    // above the start.
    width = std::min(width, image.GetWidth() - destX);
    height = std::min(height, image.GetHeight() - destY);
    // A rectangle entirely outside the image counts as success with nothing to do.
    if (width <= 0 || height <= 0)
        return true;
    uint8_t* destination = image.GetImageData() + size_t(destY) * size_t(image.GetRowBytes()) + size_t(destX) * pixelBytes;
    // The GL wants the row length in pixels: an RGBA32 image with 1024 bytes per row gives 256.
    // This lets a narrow rectangle land in a wider image without touching the pixels beside it.
    glPixelStorei(GL_PACK_ROW_LENGTH, image.GetRowBytes() / pixelBytes);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const bool read = ReadPixelsGL(left, bottom, width, height, gl.format, gl.type, destination);
    // Pack state outlives the call, so it goes back to tight rows before anything else reads
    // pixels.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // The read delivered R, G, B, A. The rotation goes row by row because the bytes between the
    // rectangle's rows belong to the rest of the image.
    if (read && format == kTexFormatARGBFloat)
        for (int row = 0; row < height; ++row)
            RotateFloatPixels(reinterpret_cast<float*>(destination + size_t(row) * image.GetRowBytes()), size_t(width), true);
    return read;
}

// ---- sparse textures ----------------------------------------------------------------------------

SparseTextureInfo GfxDeviceGL::CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format,
                                                   int mipCount, TextureColorSpace colorSpace)
{
    // Forgets an earlier layout first. If the creation then fails, `HasSparseTexture` answers
    // false and tile uploads for this id are ignored.
    m_SparseTextures.erase(texture);
    // Without the driver's sparse textures nothing is made: the 1 x 1 tile tells the caller so.
    if (GetGraphicsCapabilities().sparseTextureTier == 0)
        return SparseTextureInfo{1, 1};
    TextureGL& record = RegisterGLTexture(texture, kTexDim2D);
    record.target = GL_TEXTURE_2D;
    BindTextureUnit0(record);
    if (format == kTexFormatAlpha8)
    {
        ErrorString("Sparse textures on OpenGL can't use Alpha8 format");
        return SparseTextureInfo{1, 1};
    }
    const TextureUploadFormatGL& gl = GetTextureUploadFormatGL(format);
    if (gl.linear == 0)
        return SparseTextureInfo{1, 1};
    const GLenum internal = colorSpace == 1 || colorSpace == 2 ? gl.srgb : gl.linear;
    SparseTextureApiGL& api = GetSparseTextureApiGL();
    int tileWidth = 0, tileHeight = 0;
    // The page size depends on the internal format, so it is asked for the exact format used for
    // the storage.
    api.getInternalformativ(GL_TEXTURE_2D, internal, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &tileWidth);
    api.getInternalformativ(GL_TEXTURE_2D, internal, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &tileHeight);
    // The zeros set above survive when the driver reports no page size. Testing them first also
    // keeps the remainders from dividing by zero. With pages of 128 x 128 a width of 1024 passes,
    // while 1000 leaves 104 and is refused.
    if (tileWidth <= 0 || tileHeight <= 0 || width % tileWidth != 0 || height % tileHeight != 0)
    {
        char text[256];
        std::snprintf(text, sizeof(text),
                      "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to "
                      "create texture of size %ix%i",
                      tileWidth, tileHeight, width, height);
        ErrorString(static_cast<const char*>(text));
        return SparseTextureInfo{1, 1};
    }
    const int levels = std::max(mipCount, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The sparse flag has to precede the storage call: `glTexStorage2D` makes the texture
    // immutable and the flag cannot be changed afterwards. The storage then reserves addresses
    // without memory behind them.
    api.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
    api.texStorage2D(GL_TEXTURE_2D, levels, internal, width, height);
    int sparseLevels = 0;
    // The driver settles this number when the storage is made, so it can be asked only now.
    api.getTexParameteriv(GL_TEXTURE_2D, GL_NUM_SPARSE_LEVELS_ARB, &sparseLevels);
    sparseLevels = std::clamp(sparseLevels, 0, levels);
    // For a 1024 x 1024 texture with 11 levels and 4 sparse ones, the commitment goes to level 4
    // at 64 x 64. Committing one level of the tail brings in memory for the whole tail.
    if (sparseLevels < levels)
    {
        // The mip tail (the levels too small for a page) is committed whole, once.
        const int w = std::max(width >> sparseLevels, 1), h = std::max(height >> sparseLevels, 1);
        api.texPageCommitment(GL_TEXTURE_2D, sparseLevels, 0, 0, 0, w, h, 1, GL_TRUE);
    }
    // Keeps what `UploadSparseTextureTile` needs to place a tile, and marks the creation as
    // complete.
    m_SparseTextures[texture] = SparseTextureGL{tileWidth, tileHeight, width, height, sparseLevels, gl.format, gl.type};
    return SparseTextureInfo{tileWidth, tileHeight};
}

// Loads or releases one tile. Data commits the page and fills it; null data gives the page's
// memory back.
void GfxDeviceGL::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int, int)
{
    auto found = m_SparseTextures.find(texture);
    auto record = m_Textures.find(texture);
    if (found == m_SparseTextures.end() || record == m_Textures.end())
        return;
    const SparseTextureGL& sparse = found->second;
    BindTextureUnit0(record->second);
    SparseTextureApiGL& api = GetSparseTextureApiGL();
    // Tile indices become texel offsets: tile (2, 1) with pages of 128 x 128 starts at (256, 128).
    const int x = tileX * sparse.tileWidth, y = tileY * sparse.tileHeight;
    // Levels from `sparseLevels` on are the tail committed at creation, so they are neither
    // committed nor released by tile.
    const bool sparseLevel = mip < sparse.sparseLevels;
    if (data == nullptr)
    {
        if (sparseLevel)
            api.texPageCommitment(GL_TEXTURE_2D, mip, x, y, 0, sparse.tileWidth, sparse.tileHeight, 1, GL_FALSE);
        return;
    }
    // The page must have memory before the upload, since the GL discards writes to uncommitted
    // pages.
    if (sparseLevel)
        api.texPageCommitment(GL_TEXTURE_2D, mip, x, y, 0, sparse.tileWidth, sparse.tileHeight, 1, GL_TRUE);
    // A level can be smaller than a page. Level 4 of a 1024-wide texture is 64 texels wide, so a
    // 128-wide tile uploads only 64 there.
    const int w = std::min(sparse.tileWidth, std::max(sparse.width >> mip, 1));
    const int h = std::min(sparse.tileHeight, std::max(sparse.height >> mip, 1));
    glTexSubImage2D(GL_TEXTURE_2D, mip, x, y, w, h, sparse.format, sparse.type, data);
}
