/*
 * Implements a scene record that links its root transforms through nodes stored in the transforms,
 * and holds its level managers only as instance ids. SetupLevelManagers fills the four ids from
 * loaded objects or newly produced defaults, MakeLevelManagersCurrent puts them into the manager
 * context, and DestroyLevelManagers ends them. Adding, moving and releasing roots keeps a
 * transform's scene in step with the list it is in. The destructor releases the roots but does not
 * destroy the level managers.
 */
#include "Objects/Scenes/QorvaScene.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/Transform/Transform.h"

#include <cstring>

namespace
{
// The path's last "/"-separated component without the extension after its last ".".
QorvaStr SceneNameFromPath(const QorvaStr& path)
{
    // The folders are cut off first, so a dot in a folder name is not taken for the extension:
    // "v1.2/Cave" gives "Cave", and "Maps/Cave.old.scene" gives "Cave.old".
    size_t slash = path.rfind('/');
    QorvaStr name = slash == QorvaStr::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != QorvaStr::npos)
        name.erase(dot);
    return name;
}

bool IsLevelManagerSlot(int slot)
{
    return slot >= QorvaScene::kFirstLevelManagerSlot &&
           slot < QorvaScene::kFirstLevelManagerSlot + QorvaScene::kLevelManagerCount;
}
}  // namespace

QorvaScene::QorvaScene(int handle, const QorvaStr& path, const QorvaStr& sharedAssetsPath, const uint32_t guid[4],
                       int buildIndex)
    : m_Handle(handle),
      m_Path(path),
      m_Name(SceneNameFromPath(path)),
      m_SharedAssetsPath(sharedAssetsPath),
      m_BuildIndex(buildIndex),
      m_LoadingState(kNotLoaded)
{
    for (int i = 0; i < 4; ++i)
        m_GUID[i] = guid ? guid[i] : 0;
    // Id 0 means that the slot has no manager.
    for (int i = 0; i < kLevelManagerCount; ++i)
        m_LevelManagers[i] = 0;
    // The list is circular, and the walks below stop on coming back to the head, so it must be set
    // up before any of them.
    m_Roots.InitializeHead();
}

QorvaScene::~QorvaScene()
{
    // Roots still linked lose their scene rather than point at a freed record.
    ReleaseRootsWithoutDestroying();
}

Object* QorvaScene::GetLevelManager(int slot) const
{
    int id = GetLevelManagerInstanceID(slot);
    return id != 0 ? PPtr<Object>::FromInstanceID(id).Dereference() : NULL;
}

int QorvaScene::GetLevelManagerInstanceID(int slot) const
{
    return IsLevelManagerSlot(slot) ? m_LevelManagers[slot - kFirstLevelManagerSlot] : 0;
}

void QorvaScene::SetLevelManagerInstanceID(int slot, int instanceID)
{
    if (IsLevelManagerSlot(slot))
        m_LevelManagers[slot - kFirstLevelManagerSlot] = instanceID;
}

void QorvaScene::MakeLevelManagersCurrent() const
{
    // A slot whose manager does not resolve is passed over, so the context keeps what it already
    // held there.
    for (int slot = kFirstLevelManagerSlot; slot < kFirstLevelManagerSlot + kLevelManagerCount; ++slot)
        if (Object* manager = GetLevelManager(slot))
            SetManagerInContext(slot, manager);
}

void QorvaScene::DestroyLevelManagers()
{
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        int id = m_LevelManagers[i];
        // Cleared before the destroy call, so code that runs during the destruction no longer
        // finds the manager through this scene.
        m_LevelManagers[i] = 0;
        if (Object* manager = id != 0 ? PPtr<Object>::FromInstanceID(id).Dereference() : NULL)
            GetSceneManagerServices().destroyObjectHighLevel(manager);
    }
}

void QorvaScene::SetupLevelManagers(const LevelManagerCandidate* candidates, size_t count)
{
    // Ids from an earlier setup are forgotten here, not destroyed.
    for (int i = 0; i < kLevelManagerCount; ++i)
        m_LevelManagers[i] = 0;
    const ManagerContext& context = GetManagerContext();
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const int slot = kFirstLevelManagerSlot + i;
        const int classID = context.m_ManagerClassIDs[slot];
        for (size_t c = 0; c < count; ++c)
        {
            if (candidates[c].classID != classID)
                continue;
            // The first candidate that resolves keeps the slot; later ones of its class are only
            // reported.
            if (GetLevelManager(slot) != NULL)
            {
                ErrorString(Format("Multiple managers are loaded of type: %s", Object::ClassIDToString(classID)));
                continue;
            }
            Object* o = PPtr<Object>::FromInstanceID(candidates[c].instanceID).Dereference();
            // Storing 0 for an object that is missing or of the wrong kind leaves the slot open
            // for a later candidate, or for the default made below.
            m_LevelManagers[i] = (o != NULL && o->IsDerivedFrom(kClassIDLevelGameManager)) ? candidates[c].instanceID : 0;
        }
    }
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const int slot = kFirstLevelManagerSlot + i;
        const int classID = context.m_ManagerClassIDs[slot];
        // With no candidates at all, as for a newly created scene, every slot that has a class
        // reaches the creation below.
        if (classID == -1 || GetLevelManager(slot) != NULL)
            continue;
        Object* manager = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (manager == NULL)
            continue;
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->SetName(Object::ClassIDToString(classID));
        m_LevelManagers[i] = manager->GetInstanceID();
    }
}

int QorvaScene::GetRootCount() const
{
    int count = 0;
    for (const SceneRootNode* n = m_Roots.next; n != &m_Roots; n = n->next)
        ++count;
    return count;
}

void QorvaScene::GetRoots(dynamic_array<Transform*>& roots) const
{
    // Appends to roots without clearing it first.
    for (const SceneRootNode* n = m_Roots.next; n != &m_Roots; n = n->next)
        roots.push_back(n->transform);
}

Transform* QorvaScene::GetFirstRoot() const
{
    return m_Roots.IsEmptyHead() ? NULL : m_Roots.next->transform;
}

void QorvaScene::AddRootTransform(Transform& transform)
{
    SceneRootNode& node = transform.GetSceneRootNode();
    // Also returns when the transform is in another scene's list; moving between scenes is left to
    // MoveRootsTo.
    if (node.IsInList())
        return;
    m_Roots.PushBack(node);
    transform.SetSceneInternal(this);
}

void QorvaScene::MoveRootsTo(QorvaScene& destination)
{
    // The loop ends when this list is empty, so destination must be a different scene. Taking the
    // front node each time keeps the order.
    while (!m_Roots.IsEmptyHead())
    {
        SceneRootNode& node = *m_Roots.next;
        node.RemoveFromList();
        destination.m_Roots.PushBack(node);
        node.transform->SetSceneInternal(&destination);
    }
}

void QorvaScene::ReleaseRootsWithoutDestroying()
{
    // Reads the front afresh on each pass and relies on RemoveFromSceneRoots to unlink it.
    while (!m_Roots.IsEmptyHead())
        m_Roots.next->transform->RemoveFromSceneRoots();
}
