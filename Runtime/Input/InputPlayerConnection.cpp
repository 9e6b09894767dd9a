// Connects the input manager to the player shell (built before this subsystem): the frame's input
// entries of the engine services run on the manager loaded from the global game managers.
#include "Input/InputPlayerConnection.h"

#include "Foundation/Log/Log.h"
#include "Input/InputManager.h"
#include "WindowsPlayer/StandIns/EngineServices.h"

namespace
{
// A data folder whose global managers hold no input manager still runs, without input.
InputManager* LoadedInputManager()
{
    InputManager* manager = GetInputManagerPtr();
    if (manager == nullptr)
        LogStringOnce("No InputManager was loaded from the global game managers: the game reads no input.",
                      kLogModeWarning);
    return manager;
}

void ProcessInput()
{
    if (InputManager* manager = LoadedInputManager())
        manager->ProcessInput();
}
void InputEndFrame()
{
    if (InputManager* manager = LoadedInputManager())
        manager->InputEndFrame();
}
void ResetInputState()
{
    if (InputManager* manager = LoadedInputManager())
        manager->ResetInputAxes();
}
bool TextFieldInput()
{
    InputManager* manager = LoadedInputManager();
    return manager != nullptr && manager->GetTextFieldInput();
}

struct SavedEntries
{
    bool saved = false;
    void (*process)() = nullptr;
    void (*endOfFrame)() = nullptr;
    void (*reset)() = nullptr;
    bool (*textFieldFocus)() = nullptr;
};
SavedEntries gSaved;
}  // namespace

void ConnectInputManagerToPlayer()
{
    EngineServices& services = GetEngineServices();
    if (!gSaved.saved)
    {
        gSaved.saved = true;
        gSaved.process = services.inputManagerProcess;
        gSaved.endOfFrame = services.inputManagerEndOfFrame;
        gSaved.reset = services.resetInputState;
        gSaved.textFieldFocus = services.inputManagerTextFieldFocus;
    }
    services.inputManagerProcess = ProcessInput;
    services.inputManagerEndOfFrame = InputEndFrame;
    services.resetInputState = ResetInputState;
    services.inputManagerTextFieldFocus = TextFieldInput;
}

void DisconnectInputManagerFromPlayer()
{
    if (!gSaved.saved)
        return;
    EngineServices& services = GetEngineServices();
    services.inputManagerProcess = gSaved.process;
    services.inputManagerEndOfFrame = gSaved.endOfFrame;
    services.resetInputState = gSaved.reset;
    services.inputManagerTextFieldFocus = gSaved.textFieldFocus;
    gSaved = SavedEntries();
}
