// The per-draw writes of a pending property sheet: a second write of one name, clearing, attached
// blocks, and random series of writes checked against the same writes made directly on a plain
// sheet (same ranges, same order, same values).

#include "GfxDevice/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
Tinctor::FastPropertyName Id(int index)
{
    Tinctor::FastPropertyName name;
    name.index = index;
    return name;
}

std::vector<int> Starts(const ShaderPropertySheet& sheet)
{
    std::vector<int> starts;
    for (int t = 0; t <= kShaderPropTypeCount; ++t)
        starts.push_back(t < kShaderPropTypeCount ? sheet.GetRangeStart(t) : sheet.GetRangeEnd(kShaderPropTypeCount - 1));
    return starts;
}

std::vector<int> Names(const ShaderPropertySheet& sheet)
{
    std::vector<int> names;
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
        names.push_back(sheet.GetNameID(i));
    return names;
}

// Every value of a sheet, range by range, as bytes: the order a device upload would read them in.
std::vector<uint8_t> Values(const ShaderPropertySheet& sheet)
{
    static const int kBytes[] = {4, 16, 64, 28, 4};
    std::vector<uint8_t> out;
    for (int t = 0; t < kShaderPropTypeCount; ++t)
        for (int i = sheet.GetRangeStart(t); i < sheet.GetRangeEnd(t); ++i)
            out.insert(out.end(), sheet.GetValueData(i), sheet.GetValueData(i) + kBytes[t]);
    return out;
}

enum : int
{
    kAlpha = 10,
    kBeta,
    kGamma
};
}  // namespace

TEST(PendingPropertySheet, ASecondWriteOfOneNameChangesTheValueInsteadOfAddingAgain)
{
    PendingPropertySheet sheet;
    sheet.SetFloat(Id(kAlpha), 1.0f);
    sheet.SetFloatPending(Id(kAlpha), 7.0f);  // merged already: written in place
    EXPECT_EQ(sheet.GetPendingCount(), 0);
    sheet.SetMatrixPending(Id(kBeta), Matrix4x4f::identity);
    Matrix4x4f twos;
    for (int i = 0; i < 16; ++i)
        twos[i] = 2.0f;
    sheet.SetMatrixPending(Id(kBeta), twos);  // still waiting: written in place
    sheet.SetVectorPending(Id(kBeta), Vector4f(1, 2, 3, 4));  // same name, other type: its own entry
    EXPECT_EQ(sheet.GetPendingCount(), 2);
    sheet.MergePendingProperties();
    EXPECT_EQ(Starts(sheet), (std::vector<int>{0, 1, 2, 3, 3, 3}));
    EXPECT_FLOAT_EQ(sheet.GetFloat(0), 7.0f);
    EXPECT_FLOAT_EQ(sheet.GetMatrix(sheet.FindProperty(Id(kBeta), kShaderPropMatrix))[5], 2.0f);
    EXPECT_FLOAT_EQ(sheet.GetVector(sheet.FindProperty(Id(kBeta), kShaderPropVector)).a, 4.0f);

    // Clearing drops waiting entries too; the sheet is then empty.
    sheet.SetFloatPending(Id(kGamma), 1.0f);
    sheet.Clear(true);
    EXPECT_TRUE(sheet.IsEmpty());
    EXPECT_EQ(sheet.GetPendingCount(), 0);
    sheet.SetVectorPending(Id(kGamma), Vector4f(9, 9, 9, 9));
    sheet.MergePendingProperties();
    EXPECT_EQ(Names(sheet), (std::vector<int>{kGamma}));
    EXPECT_FLOAT_EQ(sheet.GetVector(0).g, 9.0f);
}

TEST(PendingPropertySheet, RandomSeriesGiveTheSheetThatDirectAdditionsGive)
{
    std::mt19937 random(1234);
    for (int round = 0; round < 40; ++round)
    {
        PendingPropertySheet pending;
        ShaderPropertySheet direct;
        // A starting sheet with some of every range (textures and buffers included).
        const int base = static_cast<int>(random() % 6);
        for (int i = 0; i < base; ++i)
        {
            for (ShaderPropertySheet* sheet : {static_cast<ShaderPropertySheet*>(&pending), &direct})
            {
                sheet->SetFloat(Id(1000 + i), float(i));
                sheet->SetVector(Id(1100 + i), Vector4f(float(i), 1, 2, 3));
                sheet->AddTextureProperty(Id(1200 + i));
                sheet->SetComputeBuffer(Id(1300 + i), ComputeBufferID(i + 1));
            }
        }
        // Rounds alternate between merging once and merging several times along the way.
        const int additions = 1 + static_cast<int>(random() % 64);
        for (int a = 0; a < additions; ++a)
        {
            const int type = static_cast<int>(random() % 3);
            const int name = 2000 + static_cast<int>(random() % 24);  // repeats exercise in-place writes
            const float value = float(random() % 1000) * 0.25f;
            if (type == 0)
            {
                pending.SetFloatPending(Id(name), value);
                direct.SetFloat(Id(name), value);
            }
            else if (type == 1)
            {
                pending.SetVectorPending(Id(name), Vector4f(value, -value, value + 1, 2));
                direct.SetVector(Id(name), Vector4f(value, -value, value + 1, 2));
            }
            else
            {
                Matrix4x4f m;
                for (int i = 0; i < 16; ++i)
                    m[i] = value + float(i);
                pending.SetMatrixPending(Id(name), m);
                direct.SetMatrix(Id(name), m);
            }
            if (round % 2 == 1 && random() % 8 == 0)
                pending.MergePendingProperties();
        }
        pending.MergePendingProperties();
        ASSERT_EQ(Starts(pending), Starts(direct)) << "round " << round;
        ASSERT_EQ(Names(pending), Names(direct)) << "round " << round;
        ASSERT_EQ(Values(pending), Values(direct)) << "round " << round;
    }
}

TEST(PendingPropertySheet, AnAttachedSheetCopiesItsArraysOutBeforeAddingPendingEntries)
{
    ShaderPropertySheet source;
    source.SetFloat(Id(kAlpha), 1.0f);
    source.SetVector(Id(kGamma), Vector4f(3, 3, 3, 3));
    dynamic_array<uint8_t> block;
    source.Flatten(block);
    const std::vector<uint8_t> original(block.begin(), block.end());
    PendingPropertySheet sheet;
    ASSERT_TRUE(sheet.InitFromFlattened(block.data(), block.size()));
    sheet.SetFloatPending(Id(kBeta), 2.0f);
    sheet.SetVectorPending(Id(kGamma), Vector4f(8, 8, 8, 8));
    sheet.MergePendingProperties();
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()), original) << "the block is never written";
    EXPECT_EQ(Names(sheet), (std::vector<int>{kAlpha, kBeta, kGamma}));
    EXPECT_FLOAT_EQ(sheet.GetFloat(1), 2.0f);
    EXPECT_FLOAT_EQ(sheet.GetVector(2).r, 8.0f);
}
