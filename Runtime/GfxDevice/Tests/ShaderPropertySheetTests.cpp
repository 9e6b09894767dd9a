// The property sheet: ranges and descriptors, flattened bytes and hashes against a block made by an
// independent script, colour conversion, array caps, texture companions, attached blocks, the
// 1 MiB limit of value offsets, and the global pass context.

#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/Tests/TestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
// Makes a name from a bare number without interning any text, which is enough because the sheet
// finds properties by index. Interned names are untagged numbers too, so a test that mixes Id()
// with names given as text must keep the two from meeting.
Tinctor::FastPropertyName Id(int index)
{
    Tinctor::FastPropertyName name;
    name.index = index;
    return name;
}

bool LinearProject(int& space)
{
    space = kLinearColorSpace;
    return true;
}
bool GammaProject(int& space)
{
    space = kGammaColorSpace;
    return true;
}
bool LinearSupported() { return true; }

// Sets the project's colour space for one test.
struct ColorSpaceScope
{
    // The queries are global, and the destructor sets them to null instead of putting earlier ones
    // back. Two scopes must therefore not overlap: the end of an inner one would leave the outer
    // one without its queries.
    explicit ColorSpaceScope(bool linear) { SetColorSpaceQueries(linear ? LinearProject : GammaProject, LinearSupported); }
    ~ColorSpaceScope() { SetColorSpaceQueries(nullptr, nullptr); }
};

// A file that cannot be opened gives an empty vector, not an error. That is why the hash tests
// assert the size of 220 before they read the last eight bytes.
std::vector<uint8_t> ReadGolden()
{
    std::ifstream file(std::string(QORVA_SOURCE_DIR) + "/Runtime/GfxDevice/Tests/Data/sheet_golden.bin", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Fills a sheet with the seven properties stored in the golden file: three floats (one a colour,
// one an array), a vector, a matrix, a texture and a buffer. A change to the ids, values or flags
// here needs a new golden file, and the tests that count on 7 properties, 220 bytes or offset 0
// for property 100 must follow.
void BuildGoldenSheet(ShaderPropertySheet& sheet)
{
    sheet.SetFloat(Id(100), 0.5f);
    sheet.SetVector(Id(101), Vector4f(1, 2, 3, 4));
    sheet.SetFloat(Id(102), 0.25f, kShaderPropFlagColor);
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.GetPtr()[i] = static_cast<float>(i);
    sheet.SetMatrix(Id(103), matrix);
    sheet.SetTextureProperty(Id(104), 7, kTexDim2D);
    sheet.SetComputeBuffer(Id(105), 9);
    const float values[3] = {1.5f, 2.5f, 3.5f};
    // The last two arguments are the size of one element in bytes and the number of elements.
    sheet.SetArray(Id(106), kShaderPropFloat, values, 4, 3);
}
}  // namespace

TEST(ShaderPropertySheet, FlattenedBytesAndHashesMatchTheGoldenBlock)
{
    // Property 102 is a colour. In a linear project its 0.25 would be converted before it is
    // stored, and the bytes would no longer match the file, so the golden tests run under gamma.
    ColorSpaceScope gamma(false);
    const std::vector<uint8_t> golden = ReadGolden();
    ASSERT_EQ(golden.size(), 220u);
    ShaderPropertySheet sheet;
    EXPECT_EQ(sheet.GetHash(), 0u);
    BuildGoldenSheet(sheet);
    sheet.ComputeHash();
    ASSERT_EQ(sheet.GetFlattenedSize(), golden.size());
    std::vector<uint8_t> flat(sheet.GetFlattenedSize());
    sheet.Flatten(flat.data());
    EXPECT_EQ(flat, golden);
    uint32_t hashes[2];
    // The block ends with two 32-bit hashes: first the one over the whole sheet, then the layout
    // hash.
    std::memcpy(hashes, golden.data() + golden.size() - 8, 8);
    EXPECT_EQ(sheet.GetHash(), hashes[0]);
    EXPECT_EQ(sheet.GetLayoutHash(), hashes[1]);
    EXPECT_EQ(sheet.ComputeLayoutHash(), hashes[1]);

    // A changed value changes the hash, not the layout hash; Clear zeroes both.
    sheet.SetFloat(Id(100), 0.75f);
    // The hash is not brought up to date by the write itself; it must be computed again before it
    // can reflect 0.75.
    sheet.ComputeHash();
    EXPECT_NE(sheet.GetHash(), hashes[0]);
    EXPECT_EQ(sheet.GetLayoutHash(), hashes[1]);
    sheet.Clear(true);
    sheet.ComputeHash();
    EXPECT_EQ(sheet.GetHash(), 0u);
    EXPECT_EQ(sheet.GetLayoutHash(), 0u);
    EXPECT_TRUE(sheet.IsEmpty());
}

TEST(ShaderPropertySheet, HashingTheValuesUnderAKnownLayoutHashEqualsTheWholeHash)
{
    ColorSpaceScope gamma(false);
    const std::vector<uint8_t> golden = ReadGolden();
    ASSERT_EQ(golden.size(), 220u);
    uint32_t hashes[2];
    std::memcpy(hashes, golden.data() + golden.size() - 8, 8);
    ShaderPropertySheet sheet;
    BuildGoldenSheet(sheet);
    // Taken once and passed in again for every later hash. This is valid only while names,
    // descriptors and ranges stay as they are, which holds here because the loop below writes to
    // existing properties alone.
    const uint32_t layout = sheet.ComputeLayoutHash();
    sheet.ComputeHashWithLayout(layout);
    EXPECT_EQ(sheet.GetHash(), hashes[0]) << "the golden block's hash, from the values alone";
    EXPECT_EQ(sheet.GetLayoutHash(), hashes[1]);

    // Values rewritten in place, layout unchanged: both ways agree, and differ from the golden.
    const struct
    {
        int name;
        float value;
    } writes[] = {{100, 0.75f}, {102, -3.0f}, {100, 0.5f}};
    for (const auto& write : writes)
    {
        sheet.SetFloat(Id(write.name), write.value);
        sheet.ComputeHashWithLayout(layout);
        // Read before ComputeHash(), since both ways store their result in the same place; read
        // afterwards, the value would be compared with itself.
        const uint32_t fast = sheet.GetHash();
        sheet.ComputeHash();
        EXPECT_EQ(fast, sheet.GetHash()) << write.name << " = " << write.value;
        EXPECT_EQ(sheet.GetLayoutHash(), layout);
    }
    EXPECT_NE(sheet.GetHash(), hashes[0]) << "property 102 still differs";

    // An empty sheet hashes to zero whatever layout hash it is given.
    ShaderPropertySheet empty;
    // The layout hash passed in is not kept either: with no properties both hashes read 0 instead
    // of 0x1234.
    empty.ComputeHashWithLayout(0x1234u);
    EXPECT_EQ(empty.GetHash(), 0u);
    EXPECT_EQ(empty.GetLayoutHash(), 0u);
}

// The values-only hash is owed until asked for: whatever comes first (a read, a write, a copy, a
// flattening) sees the hash of the values as they were when it was owed.
TEST(ShaderPropertySheet, AnOwedHashIsTheHashOfTheValuesItWasOwedFor)
{
    ColorSpaceScope gamma(false);
    const std::vector<uint8_t> golden = ReadGolden();
    ASSERT_EQ(golden.size(), 220u);
    uint32_t hashes[2];
    std::memcpy(hashes, golden.data() + golden.size() - 8, 8);

    // Each way of meeting the owed hash first; then the sheet (or its copy) is read.
    enum Meet { kRead, kWrite, kNewProperty, kCopy, kAssign, kFlatten, kTexture };
    const Meet meets[] = {kRead, kWrite, kNewProperty, kCopy, kAssign, kFlatten, kTexture};
    for (Meet meet : meets)
    {
        // A failure inside the loop is reported with the number of the case, for example 3 for
        // kCopy.
        SCOPED_TRACE(int(meet));
        ShaderPropertySheet sheet;
        BuildGoldenSheet(sheet);
        sheet.ComputeHash();
        const uint32_t layout = sheet.GetLayoutHash();
        sheet.SetFloat(Id(100), 0.75f);  // not yet hashed; then the golden values again, owed
        sheet.SetFloat(Id(100), 0.5f);
        // From here the hash of the golden values is owed. Nothing may read it before the switch,
        // or the case under test would meet a hash that is already settled.
        sheet.ComputeHashWithLayout(layout);
        uint32_t seen = 0;
        switch (meet)
        {
            case kRead: seen = sheet.GetHash(); break;
            case kWrite:
                // The sheet has to settle the owed hash before 0.125 reaches the data. If it
                // hashed only on the read in the next line, the result would cover 0.125 and
                // differ from the golden hash.
                sheet.SetFloat(Id(100), 0.125f);
                seen = sheet.GetHash();
                break;
            case kNewProperty:
                // A new property also moves ranges and grows the data, so the owed hash must be
                // settled before any of that, not just before a value is overwritten.
                sheet.SetVector(Id(300), Vector4f(1, 1, 1, 1));
                seen = sheet.GetHash();
                break;
            case kCopy:
            {
                // Copied while the hash is still owed: the copy and the source must each arrive at
                // the same result, and the copy does so through a const object.
                const ShaderPropertySheet copy(sheet);
                seen = copy.GetHash();
                EXPECT_EQ(sheet.GetHash(), seen);
                break;
            }
            case kAssign:
            {
                ShaderPropertySheet other;
                other.SetFloat(Id(7), 1.0f);
                // Gives the target an owed hash over its single property 7. If the assignment left
                // it standing, the read below would not return the hash of the values copied in.
                other.ComputeHashWithLayout(other.ComputeLayoutHash());  // its own owed hash is replaced
                other = sheet;
                sheet.SetFloat(Id(100), 2.0f);  // the source settles its own, the copy keeps its
                seen = other.GetHash();
                EXPECT_EQ(sheet.GetHash(), seen);
                break;
            }
            case kFlatten:
            {
                dynamic_array<uint8_t> flat(kMemTempAlloc);
                sheet.Flatten(flat);
                ASSERT_EQ(flat.size(), golden.size());
                EXPECT_EQ(std::memcmp(flat.data(), golden.data(), golden.size()), 0) << "the golden block, hash included";
                // Flattening writes the hash into the block, four bytes at eight from the end, so
                // it has to settle the owed one first.
                std::memcpy(&seen, flat.data() + flat.size() - 8, 4);
                break;
            }
            case kTexture:
                sheet.SetTextureScaleAndOffset(Tinctor::FastPropertyName("_OwedTex"), Vector2f(2, 2), Vector2f(0, 0));
                seen = sheet.GetHash();
                break;
        }
        EXPECT_EQ(seen, hashes[0]);
        // Holds for the cases that added properties too: the stored layout hash stays the one that
        // was passed in until a hash is computed again.
        EXPECT_EQ(sheet.GetLayoutHash(), layout);
    }

    // A rewrite through GetValuesForRewrite drops the old owed hash: the new one covers the new values.
    ShaderPropertySheet sheet;
    BuildGoldenSheet(sheet);
    const uint32_t layout = sheet.ComputeLayoutHash();
    sheet.ComputeHashWithLayout(layout);
    const float rewritten = 0.5f;  // the golden value of property 100 (at offset 0), written back
    sheet.SetFloat(Id(100), 6.0f);
    EXPECT_EQ(sheet.GetHash(), hashes[0]) << "settled before the write";
    sheet.ComputeHashWithLayout(layout);
    // GetValuesForRewrite() gives direct access to the value bytes, past the setters, so the
    // caller has to ask for a new hash afterwards. Here the hash owed for 6.0 is dropped, 0.5 is
    // copied over the value of property 100, and the next call owes the hash of the golden values
    // again.
    std::memcpy(sheet.GetValuesForRewrite() + sheet.GetDataOffset(sheet.FindProperty(Id(100), kShaderPropFloat)), &rewritten, 4);
    sheet.ComputeHashWithLayout(layout);
    EXPECT_EQ(sheet.GetHash(), hashes[0]);
    // A sheet cleared while a hash is owed hashes to zero.
    sheet.ComputeHashWithLayout(layout);
    sheet.Clear(true);
    EXPECT_EQ(sheet.GetHash(), 0u);
}

// A caller's checked-layout tag lasts while only values change; every change of names,
// descriptors, ranges or data size drops it.
TEST(ShaderPropertySheet, ALayoutChangeDropsTheCheckedLayoutTag)
{
    ColorSpaceScope gamma(false);
    // Only the address of this variable matters: the sheet hands the pointer back, and the test
    // compares it.
    const int tag = 0;
    // Each row is one change to a golden sheet and whether it must drop the tag. Flags are part of
    // the descriptor, so setting the colour flag on property 100, which had none, counts as a
    // layout change, while property 102 already has it. The attached block is static because the
    // sheet goes on reading from it after the lambda has returned.
    const struct
    {
        const char* what;
        bool dropped;
        void (*change)(ShaderPropertySheet&);
    } cases[] = {
        {"an existing float", false, [](ShaderPropertySheet& s) { s.SetFloat(Id(100), 3.0f); }},
        {"an existing vector component", false, [](ShaderPropertySheet& s) { s.SetVectorComponent(Id(101), 2, 5.0f, ColorRGBAf(0, 0, 0, 0)); }},
        {"an existing array", false, [](ShaderPropertySheet& s) { const float v[2] = {1, 2}; s.SetArray(Id(106), kShaderPropFloat, v, 4, 2); }},
        {"an existing texture", false, [](ShaderPropertySheet& s) { s.SetTextureProperty(Id(104), 8, kTexDim2D); }},
        {"a writable array", false, [](ShaderPropertySheet& s) { s.GetWritableArray(kShaderPropFloat, 106, 3)[0] = 4.0f; }},
        {"an existing colour flag", false, [](ShaderPropertySheet& s) { s.SetFloat(Id(102), 0.5f, kShaderPropFlagColor); }},
        {"a new float", true, [](ShaderPropertySheet& s) { s.SetFloat(Id(400), 1.0f); }},
        {"a new colour flag", true, [](ShaderPropertySheet& s) { s.SetFloat(Id(100), 0.5f, kShaderPropFlagColor); }},
        {"a texture with its companions", true, [](ShaderPropertySheet& s) { s.SetTextureScaleAndOffset(Tinctor::FastPropertyName("_TagTex"), Vector2f(2, 2), Vector2f(1, 0)); }},
        {"a new array", true, [](ShaderPropertySheet& s) { s.AddArrayProperty(Id(401), kShaderPropVector, 2); }},
        {"a clear", true, [](ShaderPropertySheet& s) { s.Clear(true); }},
        {"a copy", true, [](ShaderPropertySheet& s) { ShaderPropertySheet o; BuildGoldenSheet(o); s.CopyFrom(o); }},
        {"an attached block", true, [](ShaderPropertySheet& s) { static std::vector<uint8_t> g = ReadGolden(); s.InitFromFlattened(g.data(), g.size()); }},
    };
    for (const auto& c : cases)
    {
        // A new sheet for each row, so that no case sees the layout left by the one before.
        ShaderPropertySheet sheet;
        BuildGoldenSheet(sheet);
        sheet.SetCheckedLayout(&tag);
        c.change(sheet);
        EXPECT_EQ(sheet.GetCheckedLayout(), c.dropped ? nullptr : &tag) << c.what;
    }
    PendingPropertySheet pending;
    BuildGoldenSheet(pending);
    pending.SetCheckedLayout(&tag);
    pending.SetFloatPending(Id(100), 2.0f);  // merged already: written in place
    EXPECT_EQ(pending.GetCheckedLayout(), &tag);
    // Property 500 is not in a range yet, but its value already takes room in the data block, and
    // that alone drops the tag.
    pending.SetFloatPending(Id(500), 2.0f);  // a pending addition grows the data block
    EXPECT_EQ(pending.GetCheckedLayout(), nullptr);
    // Tagged again so that the drop caused by the merge, which moves entries into their ranges, is
    // seen separately from the one above.
    pending.SetCheckedLayout(&tag);
    pending.MergePendingProperties();
    EXPECT_EQ(pending.GetCheckedLayout(), nullptr);
}

TEST(ShaderPropertySheet, AnAttachedSheetReadsTheBlockAndNeverWritesIt)
{
    ColorSpaceScope gamma(false);
    std::vector<uint8_t> block = ReadGolden();
    const std::vector<uint8_t> original = block;
    ShaderPropertySheet attached;
    // The sheet reads straight from the block without a copy, so the block must stay alive and in
    // place while it is attached.
    ASSERT_TRUE(attached.InitFromFlattened(block.data(), block.size()));
    EXPECT_EQ(attached.GetPropertyCount(), 7);
    EXPECT_FLOAT_EQ(attached.GetFloat(attached.FindProperty(Id(100), kShaderPropFloat)), 0.5f);
    EXPECT_EQ(attached.GetTextureSlot(attached.FindProperty(Id(104), kShaderPropTexture)).textureID, 7u);
    dynamic_array<float> array;
    ASSERT_TRUE(attached.GetFloatArray(attached.FindProperty(Id(106), kShaderPropFloat), array));
    EXPECT_EQ(array.size(), 3u);
    EXPECT_FLOAT_EQ(array[2], 3.5f);
    EXPECT_FALSE(attached.GetFloatArray(attached.FindProperty(Id(100), kShaderPropFloat), array)) << "a plain value";
    uint32_t hash;
    std::memcpy(&hash, original.data() + original.size() - 8, 4);
    EXPECT_EQ(attached.GetHash(), hash);

    attached.SetFloat(Id(100), 9.0f);  // an existing value
    attached.SetFloat(Id(200), 1.0f);  // a new one
    EXPECT_EQ(block, original) << "writing copies the arrays out of the block";
    EXPECT_FLOAT_EQ(attached.GetFloat(attached.FindProperty(Id(100), kShaderPropFloat)), 9.0f);
    // Property 102 was not written, so reading 0.25 shows that the other values came along when
    // the sheet made its own arrays.
    EXPECT_FLOAT_EQ(attached.GetFloat(attached.FindProperty(Id(102), kShaderPropFloat)), 0.25f);

    // Blocks that are not consistent are refused.
    ShaderPropertySheet damaged;
    EXPECT_FALSE(damaged.InitFromFlattened(block.data(), 31));
    // Cuts 20 of the 220 bytes, so the contents described at the front no longer fit in the size
    // given.
    std::vector<uint8_t> shortData(original.begin(), original.end() - 20);
    EXPECT_FALSE(damaged.InitFromFlattened(shortData.data(), shortData.size()));
    std::vector<uint8_t> badStarts = original;
    // Puts 200 into the range starts of a block that has only 7 properties.
    badStarts[4] = 200;
    EXPECT_FALSE(damaged.InitFromFlattened(badStarts.data(), badStarts.size()));
    // After three refusals the sheet is still empty: a failed call leaves nothing half attached.
    EXPECT_TRUE(damaged.IsEmpty());
}

TEST(ShaderPropertySheet, ColoursAreStoredLinearInALinearProject)
{
    {
        // The braces end this scope before the gamma one below begins, as the two share the global
        // queries.
        ColorSpaceScope linear(true);
        ShaderPropertySheet sheet;
        sheet.SetFloat(Id(1), 0.5f, kShaderPropFlagColor);
        const int index = sheet.FindProperty(Id(1), kShaderPropFloat);
        float stored;
        // Reads the raw bytes because GetFloat() converts back: 0.5 is stored as about 0.214 and
        // returned as 0.5.
        std::memcpy(&stored, sheet.GetValueData(index), 4);
        EXPECT_NEAR(stored, 0.2140411f, 1e-6);
        EXPECT_NEAR(sheet.GetFloat(index), 0.5f, 1e-6);
        // Whether a value is a colour is remembered in the property, not taken from the call, so a
        // later write without the flag is still converted.
        sheet.SetFloat(Id(1), 0.5f);  // without the flag: still a colour
        std::memcpy(&stored, sheet.GetValueData(index), 4);
        EXPECT_NEAR(stored, 0.2140411f, 1e-6);

        sheet.SetVector(Id(2), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropFlagColor);
        const int vector = sheet.FindProperty(Id(2), kShaderPropVector);
        float v[4];
        std::memcpy(v, sheet.GetValueData(vector), 16);
        EXPECT_NEAR(v[0], 0.2140411f, 1e-6);
        EXPECT_EQ(v[3], 0.5f) << "alpha is kept";
        const ColorRGBAf back = sheet.GetVector(vector);
        EXPECT_NEAR(back.r, 0.5f, 1e-6);
        EXPECT_EQ(back.a, 0.5f);

        // A component of a colour is converted whichever it is, alpha included, so it reads back as set.
        sheet.SetVectorComponent(Id(2), 3, 0.5f, ColorRGBAf(0, 0, 0, 0));
        std::memcpy(v, sheet.GetValueData(vector), 16);
        EXPECT_NEAR(v[3], GammaToLinearSpace(0.5f), 1e-6);
        // A new colour vector starts from the default, converted on r, g and b.
        sheet.SetVectorComponent(Id(3), 0, 1.0f, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropFlagColor);
        std::memcpy(v, sheet.GetValueData(sheet.FindProperty(Id(3), kShaderPropVector)), 16);
        // The component that was set is 1.0, which conversion leaves at 1.0. Green comes from the
        // default, 0.5 turned into about 0.214, and alpha keeps the default's 0.5.
        EXPECT_EQ(v[0], 1.0f);
        EXPECT_NEAR(v[1], 0.2140411f, 1e-6);
        EXPECT_EQ(v[3], 0.5f);
    }
    {
        ColorSpaceScope gamma(false);
        ShaderPropertySheet sheet;
        // With the same flag but a gamma project, the value is stored as given.
        sheet.SetFloat(Id(1), 0.5f, kShaderPropFlagColor);
        const int index = sheet.FindProperty(Id(1), kShaderPropFloat);
        float stored;
        std::memcpy(&stored, sheet.GetValueData(index), 4);
        EXPECT_EQ(stored, 0.5f);
        EXPECT_EQ(sheet.GetFloat(index), 0.5f);
    }
}

TEST(ShaderPropertySheet, ArraysAreCappedWithWarnings)
{
    ShaderPropertySheet sheet;
    // With a count of 0 nothing is added and -1 comes back, so the null data pointer is never
    // needed.
    EXPECT_EQ(sheet.SetArray(Id(1), kShaderPropFloat, nullptr, 4, 0), -1);
    EXPECT_TRUE(sheet.IsEmpty());

    testlog::Start();
    std::vector<float> big(1500, 1.0f);
    const int index = sheet.SetArray(Id(1), kShaderPropFloat, big.data(), 4, 1500);
    ASSERT_GE(index, 0);
    EXPECT_EQ(sheet.GetArraySize(index), 1023);
    EXPECT_EQ(testlog::CountContaining("exceeds maximum allowed array size (1500). Cap to (1023)."), 1);

    const float ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const int small = sheet.SetArray(Id(2), kShaderPropFloat, ten, 4, 10);
    std::vector<float> twenty(20, 50.0f);
    // The size of an array is fixed when it is first set. Only the first 10 of the 20 values are
    // written, and the index of the existing property is returned.
    EXPECT_EQ(sheet.SetArray(Id(2), kShaderPropFloat, twenty.data(), 4, 20), small);
    EXPECT_EQ(testlog::CountContaining("exceeds previous array size (20 vs 10). Cap to previous size."), 1);
    dynamic_array<float> values;
    ASSERT_TRUE(sheet.GetFloatArray(small, values));
    EXPECT_EQ(values.size(), 10u);
    EXPECT_EQ(values[9], 50.0f);
    const float five[5] = {-1, -1, -1, -1, -1};
    // A shorter write replaces elements 0 to 4 and does not shrink the array, so elements 5 to 9
    // keep the 50 from the write before.
    sheet.SetArray(Id(2), kShaderPropFloat, five, 4, 5);
    ASSERT_TRUE(sheet.GetFloatArray(small, values));
    EXPECT_EQ(values[4], -1.0f);
    EXPECT_EQ(values[5], 50.0f) << "the rest is left";

    sheet.AddArrayProperty(Id(3), kShaderPropMatrix, 2);
    const int matrices = sheet.FindProperty(Id(3), kShaderPropMatrix);
    EXPECT_EQ(sheet.GetArraySize(matrices), 2);
    sheet.AddArrayProperty(Id(3), kShaderPropMatrix, 5);  // present: nothing happens
    EXPECT_EQ(sheet.GetArraySize(matrices), 2);
}

TEST(ShaderPropertySheet, AdditionsThatWouldReachOneMebibyteAreRefused)
{
    ShaderPropertySheet sheet;
    std::vector<Matrix4x4f> matrices(1023);
    int added = 0;
    testlog::Start();
    for (int i = 0; i < 20; ++i)
        if (sheet.SetArray(Id(i), kShaderPropMatrix, matrices.data(), 64, 1023) >= 0)
            ++added;
    // One array takes 1023 x 64 = 65472 bytes. Sixteen of them make 1047552, which is 1024 below
    // the limit of 1048576; the last 4 of the 20 attempts are refused, each with its own message.
    EXPECT_EQ(added, 16) << "16 x 65472 bytes fit below 1 MiB, the 17th would not";
    EXPECT_LT(sheet.GetDataSize(), 1 << 20);
    EXPECT_EQ(testlog::CountContaining("does not fit"), 4);
    // Every stored offset still points at its own value.
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
        EXPECT_EQ(sheet.GetDataOffset(i), uint32_t(i) * 65472u);
}

TEST(ShaderPropertySheet, TextureSlotsAndTheirCompanions)
{
    ShaderPropertySheet sheet;
    const Tinctor::FastPropertyName mainTex("_SheetTestMainTex");
    sheet.AddTextureProperty(mainTex);
    const int texture = sheet.FindProperty(mainTex, kShaderPropTexture);
    ASSERT_GE(texture, 0);
    const TexturePropertySlot slot = sheet.GetTextureSlot(texture);
    EXPECT_EQ(slot.textureID, 0u);
    EXPECT_EQ(slot.expectedDim, 6);
    // The three companion indices count from the start of the vector range, not from the start of
    // the sheet; the loop below adds GetRangeStart() to get the real index.
    EXPECT_EQ(slot.stIndex, 0);
    EXPECT_EQ(slot.texelSizeIndex, 1);
    EXPECT_EQ(slot.hdrIndex, 2);
    struct Companion
    {
        const char* name;
        Vector4f value;
    };
    const Companion companions[] = {{"_SheetTestMainTex_ST", Vector4f(1, 1, 0, 0)},
                                    {"_SheetTestMainTex_TexelSize", Vector4f(1, 1, 1, 1)},
                                    {"_SheetTestMainTex_HDR", Vector4f(1, 0.01f, 0, 0)}};
    for (int c = 0; c < 3; ++c)
    {
        const int index = sheet.FindProperty(Tinctor::FastPropertyName(companions[c].name), kShaderPropVector);
        ASSERT_EQ(index, sheet.GetRangeStart(kShaderPropVector) + c) << companions[c].name;
        EXPECT_NE(sheet.GetDescriptor(index) & (uint32_t)kShaderPropDescCompanion, 0u);
        Vector4f v;
        std::memcpy(&v, sheet.GetValueData(index), 16);
        EXPECT_EQ(v.x, companions[c].value.x);
        EXPECT_EQ(v.y, companions[c].value.y);
        EXPECT_EQ(v.z, companions[c].value.z);
        EXPECT_EQ(v.w, companions[c].value.w);
    }

    // Floats added later move the ranges; the cached companion indices stay right.
    sheet.SetFloat(Id(500), 1.0f);
    sheet.SetFloat(Id(501), 2.0f);
    // Scale and offset within a tiny distance of 1 and 0 are stored as exactly 1 and 0, which is
    // why the checks below compare for equality. A real difference such as 1.1 is kept.
    sheet.SetTextureScaleAndOffset(mainTex, Vector2f(1.0000005f, 0.9999995f), Vector2f(0.0000005f, -0.0000005f));
    // Looked up after the floats were added. It can be used again for the next two writes because
    // they only change values.
    const int st = sheet.FindProperty(Tinctor::FastPropertyName("_SheetTestMainTex_ST"), kShaderPropVector);
    Vector4f v;
    std::memcpy(&v, sheet.GetValueData(st), 16);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.w, 0.0f);
    sheet.SetTextureScaleAndOffset(mainTex, Vector2f(1.0f, 1.1f), Vector2f(0, 0));
    std::memcpy(&v, sheet.GetValueData(st), 16);
    EXPECT_FLOAT_EQ(v.y, 1.1f);
    // The _ST vector holds the scale in x and y and the offset in z and w, so component 2 is the x
    // offset; the scale of 1.1 stays.
    sheet.SetTextureScaleAndOffsetComponent(mainTex, 2, 0.25f);
    std::memcpy(&v, sheet.GetValueData(st), 16);
    EXPECT_FLOAT_EQ(v.y, 1.1f);
    EXPECT_EQ(v.z, 0.25f);

    // Sets the texture and its _TexelSize companion in one call; the width and height end up in z
    // and w.
    sheet.SetTextureWithSize(mainTex, 12, 64, 32, 1.0f / 64, 1.0f / 32);
    EXPECT_EQ(sheet.FindTexture(mainTex.index)->textureID, 12u);
    EXPECT_EQ(sheet.FindTexture(mainTex.index)->dim, kTexDim2D);
    const int texel = sheet.FindProperty(Tinctor::FastPropertyName("_SheetTestMainTex_TexelSize"), kShaderPropVector);
    std::memcpy(&v, sheet.GetValueData(texel), 16);
    EXPECT_EQ(v.z, 64.0f);
    EXPECT_EQ(v.w, 32.0f);

    // Copying the texture brings its companions with their flags.
    ShaderPropertySheet copy;
    copy.CopyTextureFrom(mainTex, sheet);
    EXPECT_EQ(copy.FindTexture(mainTex.index)->textureID, 12u);
    const int copiedTexel = copy.FindProperty(Tinctor::FastPropertyName("_SheetTestMainTex_TexelSize"), kShaderPropVector);
    ASSERT_GE(copiedTexel, 0);
    EXPECT_NE(copy.GetDescriptor(copiedTexel) & (uint32_t)kShaderPropDescCompanion, 0u);
    std::memcpy(&v, copy.GetValueData(copiedTexel), 16);
    EXPECT_EQ(v.z, 64.0f);
}

TEST(ShaderPropertySheet, AWrongTextureDimensionIsKeptAndReported)
{
    ShaderPropertySheet sheet;
    const Tinctor::FastPropertyName cube("_SheetTestCube");
    // The expected dimension comes from this declared default, so the sheet knows the property
    // wants a cubemap before a texture is set.
    TexturePropertyDefault declared;
    declared.expectedDim = kTexDimCUBE;
    sheet.AddTextureProperty(cube, &declared);
    testlog::Start();
    sheet.SetTextureProperty(cube, 5, kTexDim2D);
    // The mismatch does not stop the assignment: the texture is stored and the error is only
    // logged.
    EXPECT_EQ(sheet.FindTexture(cube.index)->textureID, 5u);
    EXPECT_EQ(testlog::CountContaining(
                  "Error assigning 2D texture to cubemap texture property '_SheetTestCube': Dimensions must match"),
              1);
    sheet.SetTextureProperty(cube, 6, kTexDimCUBE);
    // Clearing the slot with texture 0 and dimension 0 is not a mismatch, so the message count
    // stays at 1.
    sheet.SetTextureProperty(cube, 0, 0);
    EXPECT_EQ(testlog::CountContaining("Dimensions must match"), 1);
}

TEST(ShaderPropertySheet, CopiesLerpAndReferenceCounts)
{
    ColorSpaceScope gamma(false);
    ShaderPropertySheet from;
    BuildGoldenSheet(from);
    from.ComputeHash();
    // The source and its label are separate: the copy takes the values and hash of the first sheet
    // but reports the label given here. It starts with one reference, which the Release() at the
    // end of the test gives up.
    ShaderPropertySheet* copy = new (kMemShader, 16, __FILE__, __LINE__) ShaderPropertySheet(kMemMaterial, from);
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(copy->GetHash(), from.GetHash());
    EXPECT_EQ(copy->GetMemoryLabel(), kMemMaterial);
    copy->AddRef();
    copy->Release();
    EXPECT_EQ(copy->GetRefCount(), 1);

    ShaderPropertySheet to;
    to.SetFloat(Id(100), 1.5f);
    to.SetVector(Id(101), Vector4f(3, 4, 5, 6));
    ShaderPropertySheet blended;
    // Halfway between the two sheets: property 100 is (0.5 + 1.5) / 2 = 1, property 102 is (0.25 +
    // 0) / 2 = 0.125, and the vector's first and last components are (1 + 3) / 2 = 2 and (4 + 6) /
    // 2 = 5.
    blended.Lerp(from, to, 0.5f);
    EXPECT_FLOAT_EQ(blended.GetFloat(blended.FindProperty(Id(100), kShaderPropFloat)), 1.0f);
    EXPECT_FLOAT_EQ(blended.GetFloat(blended.FindProperty(Id(102), kShaderPropFloat)), 0.125f) << "absent in to: 0";
    const ColorRGBAf v = blended.GetVector(blended.FindProperty(Id(101), kShaderPropVector));
    EXPECT_FLOAT_EQ(v.r, 2.0f);
    EXPECT_FLOAT_EQ(v.a, 5.0f);
    EXPECT_LT(blended.FindProperty(Id(103), kShaderPropMatrix), 0) << "matrices are not blended";
    copy->Release();
}

TEST(ShaderPropertySheet, GlobalPassContextLivesFromCreateToDestroy)
{
    // Removes a context that may be left from elsewhere in the program, so the test starts from
    // none.
    DestroyGlobalPassContext();
    EXPECT_EQ(GetGlobalPassContextPtr(), nullptr);
    CreateGlobalPassContext();
    ShaderPassContext* context = GetGlobalPassContextPtr();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->usePassStencilState, 1);
    EXPECT_EQ(context->jobifiedRendering, 0) << "no player settings";
    context->keywords.Enable(3);
    context->properties.SetFloat(Id(1), 2.0f);
    ShaderPassContext copy;
    copy.CopyFrom(*context);
    EXPECT_TRUE(copy.keywords.IsEnabled(3));
    // The single property added above sits at index 0, so no lookup is needed.
    EXPECT_EQ(copy.properties.GetFloat(0), 2.0f);
    // The pointer held in context is dead after this call; code must ask for the context again
    // instead of keeping it.
    DestroyGlobalPassContext();
    EXPECT_EQ(GetGlobalPassContextPtr(), nullptr);
}

TEST(PendingPropertySheet, MergeMovesEveryPendingEntryIntoItsRangeInOnePass)
{
    PendingPropertySheet sheet;
    sheet.MergePendingProperties();  // nothing pending: nothing moves
    EXPECT_TRUE(sheet.IsEmpty());
    enum { alpha = 10, beta, gamma, delta, epsilon, zeta, texture };
    sheet.SetFloat(Id(alpha), 1.0f);
    sheet.SetFloat(Id(beta), 2.0f);
    sheet.SetVector(Id(gamma), Vector4f(3, 3, 3, 3));
    sheet.SetTextureProperty(Id(texture), 4, kTexDim2D);
    // The start of each type's range, with the property count last: floats take 0 to 1, the vector
    // 2, the texture 3. Equal neighbours, such as 3 and 3, mark an empty range.
    const int startsBefore[6] = {0, 2, 3, 3, 4, 4};
    for (int t = 0; t <= kShaderPropTypeCount; ++t)
        EXPECT_EQ(t == 5 ? sheet.GetPropertyCount() : sheet.GetRangeStart(t), startsBefore[t]);

    const float d[4] = {4, 4, 4, 4}, e = 5, z[4] = {6, 6, 6, 6};
    // AddPendingProperty() returns where the value goes. It is filled at once, because the next
    // addition grows the data block and could move it.
    std::memcpy(sheet.AddPendingProperty(Id(delta), kShaderPropVector, 0), d, 16);
    std::memcpy(sheet.AddPendingProperty(Id(epsilon), kShaderPropFloat, 0), &e, 4);
    std::memcpy(sheet.AddPendingProperty(Id(zeta), kShaderPropVector, 0), z, 16);
    EXPECT_LT(sheet.FindProperty(Id(epsilon), kShaderPropFloat), 0) << "pending entries are not found yet";
    sheet.MergePendingProperties();
    EXPECT_EQ(sheet.GetPendingCount(), 0);

    // Pending entries go behind the merged ones of their type and keep the order in which they
    // were added, so delta comes before zeta. On the way gamma moves from index 2 to 3 and the
    // texture from 3 to 6.
    const int order[7] = {alpha, beta, epsilon, gamma, delta, zeta, texture};
    ASSERT_EQ(sheet.GetPropertyCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(sheet.GetNameID(i), order[i]) << i;
    // One more float moves the vector start from 2 to 3; with two more vectors that range ends at
    // 6, where the texture now sits.
    const int startsAfter[5] = {0, 3, 6, 6, 7};
    for (int t = 0; t < kShaderPropTypeCount; ++t)
        EXPECT_EQ(sheet.GetRangeStart(t), startsAfter[t]);
    EXPECT_EQ(sheet.GetRangeEnd(kShaderPropBuffer), 7);
    // Entries have changed places, so these reads check that each one still leads to its own
    // value, for pending and earlier properties alike.
    EXPECT_EQ(sheet.GetFloat(sheet.FindProperty(Id(epsilon), kShaderPropFloat)), 5.0f);
    EXPECT_EQ(sheet.GetVector(sheet.FindProperty(Id(zeta), kShaderPropVector)).g, 6.0f);
    EXPECT_EQ(sheet.GetFloat(sheet.FindProperty(Id(beta), kShaderPropFloat)), 2.0f);
    EXPECT_EQ(sheet.FindTexture(texture)->textureID, 4u);
}
