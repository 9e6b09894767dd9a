/*
 * Turns one HID controller's raw input reports into axis values and button changes that other code
 * picks up from a shared JoystickState. Open reads the device's capabilities once and builds a
 * table from HID data index to button, axis or hat; ProcessReport then looks up each decoded item
 * in that table. Poll fetches finished reads, passes complete reports to ProcessReport and starts
 * the next read. Close undoes whatever part of Open was reached, so the failure exits of Open,
 * reopening and destruction all go through it. The device and its state are counted separately, so
 * the state can outlive the device.
 */
#include "Input/HidJoystickDevice.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Input/KeyCodes.h"
#include "Input/XInputPads.h"
#include "Platform/Windows/CodePages.h"
#include "Platform/Windows/NamedMutex.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/SystemErrorMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Reads the thread's last error, so it has to run before another system call replaces that value.
QorvaStr HidErrorText() { return FormatSystemErrorMessage(GetLastError()); }

void HidError(const QorvaStr& text) { DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeError); }

// A device path is a candidate for XInput when it carries the interface marker.
const float kHatDirections[8][2] = {
    {0.0f, 1.0f},   {0.70710677f, 0.70710677f},   {1.0f, 0.0f},  {0.70710677f, -0.70710677f},
    {0.0f, -1.0f},  {-0.70710677f, -0.70710677f}, {-1.0f, 0.0f}, {-0.70710677f, 0.70710677f},
};

// The length -1 makes the conversion include the terminating zero in its count, so 1 means an
// empty text and 0 a failed conversion; both give an empty string.
QorvaStr Utf16ToUtf8(const char16_t* text)
{
    int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 1)
        return QorvaStr();
    std::vector<char> out(static_cast<size_t>(needed));
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), needed, nullptr, nullptr);
    return QorvaStr(out.data());
}

// A value found in the capabilities that has no axis number yet. Numbers are given out only after
// all candidates are sorted, so the order in which the device lists its values matters only
// between equal ranks and for sliders and hats.
struct ValueCandidate
{
    int kind;  // 0 axis, 1 slider, 2 hat
    // For axes the position in the fixed usage order, for sliders and hats the order in which they
    // were met.
    int rank;
    unsigned short dataIndex;
    int minimum;
    int maximum;
};
}  // namespace

JoystickState::JoystickState(unsigned joystickIndex) : index(joystickIndex)
{
    // Room for 256 changes before the vector has to reallocate while reports are decoded.
    buttonChanges.reserve(256);
    for (int b = 0; b < 20; ++b)
    {
        // Joystick numbers in key names start at 1 and button numbers at 0: index 0 and button 3
        // give "joystick 1 button 3".
        char name[40];
        int written = std::snprintf(name, sizeof(name), "joystick %u button %d", joystickIndex + 1, b);
        ownButtons[b] = written > 0 ? StringToKey(name) : -1;
    }
}

// The creator owns the first reference. The object deletes itself on the last release, so a caller
// must not touch it after giving up its own reference.
void JoystickState::Release()
{
    if (--refCount == 0)
        delete this;
}

HidJoystickDevice::HidJoystickDevice(int joystickIndex) : m_JoystickIndex(joystickIndex) {}

HidJoystickDevice::~HidJoystickDevice() { Close(); }

void HidJoystickDevice::Release()
{
    if (--m_RefCount == 0)
        delete this;
}

// Works on a device in any stage of opening, since each resource is tested before it is freed, and
// a second call finds nothing left to do. m_Path is kept, so GetPath still names the device
// afterwards.
void HidJoystickDevice::Close()
{
    // The outstanding read is cancelled first, while the handle it was issued on is still open.
    if (m_Device != INVALID_HANDLE_VALUE)
        CancelIo(m_Device);
    m_ReadPending = false;
    if (m_ReadEvent != nullptr)
        CloseHandle(m_ReadEvent);
    m_ReadEvent = nullptr;
    std::memset(&m_Overlapped, 0, sizeof(m_Overlapped));
    m_CurrentButtons.clear();
    m_PreviousButtons.clear();
    m_CurrentHats.clear();
    m_PreviousHats.clear();
    // Only the device's own reference is dropped; another holder of the state keeps it alive.
    if (m_State != nullptr)
        m_State->Release();
    m_State = nullptr;
    m_ProductName.clear();
    m_Handlers.clear();
    m_DataList.clear();
    if (m_Preparsed != nullptr)
        HidD_FreePreparsedData(m_Preparsed);
    m_Preparsed = nullptr;
    if (m_Device != INVALID_HANDLE_VALUE)
        CloseHandle(m_Device);
    m_Device = INVALID_HANDLE_VALUE;
}

// Opens the device twice: first with a plain handle for the capability queries, then with an
// overlapped handle for the reads. On success the first read is already under way, and on failure
// the object is back in the closed state.
bool HidJoystickDevice::Open(const std::u16string& path, unsigned usedXInputSlots)
{
    Close();
    m_Path = path;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    m_Device = CreateFileW(m_Path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_Device == INVALID_HANDLE_VALUE)
    {
        const DWORD error = GetLastError();
        // Access denied is not logged; the device is simply left unopened.
        if (error != ERROR_ACCESS_DENIED)
            HidError(Format("<RI.Hid> Failed to create device file:\r\n %x %s", error, FormatSystemErrorMessage(error).c_str()));
        return false;
    }
    // From here on each failure has to leave through this, so that the handle, the parser data and
    // the state are released together.
    auto fail = [this] {
        Close();
        return false;
    };
    if (!HidD_GetPreparsedData(m_Device, &m_Preparsed))
    {
        const DWORD error = GetLastError();
        if (error != ERROR_INVALID_FUNCTION && error != ERROR_INVALID_PARAMETER)
            HidError(Format("<RI.Hid> Failed to get preparsed data: %s", FormatSystemErrorMessage(error).c_str()));
        // Keeps Close from freeing parser data that was never handed out.
        m_Preparsed = nullptr;
        return fail();
    }
    char16_t product[256] = {};
    // The name is optional: when the query fails it stays empty and opening goes on.
    if (HidD_GetProductString(m_Device, product, sizeof(product)))
    {
        // Guarantees a terminator even when the device's name fills the whole buffer, because the
        // conversion searches for one.
        product[255] = 0;
        m_ProductName = Utf16ToUtf8(product);
    }
    HIDP_CAPS caps;
    NTSTATUS status = HidP_GetCaps(m_Preparsed, &caps);
    if (status != HIDP_STATUS_SUCCESS)
    {
        HidError(Format("<RI.Hid> Failed to get device caps (0x%.8x) for %s.", static_cast<unsigned>(status), m_ProductName.c_str()));
        return fail();
    }
    // Generic desktop joysticks (usage 4) and game pads (usage 5) pass, as does anything on the
    // simulation page. Other HID devices, such as keyboards and mice, are closed again.
    const bool controller = (caps.UsagePage == 1 && (caps.Usage == 4 || caps.Usage == 5)) || caps.UsagePage == 2;
    if (!controller)
        return fail();
    // The buffer has exactly the device's report length; Poll compares the transferred byte count
    // with it to recognise a complete report.
    m_Report.assign(caps.InputReportByteLength, 0);

    // Buttons, numbered from 0 in caps order.
    std::vector<HIDP_BUTTON_CAPS> buttonCaps(caps.NumberInputButtonCaps);
    // In and out: the capacity of the array going in, the number of entries filled coming out.
    USHORT buttonCapsCount = caps.NumberInputButtonCaps;
    status = HidP_GetButtonCaps(HidP_Input, buttonCaps.data(), &buttonCapsCount, m_Preparsed);
    if (status != HIDP_STATUS_SUCCESS)
    {
        HidError(Format("<RI.Hid> Failed to get button caps (0x%.8x) for %s.", static_cast<unsigned>(status), m_ProductName.c_str()));
        return fail();
    }
    int buttonCount = 0;
    for (USHORT c = 0; c < buttonCapsCount; ++c)
    {
        const HIDP_BUTTON_CAPS& button = buttonCaps[c];
        if (button.IsRange)
        {
            // The counter is wider than the 16-bit data index, so a range ending at 65535 still
            // ends the loop instead of wrapping to 0.
            for (unsigned index = button.Range.DataIndexMin; index <= button.Range.DataIndexMax; ++index)
                m_Handlers[static_cast<unsigned short>(index)] = DataHandler{kButton, buttonCount++, 0, 0};
        }
        else
            m_Handlers[button.NotRange.DataIndex] = DataHandler{kButton, buttonCount++, 0, 0};
    }
    // At least 20 entries, as many as JoystickState::ownButtons has. Both vectors must keep the
    // same length, because ProcessReport compares them index by index.
    m_CurrentButtons.assign(static_cast<size_t>(std::max(buttonCount, 20)), false);
    m_PreviousButtons = m_CurrentButtons;

    // Values: classified, then numbered as axes in (kind, rank) order.
    std::vector<HIDP_VALUE_CAPS> valueCaps(caps.NumberInputValueCaps);
    USHORT valueCapsCount = caps.NumberInputValueCaps;
    status = HidP_GetValueCaps(HidP_Input, valueCaps.data(), &valueCapsCount, m_Preparsed);
    if (status != HIDP_STATUS_SUCCESS)
    {
        HidError(Format("<RI.Hid> Failed to get value caps (0x%.8x) for %s.", static_cast<unsigned>(status), m_ProductName.c_str()));
        return fail();
    }
    std::vector<ValueCandidate> candidates;
    int sliders = 0, hats = 0;
    auto classify = [&](const HIDP_VALUE_CAPS& value, unsigned usage, unsigned short dataIndex) {
        // Keeps the low 16 bits, so a maximum of 65535 that the parser delivers sign-extended as
        // -1 becomes 65535 again.
        const int rangeMax = static_cast<int>(static_cast<uint32_t>(value.LogicalMax) & 0xFFFF);
        // Usages 0x30 to 0x35 take ranks 0 to 5 whatever order the device lists them in.
        if (caps.UsagePage == 1 && usage >= 0x30 && usage <= 0x35)
            candidates.push_back(ValueCandidate{0, static_cast<int>(usage - 0x30), dataIndex, 0, rangeMax});
        else if ((caps.UsagePage == 1 && usage >= 0x36 && usage <= 0x38) || (caps.UsagePage == 2 && usage == 0xBB))
        {
            // A third slider gets no handler, so its data is ignored.
            if (sliders < 2)
                candidates.push_back(ValueCandidate{1, sliders++, dataIndex, 0, rangeMax});
        }
        else if (caps.UsagePage == 1 && usage == 0x39)
        {
            // Only hats with eight positions fit the direction table, for example 0 to 7 or 1 to
            // 8. The subtraction is done in 64 bits so that extreme limits cannot overflow.
            if (hats < 4 && static_cast<int64_t>(value.LogicalMax) - value.LogicalMin + 1 == 8)
                candidates.push_back(ValueCandidate{2, hats++, dataIndex, value.LogicalMin, value.LogicalMax});
        }
        else if (caps.UsagePage == 2 && usage == 0xBA)
            candidates.push_back(ValueCandidate{0, 2, dataIndex, 0, rangeMax});
    };
    for (USHORT c = 0; c < valueCapsCount; ++c)
    {
        const HIDP_VALUE_CAPS& value = valueCaps[c];
        if (value.IsRange)
        {
            unsigned usage = value.Range.UsageMin;
            for (unsigned index = value.Range.DataIndexMin; index <= value.Range.DataIndexMax; ++index)
            {
                classify(value, usage, static_cast<unsigned short>(index));
                // The usage advances with the data index but stops at the range's maximum, so
                // surplus indices repeat the last usage.
                if (usage < value.Range.UsageMax)
                    ++usage;
            }
        }
        else
            classify(value, value.NotRange.Usage, value.NotRange.DataIndex);
    }
    // Axes come first, then sliders, then hats. The sort is stable, so two values of equal rank
    // keep the device's order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const ValueCandidate& a, const ValueCandidate& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.rank < b.rank;
    });
    int axis = 0;
    // Numbers are handed out without gaps and a hat takes two, one for x and one for y. With
    // usages 0x30, 0x31 and 0x35 plus one hat, the axes are 0, 1 and 2 and the hat fills 3 and 4.
    for (const ValueCandidate& candidate : candidates)
    {
        if (candidate.kind == 2)
        {
            m_Handlers[candidate.dataIndex] = DataHandler{kHat, axis, candidate.minimum, candidate.maximum};
            m_CurrentHats[static_cast<unsigned short>(axis)] = -1;
            m_PreviousHats[static_cast<unsigned short>(axis)] = -1;
            axis += 2;
        }
        else
            m_Handlers[candidate.dataIndex] = DataHandler{kAxis, axis++, candidate.minimum, candidate.maximum};
    }

    const ULONG listLength = HidP_MaxDataListLength(HidP_Input, m_Preparsed);
    if (listLength == 0)
    {
        HidError("<RI.Hid> Failed to get maximum data list length.");
        return fail();
    }
    // Sized once for the largest possible report and reused for each one.
    m_DataList.assign(listLength, HIDP_DATA{});

    m_State = new JoystickState(static_cast<unsigned>(m_JoystickIndex));
    unsigned slot = 0;
    if (IsXInputDevicePath(m_Path.c_str()) && FindFreeXInputSlot(usedXInputSlots, slot))
    {
        m_State->readsXInputTriggers = true;
        m_State->xinputSlot = slot;
    }

    // The parser data and the state stay valid across the change of handle; only the handle is
    // replaced.
    CloseHandle(m_Device);
    m_Device = CreateFileW(m_Path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (m_Device == INVALID_HANDLE_VALUE)
    {
        HidError("<RI.Hid> Failed to open asynchronous device handle:\r\n" + HidErrorText());
        return fail();
    }
    m_ReadEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_ReadEvent == nullptr)
    {
        HidError(Format("<RI.Hid> Failed to create input event for %s:\r\n%s", m_ProductName.c_str(), HidErrorText().c_str()));
        return fail();
    }
    if (!StartRead(nullptr))
        return fail();
    return true;
}

// Starts the next read; true when it is pending or completed at once. A failure logs the Open or
// the Poll text (failureText null: Open's).
bool HidJoystickDevice::StartRead(const char* failureText)
{
    std::memset(&m_Overlapped, 0, sizeof(m_Overlapped));
    // The structure and the report buffer are members because the system writes to them after this
    // call returns.
    m_Overlapped.hEvent = m_ReadEvent;
    if (ReadFile(m_Device, m_Report.data(), static_cast<DWORD>(m_Report.size()), nullptr, &m_Overlapped) ||
        GetLastError() == ERROR_IO_PENDING)
    {
        m_ReadPending = true;
        return true;
    }
    if (failureText == nullptr)
        HidError(Format("<RI.Hid> Failed to start reading input report for %s:\r\n%s", m_ProductName.c_str(), HidErrorText().c_str()));
    return false;
}

// Does not wait: it returns as soon as the outstanding read has nothing to deliver. The iteration
// limit keeps a device that delivers faster than it is drained from holding up the caller.
bool HidJoystickDevice::Poll()
{
    if (!IsOpen())
        return true;
    for (int iteration = 0; iteration < 1000; ++iteration)
    {
        if (m_ReadPending)
        {
            DWORD transferred = 0;
            if (!GetOverlappedResult(m_Device, &m_Overlapped, &transferred, FALSE))
            {
                const DWORD error = GetLastError();
                if (error == ERROR_IO_INCOMPLETE)
                    return true;
                // A disconnect is passed over here; the ReadFile below is the place that handles
                // it and closes the device.
                if (error != ERROR_DEVICE_NOT_CONNECTED)
                    HidError("<RI.Hid> Failed to read input report:\r\n" + FormatSystemErrorMessage(error));
                transferred = 0;
            }
            m_ReadPending = false;
            if (transferred == m_Report.size())
                ProcessReport(m_Report.data());
        }
        std::memset(&m_Overlapped, 0, sizeof(m_Overlapped));
        m_Overlapped.hEvent = m_ReadEvent;
        if (ReadFile(m_Device, m_Report.data(), static_cast<DWORD>(m_Report.size()), nullptr, &m_Overlapped))
        {
            m_ReadPending = true;  // completed at once: its result is fetched next iteration
            continue;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING)
        {
            m_ReadPending = true;
            return true;
        }
        if (error == ERROR_DEVICE_NOT_CONNECTED)
        {
            // Copied first, because Close clears the product name that the message needs.
            const QorvaStr name = m_ProductName;
            Close();
            DebugStringToFile(Format("Joystick disconnected (\"%s\").", name.c_str()).c_str(), 0, "", __LINE__, kLogModeWarning);
        }
        else
            HidError("<RI.Hid> Failed to start reading input report:\r\n" + FormatSystemErrorMessage(error));
        // After an error other than a disconnect the device stays open with no read pending, so
        // the next Poll goes straight to a new ReadFile.
        return false;
    }
    return true;
}

bool HidJoystickDevice::ProcessReport(const char* report)
{
    ULONG length = static_cast<ULONG>(m_DataList.size());
    NTSTATUS status = HidP_GetData(HidP_Input, m_DataList.data(), &length, m_Preparsed, report, static_cast<ULONG>(m_Report.size()));
    if (status != HIDP_STATUS_SUCCESS)
    {
        HidError(Format("<RI.Hid> Failed to get report data (0x%.8x).", static_cast<unsigned>(status)));
        return false;
    }
    // The parser lists only buttons that are down. The current set therefore starts all off, and a
    // button missing from the list counts as released.
    m_PreviousButtons = m_CurrentButtons;
    std::fill(m_CurrentButtons.begin(), m_CurrentButtons.end(), false);
    for (auto& hat : m_CurrentHats)
    {
        m_PreviousHats[hat.first] = hat.second;
        // -1 stands for centred, which is also the result for a hat that the report leaves out.
        hat.second = -1;
    }
    float* axes = m_State->axes;
    for (ULONG i = 0; i < length; ++i)
    {
        const HIDP_DATA& item = m_DataList[i];
        auto found = m_Handlers.find(item.DataIndex);
        if (found == m_Handlers.end())
            continue;
        const DataHandler& handler = found->second;
        switch (handler.kind)
        {
        case kButton:
            if (static_cast<size_t>(handler.argument) < m_CurrentButtons.size())
                m_CurrentButtons[static_cast<size_t>(handler.argument)] = item.On != 0;
            break;
        case kAxis:
        {
            // A zero range would divide by zero: such a value is not a usable axis.
            const int64_t range = static_cast<int64_t>(handler.maximum) - handler.minimum;
            if (handler.argument >= 0 && handler.argument < 28 && range != 0)
            {
                const uint32_t d = item.RawValue - static_cast<uint32_t>(handler.minimum);
                // Maps the raw value linearly to -1..1. With a range of 255, raw 0 gives -255 /
                // 255 = -1, raw 255 gives 255 / 255 = 1 and raw 128 gives 1 / 255, just off
                // centre.
                const int64_t numerator = 2 * static_cast<int64_t>(d) - range;
                axes[handler.argument] = static_cast<float>(numerator) / static_cast<float>(range);
            }
            break;
        }
        case kHat:
        {
            auto hat = m_CurrentHats.find(static_cast<unsigned short>(handler.argument));
            // Made relative to the hat's minimum: on a 1 to 8 hat, raw 3 becomes 2, which is the
            // direction (1, 0). A value outside 0 to 7 reads as centred further down.
            if (hat != m_CurrentHats.end())
                hat->second = static_cast<int32_t>(item.RawValue - static_cast<uint32_t>(handler.minimum));
            break;
        }
        }
    }
    // Runs after the HID axes are stored, so the separate trigger readings replace whatever the
    // report put into axes 8 and 9.
    if (m_State->readsXInputTriggers)
    {
        XINPUT_STATE pad{};
        if (XInputGetStateSafe(m_State->xinputSlot, &pad) == ERROR_SUCCESS)
        {
            axes[8] = pad.Gamepad.bLeftTrigger / 255.0f;
            axes[9] = pad.Gamepad.bRightTrigger / 255.0f;
        }
        else
            axes[8] = axes[9] = 0.0f;
    }
    // Only differences are appended and nothing is removed here, so a press and a release that
    // arrive in two reports of the same Poll are both kept, in order.
    for (size_t b = 0; b < m_CurrentButtons.size(); ++b)
        if (m_CurrentButtons[b] != m_PreviousButtons[b])
            m_State->buttonChanges.emplace_back(static_cast<int>(b), m_CurrentButtons[b] ? 1 : 0);
    for (const auto& hat : m_CurrentHats)
    {
        // An unchanged hat is skipped; its two axes keep their values from the earlier report.
        if (hat.second == m_PreviousHats[hat.first])
            continue;
        const float* direction = hat.second >= 0 && hat.second < 8 ? kHatDirections[hat.second] : nullptr;
        const float x = direction != nullptr ? direction[0] : 0.0f;
        const float y = direction != nullptr ? direction[1] : 0.0f;
        if (hat.first < 28)
            axes[hat.first] = x;
        if (hat.first + 1 < 28)
            axes[hat.first + 1] = y;
    }
    return true;
}

// Does its work only on deactivation. It records no releases in buttonChanges, and a button still
// held when the next report arrives is seen as a new press.
bool HidJoystickDevice::Reset(bool activating)
{
    if (activating || !IsOpen())
        return true;
    std::fill(m_CurrentButtons.begin(), m_CurrentButtons.end(), false);
    std::fill(m_PreviousButtons.begin(), m_PreviousButtons.end(), false);
    for (auto& hat : m_CurrentHats)
        hat.second = -1;
    for (auto& hat : m_PreviousHats)
        hat.second = -1;
    return true;
}
