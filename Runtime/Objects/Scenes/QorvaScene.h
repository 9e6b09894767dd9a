#pragma once
// A scene record: identity (handle, path, name, GUID, build index), load state, the four level
// managers (scene settings, render settings, lightmap settings, navigation mesh settings) and the
// circular list of its root transforms.

#include <iterator>  // used by DynamicArray.h

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "Objects/Scenes/SceneRootNode.h"

#include <cstddef>
#include <cstdint>

class Object;
class Transform;

// One object read by a scene load that may be a level manager.
struct LevelManagerCandidate
{
    int32_t instanceID;
    int32_t classID;
};

class QorvaScene
{
public:
    enum LoadingState { kNotLoaded = 0, kLoading = 1, kLoaded = 2 };
    // Manager-context slots 23 to 26.
    enum { kFirstLevelManagerSlot = 23, kLevelManagerCount = 4 };

    QorvaScene(int handle, const QorvaStr& path, const QorvaStr& sharedAssetsPath, const uint32_t guid[4],
               int buildIndex);
    ~QorvaScene();
    QorvaScene(const QorvaScene&) = delete;
    QorvaScene& operator=(const QorvaScene&) = delete;

    int GetHandle() const { return m_Handle; }
    const QorvaStr& GetPath() const { return m_Path; }
    const QorvaStr& GetName() const { return m_Name; }
    void SetName(const QorvaStr& name) { m_Name = name; }
    const QorvaStr& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    const uint32_t* GetGUID() const { return m_GUID; }
    int GetBuildIndex() const { return m_BuildIndex; }
    LoadingState GetLoadingState() const { return (LoadingState)m_LoadingState; }
    void SetLoadingState(LoadingState state) { m_LoadingState = state; }
    bool IsLoaded() const { return m_LoadingState == kLoaded; }

    // Level managers by manager-context slot (23 to 26); null for other slots and missing ones.
    // The id is resolved like a PPtr, which may read the object from its file.
    Object* GetLevelManager(int slot) const;
    int GetLevelManagerInstanceID(int slot) const;
    void SetLevelManagerInstanceID(int slot, int instanceID);
    // Puts every level manager that resolves into the manager context.
    void MakeLevelManagersCurrent() const;
    // Destroys every level manager that resolves and clears the ids.
    void DestroyLevelManagers();

    // Picks the level managers among the objects a load read (the first bucket of its awake queue,
    // whose items carry instanceID and classID) and creates the missing ones from their defaults.
    template<class AwakeQueue>
    void SetupLevelManagers(const AwakeQueue& queue)
    {
        const auto& items = queue.GetBucket(0);
        dynamic_array<LevelManagerCandidate> candidates(kMemTempAlloc);
        candidates.reserve(items.size());
        for (const auto& item : items)
            candidates.push_back(LevelManagerCandidate{item.instanceID, item.classID});
        SetupLevelManagers(candidates.data(), candidates.size());
    }
    void SetupLevelManagers(const LevelManagerCandidate* candidates, size_t count);

    // Root transforms, in the order they joined.
    int GetRootCount() const;
    void GetRoots(dynamic_array<Transform*>& roots) const;
    Transform* GetFirstRoot() const;
    SceneRootNode& GetRootListHead() { return m_Roots; }
    // Appends the transform to this scene's roots when it is in no root list.
    void AddRootTransform(Transform& transform);
    // Moves every root to the end of destination's list, in order.
    void MoveRootsTo(QorvaScene& destination);
    // Unlinks every root and clears its scene (the game objects stay alive).
    void ReleaseRootsWithoutDestroying();

private:
    int32_t m_Handle;
    QorvaStr m_Path;
    QorvaStr m_Name;
    QorvaStr m_SharedAssetsPath;
    uint32_t m_GUID[4];
    int32_t m_BuildIndex;
    int32_t m_LoadingState;
    int32_t m_LevelManagers[kLevelManagerCount];
    SceneRootNode m_Roots;
};
