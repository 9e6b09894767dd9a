#include "UI/Tests/UITestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"


std::vector<void*> gCanvasGroupChangedReceivers;

namespace
{
void OnCanvasGroupChanged(void* receiver, int, MessageData&) { gCanvasGroupChangedReceivers.push_back(receiver); }
}  // namespace

void RegisterUITestListeners()
{
    // The groups themselves sit in the subtree they announce to, so they hear every announce.
    GameObject::RegisterMessageHandler(kClassIDCanvasGroup, kCanvasGroupChanged, &OnCanvasGroupChanged, 0);
}

GameObject& MakeUIObject(std::vector<GameObject*>& made, const char* name, const char* first, const char* second)
{
    GameObject& go = CreateGameObject(name, first, second, nullptr);
    made.push_back(&go);
    return go;
}

void DestroyUIObjects(std::vector<GameObject*>& made)
{
    // Only the roots: each takes its hierarchy down with it. (Destroying children one by one
    // first, the last sibling before an earlier one, trips the transform hierarchy's own teardown.)
    std::vector<GameObject*> roots;
    for (GameObject* go : made)
    {
        Transform* transform = go->QueryComponentTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            roots.push_back(go);
    }
    for (GameObject* go : roots)
        DestroyObjectHighLevel(go);
    made.clear();
}
