#include "UI/Tests/UITestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"

#include <algorithm>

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
    // Children first, so no parent takes a child down that is destroyed again later.
    std::reverse(made.begin(), made.end());
    for (GameObject* go : made)
        DestroyObjectHighLevel(go);
    made.clear();
}
