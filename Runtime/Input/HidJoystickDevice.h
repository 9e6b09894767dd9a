#pragma once
// One HID game controller (joystick, game pad or simulation control): opened from its device path,
// read with one overlapped read always outstanding, its reports decoded through the HID parser into
// 28 axes and button changes of its JoystickState. Main thread only.

#include "Foundation/Strings/QorvaString.h"
#include "Platform/Windows/WinDeviceFiles.h"
#include "Platform/Windows/WinHid.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// The joystick record the back end hands to the input manager; reference counted (the back end's
// joystick map and the open device each hold one).
struct JoystickState
{
    explicit JoystickState(unsigned joystickIndex);
    void AddRef() { ++refCount; }
    void Release();

    int refCount = 1;
    unsigned index;
    bool readsXInputTriggers = false;
    unsigned xinputSlot = 0;
    // "joystick <index + 1> button <b>"; 0 when the key table has no such name (joysticks 12 on).
    int ownButtons[20];
    // (button, down) since the back end's last update.
    std::vector<std::pair<int, int> > buttonChanges;
    float axes[28] = {};
};

class HidJoystickDevice
{
public:
    explicit HidJoystickDevice(int joystickIndex);

    void AddRef() { ++m_RefCount; }
    // The last release closes and deletes the device.
    void Release();

    // Opens (or reopens) the device; usedXInputSlots is a mask of slots other joysticks read.
    bool Open(const std::u16string& path, unsigned usedXInputSlots);
    void Close();
    // Drains the completed reports (at most 1,000) and leaves one read outstanding; false when the
    // device failed (it is then closed when it was disconnected).
    bool Poll();
    bool ProcessReport(const char* report);
    bool Reset(bool activating);

    bool IsOpen() const { return m_Device != INVALID_HANDLE_VALUE; }
    int GetJoystickIndex() const { return m_JoystickIndex; }
    const QorvaStr& GetProductName() const { return m_ProductName; }
    const std::u16string& GetPath() const { return m_Path; }
    JoystickState* GetState() const { return m_State; }
    size_t GetButtonBitCount() const { return m_CurrentButtons.size(); }

private:
    ~HidJoystickDevice();
    bool StartRead(const char* failureText);

    enum HandlerKind
    {
        kButton,
        kAxis,
        kHat
    };
    struct DataHandler
    {
        HandlerKind kind;
        int argument;
        int minimum;
        int maximum;
    };

    int m_RefCount = 1;
    int m_JoystickIndex;
    HANDLE m_Device = INVALID_HANDLE_VALUE;
    PHIDP_PREPARSED_DATA m_Preparsed = nullptr;
    std::u16string m_Path;
    QorvaStr m_ProductName;
    std::vector<char> m_Report;
    HANDLE m_ReadEvent = nullptr;
    OVERLAPPED m_Overlapped{};
    std::map<unsigned short, DataHandler> m_Handlers;
    std::vector<HIDP_DATA> m_DataList;
    std::vector<bool> m_CurrentButtons, m_PreviousButtons;
    std::map<unsigned short, int> m_CurrentHats, m_PreviousHats;
    JoystickState* m_State = nullptr;
    bool m_ReadPending = false;
};
