/*
 * Numbers devices registered by name after the platform's own joysticks. GetJoystickIndex looks
 * the name up in one list, then adds its place there to the size of a second list, a cached copy
 * of the names GetPlatformJoystickNames takes from the raw input back end. The start-up
 * registration holds the one object that the getters hand out.
 */
#include "Input/JoystickNameRegistry.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Input/RawInputBackend.h"
#include "Input/TimeManager.h"

#include <cstring>
#include <limits>

namespace
{
StaticObjectHolderRegistration<JoystickNameRegistry> gJoystickNameRegistry(kMemInput, 16, 0, true, "Input", "JoystickNameRegistry");
}

JoystickNameRegistry::JoystickNameRegistry() : m_LastRefresh(-std::numeric_limits<double>::infinity()) {}

int JoystickNameRegistry::GetJoystickIndex(const char* name, bool add)
{
    if (name == nullptr)
        return -1;
    int index = -1;
    for (size_t i = 0; i < m_RegisteredNames.size(); ++i)
        if (std::strcmp(m_RegisteredNames[i].c_str(), name) == 0)
        {
            index = (int)i;
            break;
        }
    if (index < 0)
    {
        if (!add)
            return -1;
        // Names are only ever appended, so a registered name keeps its place.
        m_RegisteredNames.push_back(QorvaStr(name));
        index = (int)m_RegisteredNames.size() - 1;
    }
    // The first lookup always reads the platform's names (the last refresh starts at minus infinity).
    const double now = GetTimeManagerPlatform().getTime();
    if (now - m_LastRefresh > 1.0)
    {
        m_PlatformNames.clear();
        GetPlatformJoystickNames(m_PlatformNames);
        m_LastRefresh = now;
    }
    // With two platform joysticks, the second registered name gives 2 + 1 = 3; the result shifts
    // when a refresh finds a different platform count.
    return (int)m_PlatformNames.size() + index;
}

void JoystickNameRegistry::GetRegisteredNames(std::vector<QorvaStr>& names) const { names = m_RegisteredNames; }

JoystickNameRegistry* GetJoystickNameRegistryPtr() { return gJoystickNameRegistry.Get<JoystickNameRegistry>(); }

JoystickNameRegistry& GetJoystickNameRegistry() { return *GetJoystickNameRegistryPtr(); }

void GetPlatformJoystickNames(std::vector<QorvaStr>& names)
{
    names.clear();
    if (RawInputBackend* backend = GetRawInputBackend())
        backend->GetJoystickNames(names);
}
