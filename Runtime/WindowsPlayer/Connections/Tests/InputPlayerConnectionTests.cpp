#include "WindowsPlayer/Connections/InputPlayerConnection.h"

#include "Input/InputManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "WindowsPlayer/EngineServices.h"

#include <gtest/gtest.h>

namespace
{
struct ScopedInputManager
{
    InputManager* manager;
    ScopedInputManager() : manager(NewObject<InputManager>()) { manager->Reset(); }
    ~ScopedInputManager() { DestroySingleObject(manager); }
    InputManager* operator->() { return manager; }
};
}  // namespace

// The player's frame entries run, by default, on the manager of the global managers.
TEST(InputAxes, ThePlayersFrameEntriesReachTheLoadedManager)
{
    ScopedInputManager input;
    SetManagerInContext(kInputManager, input.manager);
    ResetEngineServices();
    EngineServices& services = GetEngineServices();
    input->SetKeyState(32, true);
    input->GetInputString() = "x";
    services.inputManagerProcess();
    EXPECT_TRUE(input->GetButtonDown("Jump"));
    services.inputManagerEndOfFrame();
    EXPECT_FALSE(input->GetButtonDown("Jump"));
    EXPECT_TRUE(input->GetButton("Jump"));
    EXPECT_EQ("", input->GetInputString());
    input->SetTextFieldInput(true);
    EXPECT_TRUE(services.inputManagerTextFieldFocus());
    services.resetInputState();
    EXPECT_FALSE(input->GetButton("Jump"));
    // The quit request lands in the loaded manager.
    services.setQuitRequested(true);
    EXPECT_TRUE(input->GetQuitRequested());
    EXPECT_TRUE(services.getQuitRequested());
    services.setQuitRequested(false);
    SetManagerInContext(kInputManager, nullptr);
    EXPECT_FALSE(services.inputManagerTextFieldFocus());  // no manager loaded: no text field has focus
    // Without a manager the request is kept, and it is not lost when it is cleared again.
    services.setQuitRequested(true);
    EXPECT_TRUE(services.getQuitRequested());
    services.setQuitRequested(false);
    EXPECT_FALSE(services.getQuitRequested());
}
