/*
 * Converts text between UTF-8, UTF-16 and HSTRING handles, and creates, copies and deletes those
 * handles. A handle points to a small header whose tag tells a view of the caller's buffer from a
 * heap block, and an empty string has no header, just a null handle. KitStringUtf8 reads through
 * KitStringText, which reads through KitStringRawBuffer, so null is handled there once. Handles
 * from NewKitString and KitDuplicateString must go to KitDeleteString.
 */
#include "Platform/SpeechKit/SpeechKitStrings.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace SpeechKit
{
namespace
{
const uint32_t kReferenceMagic = 0x52464B53u;  // a reference over the caller's text
const uint32_t kHeapMagic = 0x48504B53u;       // a copy the runtime owns, its text after the header

struct KitString
{
    // Decides ownership: KitDeleteString frees the block only when this holds kHeapMagic.
    uint32_t magic;
    uint32_t length;
    // Points into the caller's buffer for a reference, or just past this header for a heap copy.
    const char16_t* text;
};
static_assert(sizeof(KitString) <= sizeof(HSTRING_HEADER), "a reference fits in its header");

KitString* AsKit(HSTRING string) { return reinterpret_cast<KitString*>(string); }

HSTRING NewHeapString(const char16_t* text, uint32_t length)
{
    // Header and text share one block, so one free releases both. Widening length before adding
    // the terminator keeps 0xFFFFFFFF from wrapping to 0 where size_t is 64 bits.
    void* block = std::malloc(sizeof(KitString) + (static_cast<size_t>(length) + 1) * sizeof(char16_t));
    if (block == nullptr)
        return nullptr;
    KitString* s = static_cast<KitString*>(block);
    char16_t* copy = reinterpret_cast<char16_t*>(s + 1);
    if (length > 0)
        std::memcpy(copy, text, length * sizeof(char16_t));
    copy[length] = 0;
    s->magic = kHeapMagic;
    s->length = length;
    s->text = copy;
    return reinterpret_cast<HSTRING>(s);
}
}  // namespace

HSTRING NewKitString(const std::u16string& text)
{
    // The empty string is the null HSTRING.
    return text.empty() ? nullptr : NewHeapString(text.data(), static_cast<uint32_t>(text.size()));
}

std::u16string KitStringText(HSTRING string)
{
    uint32_t length = 0;
    const WCHAR* text = KitStringRawBuffer(string, &length);
    return text != nullptr ? std::u16string(text, length) : std::u16string();
}

std::string KitStringUtf8(HSTRING string)
{
    const std::u16string text = KitStringText(string);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        // A high surrogate followed by a low one becomes one code point, and ++i consumes the
        // second half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its
        // partner becomes U+FFFD.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Utf16(const std::string& utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();)
    {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Stays U+FFFD when the byte cannot start a sequence, such as a stray continuation byte.
        uint32_t code = 0xFFFD;
        size_t extra = 0;
        if (c < 0x80)
            code = c;
        else if ((c & 0xE0) == 0xC0)
            code = c & 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0)
            code = c & 0x0F, extra = 2;
        else if ((c & 0xF8) == 0xF0)
            code = c & 0x07, extra = 3;
        ++i;
        for (size_t k = 0; k < extra; ++k, ++i)
        {
            // The break leaves i on the offending byte, which is then decoded as a new start: E2
            // 41 yields U+FFFD, then 'A'.
            if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80)
            {
                code = 0xFFFD;
                break;
            }
            code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        }
        // Values above 0xFFFF need a surrogate pair: 0x1F600 leaves 0xF600, split into D83D and
        // DE00.
        if (code >= 0x10000 && code < 0x110000)
        {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        }
        else
            out += static_cast<char16_t>(code < 0x110000 ? code : 0xFFFD);
    }
    return out;
}

// Nothing is copied or allocated, so both the text and the header must outlive the handle.
HRESULT KitCreateStringReference(const WCHAR* text, uint32_t length, HSTRING_HEADER* header, HSTRING* string)
{
    if (string == nullptr || header == nullptr || (text == nullptr && length > 0))
        return static_cast<HRESULT>(0x80070057);  // E_INVALIDARG
    if (length == 0)
    {
        *string = nullptr;
        return 0;
    }
    KitString* s = reinterpret_cast<KitString*>(header);
    s->magic = kReferenceMagic;
    s->length = length;
    s->text = text;
    *string = reinterpret_cast<HSTRING>(s);
    return 0;
}

// Null handles and references are left alone and still report success.
HRESULT KitDeleteString(HSTRING string)
{
    KitString* s = AsKit(string);
    if (s != nullptr && s->magic == kHeapMagic)
    {
        s->magic = 0;
        std::free(s);
    }
    return 0;
}

// The copy has its own text, so it stays valid after a reference's buffer is gone.
HRESULT KitDuplicateString(HSTRING string, HSTRING* copy)
{
    if (copy == nullptr)
        return static_cast<HRESULT>(0x80070057);
    KitString* s = AsKit(string);
    if (s == nullptr)
    {
        *copy = nullptr;
        return 0;
    }
    *copy = NewHeapString(s->text, s->length);
    return *copy != nullptr ? 0 : static_cast<HRESULT>(0x8007000E);  // E_OUTOFMEMORY
}

// Null yields a static empty string and length 0, so the result can be read without a null check.
// A reference's text ends in a zero only if the caller's did, so rely on the length.
const WCHAR* KitStringRawBuffer(HSTRING string, uint32_t* length)
{
    KitString* s = AsKit(string);
    if (length != nullptr)
        *length = s != nullptr ? s->length : 0;
    return s != nullptr ? s->text : u"";
}
}  // namespace SpeechKit
