// Filling the manager context from the global managers file and its assets file.

#include "GameManagers/GameManagerAssetsLoading.h"
#include "GameManagers/PlayerSettings.h"
#include "GameManagers/Tests/StandInClasses.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Serialization/PersistentManager.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Writes one stand-in object per (local id, class id).
void WriteFile(const ScratchPath& path, const std::map<int64_t, int>& objects)
{
    SerializedFileWriter writer((SerializedFileWriteOptions()));
    // The objects stay alive until the file is written, so the writer can still read them at that
    // point, and are destroyed afterwards so that a later load has to create its own.
    std::vector<Object*> made;
    for (const auto& entry : objects)
    {
        Object* o = Object::Produce(entry.second, 0, kMemBaseObject, kCreateObjectDefault);
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_NE(o, nullptr) << entry.second;
        made.push_back(o);
        writer.AddObject(entry.first, entry.second, *o);
    }
    ASSERT_TRUE(writer.WriteFile(path.Path().c_str()));
    for (Object* o : made)
        DestroySingleObject(o);
}

// The six managers of the first stage under local id slot + 1.
std::map<int64_t, int> FirstStageFile()
{
    // For example, slot 10 (build settings) is stored under id 11. The map sorts by id, so the
    // objects are added as 1, 2, 7, 11, 12, 20, while the first stage reads slot 10 before slot 6.
    return {{1, kClassIDPlayerSettings},       {2, kClassIDInputManager},    {11, kClassIDBuildSettings},
            {7, kClassIDGraphicsSettings},     {12, kClassIDQualitySettings}, {20, kClassIDRuntimeInitializeOnLoadManager}};
}

// ListAssets has no parameter for test data, so the ids it reports are passed through this global.
std::vector<int> gListedAssets;
void ListAssets(Object&, dynamic_array<int>& ids)
{
    for (int id : gListedAssets)
        ids.push_back(id);
}

class ManagerAssetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreatePersistentManager();
        ClearSlots();
    }
    // The managers are destroyed while the persistent manager still exists, and the hook is reset
    // so that ListAssets does not stay registered for other tests.
    void TearDown() override
    {
        ClearSlots();
        SetPreloadDataAssetsFunction(nullptr);
        DestroyPersistentManager();
    }
    static void ClearSlots()
    {
        for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        {
            // The slot is emptied before its object is destroyed, so the context never points at a
            // freed manager.
            Object* o = GetManagerFromContext(slot);
            SetManagerInContext(slot, nullptr);
            if (o != nullptr)
                DestroySingleObject(o);
        }
    }
    // Returns -1 for an empty slot, which lets the tests compare empty and filled slots in the
    // same way.
    static int ClassInSlot(int slot)
    {
        Object* o = GetManagerFromContext(slot);
        return o ? o->GetClassID() : -1;
    }
};

TEST_F(ManagerAssetsTest, FirstStageFillsTheSixSlotsInOrderAndStopsAtAMistypedOne)
{
    ScratchPath good("ggm_good");
    WriteFile(good, FirstStageFile());
    EXPECT_EQ(LoadGlobalGameManagers(good.Path().c_str()), "");
    // The expected class comes from the context's own table, and the slots are listed in the order
    // in which the stage fills them.
    for (int slot : {0, 1, 10, 6, 11, 19})
        EXPECT_EQ(ClassInSlot(slot), GetManagerContext().m_ManagerClassIDs[slot]) << slot;
    EXPECT_EQ(ClassInSlot(kTagManager), -1) << "only the second stage fills the others";
    ClearSlots();

    // Local id 11 holds an input manager: slots 0 and 1 are filled, 6 is never read.
    std::map<int64_t, int> mistyped = FirstStageFile();
    mistyped[11] = kClassIDInputManager;
    ScratchPath bad("ggm_bad");
    WriteFile(bad, mistyped);
    // The number in the message is the slot, 10, not the local id 11. Slots filled before the
    // failure keep their managers, as the next checks show.
    EXPECT_EQ(LoadGlobalGameManagers(bad.Path().c_str()),
              "Failed to load BuildSettings (internal index #10).\r\nMost likely data file is corrupted, or built with "
              "mismatching\r\neditor and platform support versions.");
    EXPECT_EQ(ClassInSlot(kPlayerSettings), kClassIDPlayerSettings);
    EXPECT_EQ(ClassInSlot(kInputManager), kClassIDInputManager);
    EXPECT_EQ(ClassInSlot(kBuildSettings), -1) << "a mistyped manager is not put into its slot";
    EXPECT_EQ(ClassInSlot(kGraphicsSettings), -1);
    ClearSlots();

    std::map<int64_t, int> missing = FirstStageFile();
    // Id 20 belongs to slot 19, the last one of the stage, so an absent object is reported like a
    // mistyped one.
    missing.erase(20);
    ScratchPath incomplete("ggm_incomplete");
    WriteFile(incomplete, missing);
    EXPECT_NE(LoadGlobalGameManagers(incomplete.Path().c_str()).find("Failed to load RuntimeInitializeOnLoadManager (internal index #19)"),
              std::string::npos);
}

TEST_F(ManagerAssetsTest, SecondStageNeedsThePreloadDataAndLoadsWhatItLists)
{
    std::map<int64_t, int> managers = FirstStageFile();
    // Id 3 is slot 2, the tag manager, which the first stage leaves empty.
    managers[3] = kClassIDTagManager;
    managers[4] = kClassIDPlayerSettings;  // slot 3 expects the audio manager
    ScratchPath ggm("ggm_second");
    WriteFile(ggm, managers);
    ScratchPath assets("ggm_second_assets");
    WriteFile(assets, {{1, kClassIDPreloadData}, {2, kClassIDMaterial}, {3, kClassIDMaterial}});
    ScratchPath noPreload("ggm_second_nopreload");
    WriteFile(noPreload, {{1, kClassIDMaterial}});
    // Nothing is written to this path, so it stands for an assets file that does not exist.
    ScratchPath absent("ggm_second_absent");

    struct Case
    {
        const ScratchPath* assets;
        int mask;
        const char* result;
    };
    // The first two cases fail with the same text under different masks: neither a file without
    // preload data nor an absent one is excused by the mask.
    const Case cases[] = {
        {&noPreload, -1, "PreloadData is missing. It should always be there."},
        {&absent, 0, "PreloadData is missing. It should always be there."},
        {&assets, 0, ""},
    };
    for (const Case& c : cases)
    {
        // Slots filled by an earlier case must not count for the next one. The check after the
        // loop therefore speaks of the last case, a successful load with mask 0.
        ClearSlots();
        EXPECT_EQ(LoadGameManagerAssets(ggm.Path().c_str(), c.assets->Path().c_str(), c.mask), c.result)
            << c.assets->Path();
    }
    EXPECT_EQ(ClassInSlot(kTagManager), -1) << "mask 0 loads no slot";

    // A fresh managers file: the objects destroyed above are not read again from the first one.
    ClearSlots();
    ScratchPath ggm2("ggm_second_fresh");
    WriteFile(ggm2, managers);
    // The instance ID can be asked for before the material is loaded, which lets the hook list it.
    const int listed = GetPersistentManager().GetInstanceIDFromPathAndFileID(assets.Path().c_str(), 2);
    gListedAssets = {listed};
    SetPreloadDataAssetsFunction(ListAssets);
    LogCapture log;
    EXPECT_EQ(LoadGameManagerAssets(ggm2.Path().c_str(), assets.Path().c_str(), -1), "");
    EXPECT_EQ(ClassInSlot(kTagManager), kClassIDTagManager);
    // With mask -1 the second stage also fills slots that belong to the first, since
    // LoadGlobalGameManagers is not called in this test.
    EXPECT_EQ(ClassInSlot(kBuildSettings), kClassIDBuildSettings);
    EXPECT_EQ(ClassInSlot(kAudioManager), -1) << "a mistyped manager leaves its slot empty";
    EXPECT_EQ(log.Count("Failed to load AudioManager (internal index #3)."), 0) << "the second stage reports nothing";
    EXPECT_EQ(ClassInSlot(kTimeManager), -1) << "not in the file";
    EXPECT_NE(Object::IDToPointer(listed), nullptr);
    // This material has local id 3 and is not in gListedAssets.
    EXPECT_NE(Object::IDToPointer(GetPersistentManager().GetInstanceIDFromPathAndFileID(assets.Path().c_str(), 3)),
              nullptr)
        << "the rest of the assets file is loaded too";
    // These objects sit in no manager slot, so ClearSlots in TearDown would not reach them.
    for (int64_t localID : {1, 2, 3})
        DestroyObjectByInstanceID(GetPersistentManager().GetInstanceIDFromPathAndFileID(assets.Path().c_str(), localID));
}
}  // namespace
