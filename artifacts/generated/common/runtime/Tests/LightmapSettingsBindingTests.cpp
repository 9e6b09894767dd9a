// The lightmap settings bindings called from C# in the hosted runtime, on a lightmap settings
// manager the test puts in the active scene's slot, and on none.

#include "RenderingBindingChecks.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Rendering/Lighting/LightProbes.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Textures/BuiltinTextures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class LightmapSettingsBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetManagerPtrFromContext(kLightmapSettings);
        m_Settings = NewObject<LightmapSettings>();
        m_Settings->Reset();
        m_Settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerInContext(kLightmapSettings, m_Settings);
        m_Probes = NewObject<LightProbes>();
        m_Probes->Reset();
        m_Probes->SetName("LightmapProbes");
    }
    void TearDown() override
    {
        SetManagerInContext(kLightmapSettings, m_Previous);
        DestroySingleObject(m_Settings);
        DestroySingleObject(m_Probes);
    }

    Object* m_Previous = nullptr;
    LightmapSettings* m_Settings = nullptr;
    LightProbes* m_Probes = nullptr;
};

size_t LightmapLogCount(LogEntryRecorder& log, const std::string& message)
{
    const auto entries = log.Entries();
    return size_t(std::count_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == message; }));
}
}  // namespace

// Lightmaps cross as new managed objects both ways; a null element refuses the whole list; modes
// outside 0..2 (negative ones too) are refused and leave the mode; the legacy mode reads 0 whatever
// is written; a reset keeps the lightmaps and the mode.
TEST_F(LightmapSettingsBindings, LightmapsModesProbesAndReset)
{
    const std::vector<std::string> expected = {"start 0 1 True",
                                               "set 2 True True True True new True",
                                               "null element NullReferenceException: Element 1 is null kept 2",
                                               "modes 2:2 3:ArgumentException: Invalid value for lightmaps mode 2 "
                                               "-1:ArgumentException: Invalid value for lightmaps mode 2 0:0",
                                               "legacy 0",
                                               "probes True",
                                               "reset 2 0",
                                               "cleared 0"};
    EXPECT_EQ(RenderingLines(RenderingCheck("LightmapSettingsAnswers")), expected);
    EXPECT_EQ(m_Settings->GetLightProbes(), m_Probes);
}

// The render side's record: one texture pair per lightmap, the built-in black texture for a
// missing one; a holder of the record keeps its snapshot while the settings change.
TEST_F(LightmapSettingsBindings, RecordHoldsTextureIdsAndIsCopiedOnWrite)
{
    LightmapData entries[2];
    m_Settings->SetLightmaps(entries, 2);
    LightmapSettingsData* held = m_Settings->AcquireSharedData();
    ASSERT_EQ(held->lightmapTextures.size(), 2u);
    EXPECT_EQ(held->lightmapTextures[1].second, GetBlackTextureID());
    m_Settings->SetLightmapsMode(2);
    EXPECT_EQ(held->lightmapsMode, 1);
    EXPECT_EQ(m_Settings->GetLightmapsMode(), 2);
    EXPECT_NE(&m_Settings->GetSharedData(), held);
    m_Settings->SetLightmaps(entries, 1);
    EXPECT_EQ(held->lightmapTextures.size(), 2u);
    EXPECT_EQ(m_Settings->GetSharedData().lightmapTextures.size(), 1u);
    held->Release();
}

// A scene without lightmap settings reads no lightmaps, mode 1 and no probes; a change is not kept
// and says so once; a bad mode is still refused.
TEST(LightmapSettingsWithoutManager, DefaultsAndAnUnkeptChange)
{
    Object* previous = GetManagerPtrFromContext(kLightmapSettings);
    SetManagerInContext(kLightmapSettings, nullptr);
    LogEntryRecorder log;
    EXPECT_EQ(RenderingCheck("NoLightmapSettingsAnswers"), "none 0 1 True refused ArgumentException: Invalid value for lightmaps mode");
    EXPECT_EQ(LightmapLogCount(log, "LightmapSettings: the active scene has no lightmap settings; the change is not kept"), 1u);
    SetManagerInContext(kLightmapSettings, previous);
}
