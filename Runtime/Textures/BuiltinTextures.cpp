/*
 * Generates the engine's small standard textures from per-texel functions and publishes them for
 * the rest of the runtime. CreateBuiltinTextures fills one static set: each helper makes an
 * object, sizes it, runs a generator over its pixels and uploads the result. The textures are then
 * handed on as a default ID and property record for each texture dimension and as numbered texture
 * parameters of the graphics device. The getters read the same set, so they give null or 0 before
 * creation and after ForgetBuiltinTextures, which also allows the set to be built again.
 */
#include "Textures/BuiltinTextures.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Random/Rand.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorSpaceConversion.h"
#include "Objects/BaseClasses/Object.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Textures/Cubemap.h"
#include "Textures/Texture2D.h"
#include "Textures/VolumeTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const int kBuiltinHideFlags = 61;
// Sizes the per-dimension tables and bounds their lookups, so valid dimensions are 0 to 6.
const int kDimensionCount = 7;

struct BuiltinTextureSet
{
    bool created = false;
    Texture2D* normalMap = nullptr;
    Texture2D* white = nullptr;
    Texture2D* black = nullptr;
    Texture2D* randomRotation = nullptr;
    Texture2D* red = nullptr;
    Texture2D* grey = nullptr;
    Texture2D* grayscaleRamp = nullptr;
    Texture2D* halo = nullptr;
    Texture2D* attenuation = nullptr;
    Cubemap* blackCube = nullptr;
    Texture2D* default2D = nullptr;
    Texture3D* default3D = nullptr;
    Texture2DArray* default2DArray = nullptr;
    Cubemap* defaultCube = nullptr;
    Texture2D* ditherMask2D = nullptr;
    Texture3D* ditherMask3D = nullptr;
    Texture2D* nhxRoughness = nullptr;
    // Entries without a texture stay 0, for example 3D when the device lacks 3D textures.
    TextureID defaultIDs[kDimensionCount] = {};
    TexturePropertySlot defaultTexEnvs[kDimensionCount];
};

BuiltinTextureSet& Builtins()
{
    // Constructed on first use, so a getter called early finds an empty set whatever the order of
    // static initialisation.
    static BuiltinTextureSet set;
    return set;
}

// Each built-in object: an id at once, reset, awoken as made by code, hidden and never saved.
template<class T>
T* NewBuiltinObject(const char* name)
{
    T* texture = NewObject<T>();
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kBuiltinHideFlags);
    if (name != nullptr)
        texture->SetName(name);
    return texture;
}

void WrapClamp(Texture& texture)
{
    texture.GetSettings().m_WrapMode = 1;
    texture.ApplySettings();
}

// The pixel loop: rows first, the address advancing by the format's bytes per pixel.
void FillTexels(uint8_t* data, int width, int height, int depth, TextureFormat format, BuiltinTexelGenerator generator)
{
    // The pointer only moves forward, so the pixels must be tightly packed, with no padding
    // between rows or slices: in a 16 x 16 RGBA32 image texel (3, 2) lies at byte (2 * 16 + 3) * 4
    // = 140. The visiting order also matters to generators that keep state, such as RotationTexel.
    const int bytes = GetBytesFromTextureFormat(format);
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, data += bytes)
                generator(data, x, y, z, width, height);
}

enum UploadKind
{
    kDontTouchMipmap,
    kRebuildMipmaps
};

Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, TextureFormat format, bool mipmaps,
                                  TextureColorSpace colorSpace, BuiltinTexelGenerator generator, UploadKind upload,
                                  bool setColorSpace = true)
{
    // The generator writes image 0 only from its first byte, which is the full-size mip. A texture
    // with mipmaps therefore needs kRebuildMipmaps, or its smaller levels would not come from the
    // generated pixels. With setColorSpace false the colour space argument is ignored and the
    // stored value stays as initialisation left it.
    Texture2D* texture = NewBuiltinObject<Texture2D>(name);
    texture->InitTexture(width, height, format, mipmaps ? Texture2D::kMipmapMask : 0, 1, -1, 0);
    if (setColorSpace)
        texture->SetStoredColorSpaceNoDirtyNoApply(colorSpace);
    texture->GetSettings().m_Aniso = 0;
    if (uint8_t* data = texture->GetImageData(0))
        FillTexels(data, width, height, 1, format, generator);
    if (upload == kRebuildMipmaps)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

void Write4(uint8_t* texel, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    texel[0] = r;
    texel[1] = g;
    texel[2] = b;
    texel[3] = a;
}

// The usual packing of a normal, n * 0.5 + 0.5, turns the unbent normal (0, 0, 1) into about (127,
// 127, 255).
void NormalTexel(uint8_t* t, int, int, int, int, int) { Write4(t, 127, 127, 255, 127); }
void WhiteTexel(uint8_t* t, int, int, int, int, int) { Write4(t, 255, 255, 255, 255); }
void BlackTexel(uint8_t* t, int, int, int, int, int) { Write4(t, 0, 0, 0, 0); }
// Alpha is 0 here as in BlackTexel; only the white texel is opaque among the plain colours with
// full channels.
void RedTexel(uint8_t* t, int, int, int, int, int) { Write4(t, 255, 0, 0, 0); }
void GreyTexel(uint8_t* t, int, int, int, int, int) { Write4(t, 127, 127, 127, 127); }
void MidGreyTexel(uint8_t* t, int, int, int, int, int) { Write4(t, 128, 128, 128, 128); }
// The cast keeps the low 8 bits of x, so the ramp needs a width of at most 256; at exactly 256
// each value from 0 to 255 appears once per row.
void RampTexel(uint8_t* t, int x, int, int, int, int) { Write4(t, uint8_t(x), uint8_t(x), uint8_t(x), uint8_t(x)); }

uint8_t UnitToByte(float value)
{
    // Clamping comes before the conversion because a float outside the byte range has no defined
    // result. Adding 0.5 rounds to nearest: 0.5 becomes 128.
    return static_cast<uint8_t>(std::min(std::max(value, 0.0f), 1.0f) * 255.0f + 0.5f);
}

// Lives outside RotationTexel because a generator receives only coordinates. CreateBuiltinTextures
// seeds it just before use, so the same texels come out on each build.
Rand gRotationRandom;

void RotationTexel(uint8_t* t, int, int, int, int, int)
{
    // Each texel holds a 2 x 2 rotation matrix (cos, -sin, sin, cos), with -1..1 mapped to 0..1 so
    // that it fits in bytes; a reader undoes this with v * 2 - 1. An angle of 0 gives 255, 128,
    // 128, 255.
    const float angle = Rand::GetFloatFromInt(gRotationRandom.Get()) * 6.2831855f;
    const float c = std::cos(angle) * 0.5f + 0.5f;
    const float s = std::sin(angle) * 0.5f;
    Write4(t, UnitToByte(c), UnitToByte(0.5f - s), UnitToByte(s + 0.5f), UnitToByte(c));
}

void HaloTexel(uint8_t* t, int x, int y, int, int width, int height)
{
    // Both sizes must be at least 2, since the halves are divisors. The half-texel shift puts the
    // centre between the middle texels: at width 64, x = 31 and x = 32 give -0.0156 and +0.0156.
    const int halfW = width / 2, halfH = height / 2;
    const float dx = (float(x) - float(halfW) + 0.5f) / float(halfW);
    const float dy = (float(y) - float(halfH) + 0.5f) / float(halfH);
    // This is the squared distance, so no root is taken. The limit of 1 makes everything outside
    // the inscribed circle 0 instead of negative.
    const float d = std::min(dx * dx + dy * dy, 1.0f);
    *t = static_cast<uint8_t>((1.0f - d) * 255.0f + 0.5f);
}

// A value in 0..1 as a 16-bit or 8-bit texel, rounded (a negative sum rounds down).
int EncodeUnit(float value, bool sixteenBit)
{
    float sum = value * (sixteenBit ? 65535.0f : 255.0f) + 0.5f;
    // The cast truncates toward zero, so taking off almost 1 first turns it into a floor: -0.25
    // becomes about -1.25 and then -1. Nothing clamps the value here; callers must stay within
    // 0..1, or StoreUnit's narrowing drops the high bits.
    if (sum < 0.0f)
        sum -= 0.99999994f;
    return static_cast<int>(sum);
}

void StoreUnit(uint8_t* t, float value, bool sixteenBit)
{
    const int encoded = EncodeUnit(value, sixteenBit);
    if (sixteenBit)
    {
        // Copied as bytes because the texel pointer need not be aligned for a 16-bit store; the
        // value lands in the machine's own byte order.
        const uint16_t v = static_cast<uint16_t>(encoded);
        std::memcpy(t, &v, 2);
    }
    else
        *t = static_cast<uint8_t>(encoded);
}

void Attenuation16Texel(uint8_t* t, int x, int, int, int width, int)
{
    // Dividing by width, not width - 1, keeps u below 1. The last of 1024 texels has u = 0.999 and
    // an attenuation near 0.0001, which is 7 in 16 bits but 0 in 8 bits.
    StoreUnit(t, CalculateLightAttenuation(float(x) / float(width)), true);
}
void Attenuation8Texel(uint8_t* t, int x, int, int, int width, int)
{
    StoreUnit(t, CalculateLightAttenuation(float(x) / float(width)), false);
}

float SpecularLookup(int x, int y, int width, int height)
{
    // Subtracting half a row keeps r below 1: with 64 rows it runs from 0 to 63 / 63.5 = 0.992.
    const float r = float(y) / (float(height) - 0.5f);
    // Base-2 logarithm. The scale and offset hold its argument between 0.03 and 0.998, so the
    // result is finite and never 0, which the division on the next line relies on.
    const float lg = std::log((1.0f - r) * 0.968f + 0.03f) / 0.6931472f;
    const float q = 10.0f / lg;
    // The specular exponent falls from about 3 million in row 0 to about 1.1 in the last of 64
    // rows.
    const float n = q * q * 0.25f;
    // The column stands for the fourth power of the base, which spends more columns on bases near
    // 1, where high exponents change fastest. A base of 0.9 lies at 0.656, near column 167 of 256.
    // The width must be above 1.
    const float p = std::pow(std::pow(float(x) / float(width - 1), 0.25f), n);
    // (n + 2) / 2π is the normalisation factor of the lobe. Dividing by 16^2.2, about 446, brings
    // large peaks down; what still exceeds 1 is cut off before the gamma conversion.
    float v = (p * ((n + 2.0f) / 6.2831855f)) / std::pow(16.0f, 2.2f);
    v = LinearToGammaSpace(std::min(std::max(v, 0.0f), 1.0f));
    // In the sharpest rows the last column would otherwise stay at full brightness, because 1 to
    // any power is 1. The factor fades it out toward row 0: of 64 rows, 0 to 3 are affected, row 0
    // becoming 0 and row 1 keeping about 0.31.
    if (r <= 0.05f && x >= width - 1)
        v *= r / 0.05f;
    return v;
}

void Specular16Texel(uint8_t* t, int x, int y, int, int width, int height)
{
    StoreUnit(t, SpecularLookup(x, y, width, height), true);
}
void Specular8Texel(uint8_t* t, int x, int y, int, int width, int height)
{
    StoreUnit(t, SpecularLookup(x, y, width, height), false);
}

// 16 tiles of 4 x 4 along y (the 3D mask: slice = tile): tile i < 8 lights the pixels whose
// threshold is below i, tile 15 - i those at or above i.
const uint8_t kDitherThresholds[4][4] = {{0, 9, 3, 9}, {9, 4, 9, 7}, {2, 9, 1, 9}, {9, 6, 9, 5}};

// Thresholds 0 to 7 occur once each and 9 fills the other eight cells, so tiles 0 to 7 light 0 to
// 7 pixels and tiles 8 to 15 light 9 to 16. Tile 3 lights the cells holding 0, 1 and 2; tile 8
// lights the 7 and all the nines. No tile lights exactly 8.
uint8_t DitherValue(int x, int row, int tile)
{
    const int threshold = kDitherThresholds[row][x];
    if (tile < 8)
        return threshold < tile ? 255 : 0;
    return threshold >= 15 - tile ? 255 : 0;
}

// The 2D mask stacks the tiles vertically, so y = 22 is row 2 of tile 5.
void Dither2DTexel(uint8_t* t, int x, int y, int, int, int) { *t = DitherValue(x, y % 4, y / 4); }
void Dither3DTexel(uint8_t* t, int x, int y, int z, int, int) { *t = DitherValue(x, y, z); }

void SetDeviceTexEnv(GfxDevice* device, int index, const Texture* texture)
{
    if (device == nullptr)
        return;
    BuiltinTexEnvValue& value = device->GetBuiltinParamValues().GetTexEnvParam(index);
    // A missing texture is recorded as ID 0 with no dimension, which is how the 3D dither mask's
    // entry ends up on devices without 3D textures.
    value.textureID = texture ? texture->GetTextureID() : 0;
    value.dim = texture ? texture->GetDimension() : kTexDimNone;
}

// Used for the dither masks, whose texels are on or off: blending would produce in-between values
// and mix neighbouring tiles.
void PointFilterNoAniso(Texture& texture)
{
    texture.GetSettings().m_FilterMode = 0;
    texture.GetSettings().m_Aniso = 0;
    texture.ApplySettings();
}
}  // namespace

float CalculateLightAttenuation(float u)
{
    // An inverse falloff that is still 1 / 17 at u = 0.64, so a linear fade from there brings it
    // to 0 at u = 1. At u = 0.82 the fade is one half: 1 / 21.5 * 0.5 = 0.023. Past 1 the fade
    // would turn negative, hence the final cut to 0.
    float attenuation = 1.0f / (1.0f + 25.0f * u);
    if (u >= 0.64f)
        attenuation *= 1.0f - (u - 0.64f) / 0.36f;
    if (u > 1.0f)
        attenuation = 0.0f;
    return attenuation;
}

Cubemap* CreateBuiltinCubemap(const char* name, int size, TextureFormat format, BuiltinTexelGenerator generator,
                              TextureColorSpace colorSpace)
{
    Cubemap* cube = NewBuiltinObject<Cubemap>(nullptr);
    cube->InitTexture(size, size, format, 0, 6, -1, 0);
    cube->SetStoredColorSpaceNoDirtyNoApply(colorSpace);
    if (name != nullptr)
        cube->SetName(name);
    // Each face is a separate image and is filled on its own with z = 0, so a generator cannot
    // tell the faces apart.
    for (int face = 0; face < 6; ++face)
        if (uint8_t* data = cube->GetImageData(face))
            FillTexels(data, size, size, 1, format, generator);
    cube->UpdateImageDataDontTouchMipmap();
    WrapClamp(*cube);
    return cube;
}

Texture3D* CreateBuiltinTexture3D(const char* name, int width, int height, int depth, TextureFormat format,
                                  BuiltinTexelGenerator generator, TextureColorSpace colorSpace)
{
    Texture3D* texture = NewBuiltinObject<Texture3D>(name);
    texture->InitTexture(width, height, depth, format, false);
    texture->SetStoredColorSpaceNoDirtyNoApply(colorSpace);
    // The slices lie back to back in one block, so a single pass fills them all and the
    // generator's z is the slice. The pixels have to be in place before Apply.
    if (texture->GetData() != nullptr)
        FillTexels(const_cast<uint8_t*>(texture->GetData()), width, height, depth, format, generator);
    texture->Apply(false);
    return texture;
}

Texture2DArray* CreateBuiltinTexture2DArray(const char* name, int width, int height, int depth, TextureFormat format,
                                            BuiltinTexelGenerator generator, TextureColorSpace colorSpace)
{
    Texture2DArray* texture = NewBuiltinObject<Texture2DArray>(name);
    texture->InitTexture(width, height, depth, format, false);
    texture->SetStoredColorSpaceNoDirtyNoApply(colorSpace);
    // Filled like the 3D texture, with z as the array layer.
    if (texture->GetData() != nullptr)
        FillTexels(const_cast<uint8_t*>(texture->GetData()), width, height, depth, format, generator);
    texture->Apply(false);
    return texture;
}

void CreateBuiltinTextures()
{
    BuiltinTextureSet& b = Builtins();
    // Repeated calls do nothing until ForgetBuiltinTextures clears the flag.
    if (b.created)
        return;
    b.created = true;
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const bool r16 = caps.supportsTextureFormat[kTexFormatR16];
    // The attenuation and roughness tables use 16 bits where the device can, since their low
    // values vanish in 8; the generators chosen below must match this texel size.
    const TextureFormat lookupFormat = r16 ? kTexFormatR16 : kTexFormatAlpha8;

    b.normalMap = CreateBuiltinTexture2D("QorvaNormalMap", 4, 4, kTexFormatRGBA32, false, 0, NormalTexel, kDontTouchMipmap);
    b.white = CreateBuiltinTexture2D("QorvaWhite", 4, 4, kTexFormatRGBA32, false, 1, WhiteTexel, kDontTouchMipmap);
    b.black = CreateBuiltinTexture2D("QorvaBlack", 4, 4, kTexFormatRGBA32, false, 1, BlackTexel, kDontTouchMipmap);
    // Must precede the rotation texture, whose generator draws from this stream.
    gRotationRandom.SetSeed(0);
    b.randomRotation =
        CreateBuiltinTexture2D("QorvaRandomRotation", 16, 16, kTexFormatRGBA32, false, 0, RotationTexel, kDontTouchMipmap);
    b.red = CreateBuiltinTexture2D("QorvaRed", 4, 4, kTexFormatRGBA32, true, 1, RedTexel, kRebuildMipmaps);
    b.grey = CreateBuiltinTexture2D("QorvaGrey", 4, 4, kTexFormatRGBA32, false, 1, GreyTexel, kDontTouchMipmap);
    b.grayscaleRamp =
        CreateBuiltinTexture2D("QorvaGrayscaleRamp", 256, 2, kTexFormatRGBA32, false, 0, RampTexel, kDontTouchMipmap);
    WrapClamp(*b.grayscaleRamp);
    b.halo = CreateBuiltinTexture2D("QorvaHalo", 64, 64, kTexFormatAlpha8, false, 0, HaloTexel, kDontTouchMipmap);
    WrapClamp(*b.halo);
    b.attenuation = CreateBuiltinTexture2D("QorvaAttenuation", 1024, 1, lookupFormat, false, 0,
                                           r16 ? Attenuation16Texel : Attenuation8Texel, kDontTouchMipmap);
    WrapClamp(*b.attenuation);
    b.blackCube = CreateBuiltinCubemap("QorvaBlackCube", 1, kTexFormatRGBA32, BlackTexel, 1);
    b.default2D = CreateBuiltinTexture2D("QorvaDefault2D", 16, 16, kTexFormatRGBA32, false, 1, MidGreyTexel, kDontTouchMipmap);
    if (caps.has3DTextures)
        b.default3D = CreateBuiltinTexture3D("QorvaDefault3D", 1, 1, 1, kTexFormatRGBA32, MidGreyTexel, 1);
    if (caps.has2DArrayTextures)
        b.default2DArray = CreateBuiltinTexture2DArray("QorvaDefault2DArray", 1, 1, 1, kTexFormatRGBA32, MidGreyTexel, 1);
    b.defaultCube = CreateBuiltinCubemap("QorvaDefaultCube", 1, kTexFormatRGBA32, MidGreyTexel, 1);

    // The default texture of each dimension; the record of dimension 6 is filled before its table
    // entry, so it holds no texture.
    b.defaultIDs[kTexDim2D] = b.default2D->GetTextureID();
    b.defaultIDs[kTexDim3D] = b.default3D ? b.default3D->GetTextureID() : 0;
    b.defaultIDs[kTexDimCUBE] = b.defaultCube->GetTextureID();
    b.defaultIDs[kTexDim2DArray] = b.default2DArray ? b.default2DArray->GetTextureID() : 0;
    static const Tinctor::FastPropertyName defaultName("default TexEnvs");  // stays where the name table queues it
    for (int dimension = 0; dimension < kDimensionCount; ++dimension)
        SetTexturePropertyAndCheckDimension(b.defaultTexEnvs[dimension], b.defaultIDs[dimension], dimension, defaultName);
    // A property that accepts any dimension falls back to the 2D default. This has to come before
    // the next loop, which publishes the whole table.
    b.defaultIDs[kTexDimAny] = b.defaultIDs[kTexDim2D];
    for (int dimension = 0; dimension < kDimensionCount; ++dimension)
        SetDefaultTextureForDimension(dimension, b.defaultIDs[dimension]);

    b.ditherMask2D = CreateBuiltinTexture2D("QorvaDitherMask2D", 4, 64, kTexFormatAlpha8, false, 0, Dither2DTexel,
                                            kRebuildMipmaps, false);
    PointFilterNoAniso(*b.ditherMask2D);
    if (caps.has3DTextures)
    {
        // Not built through CreateBuiltinTexture3D because the steps differ: no colour space is
        // stored, and the filter settings are applied before the upload.
        Texture3D* mask = NewBuiltinObject<Texture3D>("QorvaDitherMask3D");
        mask->InitTexture(4, 4, 16, kTexFormatAlpha8, false);
        if (mask->GetData() != nullptr)
            FillTexels(const_cast<uint8_t*>(mask->GetData()), 4, 4, 16, kTexFormatAlpha8, Dither3DTexel);
        PointFilterNoAniso(*mask);
        mask->Apply(false);
        b.ditherMask3D = mask;
    }
    b.nhxRoughness = CreateBuiltinTexture2D("QorvaNHxRoughness", 256, 64, lookupFormat, false, 0,
                                            r16 ? Specular16Texel : Specular8Texel, kDontTouchMipmap);
    WrapClamp(*b.nhxRoughness);

    GfxDevice* device = GetThreadOrMainGfxDevice();
    // The position in this array is the device's parameter index, so entries must not be reordered
    // or removed. Several indices share a texture.
    const Texture* const properties[20] = {b.white,         b.black,         b.red,         b.grey,        b.grey,
                                           b.grayscaleRamp, b.grayscaleRamp, b.normalMap,   b.blackCube,   b.black,
                                           b.black,         b.black,         b.black,       b.black,       b.black,
                                           b.ditherMask3D,  b.ditherMask2D,  b.randomRotation, b.nhxRoughness, b.blackCube};
    for (int k = 0; k < 20; ++k)
        SetDeviceTexEnv(device, k, properties[k]);
    // 14 textures are made on any device; the other three depend on its capabilities.
    const int count = 14 + (b.default3D ? 1 : 0) + (b.ditherMask3D ? 1 : 0) + (b.default2DArray ? 1 : 0);
    printf_console("Textures: %d built-in textures made; default device textures 2D %u, 3D %u, cube %u, 2D array %u\n", count,
                   b.defaultIDs[kTexDim2D], b.defaultIDs[kTexDim3D], b.defaultIDs[kTexDimCUBE], b.defaultIDs[kTexDim2DArray]);
}

void ForgetBuiltinTextures()
{
    // Only the pointers and IDs are dropped; the texture objects are not destroyed here. Clearing
    // the created flag lets the next CreateBuiltinTextures build a new set.
    Builtins() = BuiltinTextureSet();
    for (int dimension = 0; dimension < kDimensionCount; ++dimension)
        SetDefaultTextureForDimension(dimension, 0);
}

Texture2D* GetBuiltinWhiteTexture() { return Builtins().white; }
Texture2D* GetBuiltinBlackTexture() { return Builtins().black; }
Texture2D* GetBuiltinAttenuationTexture() { return Builtins().attenuation; }
Texture2D* GetBuiltinHaloTexture() { return Builtins().halo; }
Cubemap* GetBuiltinBlackCubeTexture() { return Builtins().blackCube; }
TextureID GetBlackTextureID() { return Builtins().black ? Builtins().black->GetTextureID() : 0; }
TextureID GetBlackCubeTextureID() { return Builtins().blackCube ? Builtins().blackCube->GetTextureID() : 0; }

TextureID GetDefaultTextureIDForDimension(TextureDimension dimension)
{
    return dimension >= 0 && dimension < kDimensionCount ? Builtins().defaultIDs[dimension] : 0;
}

const TexturePropertySlot& GetDefaultTexEnvForDimension(TextureDimension dimension)
{
    // Gives out-of-range dimensions something to refer to. For valid ones the reference points
    // into the shared set, so its contents change when the set is rebuilt or forgotten.
    static const TexturePropertySlot kNone;
    return dimension >= 0 && dimension < kDimensionCount ? Builtins().defaultTexEnvs[dimension] : kNone;
}
