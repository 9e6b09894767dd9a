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

// The player's frame entries run on the manager of the global managers once connected.
TEST(InputAxes, ThePlayersFrameEntriesReachTheLoadedManager)
{
    ScopedInputManager input;
    SetManagerInContext(kInputManager, input.manager);
    ConnectInputManagerToPlayer();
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
    DisconnectInputManagerFromPlayer();
    SetManagerInContext(kInputManager, nullptr);
    EXPECT_FALSE(services.inputManagerTextFieldFocus());  // the shell's stub again
}
