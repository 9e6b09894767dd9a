#pragma once
// STAND-IN until the input manager lands: the key states (570 key codes, with the went-down and
// went-up bits of the frame), the mouse position, delta and scroll, the axis list with its
// defaults, and the modifier-key update, as far as the player shell drives them.

#include "Foundation/Strings/QorvaString.h"

#include <bitset>
#include <vector>

class InputManager
{
public:
    enum : int
    {
        kKeyCount = 570,
        kMouse0 = 323,  // first mouse button
        kMouseButtonCount = 7,
        kRightShift = 303, kLeftShift = 304, kRightControl = 305, kLeftControl = 306,
        kRightAlt = 307, kLeftAlt = 308
    };
    enum Modifier : unsigned { kShift = 1, kControl = 2, kAlt = 4 };

    InputManager() { Reset(); }

    // Ignores codes outside 0 to 569.
    void SetKeyState(int key, bool down);
    bool GetKey(int key) const { return IsKeyCode(key) && m_Keys[key]; }
    bool GetKeyDown(int key) const { return IsKeyCode(key) && m_KeysDown[key]; }
    bool GetKeyUp(int key) const { return IsKeyCode(key) && m_KeysUp[key]; }
    static bool IsKeyCode(int key) { return key >= 0 && key < kKeyCount; }

    void SetMousePosition(float x, float y) { m_MouseX = x; m_MouseY = y; }
    void SetMouseDelta(float x, float y) { m_DeltaX = x; m_DeltaY = y; }
    void SetMouseScrollDelta(float x, float y) { m_ScrollX = x; m_ScrollY = y; }
    float GetMouseX() const { return m_MouseX; }
    float GetMouseY() const { return m_MouseY; }
    float GetMouseDeltaX() const { return m_DeltaX; }
    float GetMouseDeltaY() const { return m_DeltaY; }
    float GetScrollDeltaX() const { return m_ScrollX; }
    float GetScrollDeltaY() const { return m_ScrollY; }

    // Clears all keys, buttons and axis values.
    void ClearAllKeys();
    // Rebuilds the default axes.
    void Reset();
    // Recomputes the modifier state from the keys held.
    void UpdateModifierKeys();
    unsigned GetModifiers() const { return m_Modifiers; }

    const std::vector<QorvaStr>& GetAxisNames() const { return m_AxisNames; }
    void AddAxis(const QorvaStr& name) { m_AxisNames.push_back(name); }

private:
    std::bitset<kKeyCount> m_Keys, m_KeysDown, m_KeysUp;
    float m_MouseX = 0, m_MouseY = 0, m_DeltaX = 0, m_DeltaY = 0, m_ScrollX = 0, m_ScrollY = 0;
    unsigned m_Modifiers = 0;
    std::vector<QorvaStr> m_AxisNames;
};

// Null until created.
InputManager* GetInputManagerPtr();
void CreateInputManager();
void ReleaseInputManager();
