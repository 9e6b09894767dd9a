/*
 * Converts pixels between formats and scales them. Ten integer formats meet in an ARGB32 view of
 * each pixel, and eight half and float formats meet in four floats. BlitImageInternal is the
 * general entry: it copies rows of equal formats, hands jobs with half or float formats to
 * BlitFloatImage, and sends integer jobs either to a converter from the table or to
 * BlitIntegerScaled. The scalers share one set of 16.16 positions from ComputePositions and work
 * row by row, converting into and out of a working format through temporary rows. The half
 * conversions at the top serve the float paths, and the RGBM decoder and decode values at the end
 * stand apart from the blits.
 */
#include "GfxDevice/Formats/ImageConversion.h"

#include "Foundation/Log/Log.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"

#include <algorithm>
#include <array>
#include <cstring>

// ---- Halves --------------------------------------------------------------------------------------

namespace
{
// memcpy reads the bit pattern without breaking the aliasing rules, which a pointer cast would do.
inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

inline float BitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Rebuilds the float pattern in integer arithmetic. The exponent bias goes from 15 to 127, hence
// the 112 added below, and the mantissa gains 13 zero bits, so the result is exact. 0x3C00 has
// exponent 15, which becomes 127, and yields 1.0.
constexpr uint32_t HalfToFloatBits(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 31;
    const uint32_t mantissa = half & 0x3FF;
    if (exponent == 0)
    {
        if (mantissa == 0)
            return sign;
        // A denormal m × 2^-24: normalise the mantissa.
        int shift = 0;
        // Shifts until the implicit leading bit, 0x400, is set. The smallest denormal, mantissa 1,
        // needs 10 shifts and gets exponent 113 - 10 = 103, which is 2^-24. The mantissa is
        // non-zero here, otherwise the loop would never end.
        uint32_t m = mantissa;
        while ((m & 0x400) == 0)
        {
            m <<= 1;
            ++shift;
        }
        return sign | (uint32_t(113 - shift) << 23) | ((m & 0x3FF) << 13);
    }
    // Infinity has a zero mantissa and stays infinity; a NaN keeps its payload in the top mantissa
    // bits.
    if (exponent == 31)
        return sign | 0x7F800000 | (mantissa << 13);
    return sign | ((exponent + 112) << 23) | (mantissa << 13);
}

// The exact float of every half pattern, built before the program's entry point runs.
struct HalfTable
{
    // Takes 256 KiB, one float per 16-bit pattern, so that a lookup needs no range check.
    float values[65536];
    HalfTable()
    {
        for (uint32_t h = 0; h < 65536; ++h)
            values[h] = BitsFloat(HalfToFloatBits(uint16_t(h)));
    }
};
const HalfTable gHalfTable;

inline float HalfTableToFloat(uint16_t half) { return gHalfTable.values[half]; }

// Raises the floating-point overflow flag, as a float conversion that overflows would.
void RaiseOverflow()
{
    // volatile keeps the multiplications at run time, since folded ones would set no flag. The
    // first squaring gives 1e20 and the second would give 1e40, beyond the float range.
    volatile float f = 1e10f;
    for (int i = 0; i < 10; ++i)
        f = f * f;
}
}  // namespace

// Computes the value directly instead of using gHalfTable, so it does not depend on the table
// having been constructed yet.
float HalfToFloat(uint16_t half) { return BitsFloat(HalfToFloatBits(half)); }

// Rounds to the nearest half, with ties going away from zero. Zeros of either sign, and values too
// small for a denormal, return plain 0 without a sign. Values too large become a signed infinity
// and raise the overflow flag.
uint16_t FloatToHalfRounded(float value)
{
    const uint32_t f = FloatBits(value);
    if ((f & 0x7FFFFFFF) == 0)
        return 0;
    const uint32_t s = (f >> 16) & 0x8000;
    const uint32_t biased = (f >> 23) & 255;
    uint32_t m = f & 0x7FFFFF;
    // The common path, for results that are normal halves with room to spare. The rounded mantissa
    // is added rather than ORed so that a carry moves into the exponent: just below 2.0 the
    // mantissa rounds up to 0x400, and 0x3C00 + 0x400 gives 0x4000, which is 2.0. The range stops
    // at 141 because from 142 on a carry could reach the infinity exponent.
    if (biased >= 113 && biased <= 141)
        return uint16_t((s | ((biased - 112) << 10)) + ((m + 0x1000) >> 13));
    int e = int(biased) - 112;
    // The result is a denormal half, or zero.
    if (e <= 0)
    {
        if (e < -10)
            return 0;
        // Makes the implicit leading bit explicit, then shifts the value down to the denormal
        // scale. For 2^-24, e is -9, so 0x800000 >> 10 = 0x2000, and the final shift by 13 leaves
        // mantissa 1. Rounding may carry into bit 10, which correctly forms the smallest normal
        // half.
        m |= 0x800000;
        m >>= (1 - e);
        if (m & 0x1000)
            m += 0x2000;
        return uint16_t(s | (m >> 13));
    }
    // 143 is the biased float exponent 255 minus 112, so only infinities and NaNs arrive here.
    if (e == 143)
    {
        if (m == 0)
            return uint16_t(s | 0x7C00);
        // A NaN keeps its top payload bits; one whose payload lies only in the low bits stays a NaN
        // (a quiet one) instead of turning into an infinity.
        return uint16_t((m >> 13) != 0 ? (s | 0x7C00 | (m >> 13)) : (s | 0x7E00));
    }
    // Biased exponents from 142 upwards round here with an explicit carry, so that the overflow
    // test below sees the final exponent. 65520 has the top ten mantissa bits and the rounding bit
    // set, carries to e = 31 and becomes infinity, while 65504 stays the largest finite half.
    if (m & 0x1000)
    {
        m += 0x2000;
        if (m & 0x800000)
        {
            m = 0;
            e += 1;
        }
    }
    if (e > 30)
    {
        RaiseOverflow();
        return uint16_t(s | 0x7C00);
    }
    return uint16_t(s | (uint32_t(e) << 10) | (m >> 13));
}

// ---- Integer formats -----------------------------------------------------------------------------

namespace
{
// A pixel of the ARGB32 intermediate, channel by channel.
struct Argb
{
    uint8_t a, r, g, b;
};

// The Expand functions repeat the high bits in the low ones, so zero stays 0 and the largest value
// becomes 255: 15 * 17 = 255, and for five bits 31 gives 248 | 7 = 255. Cutting the low bits off
// again returns the original field, so widening and narrowing loses nothing.
inline uint8_t Expand4(uint32_t v) { return uint8_t(v * 17); }
inline uint8_t Expand5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }
inline uint8_t Expand6(uint32_t v) { return uint8_t((v << 2) | (v >> 4)); }
// Assembles the value byte by byte, so 16-bit pixels are little-endian and need no alignment.
inline uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void Store16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

struct FmtAlpha8
{
    static constexpr int kBytes = 1;
    // Colour reads as black, not white: Alpha8 converted to a format without alpha gives all
    // zeros.
    static Argb Read(const uint8_t* p) { return {p[0], 0, 0, 0}; }
    static void Write(uint8_t* p, Argb c) { p[0] = c.a; }
};
struct FmtRGB565
{
    static constexpr int kBytes = 2;
    static Argb Read(const uint8_t* p)
    {
        const uint32_t w = Load16(p);
        // The formats without alpha read as opaque, so writing them to a format with alpha stores
        // 255. The red field needs no mask because the word has only 16 bits.
        return {255, Expand5(w >> 11), Expand6((w >> 5) & 63), Expand5(w & 31)};
    }
    // Drops the low bits without rounding or dithering: a red of 7 is stored as 0 and a red of 8
    // as 1.
    static void Write(uint8_t* p, Argb c) { Store16(p, ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)); }
};
// A three-byte format without alpha: the byte each colour channel sits in.
template<int R, int G, int B> struct FmtBytes24
{
    static constexpr int kBytes = 3;
    static Argb Read(const uint8_t* p) { return {255, p[R], p[G], p[B]}; }
    static void Write(uint8_t* p, Argb c)
    {
        p[R] = c.r;
        p[G] = c.g;
        p[B] = c.b;
    }
};
using FmtRGB24 = FmtBytes24<0, 1, 2>;
using FmtBGR24 = FmtBytes24<2, 1, 0>;
// A 16-bit little-endian format of four-bit channels: the shift of each channel's nibble.
template<int A, int R, int G, int B> struct FmtNibbles16
{
    static constexpr int kBytes = 2;
    static Argb Read(const uint8_t* p)
    {
        const uint32_t w = Load16(p);
        return {Expand4((w >> A) & 15), Expand4((w >> R) & 15), Expand4((w >> G) & 15), Expand4((w >> B) & 15)};
    }
    // Keeps the high nibble of each channel, so 0xAB is stored as 0xA and reads back as 0xAA.
    static void Write(uint8_t* p, Argb c) { Store16(p, ((c.a >> 4) << A) | ((c.r >> 4) << R) | ((c.g >> 4) << G) | ((c.b >> 4) << B)); }
};
using FmtARGB4444 = FmtNibbles16<12, 8, 4, 0>;
using FmtRGBA4444 = FmtNibbles16<0, 12, 8, 4>;
// A four-byte format: the byte each channel sits in.
template<int A, int R, int G, int B> struct FmtBytes32
{
    static constexpr int kBytes = 4;
    static Argb Read(const uint8_t* p) { return {p[A], p[R], p[G], p[B]}; }
    static void Write(uint8_t* p, Argb c)
    {
        p[A] = c.a;
        p[R] = c.r;
        p[G] = c.g;
        p[B] = c.b;
    }
};
using FmtARGB32 = FmtBytes32<0, 1, 2, 3>;
using FmtABGR32 = FmtBytes32<0, 3, 2, 1>;
using FmtRGBA32 = FmtBytes32<3, 0, 1, 2>;
using FmtBGRA32 = FmtBytes32<3, 2, 1, 0>;

// Every route equals converting to ARGB32 and then to the destination; composing the two steps per
// pixel gives each ordered pair its own direct converter without an intermediate row.
template<class S, class D>
void ConvertRow(void* destination, const void* source, int count)
{
    // Read returns the pixel by value before Write stores a byte, so formats with equal pixel
    // sizes can also be converted in place.
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (int i = 0; i < count; ++i, in += S::kBytes, out += D::kBytes)
        D::Write(out, S::Read(in));
}

// RGB24 to ARGB32, the common upload conversion: four pixels (12 bytes in, 16 out) per step, read as
// one 64-bit and one 32-bit word; an ARGB32 pixel is the word 0xFF | RGB << 8.
template<>
void ConvertRow<FmtRGB24, FmtARGB32>(void* destination, const void* source, int count)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint8_t* out = static_cast<uint8_t*>(destination);
    int i = 0;
    // The loop reads exactly the 12 bytes of its four pixels and never past the row. The words
    // rely on little-endian byte order. The third pixel straddles both reads: its red and green
    // are the top two bytes of a, and its blue is the lowest byte of b.
    for (; i + 4 <= count; i += 4, in += 12, out += 16)
    {
        uint64_t a;
        uint32_t b;
        std::memcpy(&a, in, 8);
        std::memcpy(&b, in + 8, 4);
        const uint32_t words[4] = {
            0xFFu | uint32_t(a << 8),
            0xFFu | uint32_t((a >> 24) << 8),
            0xFFu | (uint32_t(a >> 48) << 8) | (b << 24),
            0xFFu | (b & 0xFFFFFF00u),
        };
        std::memcpy(out, words, 16);
    }
    // Converts the zero to three pixels left over, building the same word from single bytes.
    for (; i < count; ++i, in += 3, out += 4)
    {
        const uint32_t word = 0xFFu | (uint32_t(in[0]) << 8) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 24);
        std::memcpy(out, &word, 4);
    }
}

// The order is a contract: a position in this list is the row and the column index into
// kConverters. A new format has to be added at the same place here, in ConvertersFrom and in
// kConverters, and the count raised.
constexpr TextureFormat kIntegerFormats[] = {kTexFormatAlpha8, kTexFormatRGB565, kTexFormatRGB24, kTexFormatARGB4444,
                                             kTexFormatARGB32, kTexFormatBGR24, kTexFormatABGR32, kTexFormatRGBA4444,
                                             kTexFormatBGRA32, kTexFormatRGBA32};
constexpr int kIntegerFormatCount = 10;

int IntegerIndex(TextureFormat format)
{
    for (int i = 0; i < kIntegerFormatCount; ++i)
        if (kIntegerFormats[i] == format)
            return i;
    return -1;
}

// Builds one table row: the converters from S to each destination, in the order of
// kIntegerFormats. Taking the addresses instantiates ConvertRow, so the RGB24 to ARGB32
// specialisation has to stay above this point.
template<class S>
constexpr std::array<PixelRowConverter, kIntegerFormatCount> ConvertersFrom()
{
    return {&ConvertRow<S, FmtAlpha8>, &ConvertRow<S, FmtRGB565>, &ConvertRow<S, FmtRGB24>,
            &ConvertRow<S, FmtARGB4444>, &ConvertRow<S, FmtARGB32>, &ConvertRow<S, FmtBGR24>,
            &ConvertRow<S, FmtABGR32>, &ConvertRow<S, FmtRGBA4444>, &ConvertRow<S, FmtBGRA32>,
            &ConvertRow<S, FmtRGBA32>};
}

// The first index is the source and the second the destination. The diagonal is filled as well;
// those converters reproduce their input, because the expansions are undone exactly on writing.
const std::array<std::array<PixelRowConverter, kIntegerFormatCount>, kIntegerFormatCount> kConverters = {
    ConvertersFrom<FmtAlpha8>(), ConvertersFrom<FmtRGB565>(), ConvertersFrom<FmtRGB24>(),
    ConvertersFrom<FmtARGB4444>(), ConvertersFrom<FmtARGB32>(), ConvertersFrom<FmtBGR24>(),
    ConvertersFrom<FmtABGR32>(), ConvertersFrom<FmtRGBA4444>(), ConvertersFrom<FmtBGRA32>(),
    ConvertersFrom<FmtRGBA32>()};
}  // namespace

bool IsIntegerConversionFormat(TextureFormat format) { return IntegerIndex(format) >= 0; }

bool IsFloatConversionFormat(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatRFloat: case kTexFormatRGFloat: case kTexFormatRGBFloat: case kTexFormatRGBAFloat:
        case kTexFormatARGBFloat: case kTexFormatRHalf: case kTexFormatRGHalf: case kTexFormatRGBAHalf:
            return true;
        default:
            return false;
    }
}

// Tells whether a conversion at unchanged size is possible. Equal formats need only a copy, so any
// image format qualifies, including those that have no converter. Different formats must both
// belong to the integer or the float set, in either combination.
bool HasImageConversionRoute(TextureFormat source, TextureFormat destination)
{
    if (source == destination)
        return IsImageFormat(source);
    const bool from = IsIntegerConversionFormat(source) || IsFloatConversionFormat(source);
    const bool to = IsIntegerConversionFormat(destination) || IsFloatConversionFormat(destination);
    return from && to;
}

// Returns null unless both formats are in the integer set. The returned routine takes the
// destination first, then the source and the pixel count.
PixelRowConverter GetIntegerRowConverter(TextureFormat source, TextureFormat destination)
{
    const int from = IntegerIndex(source), to = IntegerIndex(destination);
    if (from < 0 || to < 0)
        return nullptr;
    return kConverters[from][to];
}

// ---- Row buffers ---------------------------------------------------------------------------------

namespace
{
// A temporary buffer under "TempAlloc", freed when it goes out of scope.
class TempBuffer
{
public:
    TempBuffer() = default;
    explicit TempBuffer(size_t bytes) { Allocate(bytes); }
    ~TempBuffer() { QORVA_FREE(kMemTempAlloc, m_Data); }
    // Copying is forbidden because two owners would free the same block.
    TempBuffer(const TempBuffer&) = delete;
    TempBuffer& operator=(const TempBuffer&) = delete;
    // Replaces the block. The old contents are not carried over and the new ones are not
    // initialised.
    void Allocate(size_t bytes)
    {
        QORVA_FREE(kMemTempAlloc, m_Data);
        m_Data = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    }
    uint8_t* Get() const { return m_Data; }

private:
    uint8_t* m_Data = nullptr;
};

// ---- Integer scaling -----------------------------------------------------------------------------

// One destination row: positions in 16.16 fixed point (64-bit so that large images cannot wrap).
struct RowJob
{
    // The routine writes count pixels here, in the working format; first and second point to
    // source rows in that same format.
    uint8_t* destination;
    const uint8_t* first;
    const uint8_t* second;
    int count;
    // Position of the first destination pixel along the source row. The upper bits are the pixel
    // index and the low 16 bits the weight of its right neighbour.
    int64_t x;
    int64_t step;
    uint32_t fraction;  // weight of the second row, 0..65535
    int lastPixel;      // index of the last pixel of a source row
};
typedef void (*RowRoutine)(const RowJob& job);

template<int Bytes>
void NearestRow(const RowJob& job)
{
    // Uses only the first row and the integer part of the position; the second row and the
    // fraction are ignored. Whole pixels are copied, so only their size matters, not their layout.
    int64_t x = job.x;
    uint8_t* out = job.destination;
    for (int i = 0; i < job.count; ++i, x += job.step, out += Bytes)
        std::memcpy(out, job.first + (x >> 16) * Bytes, Bytes);
}

// 8-bit channels, Bytes per pixel; two channels per 32-bit operation for the four-byte formats.
void BilinearRow8x4(const RowJob& job)
{
    int64_t x = job.x;
    // Weights are cut to 8 bits and pairs add up to 256, so the second row has at most 255/256 of
    // the weight.
    const uint32_t wy = job.fraction >> 8;
    uint8_t* out = job.destination;
    for (int i = 0; i < job.count; ++i, x += job.step, out += 4)
    {
        const int64_t index = x >> 16;
        const uint32_t wx = uint32_t(x >> 8) & 255;
        uint32_t a0, a1, b0 = 0, b1 = 0;
        std::memcpy(&a0, job.first + index * 4, 4);
        std::memcpy(&a1, job.second + index * 4, 4);
        // The right neighbour is read only when it has weight and exists, which keeps the last
        // pixel from reading past the row. With positions from ComputePositions the last pixel is
        // reached only with weight 0, so the zeros left in b0 and b1 do not darken it.
        if (wx != 0 && index < job.lastPixel)
        {
            std::memcpy(&b0, job.first + index * 4 + 4, 4);
            std::memcpy(&b1, job.second + index * 4 + 4, 4);
        }
        // Horizontal: even bytes and odd bytes separately.
        const uint32_t h0e = (((a0 & 0x00FF00FF) * (256 - wx) + (b0 & 0x00FF00FF) * wx) >> 8) & 0x00FF00FF;
        const uint32_t h0o = ((((a0 >> 8) & 0x00FF00FF) * (256 - wx) + ((b0 >> 8) & 0x00FF00FF) * wx) >> 8) & 0x00FF00FF;
        const uint32_t h1e = (((a1 & 0x00FF00FF) * (256 - wx) + (b1 & 0x00FF00FF) * wx) >> 8) & 0x00FF00FF;
        const uint32_t h1o = ((((a1 >> 8) & 0x00FF00FF) * (256 - wx) + ((b1 >> 8) & 0x00FF00FF) * wx) >> 8) & 0x00FF00FF;
        // The vertical step blends the two horizontal results, again cutting off the fraction.
        // With 100 and 200 side by side in both rows and both weights at 128, each row gives 150
        // and so does the blend.
        const uint32_t ve = ((h1e * wy + h0e * (256 - wy)) >> 8) & 0x00FF00FF;
        const uint32_t vo = ((h1o * wy + h0o * (256 - wy)) >> 8) & 0x00FF00FF;
        const uint32_t result = ve | (vo << 8);
        std::memcpy(out, &result, 4);
    }
}

// The same arithmetic as BilinearRow8x4, one channel at a time, with the same truncation after
// each of the two steps.
template<int Bytes>
void BilinearRow8(const RowJob& job)
{
    int64_t x = job.x;
    const uint32_t wy = job.fraction >> 8;
    uint8_t* out = job.destination;
    for (int i = 0; i < job.count; ++i, x += job.step, out += Bytes)
    {
        const int64_t index = x >> 16;
        const uint32_t wx = uint32_t(x >> 8) & 255;
        const uint8_t* p0 = job.first + index * Bytes;
        const uint8_t* q0 = job.second + index * Bytes;
        const bool right = wx != 0 && index < job.lastPixel;
        for (int c = 0; c < Bytes; ++c)
        {
            const uint32_t p1 = right ? p0[Bytes + c] : 0;
            const uint32_t q1 = right ? q0[Bytes + c] : 0;
            const uint32_t h0 = (p0[c] * (256 - wx) + p1 * wx) >> 8;
            const uint32_t h1 = (q0[c] * (256 - wx) + q1 * wx) >> 8;
            out[c] = uint8_t((h1 * wy + h0 * (256 - wy)) >> 8);
        }
    }
}

// 16-bit pixels whose fields are filtered with weights of WeightBits bits.
template<int WeightBits, int FieldCount>
void BilinearRow16(const RowJob& job, const uint32_t (&masks)[FieldCount], const int (&shifts)[FieldCount])
{
    // WeightBits gives the number of weight levels: 5 bits make 32 levels, and a fraction of
    // 0x8000 becomes 0x8000 >> 11 = 16, which is one half.
    constexpr uint32_t kOne = 1u << WeightBits;
    int64_t x = job.x;
    const uint32_t wy = job.fraction >> (16 - WeightBits);
    uint8_t* out = job.destination;
    for (int i = 0; i < job.count; ++i, x += job.step, out += 2)
    {
        const int64_t index = x >> 16;
        const uint32_t wx = uint32_t(x >> (16 - WeightBits)) & (kOne - 1);
        const bool right = wx != 0 && index < job.lastPixel;
        const uint32_t p0 = Load16(job.first + index * 2), q0 = Load16(job.second + index * 2);
        const uint32_t p1 = right ? Load16(job.first + index * 2 + 2) : 0;
        const uint32_t q1 = right ? Load16(job.second + index * 2 + 2) : 0;
        uint32_t result = 0;
        for (int f = 0; f < FieldCount; ++f)
        {
            // Each field is shifted down to bit 0 before weighting, so fields cannot disturb one
            // another, then shifted back and masked into place.
            const uint32_t m = masks[f];
            const int s = shifts[f];
            const uint32_t h0 = (((p0 & m) >> s) * (kOne - wx) + ((p1 & m) >> s) * wx) >> WeightBits;
            const uint32_t h1 = (((q0 & m) >> s) * (kOne - wx) + ((q1 & m) >> s) * wx) >> WeightBits;
            result |= (((h1 * wy + h0 * (kOne - wy)) >> WeightBits) << s) & m;
        }
        Store16(out, result);
    }
}

void BilinearRow565(const RowJob& job)
{
    static const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    static const int shifts[3] = {11, 5, 0};
    BilinearRow16<5, 3>(job, masks, shifts);
}

// Serves both four-bit formats: all fields have the same width and are treated alike, so it does
// not matter which nibble holds alpha.
void BilinearRow4444(const RowJob& job)
{
    static const uint32_t masks[4] = {0xF000, 0x0F00, 0x00F0, 0x000F};
    static const int shifts[4] = {12, 8, 4, 0};
    BilinearRow16<4, 4>(job, masks, shifts);
}

// Chosen by pixel size alone, because nearest sampling never looks inside a pixel.
RowRoutine NearestRoutine(TextureFormat format)
{
    switch (GetBytesFromTextureFormat(format))
    {
        case 1: return &NearestRow<1>;
        case 2: return &NearestRow<2>;
        case 3: return &NearestRow<3>;
        case 4: return &NearestRow<4>;
        default: return nullptr;
    }
}

// Filtering needs the field layout, so the choice goes by format. Channel order plays no part,
// which lets formats such as RGB24 and BGR24 share a routine.
RowRoutine BilinearRoutine(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: return &BilinearRow8<1>;
        case kTexFormatRGB24: case kTexFormatBGR24: return &BilinearRow8<3>;
        case kTexFormatARGB32: case kTexFormatABGR32: case kTexFormatBGRA32: case kTexFormatRGBA32: return &BilinearRow8x4;
        case kTexFormatRGB565: return &BilinearRow565;
        case kTexFormatARGB4444: case kTexFormatRGBA4444: return &BilinearRow4444;
        default: return nullptr;
    }
}

// Start and step along one axis in 16.16 fixed point; destination pixel i samples the source at
// start + i * step.
struct AxisPositions
{
    int64_t start;
    int64_t step;
};

// Maps destination pixels to source positions. The sizes must be positive. The positions are never
// negative, and in the bilinear cases they never pass the last source pixel, which the row
// routines rely on.
AxisPositions ComputePositions(int source, int destination, ImageReference::BlitMode mode)
{
    const int64_t s = int64_t(source) << 16;
    if (mode == ImageReference::kBlitNearest)
    {
        const int64_t step = s / destination;
        // Starts half a step in, at the centre of each destination pixel. From 4 pixels to 2 the
        // step is 2.0 and the start 1.0, so pixels 1 and 3 are taken; from 2 to 4 the positions
        // 0.25, 0.75, 1.25 and 1.75 take pixels 0, 0, 1 and 1.
        return {step >> 1, step};
    }
    if (destination < source)
    {
        const int64_t step = s / destination;
        // Shrinking aligns pixel centres; 32768 is the half pixel between a centre and its index.
        // From 4 pixels to 2 the positions are 0.5 and 2.5, so each result averages two
        // neighbours. Only two pixels per axis are ever read, so stronger reductions skip pixels
        // in between.
        return {(step >> 1) - 32768, step};
    }
    // Otherwise the first and last pixels of both axes coincide: from 2 pixels to 3 the step is
    // 65536 / 2 = 32768, giving 0, 0.5 and 1. The maximum avoids dividing by zero for a
    // destination one pixel long.
    return {0, (s - 65536) / std::max(destination - 1, 1)};
}

// Picks the format in which rows are scaled. It is normally the source's or the destination's own,
// so at most one side needs converting.
TextureFormat ChooseWorkingFormat(TextureFormat source, TextureFormat destination, ImageReference::BlitMode mode)
{
    if (source == destination)
        return source;
    // Takes the format with the larger pixels, and the destination's when they are equal. ARGB32
    // to RGB565 therefore scales in ARGB32.
    if (mode == ImageReference::kBlitNearest)
        return GetBytesFromTextureFormat(destination) < GetBytesFromTextureFormat(source) ? source : destination;
    // Ordered so that the end with finer channels wins: RGB565 to RGB24 filters in RGB24, with
    // eight bits per channel. A format without alpha is chosen only when neither end has four
    // bytes per pixel.
    static const TextureFormat kPreference[] = {kTexFormatARGB32, kTexFormatABGR32, kTexFormatBGRA32, kTexFormatRGBA32,
                                                kTexFormatRGB24, kTexFormatBGR24, kTexFormatRGB565, kTexFormatARGB4444,
                                                kTexFormatRGBA4444, kTexFormatAlpha8};
    for (TextureFormat candidate : kPreference)
        if (candidate == source || candidate == destination)
            return candidate;
    return kTexFormatARGB32;
}

// Source rows converted into the working format; the two most recent are kept so that each source
// row is converted once while the destination rows advance.
class ConvertedRows
{
public:
    ConvertedRows(const ImageReference& source, TextureFormat working, size_t rowBytes)
        : m_Source(source), m_Converter(GetIntegerRowConverter(source.GetFormat(), working))
    {
        // Keeps no buffers when there is no converter. Equal formats still have one, so the caller
        // passes a row size of 0 if it will not call Get.
        if (m_Converter == nullptr)
            return;
        for (int i = 0; i < 2; ++i)
            m_Buffers[i].Allocate(rowBytes);
    }

    bool NeedsConversion() const { return m_Converter != nullptr; }

    // Converted rows y0 and y1 (y1 may equal y0).
    void Get(int y0, int y1, const uint8_t*& first, const uint8_t*& second)
    {
        int slot0 = Find(y0);
        if (slot0 < 0)
        {
            // If y1 already sits in slot 0, y0 goes to slot 1, so that the conversion does not
            // overwrite a row about to be used.
            slot0 = Find(y1) == 0 ? 1 : 0;
            Convert(slot0, y0);
        }
        first = m_Buffers[slot0].Get();
        if (y1 == y0)
        {
            second = first;
            return;
        }
        int slot1 = Find(y1);
        if (slot1 < 0)
        {
            // The second row takes whichever slot the first does not use. Moving from rows 3 and 4
            // to rows 4 and 5, row 4 is found in its slot and only row 5 is converted, over row 3.
            // The returned pointers hold until a later call replaces their row.
            slot1 = 1 - slot0;
            Convert(slot1, y1);
        }
        second = m_Buffers[slot1].Get();
    }

private:
    int Find(int y) const { return m_Rows[0] == y ? 0 : (m_Rows[1] == y ? 1 : -1); }
    void Convert(int slot, int y)
    {
        m_Converter(m_Buffers[slot].Get(), m_Source.GetRowPtr(y), m_Source.GetWidth());
        m_Rows[slot] = y;
    }

    // Held by reference, so the source must outlive this object.
    const ImageReference& m_Source;
    PixelRowConverter m_Converter;
    TempBuffer m_Buffers[2];
    // The source row held by each slot; -1 matches no row, so both slots start out empty.
    int m_Rows[2] = {-1, -1};
};

// Runs each destination row through up to three stages: source rows into the working format,
// scaling, and the result into the destination format. A stage that is not needed works directly
// on the image's own rows.
void BlitIntegerScaled(const ImageReference& source, ImageReference& destination, ImageReference::BlitMode mode)
{
    TextureFormat working = ChooseWorkingFormat(source.GetFormat(), destination.GetFormat(), mode);
    RowRoutine routine = mode == ImageReference::kBlitNearest ? NearestRoutine(working) : BilinearRoutine(working);
    if (routine == nullptr)
    {
        working = kTexFormatARGB32;
        routine = mode == ImageReference::kBlitNearest ? NearestRoutine(working) : BilinearRoutine(working);
    }
    const bool convertIn = source.GetFormat() != working;
    const bool convertOut = destination.GetFormat() != working;
    PixelRowConverter toDestination = convertOut ? GetIntegerRowConverter(working, destination.GetFormat()) : nullptr;
    // Checked before anything is written, so a missing converter leaves the destination unchanged.
    if ((convertIn && GetIntegerRowConverter(source.GetFormat(), working) == nullptr) || (convertOut && toDestination == nullptr))
        return;

    // One size fits both uses: the converted source rows hold the source width and the output row
    // the destination width, each in working-format pixels.
    const size_t rowBytes = size_t(std::max(source.GetWidth(), destination.GetWidth()) + 1) * GetBytesFromTextureFormat(working);
    ConvertedRows converted(source, working, convertIn ? rowBytes : 0);
    TempBuffer outRow;
    if (convertOut)
        outRow.Allocate(rowBytes);

    const AxisPositions px = ComputePositions(source.GetWidth(), destination.GetWidth(), mode);
    const AxisPositions py = ComputePositions(source.GetHeight(), destination.GetHeight(), mode);
    RowJob job = {};
    job.count = destination.GetWidth();
    job.x = px.start;
    job.step = px.step;
    job.lastPixel = source.GetWidth() - 1;
    for (int j = 0; j < destination.GetHeight(); ++j)
    {
        // Each row's position is computed afresh in 64 bits, so the product cannot overflow for
        // tall images.
        const int64_t y = py.start + int64_t(j) * py.step;
        const int y0 = int(y >> 16);
        // At the last source row the second row repeats the first, so nothing is read below the
        // image's end.
        const int y1 = y0 + 1 < source.GetHeight() ? y0 + 1 : y0;
        job.fraction = uint32_t(y & 0xFFFF);
        // Nearest sampling asks for the same row twice, which spares converting a second row it
        // would not use.
        const int needed1 = mode == ImageReference::kBlitNearest ? y0 : y1;
        if (convertIn)
            converted.Get(y0, needed1, job.first, job.second);
        else
        {
            job.first = source.GetRowPtr(y0);
            job.second = source.GetRowPtr(needed1);
        }
        job.destination = convertOut ? outRow.Get() : destination.GetRowPtr(j);
        routine(job);
        if (convertOut)
            toDestination(destination.GetRowPtr(j), outRow.Get(), destination.GetWidth());
    }
}

// ---- Float formats -------------------------------------------------------------------------------

// One pixel of the float set as r, g, b, a; channels the format lacks read as 1.
struct Rgbaf
{
    float c[4];
};

inline float Ld(const uint8_t* p, int index)
{
    float v;
    std::memcpy(&v, p + index * 4, 4);
    return v;
}
inline void St(uint8_t* p, int index, float v) { std::memcpy(p + index * 4, &v, 4); }
// Halves are read through the table, which holds the exact float of each pattern.
inline float LdH(const uint8_t* p, int index) { return HalfTableToFloat(Load16(p + index * 2)); }
inline void StH(uint8_t* p, int index, float v) { Store16(p + index * 2, FloatToHalfRounded(v)); }

// Puts the stored channels into r, g, b, a order, whatever their order in memory; ARGBFloat, for
// example, keeps alpha first. The switch runs for each pixel, so one reader serves all the float
// formats.
Rgbaf ReadFloatPixel(const uint8_t* p, TextureFormat format)
{
    switch (format)
    {
        case kTexFormatRFloat: return {{Ld(p, 0), 1.0f, 1.0f, 1.0f}};
        case kTexFormatRGFloat: return {{Ld(p, 0), Ld(p, 1), 1.0f, 1.0f}};
        case kTexFormatRGBFloat: return {{Ld(p, 0), Ld(p, 1), Ld(p, 2), 1.0f}};
        case kTexFormatRGBAFloat: return {{Ld(p, 0), Ld(p, 1), Ld(p, 2), Ld(p, 3)}};
        case kTexFormatARGBFloat: return {{Ld(p, 1), Ld(p, 2), Ld(p, 3), Ld(p, 0)}};
        case kTexFormatRHalf: return {{LdH(p, 0), 1.0f, 1.0f, 1.0f}};
        case kTexFormatRGHalf: return {{LdH(p, 0), LdH(p, 1), 1.0f, 1.0f}};
        case kTexFormatRGBAHalf: return {{LdH(p, 0), LdH(p, 1), LdH(p, 2), LdH(p, 3)}};
        default: return {{1.0f, 1.0f, 1.0f, 1.0f}};
    }
}

// The inverse of ReadFloatPixel: channels the format lacks are dropped, and an unlisted format
// writes nothing.
void WriteFloatPixel(uint8_t* p, TextureFormat format, const Rgbaf& v)
{
    switch (format)
    {
        case kTexFormatRFloat: St(p, 0, v.c[0]); break;
        case kTexFormatRGFloat: St(p, 0, v.c[0]); St(p, 1, v.c[1]); break;
        case kTexFormatRGBFloat: St(p, 0, v.c[0]); St(p, 1, v.c[1]); St(p, 2, v.c[2]); break;
        case kTexFormatRGBAFloat: St(p, 0, v.c[0]); St(p, 1, v.c[1]); St(p, 2, v.c[2]); St(p, 3, v.c[3]); break;
        case kTexFormatARGBFloat: St(p, 0, v.c[3]); St(p, 1, v.c[0]); St(p, 2, v.c[1]); St(p, 3, v.c[2]); break;
        case kTexFormatRHalf: StH(p, 0, v.c[0]); break;
        case kTexFormatRGHalf: StH(p, 0, v.c[0]); StH(p, 1, v.c[1]); break;
        case kTexFormatRGBAHalf: StH(p, 0, v.c[0]); StH(p, 1, v.c[1]); StH(p, 2, v.c[2]); StH(p, 3, v.c[3]); break;
        default: break;
    }
}

// 255 times this constant rounds to exactly 1.0f, so full bytes become exact ones.
constexpr float kByteToFloat = 0.0039215688593685626983642578125f;  // 0x3B808081, the float nearest 1/255

void FloatRowToFloatRow(uint8_t* out, TextureFormat outFormat, const uint8_t* in, TextureFormat inFormat, int count)
{
    const int inBytes = GetBytesFromTextureFormat(inFormat), outBytes = GetBytesFromTextureFormat(outFormat);
    for (int i = 0; i < count; ++i, in += inBytes, out += outBytes)
        WriteFloatPixel(out, outFormat, ReadFloatPixel(in, inFormat));
}

void FloatRowToARGB32(uint8_t* out, const uint8_t* in, TextureFormat inFormat, int count)
{
    const int inBytes = GetBytesFromTextureFormat(inFormat);
    for (int i = 0; i < count; ++i, in += inBytes, out += 4)
    {
        // Missing channels arrive as 1.0, so a single-channel red source gives full green, blue
        // and alpha.
        const Rgbaf v = ReadFloatPixel(in, inFormat);
        out[0] = FloatToByteClamped(v.c[3]);
        out[1] = FloatToByteClamped(v.c[0]);
        out[2] = FloatToByteClamped(v.c[1]);
        out[3] = FloatToByteClamped(v.c[2]);
    }
}

void ARGB32RowToFloatRow(uint8_t* out, TextureFormat outFormat, const uint8_t* in, int count)
{
    const int outBytes = GetBytesFromTextureFormat(outFormat);
    for (int i = 0; i < count; ++i, in += 4, out += outBytes)
    {
        const Rgbaf v = {{in[1] * kByteToFloat, in[2] * kByteToFloat, in[3] * kByteToFloat, in[0] * kByteToFloat}};
        WriteFloatPixel(out, outFormat, v);
    }
}

// Float-set image into an integer image of the same size.
void FloatImageToInteger(const ImageReference& source, ImageReference& destination, int width, int height)
{
    // A null route is taken to mean that the destination is ARGB32 and can be written directly.
    // The destination must therefore be an integer conversion format, which BlitFloatImage checks
    // first.
    PixelRowConverter route = destination.GetFormat() == kTexFormatARGB32
                                  ? nullptr
                                  : GetIntegerRowConverter(kTexFormatARGB32, destination.GetFormat());
    TempBuffer row;
    if (route != nullptr)
        row.Allocate(size_t(width + 1) * 4);
    for (int y = 0; y < height; ++y)
    {
        if (route == nullptr)
            FloatRowToARGB32(destination.GetRowPtr(y), source.GetRowPtr(y), source.GetFormat(), width);
        else
        {
            FloatRowToARGB32(row.Get(), source.GetRowPtr(y), source.GetFormat(), width);
            route(destination.GetRowPtr(y), row.Get(), width);
        }
    }
}

// Integer image into a float-set image of the same size.
void IntegerImageToFloat(const ImageReference& source, ImageReference& destination, int width, int height)
{
    // As above, a null route means the source rows are already ARGB32, so the source has to be an
    // integer conversion format.
    PixelRowConverter route = source.GetFormat() == kTexFormatARGB32
                                  ? nullptr
                                  : GetIntegerRowConverter(source.GetFormat(), kTexFormatARGB32);
    TempBuffer row;
    if (route != nullptr)
        row.Allocate(size_t(width + 1) * 4);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* argb = source.GetRowPtr(y);
        if (route != nullptr)
        {
            route(row.Get(), argb, width);
            argb = row.Get();
        }
        ARGB32RowToFloatRow(destination.GetRowPtr(y), destination.GetFormat(), argb, width);
    }
}

// Filters the components in their stored order, which works because both images share one format.
// Positions are the same as in the integer scaler, but the weights keep all 16 fraction bits and
// nothing is clamped.
void BilinearFloatRows(const ImageReference& source, ImageReference& destination, int components, bool half)
{
    const AxisPositions px = ComputePositions(source.GetWidth(), destination.GetWidth(), ImageReference::kBlitBilinear);
    const AxisPositions py = ComputePositions(source.GetHeight(), destination.GetHeight(), ImageReference::kBlitBilinear);
    const int lastRow = source.GetHeight() - 1, lastPixel = source.GetWidth() - 1;
    const int pixelBytes = components * (half ? 2 : 4);
    for (int j = 0; j < destination.GetHeight(); ++j)
    {
        const int64_t y = py.start + int64_t(j) * py.step;
        const int y0 = int(y >> 16);
        const int y1 = std::min(y0 + 1, lastRow);
        const float a = float(y & 0xFFFF) * (1.0f / 65536.0f);
        const uint8_t* r0 = source.GetRowPtr(y0);
        const uint8_t* r1 = source.GetRowPtr(y1);
        uint8_t* out = destination.GetRowPtr(j);
        int64_t x = px.start;
        for (int i = 0; i < destination.GetWidth(); ++i, x += px.step, out += pixelBytes)
        {
            const int x0 = int(x >> 16);
            const float c = float(x & 0xFFFF) * (1.0f / 65536.0f);
            // Same guard as in the integer rows: without it the last pixel would read beyond the
            // row.
            const bool right = c != 0.0f && x0 < lastPixel;
            const uint8_t* p00 = r0 + x0 * pixelBytes;
            const uint8_t* p10 = r1 + x0 * pixelBytes;
            for (int k = 0; k < components; ++k)
            {
                const float s00 = half ? LdH(p00, k) : Ld(p00, k);
                const float s10 = half ? LdH(p10, k) : Ld(p10, k);
                float top = s00, bottom = s10;
                if (right)
                {
                    const float s01 = half ? LdH(p00 + pixelBytes, k) : Ld(p00 + pixelBytes, k);
                    const float s11 = half ? LdH(p10 + pixelBytes, k) : Ld(p10 + pixelBytes, k);
                    top = c * s01 + (1.0f - c) * s00;
                    bottom = c * s11 + (1.0f - c) * s10;
                }
                const float value = top * (1.0f - a) + bottom * a;
                if (half)
                    Store16(out + k * 2, FloatToHalf(value));
                else
                    St(out, k, value);
            }
        }
    }
}
}  // namespace

void BlitBilinearFloat(const ImageReference& source, ImageReference& destination)
{
    // The filter does not convert, so different formats are refused with a logged error and the
    // destination is left alone. Callers that need a conversion do it before or after this call.
    if (source.GetFormat() != destination.GetFormat())
    {
        ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    if (!source.IsValidImage() || !destination.IsValidImage() || !IsFloatConversionFormat(source.GetFormat()))
        return;
    const PixelFormatDescriptor& layout = GetPixelFormatDescriptor(source.GetFormat());
    const int unit = layout.isHalf ? 2 : 4;
    // Bytes per pixel divided by the size of one channel gives the component count: 8 / 2 = 4 for
    // a pixel of four halves.
    BilinearFloatRows(source, destination, layout.bytesPerPixel / unit, layout.isHalf);
}

// Handles blits where at least one side is a half or float format. The mode only decides whether
// to scale: nearest and bilinear both use the bilinear float filter here.
void BlitFloatImage(const ImageReference& source, ImageReference& destination, ImageReference::BlitMode mode)
{
    const TextureFormat from = source.GetFormat(), to = destination.GetFormat();
    const bool fromFloat = IsFloatConversionFormat(from), toFloat = IsFloatConversionFormat(to);
    const bool fromInteger = IsIntegerConversionFormat(from), toInteger = IsIntegerConversionFormat(to);
    if (!(fromFloat || fromInteger) || !(toFloat || toInteger))
        return;
    const bool scale = mode != ImageReference::kBlitCopy &&
                       (source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight());
    // Without scaling only the common rectangle from row 0 and column 0 is converted; the rest of
    // a larger destination keeps its pixels.
    const int width = std::min(source.GetWidth(), destination.GetWidth());
    const int height = std::min(source.GetHeight(), destination.GetHeight());
    if (fromFloat && toFloat)
    {
        // Scaling works between equal float formats only; for two different ones BlitBilinearFloat
        // logs its error and writes nothing.
        if (scale)
        {
            BlitBilinearFloat(source, destination);
            return;
        }
        for (int y = 0; y < height; ++y)
            FloatRowToFloatRow(destination.GetRowPtr(y), to, source.GetRowPtr(y), from, width);
        return;
    }
    if (fromFloat)
    {
        if (!scale)
        {
            FloatImageToInteger(source, destination, width, height);
            return;
        }
        // Scales in the source's float format first and converts afterwards, so values above 1
        // take part in the filter unclamped. Neighbours 3.0 and 0.0 average to 1.5; clamped first,
        // they would give 0.5.
        Image scaled(destination.GetWidth(), destination.GetHeight(), from);
        if (scaled.GetImageData() == nullptr)
            return;
        BlitBilinearFloat(source, scaled);
        FloatImageToInteger(scaled, destination, destination.GetWidth(), destination.GetHeight());
        return;
    }
    if (!scale)
    {
        IntegerImageToFloat(source, destination, width, height);
        return;
    }
    // Converts at the source size into the destination's float format and only then scales, so the
    // filter results are not cut to 8 bits and both images given to BlitBilinearFloat have the
    // same format.
    Image converted(source.GetWidth(), source.GetHeight(), to);
    if (converted.GetImageData() == nullptr)
        return;
    IntegerImageToFloat(source, converted, source.GetWidth(), source.GetHeight());
    BlitBilinearFloat(converted, destination);
}

// Accepts the copy, nearest and bilinear modes; any other mode or an invalid image returns without
// touching the destination.
void BlitImageInternal(const ImageReference& source, ImageReference& destination, ImageReference::BlitMode mode)
{
    if (!source.IsValidImage() || !destination.IsValidImage() || mode < ImageReference::kBlitCopy ||
        mode > ImageReference::kBlitBilinear)
        return;
    const TextureFormat from = source.GetFormat(), to = destination.GetFormat();
    const bool scale = mode != ImageReference::kBlitCopy &&
                       (source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight());
    const int width = std::min(source.GetWidth(), destination.GetWidth());
    const int height = std::min(source.GetHeight(), destination.GetHeight());
    // Comes before the checks for conversion routes, so formats without any converter can still be
    // copied. memmove allows a source and destination row to overlap.
    if (from == to && !scale)
    {
        // Bytes per pixel of the format itself: YUY2's stand-in layout would claim four.
        const size_t rowBytes = size_t(width) * GetBytesFromTextureFormat(from);
        for (int y = 0; y < height; ++y)
            std::memmove(destination.GetRowPtr(y), source.GetRowPtr(y), rowBytes);
        return;
    }
    // Has to precede the integer test below, which would turn every half or float format away.
    if (IsHalfTextureFormat(from) || IsFloatTextureFormat(from) || IsHalfTextureFormat(to) || IsFloatTextureFormat(to))
    {
        BlitFloatImage(source, destination, mode);
        return;
    }
    if (!IsIntegerConversionFormat(from) || !IsIntegerConversionFormat(to))
        return;  // no route: the destination stays as it is
    // Equal formats get this far only when scaling, because the plain copy has already returned.
    // What remains after this branch is a conversion without scaling.
    if (from == to || scale)
    {
        BlitIntegerScaled(source, destination, mode);
        return;
    }
    PixelRowConverter convert = GetIntegerRowConverter(from, to);
    for (int y = 0; y < height; ++y)
        convert(destination.GetRowPtr(y), source.GetRowPtr(y), width);
}

// ---- RGBM and decode values ----------------------------------------------------------------------

void DecodeRGBMPixels(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format, int range)
{
    // Works in place and only on four-byte pixels; other formats and empty images are left as they
    // are.
    if (pixels == nullptr || width <= 0 || height <= 0 || GetBytesFromTextureFormat(format) != 4)
        return;
    const PixelFormatDescriptor& layout = GetPixelFormatDescriptor(format);
    for (int y = 0; y < height; ++y)
    {
        uint8_t* pixel = pixels + ptrdiff_t(y) * rowBytes;
        for (int x = 0; x < width; ++x, pixel += 4)
        {
            uint32_t p;
            std::memcpy(&p, pixel, 4);
            // The multiplier is the pixel's alpha times range, computed once and applied to all
            // three colour channels. The masks and shifts come from the format, so one loop covers
            // the different channel orders.
            const uint32_t m = uint32_t(range) * ((p & layout.a.mask) >> layout.a.shift);
            // Each channel is decoded from the original word and stays under its own mask. Alpha
            // has served as the multiplier and is replaced by its full mask, so the result is
            // opaque.
            const uint32_t result = DecodeRGBMChannel(p, m, layout.r.mask, layout.r.shift) |
                                    DecodeRGBMChannel(p, m, layout.g.mask, layout.g.shift) |
                                    DecodeRGBMChannel(p, m, layout.b.mask, layout.b.shift) | layout.a.mask;
            std::memcpy(pixel, &result, 4);
        }
    }
}

// With linear set, the first component of modes 1, 2, 5 and 7 is converted to linear space, and
// modes 2 and 5 also change the second from 1 to 2.2. Mode 4 and the default return the same
// constants either way.
Vector4f GetTextureDecodeValues(int usageMode, bool linear)
{
    switch (usageMode)
    {
        case 1:
        case 7:
            return Vector4f(linear ? GammaToLinearSpace(2.0f) : 2.0f, 0.01f, 0.0f, 0.0f);
        case 2:
        case 5:
            return linear ? Vector4f(GammaToLinearSpace(5.0f), 2.2f, 0.0f, 0.0f) : Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
        case 4:
            return Vector4f(2.0f, 0.01f, -1.0f, 0.0f);
        default:
            return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    }
}

// Scales the first component by intensity for modes 0, 1, 2, 5 and 7; mode 4 and the others ignore
// it. With linear off and an intensity of 1, the result equals that of GetTextureDecodeValues for
// every mode.
Vector4f GetTextureDecodeValuesWithIntensity(int usageMode, bool linear, float intensity)
{
    switch (usageMode)
    {
        case 0:
        case 1:
        case 7:
        {
            // Intensity and the factor 2 are multiplied before the conversion to linear space,
            // whereas modes 2 and 5 convert their two factors separately. The conversion is a
            // curve, so the two orders are not interchangeable.
            const float x = usageMode == 0 ? intensity : intensity * 2.0f;
            return Vector4f(linear ? GammaToLinearSpace(x) : x, 0.01f, 0.0f, 0.0f);
        }
        case 2:
        case 5:
            return linear ? Vector4f(GammaToLinearSpace(5.0f) * GammaToLinearSpace(intensity), 2.2f, 0.0f, 0.0f)
                          : Vector4f(intensity * 5.0f, 1.0f, 0.0f, 0.0f);
        case 4:
            return Vector4f(2.0f, 0.01f, -1.0f, 0.0f);
        default:
            return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    }
}
