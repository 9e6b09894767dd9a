#pragma once
// The physics tests' world: the engine started as the player starts its classes (with the kit
// up, its hooks in the frame's slots), a time manager on a scripted clock, the physics manager in
// its slot, the kit operation recorder and a log capture.

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Input/TimeManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsModule.h"
#include "Platform/PhysicsKit/BulletKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The kit operations recorded while the classes initialised (the kit's start-up).
const std::vector<std::string>& StartupKitOperations();

class KitLines : public PxKitRecorder
{
public:
    KitLines() { PxSetKitRecorder(this); }
    ~KitLines() override { PxSetKitRecorder(nullptr); }
    void record(const char* line) override { lines.push_back(line); }
    int Count(const std::string& part) const;
    std::vector<std::string> lines;
};

class LogLines
{
public:
    LogLines();
    ~LogLines();
    int Count(const std::string& part) const;
    std::vector<std::string>& Lines();
};

void SetTestClock(double seconds);

// Message handlers of a test file, registered with the engine's before the handler tables are built
// once (building them again would forget the classes' own handlers). A static object per file.
struct TestMessageHandlers
{
    explicit TestMessageHandlers(void (*registration)());
};

// A fixture that destroys the game objects it made.
class PhysicsTest : public ::testing::Test
{
protected:
    void TearDown() override;
    GameObject& Make(const char* name, const char* component1 = nullptr, const char* component2 = nullptr, const Vector3f& position = Vector3f::zero);
    template<class T> T& Get(GameObject& go) { return *static_cast<T*>(go.QueryComponentExactTypeImplementation(T::GetClassIDStatic())); }
    // One fixed step through the hook the module put into slot 14.
    void Step();
    std::vector<GameObject*> objects;
};
