#pragma once
// ConstantString: an immutable text shared by pointer. Texts equal to one of the built-in common
// strings point into the built-in block and cost nothing; other texts are reference-counted heap
// copies made under a memory label.

#include "Foundation/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>

// The shared empty text (the last text of the block).
const char* GetSharedEmptyString();

class CommonStringTable
{
public:
    enum { kBucketCount = 19 };
    // The built-in common-string block and its size in bytes (the final empty text included).
    static const char* GetBlock();
    static size_t GetBlockSize();

    CommonStringTable();
    ~CommonStringTable();
    // The built-in copy of the text, or null.
    const char* Find(const char* text) const;

private:
    struct Entry
    {
        uint32_t hash;
        const char* text;
    };
    // A text's shape: its length and its first and last bytes folded to 12 bits.
    static uint32_t ShapeOf(const char* text, size_t length);

    Entry* m_Entries[kBucketCount];
    int m_Counts[kBucketCount];
    // One bit per shape of a built-in text: most other texts are refused without being hashed.
    uint64_t m_Shapes[64];
};

// ELF (PJW) hash of the bytes, each taken as signed.
uint32_t CommonStringHash(const char* text);

// Null before CreateCommonStringTable and after DestroyCommonStringTable.
const CommonStringTable* GetCommonStringTable();
void CreateCommonStringTable();
void DestroyCommonStringTable();

class ConstantString
{
public:
    ConstantString() : m_Text(GetSharedEmptyString()) {}
    ConstantString(const ConstantString& other) : m_Text(NULL) { CopyFrom(other); }
    ConstantString& operator=(const ConstantString& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    ~ConstantString() { Release(); }

    void Assign(const char* text, MemLabelIdentifier label);
    void CopyFrom(const ConstantString& other);
    void Release();
    void Clear()
    {
        Release();
        m_Text = GetSharedEmptyString();
    }

    const char* c_str() const { return m_Text; }
    bool IsBuiltin() const;
    // The reference count of a heap text, 0 for a built-in one.
    int GetRefCount() const;

private:
    const char* m_Text;
};
