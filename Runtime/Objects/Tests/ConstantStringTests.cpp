// Constant strings and the common-string table.

#include "Objects/BaseClasses/ConstantString.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The ELF hash as published with the System V ABI (PJW hash), over unsigned bytes.
uint32_t ReferenceElfHash(const char* text)
{
    uint32_t h = 0;
    // Reading through unsigned char matters for bytes from 0x80 up: where plain char is signed
    // they would be added as negative numbers.
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p)
    {
        // The first letter's high half reaches the top four bits at the seventh character, so
        // shorter ASCII texts never fold: "ab" is 0x61, then 0x610 + 0x62 = 0x672.
        h = (h << 4) + *p;
        uint32_t g = h & 0xF0000000u;
        if (g)
            h ^= g >> 24;
        // The top four bits, already folded into bits 4 to 7, are cleared so that the next shift
        // by four loses nothing.
        h &= ~g;
    }
    return h;
}

TEST(CommonStrings, HashAgreesWithTheElfHashOnAsciiTexts)
{
    // The empty text never enters the loop and hashes to 0; the texts of seven letters or more
    // exercise the fold.
    const char* texts[] = {"", "a", "GameObject", "m_ScriptingClassIdentifier", "unsigned long long", "PPtr<MonoBehaviour>"};
    for (const char* t : texts)
        EXPECT_EQ(CommonStringHash(t), ReferenceElfHash(t)) << t;
}

TEST(CommonStrings, TheBlockHoldsNinetyNineTextsAndTheSharedEmptyText)
{
    const char* block = CommonStringTable::GetBlock();
    size_t size = CommonStringTable::GetBlockSize();
    int count = 0;
    // Texts lie end to end, each with its terminator. Stopping at size - 1 leaves out the last
    // byte, which is the shared empty text, so it is not counted.
    for (const char* p = block; p < block + size - 1; p += std::strlen(p) + 1)
        ++count;
    EXPECT_EQ(count, 99);
    EXPECT_STREQ(block, "AABB");
    EXPECT_EQ(GetSharedEmptyString(), block + size - 1);
    // The last text's terminator sits at size - 2, just before the shared empty text, so stepping
    // back by the length gives its start.
    EXPECT_STREQ(block + size - 2 - std::strlen("m_ScriptingClassIdentifier"), "m_ScriptingClassIdentifier");
}

TEST(CommonStrings, FindGivesTheBuiltinCopy)
{
    CreateCommonStringTable();
    const CommonStringTable* table = GetCommonStringTable();
    ASSERT_NE(table, nullptr);
    const char* block = CommonStringTable::GetBlock();
    // Here the limit is the full size, so the shared empty text is looked up as well.
    for (const char* p = block; p < block + CommonStringTable::GetBlockSize(); p += std::strlen(p) + 1)
    {
        // The copy has another address, so Find can only match it by content, and it must answer
        // with the block's own pointer.
        std::string copy(p);
        EXPECT_EQ(table->Find(copy.c_str()), p) << copy;
        EXPECT_EQ(table->Find(p), p);
    }
    EXPECT_EQ(table->Find("Player"), nullptr);
    EXPECT_EQ(table->Find("transform"), nullptr) << "case matters";
    EXPECT_EQ(table->Find(nullptr), nullptr);
}

TEST(ConstantStrings, BuiltinTextsAreSharedWithoutCounting)
{
    ConstantString a;
    a.Assign("Transform", kMemString);
    EXPECT_TRUE(a.IsBuiltin());
    ConstantString b(a);
    // EXPECT_EQ on two char pointers compares addresses, not letters, so this proves sharing.
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(b.GetRefCount(), 0);
    ConstantString empty;
    empty.Assign("", kMemString);
    EXPECT_EQ(empty.c_str(), GetSharedEmptyString());
}

TEST(ConstantStrings, HeapTextsAreCountedAndFreedOnce)
{
    ConstantString a;
    a.Assign("Player", kMemString);
    EXPECT_FALSE(a.IsBuiltin());
    EXPECT_EQ(a.GetRefCount(), 1);
    {
        ConstantString b;
        b.CopyFrom(a);
        EXPECT_EQ(a.GetRefCount(), 2);
        EXPECT_EQ(a.c_str(), b.c_str());
        b.Clear();
        EXPECT_EQ(a.GetRefCount(), 1);
        EXPECT_EQ(b.c_str(), GetSharedEmptyString());
        EXPECT_STREQ(a.c_str(), "Player");
        // Takes a second reference again, which b's destructor must give back at the closing
        // brace.
        b = a;
    }
    EXPECT_EQ(a.GetRefCount(), 1);
    a.Assign("Other", kMemString);
    EXPECT_STREQ(a.c_str(), "Other");
}
}

namespace
{
TEST(ConstantStrings, CopyingAStringOntoItselfKeepsItsText)
{
    ConstantString a;
    a.Assign("Only Owner", kMemString);
    ASSERT_EQ(a.GetRefCount(), 1);
    a.CopyFrom(a); // the count reaches 2 before the release, so the text survives
    EXPECT_STREQ(a.c_str(), "Only Owner");
    EXPECT_EQ(a.GetRefCount(), 1);
    // Going through a reference makes this a self-assignment by operator=, the counterpart of the
    // CopyFrom case above.
    ConstantString& alias = a;
    a = alias;
    EXPECT_STREQ(a.c_str(), "Only Owner");
    EXPECT_EQ(a.GetRefCount(), 1);
}
} // namespace
