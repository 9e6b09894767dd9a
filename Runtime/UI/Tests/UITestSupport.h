#pragma once
#include <vector>

class GameObject;

// Every receiver of kCanvasGroupChanged, in arrival order (tests clear it).
extern std::vector<void*> gCanvasGroupChangedReceivers;
// Registers the tests' own message listeners; runs before the message handlers are built.
void RegisterUITestListeners();

// A game object with the named components, destroyed with the fixture.
GameObject& MakeUIObject(std::vector<GameObject*>& made, const char* name, const char* first, const char* second = nullptr);
void DestroyUIObjects(std::vector<GameObject*>& made);
