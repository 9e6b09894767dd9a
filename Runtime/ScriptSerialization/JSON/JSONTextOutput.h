#pragma once
// The JSON writer's text output: a RapidJSON output stream of 64 KiB blocks, and RapidJSON's
// compact printer with the engine's two number rules.

#include "ScriptSerialization/JSON/JSONDocument.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Blocks of 64 KiB (or of one reserved run, when longer) taken as the text grows and joined once
// when the text is asked for. A single growing buffer would copy everything printed so far at each
// growth, and a large document is copied several times over before it is complete. The printer
// reserves room for each string or number before it puts the characters, which then go in
// unchecked; a run that does not fit leaves the rest of its block unused.
class JSONBlockOutput
{
public:
    typedef char Ch;

    JSONBlockOutput() = default;
    JSONBlockOutput(const JSONBlockOutput&) = delete;
    JSONBlockOutput& operator=(const JSONBlockOutput&) = delete;
    ~JSONBlockOutput() { Clear(); }

    __attribute__((always_inline)) void Put(char c)
    {
        if (m_Cursor == m_End)
            AddBlock(1);
        *m_Cursor++ = c;
    }
    // Room for count characters put with PutUnchecked.
    __attribute__((always_inline)) void Reserve(size_t count)
    {
        if (static_cast<size_t>(m_End - m_Cursor) < count)
            AddBlock(count);
    }
    __attribute__((always_inline)) void PutUnchecked(char c) { *m_Cursor++ = c; }
    // Room for count characters written straight into the block, then the end of what was written.
    __attribute__((always_inline)) char* Claim(size_t count)
    {
        Reserve(count);
        return m_Cursor;
    }
    __attribute__((always_inline)) void Commit(char* end) { m_Cursor = end; }
    void Flush() {}

    // Forgets the text printed so far.
    void Clear();

    // Replaces output's content with the text printed so far (the text stays).
    template<class String>
    void CopyTo(String& output) const
    {
        output.clear();
        output.reserve(Size());
        for (const Block* block = m_First; block != nullptr; block = block->next)
            output.append(block->Text(), UsedBytes(block));
    }
    size_t Size() const;

private:
    enum { kBlockBytes = 64 * 1024 };
    // A block's text follows it in the same allocation.
    struct Block
    {
        Block* next;
        size_t used;
        char* Text() { return reinterpret_cast<char*>(this + 1); }
        const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
    };
    size_t UsedBytes(const Block* block) const
    {
        return block == m_Last ? static_cast<size_t>(m_Cursor - block->Text()) : block->used;
    }

    // Ends the current block where the text stops and starts one with room for at least count.
    __attribute__((noinline)) void AddBlock(size_t count);

    Block* m_First = nullptr;
    Block* m_Last = nullptr;
    char* m_Cursor = nullptr;
    char* m_End = nullptr;
};

// RapidJSON's printers reserve and put through these (found by argument-dependent lookup).
inline void PutReserve(JSONBlockOutput& output, size_t count) { output.Reserve(count); }
inline void PutUnsafe(JSONBlockOutput& output, char c) { output.PutUnchecked(c); }

// The bytes the compact printer escapes: those below 0x20, the quote and the backslash.
struct JSONEscapedBytes
{
    bool set[256];
    constexpr JSONEscapedBytes() : set()
    {
        for (int c = 0; c < 256; ++c)
            set[c] = c < 0x20 || c == '"' || c == '\\';
    }
    constexpr bool operator[](unsigned char c) const { return set[c]; }
};
inline constexpr JSONEscapedBytes kJSONEscapedBytes{};

// RapidJSON's compact printer with two number rules of our own: negative zero prints as 0.0, and
// NaN and the infinities print as the strings "NaN", "Infinity" and "-Infinity" (RapidJSON would
// stop printing there and leave the text cut off). Numbers, strings and keys are printed straight
// into the output block through a local cursor (RapidJSON's own loops put each character through
// the stream, reloading its cursor every time); the text is RapidJSON's to the byte.
class JSONCompactPrinter : public rapidjson::Writer<JSONBlockOutput, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator>
{
    typedef rapidjson::Writer<JSONBlockOutput, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> Base;

public:
    JSONCompactPrinter(JSONBlockOutput& output, JSONAllocator& stackAllocator) : Base(output, &stackAllocator) {}

    bool Double(double value)
    {
        if (__builtin_expect(!std::isfinite(value), 0))
        {
            if (std::isnan(value))
                return String("NaN", 3);
            return value > 0.0 ? String("Infinity", 8) : String("-Infinity", 9);
        }
        if (value == 0.0)
            value = 0.0;
        Prefix(rapidjson::kNumberType);
        os_->Commit(PrintDouble(value, os_->Claim(25), maxDecimalPlaces_));
        return EndValue(true);
    }
    bool Int(int value)
    {
        Prefix(rapidjson::kNumberType);
        os_->Commit(rapidjson::internal::i32toa(value, os_->Claim(11)));
        return EndValue(true);
    }
    bool Uint(unsigned value)
    {
        Prefix(rapidjson::kNumberType);
        os_->Commit(rapidjson::internal::u32toa(value, os_->Claim(10)));
        return EndValue(true);
    }
    bool Int64(int64_t value)
    {
        Prefix(rapidjson::kNumberType);
        os_->Commit(rapidjson::internal::i64toa(value, os_->Claim(21)));
        return EndValue(true);
    }
    bool Uint64(uint64_t value)
    {
        Prefix(rapidjson::kNumberType);
        os_->Commit(rapidjson::internal::u64toa(value, os_->Claim(20)));
        return EndValue(true);
    }
    bool String(const char* text, rapidjson::SizeType length)
    {
        Prefix(rapidjson::kStringType);
        WriteQuoted(text, length);
        return EndValue(true);
    }
    bool Key(const char* text, rapidjson::SizeType length) { return String(text, length); }

    // RapidJSON's text of a finite double. A whole number below 2^32 in magnitude prints as its
    // digits and ".0", which is what the shortest digits give for it (the distance to its
    // neighbours is far below 1, so no shorter digits come near it), without the digit search.
    static char* PrintDouble(double value, char* out, int maxDecimalPlaces)
    {
        if (value > -4294967296.0 && value < 4294967296.0)
        {
            const int64_t whole = static_cast<int64_t>(value);
            if (static_cast<double>(whole) == value && (whole != 0 || !std::signbit(value)))
            {
                out = rapidjson::internal::i64toa(whole, out);
                *out++ = '.';
                *out++ = '0';
                return out;
            }
        }
        return rapidjson::internal::dtoa(value, out, maxDecimalPlaces);
    }

private:
    // Whether one of the eight bytes is below 0x20, a quote or a backslash (never false when one
    // is; a true answer is checked byte by byte).
    static bool HasByteToEscape(uint64_t eight)
    {
        const uint64_t ones = 0x0101010101010101ull;
        const uint64_t highs = 0x8080808080808080ull;
        const uint64_t quotes = eight ^ (ones * '"');
        const uint64_t backslashes = eight ^ (ones * '\\');
        const uint64_t below = (eight - ones * 0x20) & ~eight;
        const uint64_t quote = (quotes - ones) & ~quotes;
        const uint64_t backslash = (backslashes - ones) & ~backslashes;
        return ((below | quote | backslash) & highs) != 0;
    }

    // RapidJSON's escaping: quote, backslash and control bytes; every other byte as it is. An
    // escape takes at most six bytes and room for six times the bytes is claimed, so a long string
    // is printed in pieces of 1 KiB: claiming for all of it at once took a block of six times its
    // length, and larger pieces would leave most of each output block unused (a claim that does
    // not fit starts a new block). Runs of eight plain bytes are copied whole (the claim leaves
    // room for them); otherwise up to eight bytes go one by one before the next try.
    void WriteQuoted(const char* text, size_t length)
    {
        const size_t kPieceBytes = 1024;
        const char* const end = text + length;
        // The opening quote, the first piece and, when it is the last, the closing quote.
        char* out = os_->Claim(2 + std::min(length, kPieceBytes) * 6);
        *out++ = '"';
        if (length <= 16)
        {
            // Short texts (most keys) are copied first and looked at after: printed again byte by
            // byte only when one needs an escape.
            bool escaped = false;
            for (size_t i = 0; i < length; ++i)
            {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                out[i] = static_cast<char>(c);
                escaped |= kJSONEscapedBytes[c];
            }
            if (__builtin_expect(!escaped, 1))
            {
                out += length;
                *out++ = '"';
                os_->Commit(out);
                return;
            }
        }
        for (;;)
        {
            const char* const pieceEnd = text + std::min(static_cast<size_t>(end - text), kPieceBytes);
            while (text < pieceEnd)
            {
                while (pieceEnd - text >= 8)
                {
                    uint64_t eight;
                    std::memcpy(&eight, text, 8);
                    if (HasByteToEscape(eight))
                        break;
                    std::memcpy(out, &eight, 8);
                    out += 8;
                    text += 8;
                }
                const char* const stop = text + std::min(static_cast<ptrdiff_t>(pieceEnd - text), static_cast<ptrdiff_t>(8));
                for (; text < stop; ++text)
                {
                    const unsigned char c = static_cast<unsigned char>(*text);
                    if (__builtin_expect(!kJSONEscapedBytes[c], 1))
                        *out++ = static_cast<char>(c);
                    else
                        out = WriteEscape(out, c);
                }
            }
            if (text == end)
                break;
            // The next piece and the closing quote.
            os_->Commit(out);
            out = os_->Claim(1 + std::min(static_cast<size_t>(end - text), kPieceBytes) * 6);
        }
        *out++ = '"';
        os_->Commit(out);
    }

    // The escape of one byte below 0x20, a quote or a backslash.
    static char* WriteEscape(char* out, unsigned char c)
    {
        static const char kHexDigits[] = "0123456789ABCDEF";
        *out++ = '\\';
        switch (c)
        {
            case '"': *out++ = '"'; break;
            case '\\': *out++ = '\\'; break;
            case '\b': *out++ = 'b'; break;
            case '\t': *out++ = 't'; break;
            case '\n': *out++ = 'n'; break;
            case '\f': *out++ = 'f'; break;
            case '\r': *out++ = 'r'; break;
            default:
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = kHexDigits[c >> 4];
                *out++ = kHexDigits[c & 15];
                break;
        }
        return out;
    }
};
