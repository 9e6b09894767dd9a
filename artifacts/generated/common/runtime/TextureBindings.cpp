// Internal calls of QorvaEngine.Texture, Texture2D, Cubemap, Texture3D, Texture2DArray and
// SparseTexture. Script access to pixels needs the readable flag: those calls raise the readability
// exception before anything else. Script-made textures that fail their initialisation are destroyed
// before the creation exception is raised. Array lengths are checked here, so that no native
// operation reads or writes past a managed array.

#include "RenderingBindingSupport.h"
#include "Math/FloatConversion.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Mono/EngineScriptingClasses.h"
#include "Textures/BuiltinTextures.h"
#include "Textures/Cubemap.h"
#include "Textures/ImageDecoding.h"
#include "Textures/SparseTexture.h"
#include "Textures/Texture2D.h"
#include "Textures/TextureAtlas.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "Textures/VolumeTextures.h"

#include <algorithm>
#include <climits>

namespace
{
// The one %s takes the texture name that ReadableTexture passes; a changed text must keep exactly
// that one argument.
const char kTextureNotReadable[] = "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
                            "texture readable in the Texture Import Settings.";

// Resolves the receiver without looking at the readable flag. It suits calls that deal in
// settings, sizes, formats, GPU handles or whole-image work; calls that hand single pixels or
// blocks to scripts go through ReadableTexture instead.
template<class T>
T& TextureSelf(MonoObject* self)
{
    return ReceiverOf<T>(self);
}

// The receiver of a pixel call: a texture whose CPU copy scripts may use.
template<class T>
T& ReadableTexture(MonoObject* self)
{
    // The receiver is resolved first because both the flag and the name in the message come from
    // it.
    T& texture = ReceiverOf<T>(self);
    // The raise is relied on not to come back: the callers test nothing afterwards, so a return
    // from it would hand them an unreadable texture.
    if (!texture.GetIsReadable())
        Scripting::RaiseEngineException(kTextureNotReadable, texture.GetName());
    return texture;
}

// max(1, side >> mip) with the mip taken as it is only when the shift is defined; any other mip
// gives 1 here, and the native operation then refuses the level itself.
int TextureMipSide(int side, int mip) { return mip >= 0 && mip < 32 ? std::max(1, side >> mip) : 1; }

// A script-made texture: produced with a fresh instance id and reset; on success bound to the
// managed object under construction and awoken, on failure destroyed before the exception.
template<class T, class Init>
void CreateTextureForScript(MonoObject* mono, const char* failure, Init init, bool awakeBeforeDestroy = false)
{
    // T chooses the native class; everything particular to it (size, format, layers, colour space)
    // is left to init, which gets the texture by reference and answers false when the parameters
    // are refused.
    T* texture = NewObject<T>(kMemBaseObject, kCreateObjectDefault);
    // Reset comes before init so that init starts from default settings, and what it stores, such
    // as the colour space, is not overwritten afterwards.
    texture->Reset();
    if (!init(*texture))
    {
        // SparseTexture is the caller that passes true here; for the other types a failed texture
        // is destroyed without ever being awoken.
        if (awakeBeforeDestroy)
            texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // The destruction has to come before the raise, since nothing after the raise runs and the
        // native object would be left behind with no managed owner.
        DestroySingleObject(texture);
        Scripting::RaiseEngineException("%s", failure);
    }
    // Binding waits for a successful init, so the managed object never points at a texture that
    // was destroyed on the failure path. It also comes before the awake call, which therefore runs
    // on a texture that already has its wrapper.
    Scripting::AttachWrapperToObject(mono, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// Texels in one mip level of a volume. Depth halves along with width and height, so 16x8x4 at mip
// 2 gives 4 * 2 * 1 = 8. The result sizes the managed arrays that the native reads fill.
size_t VolumeMipTexelCount(const Texture3D& texture, int mip)
{
    // Each side is widened to size_t before multiplying, so the product is not formed in 32-bit
    // int.
    return static_cast<size_t>(TextureMipSide(texture.GetDataWidth(), mip)) * static_cast<size_t>(TextureMipSide(texture.GetDataHeight(), mip)) *
           static_cast<size_t>(TextureMipSide(texture.GetTextureLayerCount(), mip));
}

// Colour space of a script-made texture: linear data or sRGB.
TextureColorSpace ScriptTextureColorSpace(bool linear) { return linear ? 0 : 1; }

// The element size has to match the managed class, because native code writes ColorRGBAf values
// straight into the array storage. Callers test the result for null before filling it.
MonoArray* NewTextureColors(size_t count) { return scripting_array_new(GetCommonScriptingClasses().color, sizeof(ColorRGBAf), count); }
// Same contract as NewTextureColors, with ColorRGBA32 as the element; the two are not
// interchangeable, as the element sizes differ.
MonoArray* NewTextureColors32(size_t count) { return scripting_array_new(GetCommonScriptingClasses().color32, sizeof(ColorRGBA32), count); }

// Copies native bytes into a new managed byte array. With null bytes the array keeps its length
// and its freshly allocated contents, which Texture2D_GetRawTextureData uses for a texture that
// has no CPU data.
MonoArray* NewTextureBytes(const void* bytes, size_t count)
{
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().byteClass, 1, count);
    // The copy needs an array, at least one byte and a source; a zero count is skipped because
    // element 0 would not exist to take the address of.
    if (array != nullptr && count != 0 && bytes != nullptr)
        std::memcpy(scripting_array_element_address(array, 0, 1), bytes, count);
    return array;
}

// Raw data into a texture; too little data for the image raises rather than reading past it.
void LoadRawTextureBytes(Texture2D& texture, const void* bytes, int64_t length)
{
    // A negative length must be stopped here: the cast to size_t below would turn it into a huge
    // positive size. This case logs an error and returns normally, so the script sees no
    // exception.
    if (bytes == nullptr || length <= 0)
    {
        DebugStringToFile("No texture data provided to LoadRawTextureData", 0, "", __LINE__, kLogModeError, texture.GetInstanceID());
        return;
    }
    // The native load decides whether the data fits; what follows only sorts out why it refused.
    if (texture.LoadRawTextureData(bytes, static_cast<size_t>(length)))
        return;
    // The reason is worked out after the refusal. An exception is raised only when CPU data exists
    // and the image needs more bytes than were given, for example a 64-byte image offered 60. Any
    // other refusal returns from here without an exception.
    const SharedTextureData* data = texture.GetSharedData();
    if (data != nullptr && data->HasData() && static_cast<int64_t>(texture.GetRawImageDataSize()) > length)
        Scripting::RaiseEngineException("LoadRawTextureData: not enough data provided (will result in overread).");
}
}  // namespace

extern "C" {
// --- Texture ---
int32_t Texture_get_masterTextureLimit() { return Texture::GetMasterTextureLimit(); }
void Texture_set_masterTextureLimit(int32_t value) { Texture::SetMasterTextureLimit(value, true); }
int32_t Texture_get_anisotropicFiltering() { return Texture::GetAnisoLimit(); }
void Texture_set_anisotropicFiltering(int32_t value) { Texture::SetAnisoLimit(value); }
void Texture_SetGlobalAnisotropicFilteringLimits(int32_t forcedMin, int32_t globalMax) { Texture::SetGlobalAnisoLimits(forcedMin, globalMax); }
int32_t Texture_Internal_GetWidth(MonoObject* t) { return TextureSelf<Texture>(t).GetDataWidth(); }
int32_t Texture_Internal_GetHeight(MonoObject* t) { return TextureSelf<Texture>(t).GetDataHeight(); }
int32_t Texture_Internal_GetDimension(MonoObject* t) { return TextureSelf<Texture>(t).GetDimension(); }
int32_t Texture_get_filterMode(MonoObject* self) { return TextureSelf<Texture>(self).GetFilterMode(); }
void Texture_set_filterMode(MonoObject* self, int32_t value) { TextureSelf<Texture>(self).SetFilterMode(value); }
int32_t Texture_get_anisoLevel(MonoObject* self) { return TextureSelf<Texture>(self).GetAnisoLevel(); }
void Texture_set_anisoLevel(MonoObject* self, int32_t value) { TextureSelf<Texture>(self).SetAnisoLevel(value); }
int32_t Texture_get_wrapMode(MonoObject* self) { return TextureSelf<Texture>(self).GetWrapMode(); }
void Texture_set_wrapMode(MonoObject* self, int32_t value) { TextureSelf<Texture>(self).SetWrapMode(value); }
float Texture_get_mipMapBias(MonoObject* self) { return TextureSelf<Texture>(self).GetMipMapBias(); }
void Texture_set_mipMapBias(MonoObject* self, float value) { TextureSelf<Texture>(self).SetMipMapBias(value); }

void Texture_INTERNAL_get_texelSize(MonoObject* self, Vector2f* value)
{
    // Texel size is the reciprocal of the side. While the unscaled image is the one uploaded it is
    // computed from the data size, so 256x128 gives (1/256, 1/128); otherwise the values stored on
    // the texture are returned.
    const Texture& texture = TextureSelf<Texture>(self);
    if (texture.IsUnscaledTextureUploaded())
        *value = Vector2f(1.0f / texture.GetDataWidth(), 1.0f / texture.GetDataHeight());
    else
        *value = Vector2f(texture.GetTexelSizeX(), texture.GetTexelSizeY());
}

// The handle is an integer on the native side and is returned through the out parameter as a
// pointer, which keeps its full width.
void Texture_INTERNAL_CALL_GetNativeTexturePtr(MonoObject* self, void** value)
{
    *value = reinterpret_cast<void*>(TextureSelf<Texture>(self).GetNativeTexturePtr());
}
// The same handle as GetNativeTexturePtr squeezed into 32 bits, so it is meaningful just for
// handles that fit in an int.
int32_t Texture_GetNativeTextureID(MonoObject* self) { return static_cast<int32_t>(TextureSelf<Texture>(self).GetNativeTexturePtr()); }

// --- Texture2D ---
int32_t Texture2D_get_mipmapCount(MonoObject* self) { return TextureSelf<Texture2D>(self).CountDataMipmaps(); }

// Makes a single-image texture, optionally around an existing native one: nativeTex goes to
// InitTexture as an integer.
void Texture2D_Internal_Create(MonoObject* mono, int32_t width, int32_t height, int32_t format, uint8_t mipmap, uint8_t linear,
                               void* nativeTex)
{
    // Capturing by reference is sound because CreateTextureForScript runs the lambda before it
    // returns and does not keep it.
    CreateTextureForScript<Texture2D>(mono, "Failed to create texture because of invalid parameters.", [&](Texture2D& texture) {
        if (!texture.InitTexture(width, height, format, mipmap ? Texture2D::kMipmapMask : Texture2D::kNoMipmap, 1, -1,
                                 reinterpret_cast<intptr_t>(nativeTex)))
            return false;
        // The colour space is set after a successful init and still ahead of AwakeFromLoad, which
        // the helper calls once this lambda has returned true.
        texture.SetStoredColorSpace(ScriptTextureColorSpace(linear != 0));
        return true;
    });
}

// Points the existing texture id at another native texture. The size, format and CPU data held by
// this object are not touched here, so they go on describing what was set before.
void Texture2D_UpdateExternalTexture(MonoObject* self, void* nativeTex)
{
    Texture2D& texture = TextureSelf<Texture2D>(self);
    // With no graphics device the call does nothing.
    if (GfxDevice* device = GetGfxDevice())
        device->RegisterNativeTexture(texture.GetTextureID(), reinterpret_cast<intptr_t>(nativeTex), kTexDim2D);
}

int32_t Texture2D_get_format(MonoObject* self) { return TextureSelf<Texture2D>(self).GetTextureFormat(); }
MonoObject* Texture2D_get_whiteTexture() { return WrapperOf(GetBuiltinWhiteTexture()); }
MonoObject* Texture2D_get_blackTexture() { return WrapperOf(GetBuiltinBlackTexture()); }

void Texture2D_INTERNAL_CALL_SetPixel(MonoObject* self, int32_t x, int32_t y, ColorRGBAf* color)
{
    // The leading 0 stands where the cubemap calls pass the face: a 2D texture has the one image.
    // Coordinates are passed on unchecked, so how those outside the image are treated is up to
    // SetPixel.
    ReadableTexture<Texture2D>(self).SetPixel(0, x, y, *color);
}
void Texture2D_INTERNAL_CALL_GetPixel(MonoObject* self, int32_t x, int32_t y, ColorRGBAf* value)
{
    *value = ReadableTexture<Texture2D>(self).GetPixel(0, x, y);
}
void Texture2D_INTERNAL_CALL_GetPixelBilinear(MonoObject* self, float u, float v, ColorRGBAf* value)
{
    *value = ReadableTexture<Texture2D>(self).GetPixelBilinear(0, u, v);
}

void Texture2D_SetPixels(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, MonoArray* colors,
                         int32_t miplevel)
{
    Texture2D& texture = ReadableTexture<Texture2D>(self);
    // The array length travels with the pointer, so the native side can compare it with the block
    // before reading. The last 0 is the image index, the place where Cubemap_SetPixels passes the
    // face.
    texture.SetPixels(x, y, blockWidth, blockHeight, ScriptingArrayLength(colors), ScriptingArrayData<ColorRGBAf>(colors), miplevel, 0);
}

void Texture2D_SetAllPixels32(MonoObject* self, MonoArray* colors, int32_t miplevel)
{
    Texture2D& texture = ReadableTexture<Texture2D>(self);
    const int mips = texture.CountDataMipmaps();
    // Valid levels run from 0 to mips - 1: with 10 levels, 9 passes and 10 is refused. A bad level
    // is logged against the texture and the call returns with no pixel changed.
    if (miplevel < 0 || miplevel >= mips)
    {
        ErrorStringObject(Format("SetPixels32 failed: invalid miplevel, must be between 0 and %d", mips), &texture);
        return;
    }
    texture.SetPixels32(miplevel, ScriptingArrayData<ColorRGBA32>(colors), ScriptingArrayLength(colors));
}

// Block version of SetAllPixels32. Level and array size are both verified before the native call;
// the block's position is left for that call to judge.
void Texture2D_SetBlockOfPixels32(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, MonoArray* colors,
                                  int32_t miplevel)
{
    Texture2D& texture = ReadableTexture<Texture2D>(self);
    const int mips = texture.CountDataMipmaps();
    if (miplevel < 0 || miplevel >= mips)
    {
        ErrorStringObject(Format("SetPixels32 failed: invalid miplevel, must be between 0 and %d", mips), &texture);
        return;
    }
    const int length = ScriptingArrayLength(colors);
    // Multiplied in 64 bits because 65536 x 65536 would wrap to 0 in 32 bits and pass the length
    // test. The signs are tested on their own as well, since two negative sides give a positive
    // area.
    const int64_t area = static_cast<int64_t>(blockWidth) * static_cast<int64_t>(blockHeight);
    // A negative side gives a negative area that no array can hold.
    if (blockWidth < 0 || blockHeight < 0 || area > length || area > INT_MAX)
    {
        ErrorStringObject(Format("SetPixels32 failed: array of size %d cannot contain %dx%d area", length, blockWidth, blockHeight),
                          &texture);
        return;
    }
    // The length is passed besides the block size, as an array longer than the area is allowed.
    texture.SetPixels32(x, y, blockWidth, blockHeight, ScriptingArrayData<ColorRGBA32>(colors), length, miplevel);
}

// Decodes an image file held in memory into this texture. The readable flag is not required,
// because the old pixels are not handed to the script.
uint8_t Texture2D_LoadImage(MonoObject* self, MonoArray* data, uint8_t markNonReadable)
{
    Texture2D& texture = TextureSelf<Texture2D>(self);
    // The format is read before the load, while it is still the one the texture had when the
    // script called.
    const TextureFormat format = texture.GetTextureFormat();
    // A texture already in one of these DXT formats passes 2 and any other format passes 0, so a
    // DXT1 texture gets 2 and an uncompressed one 0.
    const int compression = (format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5) ? 2 : 0;
    return LoadMemoryImageIntoTexture(texture, ScriptingArrayData<uint8_t>(data), static_cast<size_t>(ScriptingArrayLength(data)),
                                      compression, markNonReadable != 0);
}

// The length comes from the managed array itself, so the byte count always matches the storage
// behind the pointer.
void Texture2D_LoadRawTextureData_ImplArray(MonoObject* self, MonoArray* data)
{
    Texture2D& texture = ReadableTexture<Texture2D>(self);
    LoadRawTextureBytes(texture, ScriptingArrayData<uint8_t>(data), ScriptingArrayLength(data));
}

// Here the size is the script's word: the block behind data must really hold size bytes, as
// nothing on this side can measure it. Null pointers and sizes of zero or less are turned away in
// LoadRawTextureBytes.
void Texture2D_LoadRawTextureData_ImplPointer(MonoObject* self, void* data, int32_t size)
{
    Texture2D& texture = ReadableTexture<Texture2D>(self);
    LoadRawTextureBytes(texture, data, size);
}

// The CPU image bytes, readable or not; a texture without them answers a zero-filled array of the
// image's size (with an error when it is not readable).
MonoArray* Texture2D_GetRawTextureData(MonoObject* self)
{
    Texture2D& texture = TextureSelf<Texture2D>(self);
    const SharedTextureData* data = texture.GetSharedData();
    // Without shared data the size is 0 and the answer is an empty array.
    const size_t size = data != nullptr ? static_cast<size_t>(texture.GetRawImageDataSize()) : 0;
    if (data != nullptr && data->HasData())
        return NewTextureBytes(data->GetData(), size);
    // The log is limited to unreadable textures; a readable one that merely has no data gets its
    // array without a message.
    if (!texture.GetIsReadable())
        DebugStringToFile("Texture needs to be marked as Read/Write to be able to GetRawTextureData in player", 0, "", __LINE__,
                          kLogModeError, texture.GetInstanceID());
    return NewTextureBytes(nullptr, size);
}

MonoArray* Texture2D_GetPixels(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t miplevel)
{
    Texture2D& texture = ReadableTexture<Texture2D>(self);
    // Negative sizes and an area past 32 bits give no array.
    if (blockWidth < 0 || blockHeight < 0)
        return nullptr;
    // Formed in 64 bits so that the INT_MAX test sees the true value: 50000 x 50000 is 2500000000,
    // above 2147483647, and the call answers null.
    const int64_t area = static_cast<int64_t>(blockWidth) * static_cast<int64_t>(blockHeight);
    if (blockWidth != 0 && area > INT_MAX)
        return nullptr;
    // The array is sized by the requested block, not by the mip level. A block with a zero side
    // gives an empty array.
    MonoArray* colors = NewTextureColors(static_cast<size_t>(area));
    if (colors == nullptr)
        return nullptr;  // no room for the array: nothing to fill
    // Position and level are not checked on this side; GetPixels gets them as the script gave
    // them.
    texture.GetPixels(x, y, blockWidth, blockHeight, miplevel, ScriptingArrayData<ColorRGBAf>(colors), 0);
    return colors;
}

// Reads a whole mip level. Unlike Texture2D_GetPixels it rejects a bad level itself, with a logged
// error and a null result.
MonoArray* Texture2D_GetPixels32(MonoObject* self, int32_t miplevel)
{
    Texture2D& texture = ReadableTexture<Texture2D>(self);
    const int mips = texture.CountDataMipmaps();
    if (miplevel < 0 || miplevel >= mips)
    {
        ErrorStringObject(Format("GetPixels32 failed: invalid miplevel, must be between 0 and %d", mips), &texture);
        return nullptr;
    }
    // Each side at least the format's block multiple.
    const int multiple = GetTextureFormatSizeMultiple(texture.GetTextureFormat());
    // The mask keeps the shift count within 0 to 31, where shifting a 32-bit int is defined.
    const int shift = miplevel & 31;
    // Small levels of block formats still occupy a full block. With a multiple of 4, a 16x16
    // texture at mip 3 has sides 16 >> 3 = 2, raised to 4, so 16 colours are allocated instead of
    // 4.
    const int64_t count = static_cast<int64_t>(std::max(texture.GetDataWidth() >> shift, multiple)) *
                          static_cast<int64_t>(std::max(texture.GetDataHeight() >> shift, multiple));
    MonoArray* colors = NewTextureColors32(static_cast<size_t>(count));
    if (colors == nullptr)
        return nullptr;  // no room for the array: nothing to fill
    // The count passed is the one the array was made with; the two must stay equal, as it is the
    // only bound the native call receives.
    texture.GetPixels32(miplevel, ScriptingArrayData<ColorRGBA32>(colors), static_cast<int>(count));
    return colors;
}

void Texture2D_Apply(MonoObject* self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    ReadableTexture<Texture2D>(self).Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}

// Replaces size, format and mip choice together. The readable flag is not asked for here, while
// the width and height version below does require it.
uint8_t Texture2D_Resize(MonoObject* self, int32_t width, int32_t height, int32_t format, uint8_t hasMipMap)
{
    return TextureSelf<Texture2D>(self).ResizeWithFormat(width, height, format, hasMipMap ? Texture2D::kMipmapMask : Texture2D::kNoMipmap);
}

uint8_t Texture2D_Internal_ResizeWH(MonoObject* self, int32_t width, int32_t height)
{
    Texture2D& texture = ReadableTexture<Texture2D>(self);
    // Keeps the current format, and masks the stored init flags so that just the mipmap choice
    // carries over to the resized image.
    return texture.ResizeWithFormat(width, height, texture.GetTextureFormat(), texture.GetInitFlags() & Texture2D::kMipmapMask);
}

void Texture2D_INTERNAL_CALL_Compress(MonoObject* self, uint8_t highQuality) { TextureSelf<Texture2D>(self).Compress(highQuality != 0); }

// Packs the textures into this one; elements that are not readable are packed as missing.
MonoArray* Texture2D_PackTextures(MonoObject* self, MonoArray* textures, int32_t padding, int32_t maximumAtlasSize,
                                  uint8_t makeNoLongerReadable)
{
    // The atlas itself is not tested for readability here; that test applies to the source
    // textures in the loop.
    Texture2D& atlas = TextureSelf<Texture2D>(self);
    const int count = ScriptingArrayLength(textures);
    // Starts out all null with one slot for each managed element, so indices stay aligned and a
    // skipped texture does not shift the ones after it.
    std::vector<Texture2D*> natives(static_cast<size_t>(count), nullptr);
    for (int i = 0; i < count; ++i)
    {
        Texture2D* texture = NativeArgumentOf<Texture2D>(static_cast<MonoObject*>(scripting_array_get_pointer(textures, i)));
        // Null elements stay null without a message; an unreadable one is reported and then
        // treated the same way, so one bad texture does not stop the packing.
        if (texture != nullptr && !texture->GetIsReadable())
        {
            ErrorStringObject("Texture atlas needs textures to have Readable flag set!", texture);
            texture = nullptr;
        }
        natives[static_cast<size_t>(i)] = texture;
    }
    // Allocated before packing because the packer writes its rectangles directly into the managed
    // storage; entry i belongs to textures[i]. If packing fails the array is dropped and the
    // script gets null.
    MonoArray* rects = scripting_array_new(GetCommonScriptingClasses().rect, sizeof(Rectf), static_cast<size_t>(count));
    const bool packed = PackTextureAtlasSimple(&atlas, maximumAtlasSize, count, natives.data(), ScriptingArrayData<Rectf>(rects),
                                               padding, true, makeNoLongerReadable != 0);
    return packed ? rects : nullptr;
}

void Texture2D_INTERNAL_CALL_ReadPixels(MonoObject* self, Rectf* source, int32_t destX, int32_t destY, uint8_t recalculateMipMaps)
{
    // Readability is tested ahead of the screen permission, so an unreadable texture raises its
    // own exception even when screen reads are disallowed.
    Texture2D& texture = ReadableTexture<Texture2D>(self);
    if (!Texture2D::GetScreenReadAllowed())
        Scripting::RaiseSecurityException("Reading from the screen is not allowed when you have used a downloaded texture without proper "
                                          "crossdomain.xml authorization");
    GfxDevice* device = GetGfxDevice();
    // The flip follows the device's projection convention; without a device it is false and the
    // read is still attempted.
    const bool flip = device != nullptr && device->GetInvertProjectionMatrix();
    // A NaN or huge rectangle is held to the int range; ReadPixels then refuses what lies outside.
    texture.ReadPixels(0, ClampedFloatToInt<int>(source->x), ClampedFloatToInt<int>(source->y), ClampedFloatToInt<int>(source->width),
                       ClampedFloatToInt<int>(source->height), destX, destY, flip, recalculateMipMaps != 0);
}

MonoArray* Texture2D_EncodeToPNG(MonoObject* self)
{
    Texture2D& texture = ReadableTexture<Texture2D>(self);
    // The encoder fills a temporary native buffer that ends with this call, so the bytes are
    // copied into a managed array before returning. A failed encode gives null rather than an
    // empty array.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!texture.EncodeToPNG(bytes))
        return nullptr;
    return NewTextureBytes(bytes.data(), bytes.size());
}

MonoArray* Texture2D_EncodeToJPG(MonoObject* self, int32_t quality)
{
    Texture2D& texture = ReadableTexture<Texture2D>(self);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Quality is held to 0 to 100 before the encoder sees it: 150 becomes 100 and -5 becomes 0.
    if (!texture.EncodeToJPG(bytes, std::min(std::max(quality, 0), 100)))
        return nullptr;
    return NewTextureBytes(bytes.data(), bytes.size());
}

// --- Cubemap ---
void Cubemap_INTERNAL_CALL_SetPixel(MonoObject* self, int32_t face, int32_t x, int32_t y, ColorRGBAf* color)
{
    ReadableTexture<Cubemap>(self).SetPixel(face, x, y, *color);
}
void Cubemap_INTERNAL_CALL_GetPixel(MonoObject* self, int32_t face, int32_t x, int32_t y, ColorRGBAf* value)
{
    *value = ReadableTexture<Cubemap>(self).GetPixel(face, x, y);
}

// Reads one whole face at one level. The face is not checked here and goes to the native call as
// given.
MonoArray* Cubemap_GetPixels(MonoObject* self, int32_t face, int32_t miplevel)
{
    Cubemap& cube = ReadableTexture<Cubemap>(self);
    // Faces are square, so the width serves for both sides: 64 at mip 3 gives 8 and an array of 64
    // colours. An impossible level such as 40 gives side 1, hence a one-element array.
    const int side = TextureMipSide(cube.GetDataWidth(), miplevel);
    MonoArray* colors = NewTextureColors(static_cast<size_t>(side) * static_cast<size_t>(side));
    if (colors == nullptr)
        return nullptr;  // no room for the array: nothing to fill
    cube.GetPixels(0, 0, side, side, miplevel, ScriptingArrayData<ColorRGBAf>(colors), face);
    return colors;
}

void Cubemap_SetPixels(MonoObject* self, MonoArray* colors, int32_t face, int32_t miplevel)
{
    Cubemap& cube = ReadableTexture<Cubemap>(self);
    const int side = TextureMipSide(cube.GetDataWidth(), miplevel);
    // The block is always the full face at that level. The array's real length goes along for the
    // native size check, since the script may pass any length.
    cube.SetPixels(0, 0, side, side, ScriptingArrayLength(colors), ScriptingArrayData<ColorRGBAf>(colors), miplevel, face);
}

void Cubemap_Apply(MonoObject* self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    Cubemap& cube = ReadableTexture<Cubemap>(self);
    // The flags change before the upload below, so the upload already runs with the texture marked
    // unreadable. The readability test at the top has passed by then, so this call is not stopped
    // by its own change.
    if (makeNoLongerReadable)
    {
        cube.SetIsReadable(false);
        cube.SetIsUnreloadable(true);
    }
    if (updateMipmaps)
        cube.UpdateImageData();
    else
        cube.UpdateImageDataDontTouchMipmap();
}

// Shares the creation path of the 2D texture but stores no colour space of its own.
void Cubemap_Internal_Create(MonoObject* mono, int32_t size, int32_t format, uint8_t mipmap)
{
    CreateTextureForScript<Cubemap>(mono, "Failed to create texture because of invalid parameters.", [&](Cubemap& cube) {
        // One size fills both sides, which keeps the faces square. The 6 is the image count, one
        // for each face, where Texture2D passes 1; the final 0 means no existing native texture is
        // wrapped.
        return cube.InitTexture(size, size, format, mipmap ? Texture2D::kMipmapMask : Texture2D::kNoMipmap, 6, -1, 0);
    });
}

void Cubemap_SmoothEdges(MonoObject* self, int32_t width) { TextureSelf<Cubemap>(self).SmoothEdges(width); }

// --- Texture3D ---
int32_t Texture3D_get_depth(MonoObject* self) { return TextureSelf<Texture3D>(self).GetTextureLayerCount(); }
int32_t Texture3D_get_format(MonoObject* self) { return TextureSelf<Texture3D>(self).GetTextureFormat(); }

MonoArray* Texture3D_GetPixels(MonoObject* self, int32_t miplevel)
{
    Texture3D& texture = ReadableTexture<Texture3D>(self);
    // Covers all depth slices of the level, so a 16x16x16 volume at mip 1 gives 8 * 8 * 8 = 512
    // colours.
    MonoArray* colors = NewTextureColors(VolumeMipTexelCount(texture, miplevel));
    if (colors == nullptr)
        return nullptr;  // no room for the array: nothing to fill
    // No length is passed here, so the array must already have the size the native read expects;
    // VolumeMipTexelCount has to keep agreeing with it.
    texture.GetPixels(ScriptingArrayData<ColorRGBAf>(colors), miplevel);
    return colors;
}

MonoArray* Texture3D_GetPixels32(MonoObject* self, int32_t miplevel)
{
    Texture3D& texture = ReadableTexture<Texture3D>(self);
    MonoArray* colors = NewTextureColors32(VolumeMipTexelCount(texture, miplevel));
    if (colors == nullptr)
        return nullptr;  // no room for the array: nothing to fill
    // As in Texture3D_GetPixels, the native call gets no length and depends on the count computed
    // above.
    texture.GetPixels32(ScriptingArrayData<ColorRGBA32>(colors), miplevel);
    return colors;
}

void Texture3D_SetPixels(MonoObject* self, MonoArray* colors, int32_t miplevel)
{
    // The length precedes the data in the volume calls, and the whole level is written at once,
    // with no block position.
    ReadableTexture<Texture3D>(self).SetPixels(ScriptingArrayLength(colors), ScriptingArrayData<ColorRGBAf>(colors), miplevel);
}

void Texture3D_SetPixels32(MonoObject* self, MonoArray* colors, int32_t miplevel)
{
    ReadableTexture<Texture3D>(self).SetPixels32(ScriptingArrayLength(colors), ScriptingArrayData<ColorRGBA32>(colors), miplevel);
}

void Texture3D_Apply(MonoObject* self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    Texture3D& texture = ReadableTexture<Texture3D>(self);
    // The mark is set before Apply so that the upload takes place with it in force; the order
    // matches Cubemap_Apply.
    if (makeNoLongerReadable)
        texture.SetMadeUnreadable();
    texture.Apply(updateMipmaps != 0);
}

void Texture3D_Internal_Create(MonoObject* mono, int32_t width, int32_t height, int32_t depth, int32_t format, uint8_t mipmap)
{
    // Volumes take the mipmap choice as a plain bool instead of the flag mask used by Texture2D
    // and Cubemap.
    CreateTextureForScript<Texture3D>(mono, "Failed to create texture because of invalid parameters.",
                               [&](Texture3D& texture) { return texture.InitTexture(width, height, depth, format, mipmap != 0); });
}

// --- Texture2DArray ---
int32_t Texture2DArray_get_depth(MonoObject* self) { return TextureSelf<Texture2DArray>(self).GetTextureLayerCount(); }
int32_t Texture2DArray_get_format(MonoObject* self) { return TextureSelf<Texture2DArray>(self).GetTextureFormat(); }

// Follows the order of Texture3D_Apply: readability test, then the unreadable mark, then the
// upload.
void Texture2DArray_Apply(MonoObject* self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    Texture2DArray& texture = ReadableTexture<Texture2DArray>(self);
    if (makeNoLongerReadable)
        texture.SetMadeUnreadable();
    texture.Apply(updateMipmaps != 0);
}

void Texture2DArray_Internal_Create(MonoObject* mono, int32_t width, int32_t height, int32_t depth, int32_t format, uint8_t mipmap,
                                    uint8_t linear)
{
    CreateTextureForScript<Texture2DArray>(mono, "Failed to create 2D array texture because of invalid parameters.",
                                    [&](Texture2DArray& texture) {
                                        // The early false skips the colour space and sends the
                                        // helper down its destroy and raise path.
                                        if (!texture.InitTexture(width, height, depth, format, mipmap != 0))
                                            return false;
                                        texture.SetStoredColorSpace(ScriptTextureColorSpace(linear != 0));
                                        return true;
                                    });
}

void Texture2DArray_SetPixels(MonoObject* self, MonoArray* colors, int32_t arrayElement, int32_t miplevel)
{
    // Writes one slice at one level; neither index is checked here, and the array length goes
    // along for the native side.
    ReadableTexture<Texture2DArray>(self).SetPixels(ScriptingArrayLength(colors), ScriptingArrayData<ColorRGBAf>(colors), arrayElement,
                                              miplevel);
}

void Texture2DArray_SetPixels32(MonoObject* self, MonoArray* colors, int32_t arrayElement, int32_t miplevel)
{
    ReadableTexture<Texture2DArray>(self).SetPixels32(ScriptingArrayLength(colors), ScriptingArrayData<ColorRGBA32>(colors), arrayElement,
                                                miplevel);
}

MonoArray* Texture2DArray_GetPixels(MonoObject* self, int32_t arrayElement, int32_t miplevel)
{
    Texture2DArray& texture = ReadableTexture<Texture2DArray>(self);
    // Counts a single slice, so the depth does not enter and, unlike a volume's, never shrinks
    // with the level: 64x32 at mip 2 gives 16 * 8 = 128 colours whatever the number of slices.
    const size_t count =
        static_cast<size_t>(TextureMipSide(texture.GetDataWidth(), miplevel)) * static_cast<size_t>(TextureMipSide(texture.GetDataHeight(), miplevel));
    MonoArray* colors = NewTextureColors(count);
    if (colors == nullptr)
        return nullptr;  // no room for the array: nothing to fill
    texture.GetPixels(static_cast<int>(count), ScriptingArrayData<ColorRGBAf>(colors), arrayElement, miplevel);
    return colors;
}

MonoArray* Texture2DArray_GetPixels32(MonoObject* self, int32_t arrayElement, int32_t miplevel)
{
    Texture2DArray& texture = ReadableTexture<Texture2DArray>(self);
    // The same count as in Texture2DArray_GetPixels; only the element type of the array differs.
    const size_t count =
        static_cast<size_t>(TextureMipSide(texture.GetDataWidth(), miplevel)) * static_cast<size_t>(TextureMipSide(texture.GetDataHeight(), miplevel));
    MonoArray* colors = NewTextureColors32(count);
    if (colors == nullptr)
        return nullptr;  // no room for the array: nothing to fill
    texture.GetPixels32(static_cast<int>(count), ScriptingArrayData<ColorRGBA32>(colors), arrayElement, miplevel);
    return colors;
}

// --- SparseTexture ---
int32_t SparseTexture_get_tileWidth(MonoObject* self) { return TextureSelf<SparseTexture>(self).GetTileWidth(); }
int32_t SparseTexture_get_tileHeight(MonoObject* self) { return TextureSelf<SparseTexture>(self).GetTileHeight(); }
uint8_t SparseTexture_get_isCreated(MonoObject* self) { return TextureSelf<SparseTexture>(self).IsInitialized(); }

void SparseTexture_Internal_Create(MonoObject* mono, int32_t width, int32_t height, int32_t format, int32_t mipCount, uint8_t linear)
{
    // Colour space goes into InitTexture here instead of being stored afterwards. The closing true
    // makes a failed sparse texture go through AwakeFromLoad before it is destroyed.
    CreateTextureForScript<SparseTexture>(
        mono, "Failed to create sparse texture because of invalid parameters.",
        [&](SparseTexture& texture) { return texture.InitTexture(width, height, format, mipCount, linear != 0); }, true);
}

void SparseTexture_UpdateTile(MonoObject* self, int32_t tileX, int32_t tileY, int32_t miplevel, MonoArray* data)
{
    // The length counts colours, not bytes. The readable flag is not asked for, as tiles are
    // written and no pixels are read back.
    TextureSelf<SparseTexture>(self).UploadTileColor32(tileX, tileY, miplevel, ScriptingArrayData<ColorRGBA32>(data), ScriptingArrayLength(data));
}

void SparseTexture_UpdateTileRaw(MonoObject* self, int32_t tileX, int32_t tileY, int32_t miplevel, MonoArray* data)
{
    // Takes data as raw bytes, so here the length is a byte count, unlike in
    // SparseTexture_UpdateTile.
    TextureSelf<SparseTexture>(self).UploadTile(tileX, tileY, miplevel, ScriptingArrayData<uint8_t>(data), ScriptingArrayLength(data));
}

void SparseTexture_UnloadTile(MonoObject* self, int32_t tileX, int32_t tileY, int32_t miplevel)
{
    // Unloading is an upload with null data and length 0, through the same native call as the raw
    // update.
    TextureSelf<SparseTexture>(self).UploadTile(tileX, tileY, miplevel, nullptr, 0);
}
}
