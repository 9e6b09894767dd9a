#pragma once
// The JSON writer's text output: a RapidJSON output stream of 64 KiB blocks, and RapidJSON's
// compact printer with the engine's two number rules.

#include "ScriptSerialization/JSON/JSONDocument.h"

#include <algorithm>
#include <cmath>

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
        os_->Commit(rapidjson::internal::dtoa(value, os_->Claim(25), maxDecimalPlaces_));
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

private:
    // RapidJSON's escaping: quote, backslash and control bytes; every other byte as it is. An
    // escape takes at most six bytes and room for six times the bytes is claimed, so a long string
    // is printed in pieces of 1 KiB: claiming for all of it at once took a block of six times its
    // length, and larger pieces would leave most of each output block unused (a claim that does
    // not fit starts a new block).
    void WriteQuoted(const char* text, size_t length)
    {
        static const char kHexDigits[] = "0123456789ABCDEF";
        const size_t kPieceBytes = 1024;
        const char* const end = text + length;
        // The opening quote, the first piece and, when it is the last, the closing quote.
        char* out = os_->Claim(2 + std::min(length, kPieceBytes) * 6);
        *out++ = '"';
        for (;;)
        {
            const char* const pieceEnd = text + std::min(static_cast<size_t>(end - text), kPieceBytes);
            for (; text < pieceEnd; ++text)
            {
                const unsigned char c = static_cast<unsigned char>(*text);
                if (__builtin_expect(c >= 0x20 && c != '"' && c != '\\', 1))
                {
                    *out++ = static_cast<char>(c);
                    continue;
                }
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
};
