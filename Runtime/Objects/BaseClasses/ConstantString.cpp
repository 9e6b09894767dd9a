/*
 * Stores texts either as pointers into one constant block or as reference-counted heap copies, and
 * tells the two apart by address alone. Assign asks the CommonStringTable first and allocates only
 * when Find has no match; CopyFrom and Release then touch a count only for texts outside the
 * block. The table is built by the start-up entry, or by the first Assign if that comes earlier,
 * and holds pointers into the block, not copies.
 */
#include "Objects/BaseClasses/ConstantString.h"

#include "Foundation/Startup/StartupTable.h"

#include <atomic>
#include <cstring>

namespace
{
// The texts lie end to end, each closed by a zero byte, so a walk steps by strlen + 1. The array's
// own terminator forms the final empty text.
const char kCommonStrings[] =
#include "Objects/BaseClasses/CommonStringTable.inc"
    ;

CommonStringTable* gCommonStringTable = NULL;

// Sits directly before the characters, so the text pointer alone leads back to the count and to
// the label needed for freeing.
struct HeapTextHeader
{
    std::atomic<int32_t> refCount;
    int32_t label;
};
static_assert(sizeof(HeapTextHeader) == 8, "the text starts 8 bytes after the block");

bool InBlock(const char* text)
{
    return text >= kCommonStrings && text < kCommonStrings + sizeof(kCommonStrings);
}

// Valid for heap texts only, since a text in the block has no header; callers test InBlock first.
HeapTextHeader* HeaderOf(const char* text)
{
    return reinterpret_cast<HeapTextHeader*>(const_cast<char*>(text) - sizeof(HeapTextHeader));
}
}

const char* CommonStringTable::GetBlock()
{
    return kCommonStrings;
}

size_t CommonStringTable::GetBlockSize()
{
    return sizeof(kCommonStrings);
}

const char* GetSharedEmptyString()
{
    return kCommonStrings + sizeof(kCommonStrings) - 1;
}

uint32_t CommonStringHash(const char* text)
{
    uint32_t h = 0;
    for (const char* p = text; *p; ++p)
    {
        // Bytes from 0x80 up count as negative. The top four bits are then folded into bits 4 to 7
        // and cleared. "ab" gives 97, then 97 * 16 + 98 = 1650.
        h = (h << 4) + (uint32_t)(int32_t)(signed char)*p;
        uint32_t g = h & 0xF0000000u;
        h = h ^ (g | (g >> 24));
    }
    return h;
}

uint32_t CommonStringTable::ShapeOf(const char* text, size_t length)
{
    const uint32_t first = static_cast<uint8_t>(text[0]);
    const uint32_t last = length > 0 ? static_cast<uint8_t>(text[length - 1]) : 0;
    // "ab" gives 2 << 6 = 128 plus a fold of 38, so shape 166: word 2, bit 38 of m_Shapes. Lengths
    // 64 apart share a shape, which can only cost a needless search.
    return (static_cast<uint32_t>(length & 63) << 6) | ((first ^ (last << 1) ^ (last >> 5)) & 63);
}

CommonStringTable::CommonStringTable()
{
    // Count first so that every bucket gets its exact size.
    for (int b = 0; b < kBucketCount; ++b)
        m_Counts[b] = 0;
    for (uint64_t& word : m_Shapes)
        word = 0;
    const char* end = kCommonStrings + sizeof(kCommonStrings);
    for (const char* p = kCommonStrings; p < end; p += std::strlen(p) + 1)
    {
        ++m_Counts[CommonStringHash(p) % kBucketCount];
        const uint32_t shape = ShapeOf(p, std::strlen(p));
        m_Shapes[shape >> 6] |= uint64_t(1) << (shape & 63);
    }
    int filled[kBucketCount] = {};
    for (int b = 0; b < kBucketCount; ++b)
        m_Entries[b] = m_Counts[b] ? (Entry*)QORVA_MALLOC_ALIGNED(kMemString, sizeof(Entry) * m_Counts[b], 16) : NULL;
    for (const char* p = kCommonStrings; p < end; p += std::strlen(p) + 1)
    {
        uint32_t h = CommonStringHash(p);
        int b = h % kBucketCount;
        m_Entries[b][filled[b]++] = Entry{h, p};
    }
}

CommonStringTable::~CommonStringTable()
{
    for (int b = 0; b < kBucketCount; ++b)
        QORVA_FREE(kMemString, m_Entries[b]);
}

const char* CommonStringTable::Find(const char* text) const
{
    if (text == NULL)
        return NULL;
    // A pointer into the block is returned as it is, even one into the middle of a text.
    if (InBlock(text))
        return text;
    // A clear bit proves that no built-in text matches; a set bit only means that one may, so the
    // bucket is still searched.
    const uint32_t shape = ShapeOf(text, std::strlen(text));
    if ((m_Shapes[shape >> 6] & (uint64_t(1) << (shape & 63))) == 0)
        return NULL;
    uint32_t h = CommonStringHash(text);
    int b = h % kBucketCount;
    for (int i = 0; i < m_Counts[b]; ++i)
        if (m_Entries[b][i].hash == h && std::strcmp(m_Entries[b][i].text, text) == 0)
            return m_Entries[b][i].text;
    return NULL;
}

const CommonStringTable* GetCommonStringTable()
{
    return gCommonStringTable;
}

void CreateCommonStringTable()
{
    if (gCommonStringTable == NULL)
        gCommonStringTable = QORVA_NEW(CommonStringTable, kMemString)();
}

void DestroyCommonStringTable()
{
    QORVA_DELETE(gCommonStringTable, kMemString);
    gCommonStringTable = NULL;
}

namespace
{
void StartCommonStringTable(void*)
{
    CreateCommonStringTable();
}
void StopCommonStringTable(void*)
{
    DestroyCommonStringTable();
}
StartupTableRegistration gCommonStringTableEntry(StartCommonStringTable, StopCommonStringTable, 0, NULL);
}

void ConstantString::Assign(const char* text, MemLabelIdentifier label)
{
    // The old text goes before the new one is read, so text must not point into a heap text that
    // only this string holds.
    Release();
    if (gCommonStringTable == NULL)
        CreateCommonStringTable();
    if (const char* builtin = gCommonStringTable->Find(text))
    {
        m_Text = builtin;
        return;
    }
    size_t length = std::strlen(text);
    // The 9 is the 8-byte header plus the terminator: "abc" takes 12 bytes, with its characters
    // from offset 8.
    char* block = (char*)QORVA_MALLOC_ALIGNED(label, length + 9, 16);
    HeapTextHeader* header = new (block) HeapTextHeader;
    header->refCount.store(1);
    header->label = (int32_t)label;
    std::memcpy(block + sizeof(HeapTextHeader), text, length + 1);
    m_Text = block + sizeof(HeapTextHeader);
}

void ConstantString::CopyFrom(const ConstantString& other)
{
    // Count the other text before releasing ours: assigning a string to itself must not free it.
    const char* text = other.m_Text;
    if (text && !InBlock(text))
        HeaderOf(text)->refCount.fetch_add(1);
    Release();
    m_Text = text;
}

void ConstantString::Release()
{
    if (m_Text && !InBlock(m_Text))
    {
        HeapTextHeader* header = HeaderOf(m_Text);
        // fetch_sub returns the count before the subtraction, so 1 means this was the last holder.
        if (header->refCount.fetch_sub(1) == 1)
        {
            // The label is read out first because the header lies in the block being freed.
            MemLabelIdentifier label = (MemLabelIdentifier)header->label;
            header->~HeapTextHeader();
            QORVA_FREE(label, header);
        }
    }
    // Leaves c_str() null, unlike Clear, which puts the shared empty text in place.
    m_Text = NULL;
}

bool ConstantString::IsBuiltin() const
{
    return m_Text && InBlock(m_Text);
}

int ConstantString::GetRefCount() const
{
    return (m_Text && !InBlock(m_Text)) ? HeaderOf(m_Text)->refCount.load() : 0;
}
