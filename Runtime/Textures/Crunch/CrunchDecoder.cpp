/*
 * Turns crunch bytes into DXT blocks in two stages. Initialise checks the header, decodes the
 * palettes it names into arrays the context owns, then reads the Huffman models from the tables
 * section. UnpackLevel decodes one level's bit stream with those models, moving running indices
 * through the palettes and copying the entries they land on into the caller's blocks. BitReader
 * and HuffmanModel serve both stages, and failure travels back as false. A usable context comes
 * from CrnUnpackBegin, and its levels can be unpacked in any order until CrnUnpackEnd.
 */
#include "Textures/Crunch/CrunchDecoder.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// The level offset table starts at this byte with four bytes per level, so a header with three
// levels is 82 bytes long.
const uint32_t kHeaderFixedSize = 70;
const uint32_t kMaxDimension = 4096;
const int kMaxCodeLength = 16;
const int kLookupBits = 8;

// ---- Header --------------------------------------------------------------------------------------

inline uint32_t ReadBE(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

// A byte range of the file and, for a palette, its number of entries. Offsets count from the start
// of the file, not from the end of the header.
struct Section
{
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t count = 0;
};

// Header fields in host byte order. ParseHeader stores them before it checks them, so they mean
// nothing unless it returned true, and it leaves levelOffsets unset from entry levels onward.
struct CrnHeader
{
    uint32_t headerSize, dataSize;
    uint32_t width, height, levels, faces, format, flags;
    uint32_t userData0, userData1;
    Section colorEndpoints, colorSelectors, alphaEndpoints, alphaSelectors;
    Section tables;
    uint32_t levelOffsets[kCrnMaxLevels];
};

// Leans on the order of the CrnFormat values: 2 to 6 are the DXT5 variants, which carry both an
// alpha and a colour half.
bool HasColorPalettes(uint32_t format)
{
    return format == kCrnFormatDXT1 || (format >= kCrnFormatDXT5 && format <= kCrnFormatDXT5_AGBR);
}

// The range 2 to 9 also takes in DXN and DXT5A, which are made of alpha halves alone.
bool HasAlphaPalettes(uint32_t format) { return format >= kCrnFormatDXT5 && format <= kCrnFormatDXT5A; }

uint32_t BytesPerBlock(uint32_t format) { return format == kCrnFormatDXT1 || format == kCrnFormatDXT5A ? 8 : 16; }

// ParseHeader leaves the sections unchecked. Initialise calls this for the tables and for the
// palettes the format needs, because an unused palette may be empty.
bool SectionInside(const Section& s, uint32_t headerSize, uint32_t dataSize)
{
    return s.offset >= headerSize && s.size > 0 && uint64_t(s.offset) + s.size <= dataSize;
}

// Parses and checks the header against the bytes that are really there.
bool ParseHeader(const uint8_t* data, uint32_t dataSize, CrnHeader& h)
{
    // The fixed part plus one level offset is the least a header can be, so the fixed fields can
    // be read before any size in the file is known to be right.
    if (data == nullptr || dataSize < kHeaderFixedSize + 4 || data[0] != 'H' || data[1] != 'x')
        return false;
    h.headerSize = ReadBE(data + 2, 2);
    h.dataSize = ReadBE(data + 6, 4);
    h.width = ReadBE(data + 12, 2);
    h.height = ReadBE(data + 14, 2);
    h.levels = data[16];
    h.faces = data[17];
    h.format = data[18];
    h.flags = ReadBE(data + 19, 2);
    h.userData0 = ReadBE(data + 25, 4);
    h.userData1 = ReadBE(data + 29, 4);
    Section* palettes[4] = {&h.colorEndpoints, &h.colorSelectors, &h.alphaEndpoints, &h.alphaSelectors};
    for (int i = 0; i < 4; ++i)
    {
        // Palette records are eight bytes each, at bytes 33, 41, 49 and 57.
        const uint8_t* p = data + 33 + i * 8;
        palettes[i]->offset = ReadBE(p, 3);
        palettes[i]->size = ReadBE(p + 3, 3);
        palettes[i]->count = ReadBE(p + 6, 2);
    }
    // This record puts its size before its offset, unlike the palette records, and has no count.
    h.tables.size = ReadBE(data + 65, 2);
    h.tables.offset = ReadBE(data + 67, 3);
    h.tables.count = 1;

    // The exact header size ties the offset table to the level count. With both sizes checked, the
    // table can be read below without running past the bytes supplied.
    if (h.levels < 1 || h.levels > kCrnMaxLevels || h.headerSize != kHeaderFixedSize + 4 * h.levels ||
        h.dataSize < h.headerSize || h.dataSize > dataSize)
        return false;
    if (h.width < 1 || h.width > kMaxDimension || h.height < 1 || h.height > kMaxDimension)
        return false;
    // The bit length of the larger side is the length of a full mip chain: 256 has nine bits and
    // nine levels, 256 down to 1. The range check above rules out zero, for which __builtin_clz is
    // undefined.
    const uint32_t largest = std::max(h.width, h.height);
    if (h.levels > uint32_t(32 - __builtin_clz(largest)))
        return false;
    if ((h.faces != 1 && h.faces != kCrnMaxFaces) || h.format > kCrnFormatETC1 || (h.flags & 1) != 0)
        return false;
    for (uint32_t i = 0; i < h.levels; ++i)
        h.levelOffsets[i] = ReadBE(data + kHeaderFixedSize + 4 * i, 4);
    for (uint32_t i = 0; i < h.levels; ++i)
    {
        // A level ends where the next one begins, the last at dataSize. Two equal offsets pass
        // here; the empty level then fails in UnpackLevel, since decoding it consumes bits it does
        // not have.
        const uint32_t end = i + 1 < h.levels ? h.levelOffsets[i + 1] : h.dataSize;
        if (h.levelOffsets[i] < h.headerSize || h.levelOffsets[i] > end || end > h.dataSize)
            return false;
    }
    return true;
}

// ---- Bits and Huffman models ---------------------------------------------------------------------

// Reads a section most significant bit first. Past its end it supplies zero bits, which a valid
// file never consumes: Overran() reports it, so that a corrupt count cannot spin over phantom bits.
class BitReader
{
public:
    BitReader(const uint8_t* begin, const uint8_t* end) : m_Next(begin), m_End(end), m_Bits(uint64_t(end - begin) * 8) {}

    // Bits fetched less bits still buffered are the bits consumed. Filling the buffer past the end
    // therefore does not count, only using those bits does: a 2-byte section turns this true at
    // the 17th bit consumed.
    bool Overran() const { return m_Fetched * 8 - uint64_t(m_Count) > m_Bits; }

    uint32_t Peek16()
    {
        Refill();
        return uint32_t(m_Buffer >> 48);
    }
    void Skip(int bits)
    {
        // Does not refill, so the caller must have done so and may drop no more bits than m_Count.
        m_Buffer <<= bits;
        m_Count -= bits;
    }
    uint32_t Read(int bits)
    {
        // Zero bits would need a shift by 64 below, which is undefined in C++.
        if (bits == 0)
            return 0;
        Refill();
        const uint32_t value = uint32_t(m_Buffer >> (64 - bits));
        Skip(bits);
        return value;
    }

private:
    void Refill()
    {
        // Tops the buffer up to at least 57 bits, placing each byte right under the valid ones:
        // with 50 bits held, the next byte is shifted left by 6 and the count becomes 58.
        while (m_Count <= 56)
        {
            const uint64_t byte = m_Next < m_End ? *m_Next++ : 0;
            m_Buffer |= byte << (56 - m_Count);
            m_Count += 8;
            ++m_Fetched;
        }
    }

    const uint8_t* m_Next;
    const uint8_t* m_End;
    uint64_t m_Bits;
    // The valid bits sit at the top, m_Count of them, with zeros below, which is what lets Refill
    // OR new bytes in.
    uint64_t m_Buffer = 0;
    uint64_t m_Fetched = 0;
    int m_Count = 0;
};

// A canonical Huffman code over at most 65535 symbols with codes of at most 16 bits.
class HuffmanModel
{
public:
    // False for lengths that do not form a prefix code (oversubscribed) or use no symbol at all.
    bool Build(const uint8_t* lengths, uint32_t symbolCount)
    {
        // The lengths index counts directly, so none may exceed 16; ReadModel can only produce 0
        // to 16.
        if (symbolCount == 0 || symbolCount > kMaxSymbols)
            return false;
        m_SymbolCount = symbolCount;
        m_Sorted.resize_uninitialized(symbolCount);
        uint32_t counts[kMaxCodeLength + 1] = {};
        for (uint32_t s = 0; s < symbolCount; ++s)
            counts[lengths[s]]++;
        // Length 0 marks a symbol without a code, which must not take part in the code assignment.
        counts[0] = 0;
        // The first code of a length is the one after the last shorter code, shifted left. Lengths
        // {1, 2, 2} give the codes 0, 10 and 11: m_First[2] is 2 and m_Offset[2] is 1.
        uint32_t code = 0, offset = 0, used = 0;
        for (int len = 1; len <= kMaxCodeLength; ++len)
        {
            m_First[len] = code;
            m_Count[len] = counts[len];
            m_Offset[len] = offset;
            code += counts[len];
            // Lengths {1, 1, 1} fail here, with 3 codes where one bit allows 2. Codes that leave
            // room unused are accepted, and Decode returns -1 for the gaps.
            if (code > (1u << len))
                return false;
            offset += counts[len];
            used += counts[len];
            code <<= 1;
        }
        if (used == 0)
            return false;
        // A counting sort by length. Symbols of equal length stay in ascending order, which
        // canonical codes depend on.
        uint32_t next[kMaxCodeLength + 1];
        std::memcpy(next, m_Offset, sizeof(next));
        for (uint32_t s = 0; s < symbolCount; ++s)
            if (lengths[s] != 0)
                m_Sorted[next[lengths[s]]++] = uint16_t(s);
        // Codes of up to kLookupBits bits resolve with one table read.
        std::memset(m_Lookup, 0, sizeof(m_Lookup));
        for (int len = 1; len <= kLookupBits; ++len)
            for (uint32_t i = 0; i < m_Count[len]; ++i)
            {
                // A short code owns every slot that begins with it: code 10 of length 2 covers
                // slots 128 to 191. The length in the low five bits is at least 1, so a zero slot
                // means that no short code matches.
                const uint32_t first = (m_First[len] + i) << (kLookupBits - len);
                for (uint32_t fill = 0; fill < (1u << (kLookupBits - len)); ++fill)
                    m_Lookup[first + fill] = (uint32_t(m_Sorted[m_Offset[len] + i]) << 5) | uint32_t(len);
            }
        return true;
    }

    // Zero for a model that was never built.
    uint32_t SymbolCount() const { return m_SymbolCount; }

    // The next symbol, or -1 when the bits match no code.
    int Decode(BitReader& bits) const
    {
        const uint32_t peek = bits.Peek16();
        const uint32_t entry = m_Lookup[peek >> (16 - kLookupBits)];
        if (entry != 0)
        {
            bits.Skip(int(entry & 31));
            return int(entry >> 5);
        }
        for (int len = kLookupBits + 1; len <= kMaxCodeLength; ++len)
        {
            // The subtraction is unsigned, so a prefix below the first code of this length wraps
            // to a huge index and fails the test just as one beyond the last code does.
            const uint32_t index = (peek >> (16 - len)) - m_First[len];
            if (index < m_Count[len])
            {
                bits.Skip(len);
                return m_Sorted[m_Offset[len] + index];
            }
        }
        return -1;
    }

private:
    static const uint32_t kMaxSymbols = 65535;
    uint32_t m_SymbolCount = 0;
    uint32_t m_First[kMaxCodeLength + 1] = {};
    uint32_t m_Count[kMaxCodeLength + 1] = {};
    uint32_t m_Offset[kMaxCodeLength + 1] = {};
    dynamic_array<uint16_t> m_Sorted{kMemTempAlloc};
    uint32_t m_Lookup[1 << kLookupBits] = {};
};

// Reads a model as sent in the file: symbol count, the code-length code, then the run-length coded
// lengths. maxSymbols bounds the alphabet the model may cover.
bool ReadModel(BitReader& bits, uint32_t maxSymbols, HuffmanModel& model)
{
    // The order in which the 3-bit lengths of the code-length code arrive. Those not sent stay 0,
    // so a count of 5 gives lengths only to symbols 17, 18, 19, 20 and 0.
    static const uint8_t kLengthOrder[21] = {17, 18, 19, 20, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15, 16};
    const uint32_t symbolCount = bits.Read(14);
    if (symbolCount == 0 || symbolCount > maxSymbols)
        return false;
    const uint32_t lengthCodeCount = bits.Read(5);
    if (lengthCodeCount < 1 || lengthCodeCount > 21)
        return false;
    uint8_t lengthCodeLengths[21] = {};
    for (uint32_t i = 0; i < lengthCodeCount; ++i)
        lengthCodeLengths[kLengthOrder[i]] = uint8_t(bits.Read(3));
    HuffmanModel lengthCode;
    if (!lengthCode.Build(lengthCodeLengths, 21))
        return false;
    dynamic_array<uint8_t> lengthArray(symbolCount, uint8_t(0), kMemTempAlloc);
    uint8_t* lengths = lengthArray.data();
    uint32_t filled = 0;
    while (filled < symbolCount)
    {
        const int symbol = lengthCode.Decode(bits);
        if (symbol < 0)
            return false;
        // Symbols 0 to 16 are lengths themselves. 17 and 18 stand for 3 to 10 and 11 to 138 zeros;
        // 19 and 20 repeat the previous length 3 to 6 and 7 to 70 times.
        if (symbol <= 16)
        {
            lengths[filled++] = uint8_t(symbol);
            continue;
        }
        uint32_t run;
        if (symbol == 17)
            run = bits.Read(3) + 3;
        else if (symbol == 18)
            run = bits.Read(7) + 11;
        else if (symbol == 19)
            run = bits.Read(2) + 3;
        else
            run = bits.Read(6) + 7;
        if (filled + run > symbolCount)
            return false;
        uint8_t value = 0;
        if (symbol >= 19)
        {
            // A repeat needs a non-zero length before it; zeros have run symbols of their own.
            if (filled == 0 || lengths[filled - 1] == 0)
                return false;
            value = lengths[filled - 1];
        }
        std::memset(lengths + filled, value, run);
        filled += run;
    }
    // The loop needs no overrun check of its own, since each pass fills at least one length. One
    // check here, before the lengths are used, is enough.
    return !bits.Overran() && model.Build(lengths, symbolCount);
}

// ---- Palettes ------------------------------------------------------------------------------------

const uint8_t kColorLinearToRaw[4] = {0, 2, 3, 1};
// The palettes count selectors along the ramp from the first endpoint to the second, while an
// eight-value DXT alpha block gives the endpoints codes 0 and 1 and the steps between them 2 to 7.
// Linear 7, the second endpoint, thus becomes raw 1.
const uint8_t kAlphaLinearToRaw[8] = {0, 2, 3, 4, 5, 6, 7, 1};

// An entry is six deltas against the previous entry, so entries can only be decoded in order. Red
// and blue share the five-bit model and green has the six-bit one. out must hold s.count words.
bool DecodeColorEndpoints(const uint8_t* data, const Section& s, uint32_t* out)
{
    BitReader bits(data + s.offset, data + s.offset + s.size);
    HuffmanModel m5, m6;
    if (!ReadModel(bits, 32, m5) || !ReadModel(bits, 64, m6))
        return false;
    uint32_t r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
    for (uint32_t i = 0; i < s.count; ++i)
    {
        // A braced list is evaluated left to right, and the order of the symbols in the stream
        // depends on that.
        const int d[6] = {m5.Decode(bits), m6.Decode(bits), m5.Decode(bits), m5.Decode(bits), m6.Decode(bits), m5.Decode(bits)};
        for (int k = 0; k < 6; ++k)
            if (d[k] < 0)
                return false;
        // The masks wrap each component, so a decrease is sent as a large delta: 30 + 5 gives 3 in
        // five bits.
        r0 = (r0 + d[0]) & 31, g0 = (g0 + d[1]) & 63, b0 = (b0 + d[2]) & 31;
        r1 = (r1 + d[3]) & 31, g1 = (g1 + d[4]) & 63, b1 = (b1 + d[5]) & 31;
        // The first endpoint takes the low half, so that it comes first in little-endian memory,
        // as a DXT colour block wants it.
        out[i] = ((r0 << 11) | (g0 << 5) | b0) | (((r1 << 11) | (g1 << 5) | b1) << 16);
        if (bits.Overran())
            return false;
    }
    return true;
}

// A section of selectors: per block eight symbols, each moving two pixels' linear selectors by its
// two base-kRadix digits less kRadix / 2 (wrapped to kBits bits), the sixteen then packed as raw
// selectors of kBits bits.
template<class Word, uint32_t kRadix, int kBits>
bool DecodeSelectors(const uint8_t* data, const Section& s, const uint8_t* linearToRaw, Word* out)
{
    // With radix 7, symbol 30 has the digits 2 and 4, which move the first pixel by -1 and the
    // second by +1. ReadModel bounds the alphabet to kRadix squared, so both digits stay below
    // kRadix.
    constexpr uint32_t kMask = (1u << kBits) - 1, kCentre = kRadix / 2;
    BitReader bits(data + s.offset, data + s.offset + s.size);
    HuffmanModel model;
    if (!ReadModel(bits, kRadix * kRadix, model))
        return false;
    // Kept from block to block: the first block is coded against zeros, each later one against its
    // predecessor.
    uint32_t cur[16] = {};
    for (uint32_t i = 0; i < s.count; ++i)
    {
        for (int j = 0; j < 8; ++j)
        {
            const int symbol = model.Decode(bits);
            if (symbol < 0)
                return false;
            // Unsigned wrap followed by the mask gives the modulo result: in two bits, 0 moved by
            // -1 becomes 3.
            cur[2 * j] = (cur[2 * j] + uint32_t(symbol) % kRadix - kCentre) & kMask;
            cur[2 * j + 1] = (cur[2 * j + 1] + uint32_t(symbol) / kRadix - kCentre) & kMask;
        }
        Word word = 0;
        // Alpha selectors fill 48 bits, so the cast to Word must come before the shift or the
        // upper ones would be lost.
        for (int p = 0; p < 16; ++p)
            word |= Word(linearToRaw[cur[p]]) << (kBits * p);
        out[i] = word;
        if (bits.Overran())
            return false;
    }
    return true;
}

// Radix 7 covers the moves -3 to 3, the whole span of a two-bit selector, with 49 symbols.
bool DecodeColorSelectors(const uint8_t* data, const Section& s, uint32_t* out)
{
    return DecodeSelectors<uint32_t, 7, 2>(data, s, kColorLinearToRaw, out);
}

// One model serves both endpoints, whose deltas alternate in the stream and add up modulo 256.
bool DecodeAlphaEndpoints(const uint8_t* data, const Section& s, uint16_t* out)
{
    BitReader bits(data + s.offset, data + s.offset + s.size);
    HuffmanModel model;
    if (!ReadModel(bits, 256, model))
        return false;
    uint32_t a0 = 0, a1 = 0;
    for (uint32_t i = 0; i < s.count; ++i)
    {
        const int d0 = model.Decode(bits);
        const int d1 = model.Decode(bits);
        if (d0 < 0 || d1 < 0)
            return false;
        a0 = (a0 + d0) & 255;
        a1 = (a1 + d1) & 255;
        out[i] = uint16_t(a0 | (a1 << 8));
        if (bits.Overran())
            return false;
    }
    return true;
}

// Radix 15 covers the moves -7 to 7 of a three-bit selector with 225 symbols.
bool DecodeAlphaSelectors(const uint8_t* data, const Section& s, uint64_t* out)
{
    return DecodeSelectors<uint64_t, 15, 3>(data, s, kAlphaLinearToRaw, out);
}

// ---- Chunks --------------------------------------------------------------------------------------

const uint8_t kTileCount[8] = {1, 2, 2, 3, 3, 3, 3, 4};
// Tile of the top-left, top-right, bottom-left and bottom-right block for each layout.
const uint8_t kBlockTile[8][4] = {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 1, 0, 1}, {0, 0, 1, 2},
                                  {1, 2, 0, 0}, {0, 1, 0, 2}, {1, 0, 2, 0}, {0, 1, 2, 3}};

// Adds a decoded delta to a running palette index; false for a symbol the model should not have.
inline bool Advance(int delta, uint32_t& index, uint32_t count)
{
    if (delta < 0)
        return false;
    index += uint32_t(delta);
    // One subtraction is enough, because index and delta are both below count: Initialise bounds
    // each model's alphabet by its palette's count. With 10 entries, 7 moved by 5 lands on 2.
    if (index >= count)
        index -= count;
    return index < count;
}
}  // namespace

// State kept between the calls. It owns the palettes but only points to the file's bytes.
// UnpackLevel changes nothing in it, which is why levels do not depend on one another.
struct CrnUnpackContext
{
    static const uint32_t kMagic = 0x43524E44;  // "CRND"
    uint32_t magic = kMagic;
    const uint8_t* data = nullptr;
    CrnHeader header = {};
    // Each palette stays null when the format does not use it and otherwise has the header's count
    // of entries.
    uint32_t* colorEndpoints = nullptr;
    uint32_t* colorSelectors = nullptr;
    uint16_t* alphaEndpoints = nullptr;
    uint64_t* alphaSelectors = nullptr;
    HuffmanModel chunkModel, colorEndpointModel, colorSelectorModel, alphaEndpointModel, alphaSelectorModel;

    // Also runs when Initialise failed half way, releasing the palettes allocated by then.
    ~CrnUnpackContext()
    {
        QORVA_FREE(kMemTempAlloc, colorEndpoints);
        QORVA_FREE(kMemTempAlloc, colorSelectors);
        QORVA_FREE(kMemTempAlloc, alphaEndpoints);
        QORVA_FREE(kMemTempAlloc, alphaSelectors);
        magic = 0;
    }

    bool Initialise(const uint8_t* bytes, uint32_t size);
    bool UnpackLevel(uint8_t* const* destinations, uint32_t capacity, uint32_t pitch, uint32_t level);
};

// Goes from header to section bounds to palettes to models, each step relying on the checks before
// it. After false the context is fit only to be deleted.
bool CrnUnpackContext::Initialise(const uint8_t* bytes, uint32_t size)
{
    data = bytes;
    if (!ParseHeader(bytes, size, header))
        return false;
    const CrnHeader& h = header;
    // DXT3 cannot be stored as crunch data and ETC1 is not transcoded here.
    if (h.format == kCrnFormatDXT3 || h.format == kCrnFormatETC1)
        return false;
    const bool color = HasColorPalettes(h.format), alpha = HasAlphaPalettes(h.format);
    if (!SectionInside(h.tables, h.headerSize, h.dataSize))
        return false;
    // An empty palette is refused because UnpackLevel starts its running indices at entry 0.
    if (color && (h.colorEndpoints.count == 0 || h.colorSelectors.count == 0 ||
                  !SectionInside(h.colorEndpoints, h.headerSize, h.dataSize) ||
                  !SectionInside(h.colorSelectors, h.headerSize, h.dataSize)))
        return false;
    if (alpha && (h.alphaEndpoints.count == 0 || h.alphaSelectors.count == 0 ||
                  !SectionInside(h.alphaEndpoints, h.headerSize, h.dataSize) ||
                  !SectionInside(h.alphaSelectors, h.headerSize, h.dataSize)))
        return false;

    if (color)
    {
        colorEndpoints = static_cast<uint32_t*>(QORVA_MALLOC(kMemTempAlloc, size_t(h.colorEndpoints.count) * 4));
        colorSelectors = static_cast<uint32_t*>(QORVA_MALLOC(kMemTempAlloc, size_t(h.colorSelectors.count) * 4));
        if (!DecodeColorEndpoints(data, h.colorEndpoints, colorEndpoints) ||
            !DecodeColorSelectors(data, h.colorSelectors, colorSelectors))
            return false;
    }
    if (alpha)
    {
        alphaEndpoints = static_cast<uint16_t*>(QORVA_MALLOC(kMemTempAlloc, size_t(h.alphaEndpoints.count) * 2));
        alphaSelectors = static_cast<uint64_t*>(QORVA_MALLOC(kMemTempAlloc, size_t(h.alphaSelectors.count) * 8));
        if (!DecodeAlphaEndpoints(data, h.alphaEndpoints, alphaEndpoints) ||
            !DecodeAlphaSelectors(data, h.alphaSelectors, alphaSelectors))
            return false;
    }

    BitReader bits(data + h.tables.offset, data + h.tables.offset + h.tables.size);
    // One chunk symbol packs three 3-bit layouts, hence 512 values.
    if (!ReadModel(bits, 512, chunkModel))
        return false;
    // Goes by the counts, not the format. The models lie one after another, so those of a colour
    // palette the format ignores must still be read to reach the alpha ones.
    if (h.colorEndpoints.count != 0 &&
        (!ReadModel(bits, h.colorEndpoints.count, colorEndpointModel) ||
         !ReadModel(bits, h.colorSelectors.count, colorSelectorModel)))
        return false;
    if (h.alphaEndpoints.count != 0 &&
        (!ReadModel(bits, h.alphaEndpoints.count, alphaEndpointModel) ||
         !ReadModel(bits, h.alphaSelectors.count, alphaSelectorModel)))
        return false;
    if (bits.Overran())
        return false;
    // A format that needs a palette must have been given its models above.
    if ((color && colorEndpointModel.SymbolCount() == 0) || (alpha && alphaEndpointModel.SymbolCount() == 0))
        return false;
    return true;
}

// Each 2 × 2 chunk is decoded as a layout, then endpoint indices per tile (the blocks that share
// endpoints), then selector indices per block. All arguments are checked before the first write.
bool CrnUnpackContext::UnpackLevel(uint8_t* const* destinations, uint32_t capacity, uint32_t pitch, uint32_t level)
{
    const CrnHeader& h = header;
    if (level >= h.levels || destinations == nullptr)
        return false;
    const uint32_t width = std::max(h.width >> level, 1u), height = std::max(h.height >> level, 1u);
    // A partial block counts as a whole one: a side of 10 texels takes three blocks, a side of 1
    // takes one.
    const uint32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const uint32_t blockBytes = BytesPerBlock(h.format);
    // The last row needs only its blocks, not a full pitch: 2 × 2 blocks of 8 bytes at a pitch of
    // 32 fit in 48 bytes.
    if (pitch < blocksX * blockBytes || uint64_t(blocksY - 1) * pitch + uint64_t(blocksX) * blockBytes > capacity)
        return false;
    for (uint32_t face = 0; face < h.faces; ++face)
        if (destinations[face] == nullptr)
            return false;
    const uint32_t chunksX = (blocksX + 1) / 2, chunksY = (blocksY + 1) / 2;
    const uint32_t end = level + 1 < h.levels ? h.levelOffsets[level + 1] : h.dataSize;
    BitReader bits(data + h.levelOffsets[level], data + end);

    const bool dxt1 = h.format == kCrnFormatDXT1;
    const bool dxt5 = h.format >= kCrnFormatDXT5 && h.format <= kCrnFormatDXT5_AGBR;
    const bool dxn = h.format == kCrnFormatDXN_XY || h.format == kCrnFormatDXN_YX;
    const uint32_t colorEndpointCount = h.colorEndpoints.count, colorSelectorCount = h.colorSelectors.count;
    const uint32_t alphaEndpointCount = h.alphaEndpoints.count, alphaSelectorCount = h.alphaSelectors.count;

    // These indices and the queued layouts start afresh for the level but run on across rows and
    // faces, so a face cannot be decoded without those before it.
    uint32_t colorEndpoint = 0, colorSelector = 0;
    uint32_t alphaEndpoint[2] = {0, 0}, alphaSelector[2] = {0, 0};
    uint32_t queued = 0, queuedLayouts = 0;
    for (uint32_t face = 0; face < h.faces; ++face)
    {
        uint8_t* out = destinations[face];
        for (uint32_t cy = 0; cy < chunksY; ++cy)
        {
            for (uint32_t step = 0; step < chunksX; ++step)
            {
                // Odd rows run right to left, so within a face each chunk adjoins the one before
                // it and the deltas continue from a neighbour.
                const uint32_t cx = (cy & 1) ? chunksX - 1 - step : step;
                if (queued == 0)
                {
                    const int symbol = chunkModel.Decode(bits);
                    if (symbol < 0)
                        return false;
                    // Layouts leave from the lowest bits: symbol 83 yields 3, then 2, then 1.
                    queuedLayouts = uint32_t(symbol);
                    queued = 3;
                }
                const uint32_t layout = queuedLayouts & 7;
                queuedLayouts >>= 3;
                --queued;
                const uint32_t tiles = kTileCount[layout];

                uint32_t tileColor[4] = {}, tileAlpha[2][4] = {};
                // The two DXN channels keep separate running indices but share the alpha models
                // and palettes.
                const int alphaChannels = dxn ? 2 : (dxt1 ? 0 : 1);
                for (int c = 0; c < alphaChannels; ++c)
                    for (uint32_t t = 0; t < tiles; ++t)
                    {
                        // The stream sends the chunk's endpoints ahead of its selectors, so each
                        // tile's index is stored until the blocks are put together.
                        if (!Advance(alphaEndpointModel.Decode(bits), alphaEndpoint[c], alphaEndpointCount))
                            return false;
                        tileAlpha[c][t] = alphaEndpoint[c];
                    }
                if (dxt1 || dxt5)
                    for (uint32_t t = 0; t < tiles; ++t)
                    {
                        if (!Advance(colorEndpointModel.Decode(bits), colorEndpoint, colorEndpointCount))
                            return false;
                        tileColor[t] = colorEndpoint;
                    }
                for (uint32_t b = 0; b < 4; ++b)
                {
                    // Selectors are sent even for blocks beyond the level's edge; leaving them
                    // undecoded would misplace everything after them.
                    for (int c = 0; c < alphaChannels; ++c)
                        if (!Advance(alphaSelectorModel.Decode(bits), alphaSelector[c], alphaSelectorCount))
                            return false;
                    if (dxt1 || dxt5)
                        if (!Advance(colorSelectorModel.Decode(bits), colorSelector, colorSelectorCount))
                            return false;
                    const uint32_t bx = cx * 2 + (b & 1), by = cy * 2 + (b >> 1);
                    if (bx >= blocksX || by >= blocksY)
                        continue;  // outside the level: decoded, not written
                    // Layout 3, for example, maps to tiles 0, 0, 1, 2: the top blocks share
                    // endpoints and each bottom block has its own.
                    const uint32_t tile = kBlockTile[layout][b];
                    uint8_t* block = out + size_t(by) * pitch + size_t(bx) * blockBytes;
                    for (int c = 0; c < alphaChannels; ++c)
                    {
                        const uint16_t ends = alphaEndpoints[tileAlpha[c][tile]];
                        const uint64_t selectors = alphaSelectors[alphaSelector[c]];
                        // An alpha half is two endpoint bytes and then 48 selector bits, lowest
                        // byte first. The second DXN channel takes bytes 8 to 15.
                        uint8_t* half = block + c * 8;
                        half[0] = uint8_t(ends);
                        half[1] = uint8_t(ends >> 8);
                        for (int i = 0; i < 6; ++i)
                            half[2 + i] = uint8_t(selectors >> (8 * i));
                    }
                    if (dxt1 || dxt5)
                    {
                        // In DXT5 the colour half follows the alpha half. The copies below take
                        // the words as they lie in memory, so the block's byte order relies on a
                        // little-endian host.
                        uint8_t* colour = block + (dxt5 ? 8 : 0);
                        const uint32_t ends = colorEndpoints[tileColor[tile]];
                        const uint32_t selectors = colorSelectors[colorSelector];
                        std::memcpy(colour, &ends, 4);
                        std::memcpy(colour + 4, &selectors, 4);
                    }
                }
            }
            // Checking once per row of chunks suffices, since phantom bits either fail to decode
            // or give indices that Advance keeps inside the palettes.
            if (bits.Overran())
                return false;
        }
    }
    return true;
}

// Hands out a context only after Initialise succeeded; a failed one is deleted here, so the caller
// has nothing to release.
CrnUnpackContext* CrnUnpackBegin(const void* data, uint32_t dataSize)
{
    CrnUnpackContext* context = QORVA_NEW(CrnUnpackContext, kMemTempAlloc)();
    if (context == nullptr)
        return nullptr;
    if (!context->Initialise(static_cast<const uint8_t*>(data), dataSize))
    {
        QORVA_DELETE(context, kMemTempAlloc);
        return nullptr;
    }
    return context;
}

// Takes null as well, so CrnUnpackLevel and CrnUnpackEnd simply return false for the result of a
// failed CrnUnpackBegin.
bool CrnIsValidContext(const CrnUnpackContext* context)
{
    return context != nullptr && context->magic == CrnUnpackContext::kMagic;
}

// Runs ParseHeader alone, so it accepts files CrnUnpackBegin refuses, such as DXT3 and ETC1. info
// is written only on success.
bool CrnGetTextureInfo(const void* data, uint32_t dataSize, CrnTextureInfo* info)
{
    CrnHeader h;
    if (info == nullptr || info->structSize != sizeof(CrnTextureInfo) ||
        !ParseHeader(static_cast<const uint8_t*>(data), dataSize, h))
        return false;
    info->width = h.width;
    info->height = h.height;
    info->levels = h.levels;
    info->faces = h.faces;
    info->bytesPerBlock = BytesPerBlock(h.format);
    info->userData0 = h.userData0;
    info->userData1 = h.userData1;
    info->format = h.format;
    return true;
}

// faceDestinations must have an entry for each face in the header, because UnpackLevel reads that
// many.
bool CrnUnpackLevel(CrnUnpackContext* context, void* const* faceDestinations, uint32_t destinationSize,
                    uint32_t rowPitch, uint32_t level)
{
    if (!CrnIsValidContext(context))
        return false;
    return context->UnpackLevel(reinterpret_cast<uint8_t* const*>(faceDestinations), destinationSize, rowPitch, level);
}

bool CrnUnpackEnd(CrnUnpackContext* context)
{
    if (!CrnIsValidContext(context))
        return false;
    QORVA_DELETE(context, kMemTempAlloc);
    return true;
}

// Only bit 15 steers the loop, so bits shifted above it can stay until the final cast drops them.
// With size 0 the result is 0, the inverse of 0xFFFF.
uint16_t CrnCrc16(const void* data, uint32_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFF;
    for (uint32_t i = 0; i < size; ++i)
    {
        crc ^= uint32_t(p[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
    }
    return uint16_t(~crc);
}
