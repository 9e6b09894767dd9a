// Property ids: built-in ranges and aliases, interning order, case, "<noninit>", and the 28-bit
// name hash checked against zlib's CRC-32.

#include "GfxDevice/ShaderPropertyNames.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

// Checks how property names turn into integer ids and back, and how a name is found again by its
// hash. A built-in name gives an id with a tag in the top two bits and an index below it; another
// name is interned and gets the next untagged number. Interned names outlive a test, so the tests
// use names of their own and compare those ids with each other, not with fixed numbers. The lookup
// by hash depends on the name having been resolved earlier.
TEST(ShaderPropertyNames, BuiltinNamesAndAliasesResolveToTheirTaggedIndex)
{
    struct Case
    {
        const char* name;
        uint32_t id;
        const char* readBack;
    };
    // An alias shares the id of its main name and reads back as that name: "_World2Shadow3" is
    // 0x80000006 + 3 = 0x80000009, read back as "qorva_WorldToShadow3".
    const Case cases[] = {
        {"qorva_LightColor0", 0x40000000u, "qorva_LightColor0"},
        {"glstate_light0_diffuse", 0x40000000u, "qorva_LightColor0"},
        {"qorva_LightColor", 0x40000000u, "qorva_LightColor0"},
        {"_ShadowOffsets", 0x40000000u + 45, "_ShadowOffsets0"},
        {"qorva_StereoEyeIndex", 0x40000000u + 122, "qorva_StereoEyeIndex"},
        {"qorva_WorldToShadow", 0x80000006u, "qorva_WorldToShadow0"},
        {"_World2Shadow", 0x80000006u, "qorva_WorldToShadow0"},
        {"_World2Shadow3", 0x80000009u, "qorva_WorldToShadow3"},
        {"glstate_matrix_projection", 0x80000000u, "glstate_matrix_projection"},
        {"white", 0xC0000000u, "white"},
        {"qorva_ProbeVolumeSH", 0xC0000000u + 24, "qorva_ProbeVolumeSH"},
    };
    for (const Case& c : cases)
    {
        const Tinctor::FastPropertyName name(c.name);
        // The index is signed, so the tags 0x80000000 and 0xC0000000 make it negative; the cast
        // compares the bit pattern.
        EXPECT_EQ(static_cast<uint32_t>(name.index), c.id) << c.name;
        EXPECT_STREQ(name.GetName(), c.readBack) << c.name;
        EXPECT_EQ(GetFastPropertyNameIndex(c.name), name.index) << c.name;
    }
}

TEST(ShaderPropertyNames, OtherNamesAreInternedInOrderOfFirstUseAndCaseSensitively)
{
    const Tinctor::FastPropertyName first("_NamesTestMainTex");
    const Tinctor::FastPropertyName again("_NamesTestMainTex");
    EXPECT_EQ(first, again);
    EXPECT_FALSE(first.IsBuiltin());
    const Tinctor::FastPropertyName other("_NamesTestMAINTEX");
    // The steps of one hold only if these names are first used here and nothing else interns a
    // name in between.
    EXPECT_EQ(other.index, first.index + 1) << "letter case makes a second name";
    const Tinctor::FastPropertyName builtinInOtherCase("WHITE");
    EXPECT_FALSE(builtinInOtherCase.IsBuiltin()) << "built-in names match case-sensitively";
    EXPECT_EQ(builtinInOtherCase.index, other.index + 1);
    const Tinctor::FastPropertyName empty("");
    EXPECT_EQ(empty.index, builtinInOtherCase.index + 1) << "the empty name is interned like any other";
    EXPECT_STREQ(empty.GetName(), "");
    EXPECT_STREQ(first.GetName(), "_NamesTestMainTex");
    EXPECT_STREQ(other.GetName(), "_NamesTestMAINTEX");
}

TEST(ShaderPropertyNames, UninitialisedAndUnknownIdsReadNoninit)
{
    Tinctor::FastPropertyName name;
    EXPECT_EQ(name.index, -1);
    EXPECT_STREQ(name.GetName(), "<noninit>");
    // An untagged number far above the count of interned names, so it is looked up as an interned
    // id and not found.
    name.index = 0x3FFFFFF0;
    EXPECT_STREQ(name.GetName(), "<noninit>");
}

TEST(ShaderPropertyNames, NameHashIsTheCRC32OfTheTextMaskedTo28Bits)
{
    const char* names[] = {"_MainTex", "_Color", "", "qorva_LightColor0", "a much longer property name _ST"};
    for (const char* text : names)
    {
        // The length leaves out the terminating zero, so the empty name hashes to 0.
        const uint32_t expected =
            static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(std::strlen(text)))) &
            0x0FFFFFFFu;
        EXPECT_EQ(GetPropertyNameHash(text), expected) << text;
    }
    // 0xCBF43926 is the standard CRC-32 check value for this text; the mask leaves 0x0BF43926.
    EXPECT_EQ(GetPropertyNameHash("123456789"), 0xCBF43926u & 0x0FFFFFFFu);
}

TEST(ShaderPropertyNames, FindByHashGivesTheResolvedNameOrMinusOne)
{
    const Tinctor::FastPropertyName name("_NamesTestHashed");
    EXPECT_EQ(FindPropertyNameByHash(GetPropertyNameHash("_NamesTestHashed")), name);
    // The hash is that of the alias's own text, yet it leads to the id shared with the main name.
    const Tinctor::FastPropertyName alias("_World2Shadow");
    EXPECT_EQ(FindPropertyNameByHash(GetPropertyNameHash("_World2Shadow")), alias);
    // This name must not be resolved by any test in the program, or the lookup would find it.
    EXPECT_EQ(FindPropertyNameByHash(GetPropertyNameHash("_NamesTestNeverResolved")).index, -1);
}
