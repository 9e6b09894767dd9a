#pragma once

#include <cstdint>
#include <string_view>

// The managed runtime's string object; only passed through by pointer here.
struct MonoString;

// How UTF16String reaches managed strings. The managed runtime host installs these when it
// starts; until then managed strings convert to null and borrow as empty.
struct ManagedStringAccess
{
    // A managed string from zero-terminated UTF-16 (an empty managed string when that fails).
    MonoString* (*createFromUTF16)(const uint16_t* text);
    int32_t (*getLength)(MonoString* string);       // in UTF-16 code units
    const uint16_t* (*getChars)(MonoString* string); // the string's own characters
};
void SetManagedStringAccess(const ManagedStringAccess* access);

// A run of UTF-16 code units (not terminated), either owned (label UTF16String) or borrowed from a
// managed string without copying.
class UTF16String
{
public:
    UTF16String() : m_Text(nullptr), m_Length(0), m_Owns(false) {}
    // Converts from UTF-8; ill-formed UTF-8 gives an empty string.
    explicit UTF16String(std::string_view utf8);
    UTF16String(const UTF16String& other) : UTF16String() { CopyConstruct(other); }
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    void CopyConstruct(const UTF16String& other);
    // Releases an owned buffer, then copies the units.
    void Assign(const uint16_t* characters, uint32_t length);
    // Releases an owned buffer, then points at the managed string's characters.
    void BorrowManagedString(MonoString* string);
    // A new managed string with these units; null when empty.
    MonoString* ToManagedString() const;

    const uint16_t* GetText() const { return m_Text; }
    uint32_t GetLength() const { return m_Length; }
    bool OwnsBuffer() const { return m_Owns; }

private:
    void Release();

    const uint16_t* m_Text;
    uint32_t m_Length;
    bool m_Owns;
};
