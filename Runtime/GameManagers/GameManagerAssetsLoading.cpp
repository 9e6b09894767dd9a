#include "GameManagers/GameManagerAssetsLoading.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Serialization/PersistentManager.h"

namespace
{
PreloadDataAssetsFunction gPreloadDataAssets = NULL;

const int kFirstStageSlots[] = {kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings,
                                kRuntimeInitializeOnLoadManager};

Object* LoadObject(const QorvaStr& path, int64_t localID)
{
    const int id = GetPersistentManager().GetInstanceIDFromPathAndFileID(path, localID);
    return PPtr<Object>::FromInstanceID(id).Dereference();
}

QorvaStr FailedToLoadText(int slot, int classID)
{
    return Format("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with "
                  "mismatching\r\neditor and platform support versions.",
                  Object::ClassIDToString(classID), slot);
}

// Loads slot n from local id n + 1; the slot stays empty unless the object derives from the
// slot's class. True when it was filled.
bool LoadSlot(const QorvaStr& path, int slot)
{
    const int classID = GetManagerContext().m_ManagerClassIDs[slot];
    Object* object = LoadObject(path, slot + 1);
    if (object == NULL || !object->IsDerivedFrom(classID))
    {
        SetManagerInContext(slot, NULL);
        return false;
    }
    SetManagerInContext(slot, object);
    return true;
}
}  // namespace

void SetPreloadDataAssetsFunction(PreloadDataAssetsFunction function)
{
    gPreloadDataAssets = function;
}

QorvaStr LoadGlobalGameManagers(const QorvaStr& path)
{
    for (int slot : kFirstStageSlots)
    {
        // A manager whose class this player does not have yet (no registered class for the slot)
        // cannot be read; the start-up goes on without it, and says so once.
        if (GetManagerContext().m_ManagerClassIDs[slot] == -1)
        {
            static bool reported[kGlobalManagerCount] = {};
            if (!reported[slot])
            {
                reported[slot] = true;
                printf_console("Skipping %s (internal index #%i): this player has no such class yet\n",
                               GetManagerContextSlotClassName(slot), slot);
            }
            continue;
        }
        if (!LoadSlot(path, slot))
            return FailedToLoadText(slot, GetManagerContext().m_ManagerClassIDs[slot]);
    }
    return QorvaStr();
}

QorvaStr LoadGameManagerAssets(const QorvaStr& path, const QorvaStr& assetsPath, int slotMask)
{
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const int classID = GetManagerContext().m_ManagerClassIDs[slot];
        if ((slotMask & (1 << slot)) == 0 || classID == -1)
            continue;
        // Never reported here; an object of another class is not put where code expects the
        // slot's class (the slot stays empty, as for a missing one).
        Object* object = LoadObject(path, slot + 1);
        SetManagerInContext(slot, object != NULL && object->IsDerivedFrom(classID) ? object : NULL);
    }

    Object* preloadData = LoadObject(assetsPath, 1);
    if (preloadData == NULL || !preloadData->IsDerivedFrom(kClassIDPreloadData))
        return "PreloadData is missing. It should always be there.";
    dynamic_array<int> assets(kMemTempAlloc);
    if (gPreloadDataAssets)
        gPreloadDataAssets(*preloadData, assets);
    BulkLoadProgress noProgress;
    GetPersistentManager().LoadObjectsWithProgress(assets.data(), (int)assets.size(), noProgress);
    if (GetPersistentManager().LoadWholeFile(assetsPath) != 0)
        return "PlayerInitEngineGraphics: Loading game manager assets failed";
    return QorvaStr();
}
