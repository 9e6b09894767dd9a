#pragma once
// Joystick numbers for devices that other code opens by name (a headset's remote, for example):
// each registered name keeps its place, after the joysticks the platform back end reports, so
// joystick numbers of registered devices never collide with the platform's. One process-wide
// object made by the start-up table. Main thread only.

#include "Foundation/Strings/QorvaString.h"

#include <vector>

class JoystickNameRegistry
{
public:
    JoystickNameRegistry();

    // -1 for a null name, or for an unknown name when add is false; otherwise the number of the
    // platform's joysticks plus the name's place among the registered names (callers add 1 to get
    // a joystick number). Reads the platform's names again when more than a second has passed.
    int GetJoystickIndex(const char* name, bool add);
    // Replaces the list's contents with the registered names, in order of registration.
    void GetRegisteredNames(std::vector<QorvaStr>& names) const;

private:
    std::vector<QorvaStr> m_RegisteredNames;
    double m_LastRefresh;  // platform clock seconds
    std::vector<QorvaStr> m_PlatformNames;
};

// The start-up table's object (null before the table ran and after its shutdown).
JoystickNameRegistry* GetJoystickNameRegistryPtr();
JoystickNameRegistry& GetJoystickNameRegistry();

// The joystick names the platform back end reports now (its joystick indices, empty strings for
// closed devices); empty without a back end.
void GetPlatformJoystickNames(std::vector<QorvaStr>& names);
