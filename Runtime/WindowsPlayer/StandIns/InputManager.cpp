// STAND-IN until the input manager lands (see InputManager.h).
#include "WindowsPlayer/StandIns/InputManager.h"

#include "Foundation/Memory/MemoryManager.h"

namespace
{
InputManager* gInputManager = nullptr;
}

void InputManager::SetKeyState(int key, bool down)
{
    if (!IsKeyCode(key))
        return;
    if (down && !m_Keys[key])
        m_KeysDown[key] = true;
    if (!down && m_Keys[key])
        m_KeysUp[key] = true;
    m_Keys[key] = down;
}

void InputManager::ClearAllKeys()
{
    m_Keys.reset();
    m_KeysDown.reset();
    m_KeysUp.reset();
    m_DeltaX = m_DeltaY = m_ScrollX = m_ScrollY = 0;
    m_Modifiers = 0;
}

void InputManager::Reset()
{
    static const char* const kDefaultAxes[] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump",
                                               "Mouse X", "Mouse Y", "Mouse ScrollWheel", "Submit", "Cancel"};
    m_AxisNames.clear();
    for (const char* name : kDefaultAxes)
        m_AxisNames.push_back(name);
}

void InputManager::UpdateModifierKeys()
{
    m_Modifiers = ((GetKey(kLeftShift) || GetKey(kRightShift)) ? kShift : 0u) |
                  ((GetKey(kLeftControl) || GetKey(kRightControl)) ? kControl : 0u) |
                  ((GetKey(kLeftAlt) || GetKey(kRightAlt)) ? kAlt : 0u);
}

InputManager* GetInputManagerPtr()
{
    return gInputManager;
}

void CreateInputManager()
{
    if (gInputManager == nullptr)
        gInputManager = QORVA_NEW(InputManager, kMemInput)();
}

void ReleaseInputManager()
{
    QORVA_DELETE(gInputManager, kMemInput);
    gInputManager = nullptr;
}
