#include "Rendering/GUILayer.h"

#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
struct RegistryCase
{
    const char* name;
    std::vector<std::pair<uint8_t, int32_t>> changes;
    std::vector<int32_t> expected;
};
}  // namespace

// Queued changes apply in order only when asked: an add then a remove leaves the id out, a remove
// then an add leaves it in, a repeated add keeps one entry, removing a missing id does nothing; the
// ids come out ascending.
TEST(GUIElementRegistry, QueuedChangesApplyInOrder)
{
    const uint8_t add = GUIElementRegistry::kAdd, remove = GUIElementRegistry::kRemove;
    const std::vector<RegistryCase> cases = {
        {"add then remove", {{add, 5}, {remove, 5}}, {}},
        {"remove then add", {{remove, 5}, {add, 5}}, {5}},
        {"repeated add", {{add, 5}, {add, 5}}, {5}},
        {"missing remove", {{remove, 9}}, {}},
        {"ascending", {{add, 12}, {add, -4}, {add, 3}, {add, 0}}, {-4, 0, 3, 12}},
    };
    for (const RegistryCase& c : cases)
    {
        GUIElementRegistry registry;
        for (const auto& [kind, id] : c.changes)
            registry.QueueChange(kind, id);
        EXPECT_EQ(registry.GetCount(), 0u) << c.name << ": changed before applying";
        EXPECT_EQ(registry.GetPendingCount(), c.changes.size()) << c.name;
        registry.ApplyPendingChanges();
        EXPECT_EQ(registry.GetIDs(), c.expected) << c.name;
        EXPECT_EQ(registry.GetPendingCount(), 0u) << c.name;
    }
}

// The GUI texture's grid runs from the rectangle's bottom row up (v from the source's low edge),
// corners rounded to whole pixels, borders in pixels and texels; borders wider than half the
// rectangle cross over unclamped.
TEST(GUILayer, GUITextureMeshIsTheSlicedGridFromTheBottomUp)
{
    GUIVertex v[16];
    uint16_t i[54];
    const ColorRGBA32 tint(10, 20, 30, 40);
    BuildGUITextureMesh(Rectf(0.4f, 9.6f, 100.0f, 50.0f), 64, 32, Rectf(0, 0, 1, 1), 8, 4, 2, 6, tint, v, i);
    const float xs[4] = {0, 8, 96, 100}, us[4] = {0, 0.125f, 1 - 0.0625f, 1};
    const float ys[4] = {10, 16, 58, 60}, vs[4] = {0, 0.1875f, 1 - 0.0625f, 1};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const GUIVertex& g = v[4 * row + column];
            EXPECT_FLOAT_EQ(g.x, xs[column]) << row << "," << column;
            EXPECT_FLOAT_EQ(g.u, us[column]) << row << "," << column;
            EXPECT_FLOAT_EQ(g.y, ys[row]) << row << "," << column;
            EXPECT_FLOAT_EQ(g.v, vs[row]) << row << "," << column;
            EXPECT_EQ(g.z, 0.0f);
            EXPECT_EQ(g.color, tint);
        }
    const std::vector<uint16_t> indices(i, i + 54);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 9), (std::vector<uint16_t>{0, 4, 1, 1, 4, 5, 1, 5, 2}));
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()), (std::vector<uint16_t>{10, 14, 11, 11, 14, 15}));

    BuildGUITextureMesh(Rectf(0, 0, 10, 10), 16, 16, Rectf(0, 0, 1, 1), 8, 8, 0, 0, tint, v, i);
    EXPECT_GT(v[1].x, v[2].x) << "wide borders cross over";
}

// A GUI texture's stored fields after the behaviour's: texture reference, colour, pixel inset and
// the four borders, no alignment; a reader gets them back. The bytes are checked field by field.
TEST(GUILayer, GUITextureStoresItsFieldsInOrder)
{
    GUITexture* written = NewObject<GUITexture>();
    written->Reset();
    written->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    written->SetPixelInset(Rectf(10, 20, -20, -40));
    written->SetBorders(1, 2, 3, 4);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter out(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    written->VirtualRedirectTransfer(writer);
    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    // Game object reference (12), enabled byte and alignment (4), texture reference (12), colour
    // (16), inset (16), borders (16).
    ASSERT_EQ(bytes.size(), 76u);
    float color[4], inset[4];
    int32_t borders[4];
    std::memcpy(color, bytes.data() + 28, sizeof(color));
    std::memcpy(inset, bytes.data() + 44, sizeof(inset));
    std::memcpy(borders, bytes.data() + 60, sizeof(borders));
    EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(std::vector<float>(inset, inset + 4), (std::vector<float>{10, 20, -20, -40}));
    EXPECT_EQ(std::vector<int32_t>(borders, borders + 4), (std::vector<int32_t>{1, 2, 3, 4}));

    GUITexture* read = NewObject<GUITexture>();
    read->Reset();
    MemoryStreamReader in(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).BeginRead(&in, 0, bytes.size());
    read->VirtualRedirectTransfer(reader);
    EXPECT_EQ(reader.GetCachedReader().EndRead(), bytes.size());
    EXPECT_EQ(read->GetColor(), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(read->GetPixelInset(), Rectf(10, 20, -20, -40));
    int left, right, top, bottom;
    read->GetBorders(left, right, top, bottom);
    EXPECT_EQ(std::vector<int>({left, right, top, bottom}), (std::vector<int>{1, 2, 3, 4}));
    DestroySingleObject(written);
    DestroySingleObject(read);
}

// A new GUI texture: half-grey tint, no inset, no borders, no texture, no property sheet.
TEST(GUILayer, NewGUITextureHasTheResetValues)
{
    GUITexture* gui = NewObject<GUITexture>();
    gui->Reset();
    EXPECT_EQ(gui->GetColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(gui->GetPixelInset(), Rectf(0, 0, 0, 0));
    int left, right, top, bottom;
    gui->GetBorders(left, right, top, bottom);
    EXPECT_EQ(left + right + top + bottom, 0);
    EXPECT_EQ(gui->GetTexture(), nullptr);
    EXPECT_EQ(gui->GetPropertySheet(), nullptr);
    DestroySingleObject(gui);
}
