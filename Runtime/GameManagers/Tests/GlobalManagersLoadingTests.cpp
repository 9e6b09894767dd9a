/*
 * Each test writes its input to a scratch file and loads it with LoadGlobalSettingsFromFile, which
 * returns an empty string on success and a message on failure. The loaded managers land in
 * process-wide context slots, which both tests share. ClearSettingsSlots therefore has to run
 * before a load, or an object left by an earlier one could pass for its result.
 */
#include "GameManagers/BuildSettings.h"
#include "GameManagers/GlobalManagersLoading.h"
#include "GameManagers/PlayerSettings.h"
#include "SettingsTestSupport.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace
{
// The slot is set to NULL before its object is destroyed, so the context does not point at a dead
// object in between. An empty slot has nothing to destroy.
void ClearSettingsSlots()
{
    for (int slot : {int(kPlayerSettings), int(kBuildSettings)})
    {
        Object* o = GetManagerFromContext(slot);
        SetManagerInContext(slot, NULL);
        if (o != NULL)
            DestroySingleObject(o);
    }
}

// Stored at local id 1, where the first test puts PlayerSettings, to give the loader an object of
// another class there.
struct Unrelated
{
    static const char* GetTypeString() { return "TagManager"; }
    int value = 3;
    template<class T> void Transfer(T& transfer) { TRANSFER(value); }
};
}

TEST(GlobalSettingsLoading, ReadsBothManagersIntoTheirSlots)
{
    PlayerSettings* player = NewObject<PlayerSettings>();
    BuildSettings* build = NewObject<BuildSettings>();
    player->productName = "Rocket";
    player->m_RenderingPath = 7;  // repaired on load
    player->m_StackTraceTypes = {1, 1, 1, 1, 1, 1};
    build->scenes = {"Assets/Start.scene", "Assets/Level.scene"};
    SerializedFileWriter writer((SerializedFileWriteOptions()));
    writer.AddObject(1, kClassIDPlayerSettings, *player);
    writer.AddObject(11, kClassIDBuildSettings, *build);
    DestroySingleObject(player);
    DestroySingleObject(build);
    ScratchPath path("globalgamemanagers");
    ASSERT_TRUE(writer.WriteFile(path.Path().c_str()));

    ClearSettingsSlots();
    EXPECT_EQ("", LoadGlobalSettingsFromFile(path.Path().c_str()));
    ASSERT_NE(nullptr, GetPlayerSettingsPtr());
    ASSERT_NE(nullptr, GetBuildSettingsPtr());
    EXPECT_EQ("Rocket", GetPlayerSettings().productName);
    // The file holds 7 for the rendering path, and the loaded object reports 3.
    EXPECT_EQ(3, GetPlayerSettings().GetRenderingPath());
    EXPECT_EQ(2, GetBuildSettings().GetSceneCount());
    // The level path comes from the index, not from "Assets/Level.scene". The lookup below finds
    // that same entry by the bare name "level", without folder or extension and in another case.
    EXPECT_EQ("level1", GetBuildSettings().GetLevelPathName(1));
    EXPECT_EQ(1, GetBuildSettings().FindSceneIndex("level"));
    ClearSettingsSlots();
}

TEST(GlobalSettingsLoading, RefusesFilesWithoutUsableSettings)
{
    ScratchPath missing("missing");
    ScratchPath garbage("garbage");
    {
        FILE* f = std::fopen(garbage.Path().c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fputs("this is not a serialized file at all, just some text", f);
        // The file is closed so that the buffered text is on disk before the load reads it.
        std::fclose(f);
    }
    ScratchPath onlyBuild("onlybuild");
    {
        BuildSettings* build = NewObject<BuildSettings>();
        SerializedFileWriter writer((SerializedFileWriteOptions()));
        writer.AddObject(11, kClassIDBuildSettings, *build);
        DestroySingleObject(build);
        ASSERT_TRUE(writer.WriteFile(onlyBuild.Path().c_str()));
    }
    ScratchPath wrongClass("wrongclass");
    {
        Unrelated other;
        SerializedFileWriter writer((SerializedFileWriteOptions()));
        writer.AddObject(1, 78, other);
        ASSERT_TRUE(writer.WriteFile(wrongClass.Path().c_str()));
    }
    const struct
    {
        const ScratchPath* path;
        const char* errorPart;
    } cases[] = {
        {&missing, "Failed to read global game managers"},
        {&garbage, "Failed to read global game managers"},
        {&onlyBuild, "holds no PlayerSettings"},
        {&wrongClass, "expected PlayerSettings"},
    };
    for (const auto& c : cases)
    {
        // Emptied for each case, so the null checks below speak for this load alone. They matter
        // most for onlyBuild: its BuildSettings is present in the file, yet a refused load must
        // leave that slot empty too.
        ClearSettingsSlots();
        const QorvaStr error = LoadGlobalSettingsFromFile(c.path->Path().c_str());
        EXPECT_NE(QorvaStr::npos, error.find(c.errorPart)) << c.path->Path() << ": " << error;
        EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
        EXPECT_EQ(nullptr, GetBuildSettingsPtr());
    }
}
