/*
 * Holds UTF-16 text in a buffer that is either owned or borrowed, with m_Owns deciding whether
 * Release frees it. Conversion from UTF-8 and copying produce owned buffers, while borrowing only
 * stores a pointer. Exchange with managed strings goes through a process-wide access table, loaded
 * afresh by each call that needs it.
 */
#include "Foundation/Strings/UTF16String.h"

#include <atomic>
#include <cstring>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Unicode/UnicodeConversion.h"

namespace
{
std::atomic<const ManagedStringAccess*> gManagedStringAccess{nullptr};
}

void SetManagedStringAccess(const ManagedStringAccess* access)
{
    // Only the pointer is stored, so the table must stay alive for as long as it is installed.
    gManagedStringAccess.store(access);
}

UTF16String::UTF16String(std::string_view utf8) : UTF16String()
{
    if (utf8.empty())
        return;
    // One unit per byte is the most the conversion produces.
    uint16_t* buffer = static_cast<uint16_t*>(QORVA_MALLOC_ALIGNED(kMemUTF16String, utf8.size() * 2, 16));
    size_t units = 0;
    ConvertUTF8ToUTF16Buffer(utf8.data(), utf8.size(), buffer, &units);
    // Freeing here keeps the rule that an empty string holds no buffer.
    if (units == 0)
    {
        QORVA_FREE(kMemUTF16String, buffer);
        return;
    }
    m_Text = buffer;
    m_Length = static_cast<uint32_t>(units);
    m_Owns = true;
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this != &other)
        Assign(other.m_Text, other.m_Length);
    return *this;
}

UTF16String::~UTF16String()
{
    Release();
}

void UTF16String::Release()
{
    if (m_Owns)
        QORVA_FREE(kMemUTF16String, const_cast<uint16_t*>(m_Text));
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = false;
}

// Overwrites the members without releasing them, so it must not be called on an object that owns a
// buffer. The copy owns its units even when the source only borrows them.
void UTF16String::CopyConstruct(const UTF16String& other)
{
    if (other.m_Length == 0)
    {
        m_Text = nullptr;
        m_Length = 0;
        m_Owns = false;
        return;
    }
    uint16_t* buffer = static_cast<uint16_t*>(QORVA_MALLOC_ALIGNED(kMemUTF16String, other.m_Length * 2, 16));
    memcpy(buffer, other.m_Text, other.m_Length * 2);
    m_Text = buffer;
    m_Length = other.m_Length;
    m_Owns = true;
}

void UTF16String::Assign(const uint16_t* characters, uint32_t length)
{
    // Copy first: the characters may be our own.
    UTF16String copy;
    // This is a non-owning alias, there only so that the copy constructor can duplicate the units
    // before Release frees what they may point into.
    copy.m_Text = characters;
    copy.m_Length = length;
    UTF16String result(copy);
    copy.m_Text = nullptr;
    copy.m_Length = 0;
    Release();
    m_Text = result.m_Text;
    m_Length = result.m_Length;
    m_Owns = result.m_Owns;
    // The buffer now belongs to this object; without this, the destructor of result would free it
    // as well.
    result.m_Owns = false;
}

void UTF16String::BorrowManagedString(MonoString* string)
{
    Release();
    const ManagedStringAccess* access = gManagedStringAccess.load();
    if (!string || !access)
        return;
    const int32_t length = access->getLength(string);
    if (length <= 0)
        return;
    // Release left m_Owns false, so these characters are never freed here. The pointer is good
    // only while the managed string keeps them in place.
    m_Text = access->getChars(string);
    m_Length = static_cast<uint32_t>(length);
}

MonoString* UTF16String::ToManagedString() const
{
    const ManagedStringAccess* access = gManagedStringAccess.load();
    if (m_Length == 0 || !access)
        return nullptr;
    // The units carry no terminator but createFromUTF16 needs one, so a temporary copy gets one
    // extra unit. It is freed right after the call.
    uint16_t* terminated = static_cast<uint16_t*>(QORVA_MALLOC(kMemTempAlloc, (m_Length + 1) * 2));
    memcpy(terminated, m_Text, m_Length * 2);
    terminated[m_Length] = 0;
    MonoString* result = access->createFromUTF16(terminated);
    QORVA_FREE(kMemTempAlloc, terminated);
    return result;
}
