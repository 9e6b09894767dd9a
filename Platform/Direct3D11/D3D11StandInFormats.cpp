// Shader code checks, pixel encoding for clears, resolves and presentation, and formats.

#include "Platform/Direct3D11/D3D11StandInObjects.h"

namespace d3d11standin
{
// The program type a stage runs (stages: 0 vertex, 1 pixel, 2 geometry, 3 hull, 4 domain, 5 compute).
uint32_t ProgramTypeOfStage(UINT stage)
{
    // Pixel and vertex trade places between the two numberings: stage 0 gives type 1 and stage 1
    // gives type 0, while 2 to 5 map to themselves. The index is not checked, so stage must be
    // below 6.
    static const uint32_t kTypes[6] = {1, 0, 2, 3, 4, 5};
    return kTypes[stage];
}

const char* ProgramTypeName(uint32_t type)
{
    // Indexed by the program type, not by the stage, so pixel comes first.
    static const char* const kNames[6] = {"pixel", "vertex", "geometry", "hull", "domain", "compute"};
    // CheckShaderCode passes a type read out of the caller's container, so any value can arrive
    // here and the range test keeps the lookup inside the table.
    return type < 6 ? kNames[type] : "unknown";
}

// The runtime's checks of the compiled code handed to a shader creation: a whole container with a
// valid checksum, a program of the stage's type and a shader model the feature level runs.
HRESULT CheckShaderCode(const char* call, uint32_t featureLevel, const void* code, size_t size, uint32_t type, bool orVertex)
{
    // The checks run from the outside in, and each relies on the one before: the container is
    // examined only when there are bytes, the program version only when the container is valid.
    // The first failure logs its reason under the name in call and ends the check.
    if (code == nullptr || size == 0)
    {
        Refuse("%s: no code", call);
        return E_INVALIDARG;
    }
    switch (DXBCCheckContainer(code, size))
    {
    case kDXBCValid: break;
    case kDXBCBadMagic: Refuse("%s: the code is not a compiled shader container", call); return E_INVALIDARG;
    case kDXBCBadSize: Refuse("%s: the container's size is not the %zu bytes given", call, size); return E_INVALIDARG;
    case kDXBCBadChunks: Refuse("%s: a chunk lies outside the container", call); return E_INVALIDARG;
    case kDXBCBadChecksum: Refuse("%s: the container's checksum is wrong", call); return E_INVALIDARG;
    }
    DXBCProgramVersion version;
    // A container can pass every structural check and still carry no program. version is used only
    // after this read has succeeded.
    if (!DXBCReadProgramVersion(code, size, version))
    {
        Refuse("%s: the container holds no program", call);
        return E_INVALIDARG;
    }
    // With orVertex set, a vertex program (type 1) is accepted as well as the type asked for.
    // Without it the types must match exactly.
    if (version.type != type && !(orVertex && version.type == 1))
    {
        Refuse("%s: the container holds a %s program", call, ProgramTypeName(version.type));
        return E_INVALIDARG;
    }
    // Shader model 5 needs level 11.0, 4.1 needs 10.1 and 4.0 needs 10.0. The minor version counts
    // only below major 5.
    const uint32_t needed = version.major >= 5 ? D3D_FEATURE_LEVEL_11_0 : (version.minor >= 1 ? D3D_FEATURE_LEVEL_10_1 : D3D_FEATURE_LEVEL_10_0);
    if (featureLevel < needed)
    {
        // A feature level holds its major number from bit 12 up and its minor in bits 8 to 11:
        // 0xa100 prints as 10.1.
        Refuse("%s: shader model %u.%u needs feature level %u.%u", call, version.major, version.minor, needed >> 12, (needed >> 8) & 0xF);
        return E_INVALIDARG;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Pixel encoding for clears, resolves and presentation

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    // The bits are copied with memcpy because reading a float through an integer pointer would
    // break the aliasing rules.
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    // Moves the exponent from the float's bias of 127 to the half's bias of 15. For 1.0 the field
    // is 127, which gives 15, and the result is 0x3C00.
    int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFF;
    // Infinity and NaN are caught by the raw exponent field before the range tests, since the
    // overflow branch below would turn a NaN into infinity. A NaN keeps its sign and gets one
    // mantissa bit, but its payload is lost.
    if (((bits >> 23) & 0xFF) == 0xFF)
        return static_cast<uint16_t>(sign | 0x7C00 | (mantissa ? 0x200 : 0));
    // Values too small for a normal half become subnormal, with an exponent field of zero and the
    // leading one written out in the mantissa.
    if (exponent <= 0)
    {
        // Below this even the leading one would be shifted out, so only a signed zero is left.
        if (exponent < -10)
            return static_cast<uint16_t>(sign);
        mantissa |= 0x800000;
        // The shift is 13 for the narrower mantissa plus 1 - exponent for the missing range. For
        // 2^-15 the exponent is 0, so 0x800000 is shifted by 14 to 0x200, and 512 * 2^-24 is 2^-15
        // again.
        const uint32_t shifted = mantissa >> (1 - exponent + 13);
        return static_cast<uint16_t>(sign | shifted);
    }
    // 65536 and above no longer fit: 65536 has exponent 16 + 15 = 31, the field reserved for
    // infinity.
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00);
    // The low 13 mantissa bits are cut off, which rounds toward zero: 65535 becomes 0x7BFF, which
    // is 65504.
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13));
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = (half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    const uint32_t mantissa = half & 0x3FF;
    float value;
    // A zero exponent field means a subnormal or zero, worth mantissa * 2^-24 with no implied
    // leading one.
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // The sign is set on the bits at the end, so negative zero and negative infinity come through
    // without cases of their own.
    bits |= sign;
    std::memcpy(&value, &bits, 4);
    return value;
}

uint8_t UnormByte(float value)
{
    // The order of the arguments matters for NaN: std::max(0.0f, value) returns its first argument
    // when the comparison fails, so a NaN becomes 0 before it reaches lround.
    value = std::min(1.0f, std::max(0.0f, value));
    // Rounds to the nearest step, halves upward: 0.5 gives 127.5 and is stored as 128.
    return static_cast<uint8_t>(std::lround(value * 255.0f));
}

float LinearToSRGB(float value)
{
    value = std::min(1.0f, std::max(0.0f, value));
    // The sRGB curve is a straight line near black and a power curve above it. Linear 0.5 becomes
    // about 0.735, and 1.0 stays 1.0.
    return value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

// One pixel of the format from a colour; false for formats clears do not cover.
bool EncodeColor(uint32_t format, const float color[4], uint8_t* out, size_t* size)
{
    // On success size receives the bytes written, at most 16, so out must have room for the
    // format's whole pixel. On false neither out nor size is touched.
    switch (format)
    {
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        {
            const bool srgb = DXGIFormatIsSRGB(format);
            uint8_t rgba[4];
            // Only the three colour channels go through the sRGB curve; alpha is stored linear in
            // sRGB formats too.
            for (int i = 0; i < 4; ++i)
                rgba[i] = UnormByte(srgb && i < 3 ? LinearToSRGB(color[i]) : color[i]);
            const bool bgra = format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
            // The BGRA formats swap red and blue in memory: opaque red is stored as 0, 0, 255,
            // 255.
            out[0] = bgra ? rgba[2] : rgba[0];
            out[1] = rgba[1];
            out[2] = bgra ? rgba[0] : rgba[2];
            out[3] = rgba[3];
            *size = 4;
            return true;
        }
        case DXGI_FORMAT_R8_UNORM:
            out[0] = UnormByte(color[0]);
            *size = 1;
            return true;
        case DXGI_FORMAT_R16G16B16A16_FLOAT:
        case DXGI_FORMAT_R16G16_FLOAT:
        case DXGI_FORMAT_R16_FLOAT:
        {
            const int channels = format == DXGI_FORMAT_R16G16B16A16_FLOAT ? 4 : format == DXGI_FORMAT_R16G16_FLOAT ? 2 : 1;
            for (int i = 0; i < channels; ++i)
            {
                const uint16_t h = FloatToHalf(color[i]);
                std::memcpy(out + i * 2, &h, 2);
            }
            *size = static_cast<size_t>(channels) * 2;
            return true;
        }
        case DXGI_FORMAT_R16G16B16A16_UNORM:
            for (int i = 0; i < 4; ++i)
            {
                const uint16_t v = static_cast<uint16_t>(std::lround(std::min(1.0f, std::max(0.0f, color[i])) * 65535.0f));
                std::memcpy(out + i * 2, &v, 2);
            }
            *size = 8;
            return true;
        case DXGI_FORMAT_R32G32B32A32_FLOAT:
        case DXGI_FORMAT_R32G32_FLOAT:
        case DXGI_FORMAT_R32_FLOAT:
        {
            const int channels = format == DXGI_FORMAT_R32G32B32A32_FLOAT ? 4 : format == DXGI_FORMAT_R32G32_FLOAT ? 2 : 1;
            std::memcpy(out, color, static_cast<size_t>(channels) * 4);
            *size = static_cast<size_t>(channels) * 4;
            return true;
        }
        case DXGI_FORMAT_R32G32B32A32_SINT:
        case DXGI_FORMAT_R32G32_SINT:
        case DXGI_FORMAT_R32_SINT:
        {
            const int channels = format == DXGI_FORMAT_R32G32B32A32_SINT ? 4 : format == DXGI_FORMAT_R32G32_SINT ? 2 : 1;
            for (int i = 0; i < channels; ++i)
            {
                // The colour arrives as floats, and the conversion drops the fraction toward zero:
                // 2.9 is stored as 2 and -1.5 as -1.
                const int32_t v = static_cast<int32_t>(color[i]);
                std::memcpy(out + i * 4, &v, 4);
            }
            *size = static_cast<size_t>(channels) * 4;
            return true;
        }
        case DXGI_FORMAT_R10G10B10A2_UNORM:
        {
            uint32_t v = 0;
            // Red takes the lowest ten bits, then green and blue. Each value is clamped to 0 to
            // 1023 first, so it cannot spill into its neighbour.
            for (int i = 0; i < 3; ++i)
                v |= static_cast<uint32_t>(std::lround(std::min(1.0f, std::max(0.0f, color[i])) * 1023.0f)) << (10 * i);
            // Alpha has two bits and so four levels: 0.5 * 3 is 1.5, which rounds to 2.
            v |= static_cast<uint32_t>(std::lround(std::min(1.0f, std::max(0.0f, color[3])) * 3.0f)) << 30;
            std::memcpy(out, &v, 4);
            *size = 4;
            return true;
        }
        default:
            return false;
    }
}

// Averages the samples of one pixel into the first sample's place, channel by channel.
bool AverageSamples(uint32_t format, const uint8_t* samples, UINT count, uint8_t* out)
{
    const int bits = DXGIFormatBitsPerElement(format);
    const size_t pixel = static_cast<size_t>(bits / 8);
    switch (DXGIFormatTypelessFamily(format))
    {
        case DXGI_FORMAT_R8G8B8A8_TYPELESS:
        case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        case DXGI_FORMAT_R8_TYPELESS:
        case DXGI_FORMAT_R8G8_TYPELESS:
            // The samples lie one after another, pixel bytes apart. A channel is written only
            // after it has been read from every sample, so out may point at the first sample
            // itself. count must be at least 1.
            for (size_t c = 0; c < pixel; ++c)
            {
                unsigned sum = 0;
                for (UINT s = 0; s < count; ++s)
                    sum += samples[s * pixel + c];
                // Adding half the count rounds to nearest: with four samples a sum of 2 gives 1
                // and a sum of 1 gives 0.
                out[c] = static_cast<uint8_t>((sum + count / 2) / count);
            }
            return true;
        case DXGI_FORMAT_R32G32B32A32_TYPELESS:
        case DXGI_FORMAT_R32G32_TYPELESS:
        case DXGI_FORMAT_R32_TYPELESS:
            for (size_t c = 0; c < pixel / 4; ++c)
            {
                float sum = 0;
                for (UINT s = 0; s < count; ++s)
                {
                    float v;
                    std::memcpy(&v, samples + s * pixel + c * 4, 4);
                    sum += v;
                }
                sum /= static_cast<float>(count);
                std::memcpy(out + c * 4, &sum, 4);
            }
            return true;
        case DXGI_FORMAT_R16G16B16A16_TYPELESS:
        case DXGI_FORMAT_R16G16_TYPELESS:
        case DXGI_FORMAT_R16_TYPELESS:
            for (size_t c = 0; c < pixel / 2; ++c)
            {
                float sum = 0;
                for (UINT s = 0; s < count; ++s)
                {
                    uint16_t h;
                    std::memcpy(&h, samples + s * pixel + c * 2, 2);
                    sum += HalfToFloat(h);
                }
                const uint16_t h = FloatToHalf(sum / static_cast<float>(count));
                std::memcpy(out + c * 2, &h, 2);
            }
            return true;
        default:
            return false;
    }
}

// The texels of one 64 KiB tile of a 2D texture by the format's element size; false for formats that
// cannot be tiled (96-bit, 1-bit and video formats).
bool StandardTileShape(uint32_t format, UINT* width, UINT* height)
{
    const int bits = DXGIFormatBitsPerElement(format);
    // Block-compressed formats are handled before the switch, which has no case for 4 bits. Sizes
    // are in texels, not blocks: 512 * 256 texels at 4 bits are 65536 bytes.
    if (DXGIFormatIsBlockCompressed(format))
    {
        *width = bits == 4 ? 512 : 256;
        *height = 256;
        return true;
    }
    // Each shape multiplies out to 65536 bytes, for example 128 * 128 * 4 at 32 bits. The default
    // leaves width and height unwritten.
    switch (bits)
    {
        case 8: *width = 256; *height = 256; return true;
        case 16: *width = 256; *height = 128; return true;
        case 32: *width = 128; *height = 128; return true;
        case 64: *width = 128; *height = 64; return true;
        case 128: *width = 64; *height = 64; return true;
        default: return false;
    }
}

// The number of mips of a tiled texture that have tiles of their own: at tier 1 the mips up to the
// first whose size is not a whole number of tiles, from tier 2 the mips at least one tile in size.
UINT StandardMipCount(UINT width, UINT height, UINT mips, UINT tileWidth, UINT tileHeight, int tier)
{
    for (UINT mip = 0; mip < mips; ++mip)
    {
        const UINT w = std::max(1u, width >> mip), h = std::max(1u, height >> mip);
        // A 320 by 320 texture with 128 by 128 tiles shows the difference: at tier 1 mip 0 already
        // fails, as 320 is not a multiple of 128, and the count is 0. At tier 2 mips of 320 and
        // 160 pass and 80 fails, so it is 2. ResourceMemory treats mips from this index on as
        // packed.
        if (tier <= 1 ? (w % tileWidth != 0 || h % tileHeight != 0) : (w < tileWidth || h < tileHeight))
            return mip;
    }
    return mips;
}

UINT FullMipCount(UINT width, UINT height, UINT depth)
{
    // The largest dimension decides the length of the chain, as the smaller ones stay at 1 once
    // they reach it.
    UINT size = std::max(width, std::max(height, depth));
    UINT count = 1;
    // Halving rounds down: 5 goes to 2 and then 1, giving 3 mips, and 1024 gives 11. A size of 0
    // or 1 gives one mip.
    while (size > 1)
    {
        size >>= 1;
        ++count;
    }
    return count;
}

UINT MaxTextureSizeForLevel(uint32_t level)
{
    // Feature levels grow numerically, so the tests must run from the highest down. Level 10.1
    // takes the 10.0 limit, and 9.2 and 9.1 share the last one.
    if (level >= D3D_FEATURE_LEVEL_11_0)
        return 16384;
    if (level >= D3D_FEATURE_LEVEL_10_0)
        return 8192;
    if (level >= D3D_FEATURE_LEVEL_9_3)
        return 4096;
    return 2048;
}

// Formats an adapter at a feature level cannot use for textures at all.
bool FormatKnown(uint32_t format)
{
    // Zero is DXGI_FORMAT_UNKNOWN. Numbers from 100 up are turned away whatever their element
    // size.
    return format != 0 && format < 100 && DXGIFormatBitsPerElement(format) != 0;
}

bool FormatSupported(const DeviceShared& shared, uint32_t format)
{
    if (!FormatKnown(format))
        return false;
    // The adapter profile can refuse a format at any feature level, so its list is searched before
    // the rules of the level.
    const auto& refused = shared.profile.unsupportedFormats;
    if (std::find(refused.begin(), refused.end(), format) != refused.end())
        return false;
    const uint32_t level = shared.featureLevel;
    if (level < D3D_FEATURE_LEVEL_10_0)
    {
        // Below 10.0: no one- and two-channel float formats, no A8, no 10-10-10-2 or 11-11-10, no BC4 to BC7.
        static const uint32_t kNot9x[] = {16, 34, 41, 54, 65, 24, 26, 80, 81, 83, 84, 95, 96, 98, 99};
        if (std::find(std::begin(kNot9x), std::end(kNot9x), format) != std::end(kNot9x))
            return false;
        // Level 9.1 loses these three on top of the list above; 9.2 and 9.3 keep them.
        if (level < D3D_FEATURE_LEVEL_9_2 && (format == DXGI_FORMAT_R16_UNORM || format == DXGI_FORMAT_R32G32B32A32_FLOAT ||
                                              format == DXGI_FORMAT_R16G16B16A16_FLOAT))
            return false;
    }
    return true;
}

bool IsTypeless(uint32_t format)
{
    // DXGI format numbers of the fully typeless formats. View formats that are typeless only in
    // part, such as DXGI_FORMAT_R24_UNORM_X8_TYPELESS, are not listed and give false.
    static const uint32_t kTypeless[] = {1, 5, 9, 15, 19, 23, 27, 33, 39, 44, 48, 53, 60, 70, 73, 76, 79, 82, 90, 92, 94, 97};
    return std::find(std::begin(kTypeless), std::end(kTypeless), format) != std::end(kTypeless);
}

// The depth formats and the typeless and view formats of their families.
uint32_t DepthFamily(uint32_t format)
{
    // Each family is named by its typeless format, so two formats can be compared by result. Zero
    // means no depth family and cannot clash with one.
    switch (format)
    {
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
        case DXGI_FORMAT_R24G8_TYPELESS:
        case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
        case 47:
            return DXGI_FORMAT_R24G8_TYPELESS;
        case DXGI_FORMAT_D32_FLOAT:
        case DXGI_FORMAT_R32_TYPELESS:
        case DXGI_FORMAT_R32_FLOAT:
            return DXGI_FORMAT_R32_TYPELESS;
        case DXGI_FORMAT_D16_UNORM:
        case DXGI_FORMAT_R16_TYPELESS:
        case DXGI_FORMAT_R16_UNORM:
            return DXGI_FORMAT_R16_TYPELESS;
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
        case DXGI_FORMAT_R32G8X24_TYPELESS:
        case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
        case 22:
            return DXGI_FORMAT_R32G8X24_TYPELESS;
        default:
            return 0;
    }
}

bool FormatsCompatible(uint32_t a, uint32_t b)
{
    if (a == b)
        return true;
    // Depth formats are matched through their own families: DXGI_FORMAT_D24_UNORM_S8_UINT and
    // DXGI_FORMAT_R24_UNORM_X8_TYPELESS both give DXGI_FORMAT_R24G8_TYPELESS.
    const uint32_t da = DepthFamily(a), db = DepthFamily(b);
    if (da != 0 || db != 0)
        return da == db;
    return DXGIFormatTypelessFamily(a) == DXGIFormatTypelessFamily(b);
}
}  // namespace d3d11standin
