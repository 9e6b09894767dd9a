// Texture storage, level and region uploads, swizzles, mip generation and the framebuffer blit of
// ApiGLES. With direct state access the calls name the texture; otherwise it is bound on the active
// unit for the edit and the unit's previous binding is put back.
#include "GfxDevice/opengles/ApiGLES.h"

#include "GfxDevice/opengles/GraphicsCapsGLES.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>

namespace
{
// Halves until 1 is left and counts the steps, so 16 gives 4 and 12 gives 3 (12, 6, 3, 1). Zero
// and negative values never enter the loop and give 0.
int Log2Floor(int value)
{
    int result = 0;
    while (value > 1)
    {
        value >>= 1;
        ++result;
    }
    return result;
}

// Bytes of one level of a format entry (4 x 4 blocks for compressed entries), per slice.
int EntryLevelSize(const FormatDescGLES& desc, int width, int height)
{
    // Width and height are rounded up to whole blocks, since a partly covered block is stored in
    // full. A 5 x 5 level with 8-byte blocks takes 2 * 2 * 8 = 32 bytes, and a 1 x 1 level still
    // takes 8.
    if (desc.flags & kFormatFlagCompressed)
        return ((width + 3) / 4) * ((height + 3) / 4) * static_cast<int>(desc.blockSize);
    // For uncompressed entries blockSize counts the bytes of one pixel.
    return width * height * static_cast<int>(desc.blockSize);
}

// GL addresses array layers and 3D slices alike, through the z offset and depth of its 3D calls,
// so one test picks the call family for both.
bool IsVolume(TextureDimension dim) { return dim == kTexDim3D || dim == kTexDim2DArray; }
}  // namespace

// Every bound edit path in these functions starts here and has to end in RestoreBinding, early
// returns included; otherwise the unit is left with the edited texture.
ApiGLES::TextureBinding ApiGLES::BindForEditing(GLuint texture, GLenum target)
{
    // The previous pair comes from the tracked unit state, which spares a GL query. It is read
    // before the bind so that it describes the state to go back to.
    const TextureBinding previous = {m_Textures[m_ActiveUnit], m_TextureTargets[m_ActiveUnit]};
    BindTexture(m_ActiveUnit, texture, target);
    return previous;
}

void ApiGLES::RestoreBinding(const TextureBinding& previous)
{
    // A unit that never had a binding has no target to go back to.
    if (previous.target != 0)
        BindTexture(m_ActiveUnit, previous.texture, previous.target);
}

// Gives the texture its parameters and storage and returns the number of levels that really exist.
// That can be less than the number asked for, so later level uploads have to stay below the
// returned count.
int ApiGLES::AllocateTextureStorage(GLuint texture, TextureDimension dim, int formatEntry, int levels, int samples,
                                    int width, int height, int depth)
{
    (void)samples;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const FormatDescGLES& desc = translate.GetFormatDesc(formatEntry);
    const GLenum target = translate.TextureTarget(dim);
    levels = std::max(levels, 1);

    // Levels smaller than one block are not allocated.
    int usable = levels;
    // A single level is kept whatever its size, so the block reduction is only worked out for
    // chains.
    if (levels >= 2)
    {
        // The order of the tests matters: entries 44 and 45 also lie in the range 42 to 47, but
        // the first test takes them, which leaves 42, 43, 46 and 47 for the one that depends on
        // the dimension.
        int block = 1;
        if (formatEntry == 40 || formatEntry == 41 || formatEntry == 44 || formatEntry == 45)
            block = 16;
        else if (formatEntry >= 42 && formatEntry <= 47)
            block = dim == kTexDim2D ? 8 : 16;
        else if (desc.flags & kFormatFlagBlock4x4)
            block = 4;
        // Each halving down to the block size is a level to keep, the ones after it are cut. A 512
        // texture with 10 levels and 4-texel blocks keeps 10 - 2 = 8, the last being 512 >> 7 = 4
        // texels wide. The max keeps level 0 for short chains.
        usable = std::max(levels - Log2Floor(block), 1);
    }

    // GL's default minification filter reads mipmaps, and a texture without a full chain would be
    // incomplete under it. A texture with one level therefore gets a filter that does not use
    // mipmaps.
    const GLint minFilter = usable == 1 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (caps.hasDirectStateAccess && glTextureStorage2D != nullptr)
    {
        // Immutable storage can be specified only once; GL raises an error for a second attempt. A
        // texture that already has it keeps its storage and parameters, and the caller still gets
        // the usable count.
        GLint immutable = 0;
        glGetTextureParameteriv(texture, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        if (immutable)
            return usable;
        glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, minFilter);
        glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTextureParameteri(texture, GL_TEXTURE_BASE_LEVEL, 0);
        // The usable count, not the requested one: a chain whose last levels were never allocated
        // would leave the texture incomplete.
        if (caps.hasMipMaxLevel)
            glTextureParameteri(texture, GL_TEXTURE_MAX_LEVEL, usable - 1);
        if (IsVolume(dim))
            glTextureStorage3D(texture, usable, desc.internalFormat, width, height, depth);
        else
            glTextureStorage2D(texture, usable, desc.internalFormat, width, height);
        return usable;
    }

    // From here on the edits go through the bind target, so every way out has to restore the
    // binding first.
    const TextureBinding previous = BindForEditing(texture, target);
    if (caps.hasTextureStorage)
    {
        GLint immutable = 0;
        glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        if (immutable)
        {
            RestoreBinding(previous);
            return usable;
        }
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // OpenGL ES 2.0 has no base level parameter, and setting it there would raise an error. Level
    // 0 is the base by default anyway.
    if (!caps.isLevel1)
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    if (caps.hasMipMaxLevel)
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, usable - 1);

    const bool compressed = (desc.flags & kFormatFlagCompressed) != 0;
    // Formats flagged immutable get the whole chain in one call when the entry point exists.
    // UploadTextureLevel repeats this test to choose between sub-image and image calls, so the two
    // have to change together.
    if ((desc.flags & kFormatFlagImmutable) && glTexStorage2D != nullptr)
    {
        if (IsVolume(dim))
            glTexStorage3D(target, usable, desc.internalFormat, width, height, depth);
        else
            glTexStorage2D(target, usable, desc.internalFormat, width, height);
    }
    else
    {
        // Level 0 only, without data; the chain below is made by the mip generation (uncompressed
        // formats) or by the level uploads.
        const GLint internal = static_cast<GLint>(caps.isLevel1 ? desc.externalFormat : desc.internalFormat);
        // Bytes of one slice at level 0. Compressed image calls need the exact size even when no
        // data is passed, and GL rejects a size that does not fit the format and dimensions. The
        // 3D call below multiplies it by the depth.
        const int size = EntryLevelSize(desc, width, height);
        if (compressed)
        {
            // Mutable cube maps have no call that defines all six sides at once. The face targets
            // are consecutive enum values, so adding 0 to 5 to the positive X target reaches each
            // of them.
            if (dim == kTexDimCUBE)
                for (int face = 0; face < 6; ++face)
                    glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), 0, desc.internalFormat, width,
                                           height, 0, size, nullptr);
            else if (dim == kTexDim3D)
                glCompressedTexImage3D(target, 0, desc.internalFormat, width, height, depth, 0, size * depth, nullptr);
            else
                glCompressedTexImage2D(target, 0, desc.internalFormat, width, height, 0, size, nullptr);
        }
        else if (dim == kTexDimCUBE)
        {
            for (int face = 0; face < 6; ++face)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), 0, internal, width, height, 0,
                             desc.externalFormat, desc.type, nullptr);
        }
        else if (IsVolume(dim))
            glTexImage3D(target, 0, internal, width, height, depth, 0, desc.externalFormat, desc.type, nullptr);
        else
            glTexImage2D(target, 0, internal, width, height, 0, desc.externalFormat, desc.type, nullptr);
        // Compressed formats cannot be filtered down by GL; their levels come with the uploads.
        if (usable > 1 && !compressed)
            glGenerateMipmap(target);
    }
    // The binding is put back only after the mip generation, which works on the texture bound to
    // the target.
    RestoreBinding(previous);
    return usable;
}

// Replaces a whole level. faceOrLayer names the face of a cube map or the layer of an array and is
// ignored for the other dimensions; byteSize is used by compressed formats only, as GL derives the
// size of the others from format and type.
void ApiGLES::UploadTextureLevel(GLuint texture, TextureDimension dim, int faceOrLayer, int formatEntry, int level,
                                 int width, int height, int depth, int byteSize, const void* data)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const FormatDescGLES& desc = translate.GetFormatDesc(formatEntry);
    const bool compressed = (desc.flags & kFormatFlagCompressed) != 0;
    const bool layered = dim == kTexDim2DArray;
    // A layer of an array is one slice at its index; a 3D level is all its slices.
    const int z = layered ? faceOrLayer : 0;
    // For layer 5 of an array this gives z = 5 and one slice, while a 3D level with depth 8 gives
    // z = 0 and 8 slices.
    const int slices = layered ? 1 : depth;
    // Cube maps take the bound path even with direct state access: the 2D call that names a
    // texture has no argument for the face, whereas the bound call names it through its target.
    if (caps.hasDirectStateAccess && glTextureSubImage2D != nullptr && dim != kTexDimCUBE)
    {
        if (compressed)
        {
            if (IsVolume(dim))
                glCompressedTextureSubImage3D(texture, level, 0, 0, z, width, height, slices, desc.internalFormat, byteSize,
                                              data);
            else
                glCompressedTextureSubImage2D(texture, level, 0, 0, width, height, desc.internalFormat, byteSize, data);
        }
        else if (IsVolume(dim))
            glTextureSubImage3D(texture, level, 0, 0, z, width, height, slices, desc.externalFormat, desc.type, data);
        else
            glTextureSubImage2D(texture, level, 0, 0, width, height, desc.externalFormat, desc.type, data);
        return;
    }
    const GLenum bindTarget = translate.TextureTarget(dim);
    const TextureBinding previous = BindForEditing(texture, bindTarget);
    // The texture is bound to the cube map target, but the upload has to name one face. The bind
    // target and the upload target therefore differ for cube maps and are the same for the other
    // dimensions.
    const GLenum target = dim == kTexDimCUBE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(faceOrLayer) : bindTarget;
    // Repeats the test by which the bound path of AllocateTextureStorage picks glTexStorage. GL
    // rejects image calls on immutable storage, so such a texture can only be filled through
    // sub-images.
    const bool immutable = (desc.flags & kFormatFlagImmutable) != 0 && glTexStorage2D != nullptr;
    // In OpenGL ES 2.0 the internal format of an image call has to equal its external format;
    // sized internal formats are for the later levels.
    const GLint internal = static_cast<GLint>(caps.isLevel1 ? desc.externalFormat : desc.internalFormat);
    if (immutable || layered)
    {
        // Array layers always go in as sub-images: an image call would replace the other layers.
        if (compressed)
        {
            if (IsVolume(dim))
                glCompressedTexSubImage3D(target, level, 0, 0, z, width, height, slices, desc.internalFormat, byteSize, data);
            else
                glCompressedTexSubImage2D(target, level, 0, 0, width, height, desc.internalFormat, byteSize, data);
        }
        else if (IsVolume(dim))
            glTexSubImage3D(target, level, 0, 0, z, width, height, slices, desc.externalFormat, desc.type, data);
        else
            glTexSubImage2D(target, level, 0, 0, width, height, desc.externalFormat, desc.type, data);
    }
    else if (compressed)
    {
        // Arrays were handled above, so a volume that gets here is a 3D texture. The image call
        // defines the level and fills it in one step, which is how a mutable compressed chain gets
        // its levels below 0.
        if (IsVolume(dim))
            glCompressedTexImage3D(target, level, desc.internalFormat, width, height, depth, 0, byteSize, data);
        else
            glCompressedTexImage2D(target, level, desc.internalFormat, width, height, 0, byteSize, data);
    }
    else if (IsVolume(dim))
        glTexImage3D(target, level, internal, width, height, depth, 0, desc.externalFormat, desc.type, data);
    else
        glTexImage2D(target, level, internal, width, height, 0, desc.externalFormat, desc.type, data);
    RestoreBinding(previous);
}

// Writes into a level that must already have storage, since each path uses sub-image calls. Block
// compressed formats also need offsets on block boundaries, and sizes that are whole blocks or
// reach the edge of the level.
void ApiGLES::UploadTextureRegion(GLuint texture, TextureDimension dim, int level, int x, int y, int z, int width,
                                  int height, int depth, int formatEntry, int byteSize, const void* data)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const FormatDescGLES& desc = translate.GetFormatDesc(formatEntry);
    const bool compressed = (desc.flags & kFormatFlagCompressed) != 0;
    // Here z is an array layer or a 3D slice; 2D textures ignore it. Cube maps again go through
    // the bound path, where z picks the face.
    if (caps.hasDirectStateAccess && glTextureSubImage2D != nullptr && dim != kTexDimCUBE)
    {
        if (compressed)
        {
            if (IsVolume(dim))
                glCompressedTextureSubImage3D(texture, level, x, y, z, width, height, depth, desc.internalFormat, byteSize,
                                              data);
            else
                glCompressedTextureSubImage2D(texture, level, x, y, width, height, desc.internalFormat, byteSize, data);
        }
        else if (IsVolume(dim))
            glTextureSubImage3D(texture, level, x, y, z, width, height, depth, desc.externalFormat, desc.type, data);
        else
            glTextureSubImage2D(texture, level, x, y, width, height, desc.externalFormat, desc.type, data);
        return;
    }
    const GLenum bindTarget = translate.TextureTarget(dim);
    const TextureBinding previous = BindForEditing(texture, bindTarget);
    // For a cube map z names the face.
    const GLenum target = dim == kTexDimCUBE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(z) : bindTarget;
    if (compressed)
    {
        if (IsVolume(dim))
            glCompressedTexSubImage3D(target, level, x, y, z, width, height, depth, desc.internalFormat, byteSize, data);
        else
            glCompressedTexSubImage2D(target, level, x, y, width, height, desc.internalFormat, byteSize, data);
    }
    else if (IsVolume(dim))
        glTexSubImage3D(target, level, x, y, z, width, height, depth, desc.externalFormat, desc.type, data);
    else
        glTexSubImage2D(target, level, x, y, width, height, desc.externalFormat, desc.type, data);
    RestoreBinding(previous);
}

void ApiGLES::SetTextureSwizzle(GLuint texture, TextureDimension dim, int swizzle)
{
    // Four GL swizzle values in the order red, green, blue, alpha; both paths below rely on that
    // order.
    const GLint* components = translate.Swizzle(swizzle);
    if (GetGraphicsCapsGLES().hasDirectStateAccess && glTextureParameteriv != nullptr)
    {
        glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, components);
        return;
    }
    const GLenum target = translate.TextureTarget(dim);
    const TextureBinding previous = BindForEditing(texture, target);
    // Set one component at a time, because OpenGL ES has no parameter that takes all four at once.
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, components[0]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, components[1]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, components[2]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, components[3]);
    RestoreBinding(previous);
}

// Rebuilds the levels above the base level from its contents, so it belongs after the upload of
// level 0. GL does not do this for compressed formats in general; their levels have to be
// uploaded.
void ApiGLES::GenerateMipmaps(GLuint texture, TextureDimension dim)
{
    if (GetGraphicsCapsGLES().hasDirectStateAccess && glGenerateTextureMipmap != nullptr)
    {
        glGenerateTextureMipmap(texture);
        return;
    }
    const GLenum target = translate.TextureTarget(dim);
    const TextureBinding previous = BindForEditing(texture, target);
    glGenerateMipmap(target);
    RestoreBinding(previous);
}

// Copies a rectangle between framebuffers, scaling or resolving when needed, and does nothing
// where GL has no blit. readBufferKind is 1 to leave the read buffer alone, 2 for the back buffer,
// and 3 or more for colour attachment readBufferKind - 3.
void ApiGLES::BlitFramebuffer(GLuint source, int readBufferKind, GLuint destination, int srcX, int srcY, int srcWidth,
                              int srcHeight, int dstX, int dstY, int dstWidth, int dstHeight, int bufferKind)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (!caps.hasFramebufferBlit)
        return;
    const bool scaling = srcWidth != dstWidth || srcHeight != dstHeight;
    GLint samples = 0;
    if (caps.hasDirectStateAccess && glGetNamedFramebufferParameteriv != nullptr)
        glGetNamedFramebufferParameteriv(source, GL_SAMPLES, &samples);
    else
    {
        // GL_SAMPLES describes the framebuffer bound for drawing, so the source is bound there
        // just for the query and the earlier one is put back at once.
        const GLuint drawn = GetBoundFramebuffer(kGLDrawFramebuffer);
        BindFramebuffer(kGLDrawFramebuffer, source);
        samples = GetInteger(GL_SAMPLES);
        BindFramebuffer(kGLDrawFramebuffer, drawn);
    }
    // Without scaling, texels map one to one and nearest is exact. A multisampled source cannot be
    // stretched with the ordinary filters, so the extension's filter resolves and scales in one
    // step.
    const GLenum filter = !scaling ? GL_NEAREST : samples > 0 ? GL_SCALED_RESOLVE_NICEST_EXT : GL_LINEAR;
    static const GLbitfield kMasks[4] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                         GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
    // Kinds 0 to 3 mean colour, depth, stencil, and colour with depth. The mask keeps the index
    // inside the table, so 5 would act as 1.
    const GLbitfield mask = kMasks[bufferKind & 3];
    // Kind 3 reads attachment 0 and kind 5 attachment 2. For kind 1 the result is meaningless, and
    // each use below is guarded by a test for it.
    const GLenum readBuffer = readBufferKind == 2 ? GL_BACK : GL_COLOR_ATTACHMENT0 + GLenum(readBufferKind - 3);
    if (caps.hasDirectStateAccess && glBlitNamedFramebuffer != nullptr)
    {
        if (readBufferKind != 1)
            glNamedFramebufferReadBuffer(source, readBuffer);
        // GL takes two opposite corners, not a corner and a size: x = 16 with width 64 becomes 16
        // and 80.
        glBlitNamedFramebuffer(source, destination, srcX, srcY, srcX + srcWidth, srcY + srcHeight, dstX, dstY,
                               dstX + dstWidth, dstY + dstHeight, mask, filter);
        return;
    }
    const GLuint read = GetBoundFramebuffer(kGLReadFramebuffer), drawn = GetBoundFramebuffer(kGLDrawFramebuffer);
    // The read buffer is state of the framebuffer bound for reading, so it is queried before the
    // source replaces that framebuffer.
    const GLint previousReadBuffer = GetInteger(GL_READ_BUFFER);
    BindFramebuffer(kGLReadFramebuffer, source);
    if (readBufferKind != 1)
        glReadBuffer(readBuffer);
    BindFramebuffer(kGLDrawFramebuffer, destination);
    glBlitFramebuffer(srcX, srcY, srcX + srcWidth, srcY + srcHeight, dstX, dstY, dstX + dstWidth, dstY + dstHeight, mask,
                      filter);
    // The framebuffer comes back before its read buffer; the other way round, the saved value
    // would be written into the source.
    BindFramebuffer(kGLReadFramebuffer, read);
    if (readBufferKind != 1)
        glReadBuffer(static_cast<GLenum>(previousReadBuffer));
    BindFramebuffer(kGLDrawFramebuffer, drawn);
}

// Sparse storage: the page size of the format must divide the size; the levels below the sparse
// ones (the mip tail) are committed at once, as one piece.
bool ApiGLES::SetSparseStorage(GLuint texture, TextureDimension dim, int formatEntry, int levels, int width, int height,
                               int& tileWidth, int& tileHeight, int& sparseLevels)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const FormatDescGLES& desc = translate.GetFormatDesc(formatEntry);
    const GLenum target = translate.TextureTarget(dim);
    GLint pageX = 0, pageY = 0;
    if (glGetInternalformativ != nullptr)
    {
        // The count of 1 asks for the first page size of the format only. Without the query
        // function both sizes stay 0 and the request is refused below.
        glGetInternalformativ(target, desc.internalFormat, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &pageX);
        glGetInternalformativ(target, desc.internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &pageY);
    }
    // Written before the checks, so the caller learns the tile size even when the call fails.
    // sparseLevels is set on success only.
    tileWidth = pageX;
    tileHeight = pageY;
    // A format without pages (size 0) cannot be sparse either; no size is a multiple of nothing.
    if (pageX <= 0 || pageY <= 0 || width % pageX != 0 || height % pageY != 0)
    {
        ErrorString(Format("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; "
                           "trying to create texture of size %ix%i",
                           int(pageX), int(pageY), width, height));
        return false;
    }
    levels = std::max(levels, 1);
    GLint sparse = 0;
    if (caps.hasDirectStateAccess)
    {
        // The sparse flag has to be set before the storage is made: GL fixes the kind of storage
        // at that moment. The number of sparse levels is known only afterwards.
        glTextureParameteri(texture, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
        glTextureStorage2D(texture, levels, desc.internalFormat, width, height);
        glGetTextureParameteriv(texture, GL_NUM_SPARSE_LEVELS_ARB, &sparse);
    }
    else
    {
        const TextureBinding previous = BindForEditing(texture, target);
        glTexParameteri(target, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
        glTexStorage2D(target, levels, desc.internalFormat, width, height);
        glGetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_ARB, &sparse);
        RestoreBinding(previous);
    }
    // Sparse levels are counted from level 0, so this is also the index of the first tail level.
    // The clamp keeps it usable as a level count and as a shift.
    sparseLevels = std::clamp(int(sparse), 0, levels);
    // With 1024 texels, 11 levels and 4 sparse ones, levels 0 to 3 (1024 to 128) are paged singly
    // and the tail begins at level 4 with 1024 >> 4 = 64 texels. Committing that level backs the
    // whole tail. If all levels are sparse there is no tail.
    if (sparseLevels < levels)
        CommitSparsePage(texture, dim, sparseLevels, 0, 0, 0, std::max(width >> sparseLevels, 1),
                         std::max(height >> sparseLevels, 1), 1, true);
    return true;
}

// Gives a region of one level physical memory or takes it away. Offsets have to lie on page
// boundaries, and sizes have to be whole pages or reach the edge of the level. Contents are
// undefined after a commit until they are uploaded.
void ApiGLES::CommitSparsePage(GLuint texture, TextureDimension dim, int level, int x, int y, int z, int width, int height,
                               int depth, bool commit)
{
    if (GetGraphicsCapsGLES().hasDirectStateAccess && glTexturePageCommitmentEXT != nullptr)
    {
        glTexturePageCommitmentEXT(texture, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
        return;
    }
    // Without either entry point the request is dropped silently; the caller gets no result to
    // test.
    if (glTexPageCommitmentARB == nullptr)
        return;
    const GLenum target = translate.TextureTarget(dim);
    const TextureBinding previous = BindForEditing(texture, target);
    glTexPageCommitmentARB(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
    RestoreBinding(previous);
}
