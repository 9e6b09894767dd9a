// The pad layer: event nodes become XInput user slots and HID game pads.

#include "Platform/XInput/PadLayer.h"

#include "Platform/Windows/WinDeviceFiles.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/XInput/XInput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <linux/input.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PadKit
{
// Keeps one state per pad and shows it in two ways: as XInput slots and as HID devices that
// deliver reports. There is no thread here: most calls run Pump, which takes in folder changes and
// pad events, and Publish then updates the pad's state and queues a report for its open readers.
// The first use starts the layer by listing the input folder and watching it. Everything lives in
// one PadLayer behind one lock, so both views agree.
std::unique_ptr<PadNodeOpener> MakeEvdevOpener();

namespace
{
// The HID view's path: the node's path with the marker of XInput interfaces.
const char kHidPathSuffix[] = "&IG_00";
// Reports kept for a reader that does not read (a frame drains them all).
constexpr size_t kMaxQueuedReports = 256;
// Past this the oldest change is dropped, so the queue stays bounded when nobody calls
// TakeChanges.
constexpr size_t kMaxQueuedChanges = 64;

// X, Y, Rx, Ry: 16 bits, 0..65535; Z: 16 bits, 0..510; hat: 4 bits, 0..7 with a null state, 4 bits
// of padding; 10 buttons, 6 bits of padding. Reports are unnumbered.
const std::vector<uint8_t> kDescriptor = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01,                                            // game pad
    0x15, 0x00, 0x27, 0xFF, 0xFF, 0x00, 0x00, 0x75, 0x10, 0x95, 0x04,              // 4 x 16 bits, 0..65535
    0x09, 0x30, 0x09, 0x31, 0x09, 0x33, 0x09, 0x34, 0x81, 0x02,                    // X, Y, Rx, Ry
    0x15, 0x00, 0x26, 0xFE, 0x01, 0x75, 0x10, 0x95, 0x01, 0x09, 0x32, 0x81, 0x02,  // Z, 0..510
    0x15, 0x00, 0x25, 0x07, 0x75, 0x04, 0x95, 0x01, 0x09, 0x39, 0x81, 0x42,        // hat, null state
    0x75, 0x04, 0x95, 0x01, 0x81, 0x03,                                            // padding
    0x05, 0x09, 0x19, 0x01, 0x29, 0x0A, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x0A, 0x81, 0x02,  // 10 buttons
    0x75, 0x06, 0x95, 0x01, 0x81, 0x03,                                            // padding
    0xC0};

// The HID buttons in order and their XInput bits.
const WORD kHidButtons[10] = {XINPUT_GAMEPAD_A, XINPUT_GAMEPAD_B, XINPUT_GAMEPAD_X, XINPUT_GAMEPAD_Y, XINPUT_GAMEPAD_LEFT_SHOULDER,
                              XINPUT_GAMEPAD_RIGHT_SHOULDER, XINPUT_GAMEPAD_BACK, XINPUT_GAMEPAD_START, XINPUT_GAMEPAD_LEFT_THUMB,
                              XINPUT_GAMEPAD_RIGHT_THUMB};

// Ties an evdev key code to its XInput button bit.
struct KeyBit
{
    unsigned code;
    WORD bit;
};
// Used for the live state, for the keys held when a pad is added and for the capabilities. BTN_TL2
// and BTN_TR2 are left out because they feed the triggers, which have no button bit.
const KeyBit kKeyBits[] = {
    {BTN_A, XINPUT_GAMEPAD_A},           {BTN_B, XINPUT_GAMEPAD_B},
    {BTN_X, XINPUT_GAMEPAD_X},           {BTN_Y, XINPUT_GAMEPAD_Y},
    {BTN_TL, XINPUT_GAMEPAD_LEFT_SHOULDER}, {BTN_TR, XINPUT_GAMEPAD_RIGHT_SHOULDER},
    {BTN_SELECT, XINPUT_GAMEPAD_BACK},   {BTN_START, XINPUT_GAMEPAD_START},
    {BTN_THUMBL, XINPUT_GAMEPAD_LEFT_THUMB}, {BTN_THUMBR, XINPUT_GAMEPAD_RIGHT_THUMB},
    {BTN_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP}, {BTN_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
    {BTN_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT}, {BTN_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
};

// One opened node with its raw evdev state (abs, keys) and the XInput state last published from
// it.
struct Pad
{
    // Counts up from 1 and is not reused, unlike the node name and the slot, so a reader of an
    // unplugged pad does not pick up its successor.
    uint64_t id = 0;
    std::string node;  // "<input folder>/eventN"
    long number = 0;   // N
    std::unique_ptr<PadNode> source;
    // -1 when the slots were all taken on arrival; such a pad is still listed as a HID device.
    int slot = -1;
    std::string name;
    uint16_t vendor = 0, product = 0, bus = 0;
    // Set when the node has the axis and also gave its range, so axis[code] can be relied on
    // wherever this is true.
    bool hasAxis[ABS_CNT] = {};
    PadAxisInfo axis[ABS_CNT] = {};
    // In the device's own units; GamepadOf scales them.
    int32_t abs[ABS_CNT] = {};
    std::vector<bool> keys = std::vector<bool>(KEY_CNT, false);
    XINPUT_GAMEPAD gamepad{};
    // Goes up by one when the gamepad state changes, so a caller can compare numbers to see
    // whether anything happened.
    DWORD packet = 0;
    bool rumbles = false;
};

// One open HID handle. It names its pad by id, not by pointer, because m_Pads moves its elements.
struct Reader
{
    uint64_t pad = 0;
    // Set when the pad is removed or the layer stops; reports already queued can still be read.
    bool gone = false;
    std::deque<std::vector<uint8_t> > reports;
};

// A value in minimum..maximum onto first..first + span, rounded; the middle of the range for an
// empty one.
int64_t Scale(int32_t value, const PadAxisInfo& info, int64_t first, int64_t span)
{
    // 64 bits, since the difference of two 32-bit limits may not fit in 32.
    const int64_t range = static_cast<int64_t>(info.maximum) - info.minimum;
    if (range <= 0)
        return first + span / 2;
    const int64_t clamped = std::clamp<int64_t>(value, info.minimum, info.maximum) - info.minimum;
    // Adding half the range rounds to the nearest step. With 0..255 onto -32768..32767, 0 gives
    // -32768, 255 gives 32767, and 128 gives (8388480 + 127) / 255 = 32896, so 128.
    return first + (clamped * span + range / 2) / range;
}

// evdev's Y axes grow downwards and XInput's upwards, hence flip. -1 - scaled turns -32768 into
// 32767 and back, where a plain negation of -32768 would leave the SHORT range. A missing axis
// rests at 0.
SHORT Stick(const Pad& pad, unsigned code, bool flip)
{
    if (!pad.hasAxis[code])
        return 0;
    const int64_t scaled = Scale(pad.abs[code], pad.axis[code], -32768, 65535);
    return static_cast<SHORT>(flip ? -1 - scaled : scaled);
}

// An analog axis takes precedence; without one the key counts as fully pressed or released.
BYTE Trigger(const Pad& pad, unsigned axisCode, unsigned keyCode)
{
    if (pad.hasAxis[axisCode])
        return static_cast<BYTE>(Scale(pad.abs[axisCode], pad.axis[axisCode], 0, 255));
    return pad.keys[keyCode] ? 255 : 0;
}

// Builds the whole state anew from the raw values. The D-pad may come as keys or as a hat, and
// both set the same bits.
XINPUT_GAMEPAD GamepadOf(const Pad& pad)
{
    // Zeroed first, since bits are only added below and Publish compares the result bytewise.
    XINPUT_GAMEPAD g{};
    for (const KeyBit& key : kKeyBits)
        if (pad.keys[key.code])
            g.wButtons |= key.bit;
    if (pad.hasAxis[ABS_HAT0X])
        g.wButtons |= pad.abs[ABS_HAT0X] < 0 ? XINPUT_GAMEPAD_DPAD_LEFT : pad.abs[ABS_HAT0X] > 0 ? XINPUT_GAMEPAD_DPAD_RIGHT : 0;
    if (pad.hasAxis[ABS_HAT0Y])
        g.wButtons |= pad.abs[ABS_HAT0Y] < 0 ? XINPUT_GAMEPAD_DPAD_UP : pad.abs[ABS_HAT0Y] > 0 ? XINPUT_GAMEPAD_DPAD_DOWN : 0;
    g.bLeftTrigger = Trigger(pad, ABS_Z, BTN_TL2);
    g.bRightTrigger = Trigger(pad, ABS_RZ, BTN_TR2);
    g.sThumbLX = Stick(pad, ABS_X, false);
    g.sThumbLY = Stick(pad, ABS_Y, true);
    g.sThumbRX = Stick(pad, ABS_RX, false);
    g.sThumbRY = Stick(pad, ABS_RY, true);
    return g;
}

// Low byte first, as HID reports are laid out; value must fit in 16 bits.
void Put16(std::vector<uint8_t>& report, size_t at, unsigned value)
{
    report[at] = static_cast<uint8_t>(value & 0xFF);
    report[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Byte 0 stays 0, the place of the report number in an unnumbered report. The fields follow in the
// descriptor's order, so a change to either needs the same change in the other. The last write
// reaches byte 13.
std::vector<uint8_t> ReportOf(const XINPUT_GAMEPAD& g)
{
    std::vector<uint8_t> report(kPadReportSize, 0);
    Put16(report, 1, static_cast<unsigned>(g.sThumbLX + 32768));
    // HID's Y grows downwards again: stick up, 32767, becomes 0 and stick down, -32768, becomes
    // 65535.
    Put16(report, 3, static_cast<unsigned>(32767 - g.sThumbLY));
    Put16(report, 5, static_cast<unsigned>(g.sThumbRX + 32768));
    Put16(report, 7, static_cast<unsigned>(32767 - g.sThumbRY));
    // Both triggers share one axis resting at 255. Left alone pulls it to 510, right alone to 0,
    // and both fully pressed cancel out to 255.
    Put16(report, 9, static_cast<unsigned>(255 + g.bLeftTrigger - g.bRightTrigger));
    const bool up = g.wButtons & XINPUT_GAMEPAD_DPAD_UP, down = g.wButtons & XINPUT_GAMEPAD_DPAD_DOWN;
    const bool left = g.wButtons & XINPUT_GAMEPAD_DPAD_LEFT, right = g.wButtons & XINPUT_GAMEPAD_DPAD_RIGHT;
    // Opposite directions held together cancel, so that the hat has a position for each
    // combination.
    const int y = up == down ? 0 : up ? 1 : -1, x = left == right ? 0 : right ? 1 : -1;
    // Clockwise from up; 8 is the null state.
    static const uint8_t kHat[3][3] = {{5, 4, 3}, {6, 8, 2}, {7, 0, 1}};  // [y + 1][x + 1]
    // Up and right give y = 1, x = 1 and so kHat[2][2] = 1; left alone gives kHat[1][0] = 6;
    // nothing pressed gives kHat[1][1] = 8.
    report[11] = kHat[y + 1][x + 1];
    unsigned buttons = 0;
    for (unsigned b = 0; b < 10; ++b)
        if (g.wButtons & kHidButtons[b])
            buttons |= 1u << b;
    Put16(report, 12, buttons);
    return report;
}

// Takes "event" followed by digits alone: "event12" gives 12, while "event" and "event1a" are
// refused and leave number unset.
bool IsEventName(const char* name, long& number)
{
    if (std::strncmp(name, "event", 5) != 0 || name[5] == 0)
        return false;
    for (const char* c = name + 5; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    number = std::strtol(name + 5, nullptr, 10);
    return true;
}

// The public methods take m_Lock and the private ones expect it held. The mutex is not recursive,
// so a public method must not be called from inside the class.
class PadLayer : public PlatformHidDeviceProvider
{
public:
    std::vector<std::string> ListDevices() override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        Pump();
        std::vector<const Pad*> order;
        for (const Pad& pad : m_Pads)
            order.push_back(&pad);
        // The cast turns slot -1 into the largest unsigned value, which puts pads without a slot
        // last, in order of node number.
        std::stable_sort(order.begin(), order.end(), [](const Pad* a, const Pad* b) {
            const unsigned sa = static_cast<unsigned>(a->slot), sb = static_cast<unsigned>(b->slot);
            return sa != sb ? sa < sb : a->number < b->number;
        });
        std::vector<std::string> paths;
        for (const Pad* pad : order)
            paths.push_back(pad->node + kHidPathSuffix);
        return paths;
    }
    // Judges the form of the path alone, so the path of an unplugged pad is still owned. The size
    // check demands at least one character between prefix and suffix.
    bool OwnsPath(const std::string& path) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        Start();
        const std::string prefix = m_InputFolder + "/event";
        const size_t suffix = sizeof(kHidPathSuffix) - 1;
        return path.size() > prefix.size() + suffix && path.compare(0, prefix.size(), prefix) == 0 &&
               path.compare(path.size() - suffix, suffix, kHidPathSuffix) == 0;
    }
    bool DescribeDevice(const std::string& path, std::vector<uint8_t>& descriptor, std::string& productName, DWORD& vendorId,
                        DWORD& productId) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        Pump();
        const Pad* pad = FindByHidPath(path);
        if (pad == nullptr)
            return false;
        descriptor = kDescriptor;
        productName = pad->name;
        vendorId = pad->vendor;
        productId = pad->product;
        return true;
    }
    // Returns an id from 1 upwards, or -1 when no present pad has this path.
    int OpenReader(const std::string& path) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        Pump();
        const Pad* pad = FindByHidPath(path);
        if (pad == nullptr)
            return -1;
        const int id = m_NextReader++;
        Reader& reader = m_Readers[id];
        reader.pad = pad->id;
        // The current state is queued at once, so a new reader need not wait for the pad to move.
        reader.reports.push_back(ReportOf(pad->gamepad));
        return id;
    }
    // Returns the bytes copied, 0 when there is nothing new, and -1 for an unknown id or a pad
    // that is gone and whose queue is drained.
    long ReadReport(int id, uint8_t* buffer, size_t size) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        auto found = m_Readers.find(id);
        if (found == m_Readers.end())
            return -1;
        Reader& reader = found->second;
        // The nodes are read only when the queue is empty: a frame's drain reads them once.
        if (reader.reports.empty())
            Pump();
        if (reader.reports.empty())
            return reader.gone ? -1 : 0;
        std::vector<uint8_t> report = std::move(reader.reports.front());
        reader.reports.pop_front();
        // A smaller buffer gets the start of the report; the remainder is discarded with it.
        const size_t copied = std::min(size, report.size());
        std::memcpy(buffer, report.data(), copied);
        return static_cast<long>(copied);
    }
    void CloseReader(int id) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Readers.erase(id);
    }
    // Appends to the caller's list and empties the queue, so each change is handed out once.
    void TakeChanges(std::vector<std::pair<std::string, bool> >& changes) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        Pump();
        changes.insert(changes.end(), m_Changes.begin(), m_Changes.end());
        m_Changes.clear();
    }

    // The flags say which setting to replace, so that null can mean the default folder or the
    // layer's own opener. Nothing is opened here: the next call that needs the pads runs Start
    // with the new settings.
    void Restart(const char* inputFolder, const char* classFolder, bool setFolders, PadNodeOpener* opener, bool setOpener)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        Stop();
        if (setFolders)
        {
            // From now on Start leaves the environment variables for the folders alone.
            m_FoldersGiven = true;
            m_InputFolder = inputFolder != nullptr ? inputFolder : "/dev/input";
            m_ClassFolder = classFolder != nullptr ? classFolder : "/sys/class/input";
        }
        if (setOpener)
            m_GivenOpener = opener;
    }

    // The XInput calls.
    DWORD GetState(DWORD slot, XINPUT_STATE* state)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        Pump();
        // Looked up only for valid arguments; the checks below then put a bad argument before a
        // missing pad.
        Pad* pad = slot < XUSER_MAX_COUNT && state != nullptr ? FindBySlot(slot) : nullptr;
        if (slot >= XUSER_MAX_COUNT || state == nullptr)
            return ERROR_BAD_ARGUMENTS;
        if (pad == nullptr)
            return ERROR_DEVICE_NOT_CONNECTED;
        state->dwPacketNumber = pad->packet;
        state->Gamepad = pad->gamepad;
        return ERROR_SUCCESS;
    }
    DWORD SetState(DWORD slot, const XINPUT_VIBRATION* vibration)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        Pump();
        if (slot >= XUSER_MAX_COUNT || vibration == nullptr)
            return ERROR_BAD_ARGUMENTS;
        Pad* pad = FindBySlot(slot);
        if (pad == nullptr)
            return ERROR_DEVICE_NOT_CONNECTED;
        // XInput's left motor is the heavy one, hence the strong magnitude. A pad without rumble
        // accepts the call and does nothing.
        if (pad->rumbles)
            pad->source->Rumble(vibration->wLeftMotorSpeed, vibration->wRightMotorSpeed);
        return ERROR_SUCCESS;
    }
    DWORD GetCapabilities(DWORD slot, DWORD flags, XINPUT_CAPABILITIES* capabilities)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        Pump();
        if (slot >= XUSER_MAX_COUNT || capabilities == nullptr || (flags & ~XINPUT_FLAG_GAMEPAD) != 0)
            return ERROR_BAD_ARGUMENTS;
        const Pad* pad = FindBySlot(slot);
        if (pad == nullptr)
            return ERROR_DEVICE_NOT_CONNECTED;
        XINPUT_CAPABILITIES c{};
        c.Type = XINPUT_DEVTYPE_GAMEPAD;
        c.SubType = XINPUT_DEVSUBTYPE_GAMEPAD;
        c.Flags = pad->rumbles ? XINPUT_CAPS_FFB_SUPPORTED : 0;
        // Asks which keys the node has, not which are pressed.
        for (const KeyBit& key : kKeyBits)
            if (pad->source->HasCode(EV_KEY, key.code))
                c.Gamepad.wButtons |= key.bit;
        if (pad->hasAxis[ABS_HAT0X])
            c.Gamepad.wButtons |= XINPUT_GAMEPAD_DPAD_LEFT | XINPUT_GAMEPAD_DPAD_RIGHT;
        if (pad->hasAxis[ABS_HAT0Y])
            c.Gamepad.wButtons |= XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_DOWN;
        c.Gamepad.bLeftTrigger = Resolution(*pad, ABS_Z, BTN_TL2, 8);
        c.Gamepad.bRightTrigger = Resolution(*pad, ABS_RZ, BTN_TR2, 8);
        // Key code 0 means no key can stand in for the axis, so a missing stick axis reports 0.
        c.Gamepad.sThumbLX = static_cast<SHORT>(Resolution(*pad, ABS_X, 0, 16));
        c.Gamepad.sThumbLY = static_cast<SHORT>(Resolution(*pad, ABS_Y, 0, 16));
        c.Gamepad.sThumbRX = static_cast<SHORT>(Resolution(*pad, ABS_RX, 0, 16));
        c.Gamepad.sThumbRY = static_cast<SHORT>(Resolution(*pad, ABS_RY, 0, 16));
        c.Vibration.wLeftMotorSpeed = c.Vibration.wRightMotorSpeed = pad->rumbles ? 0xFFFF : 0;
        *capabilities = c;
        return ERROR_SUCCESS;
    }
    DWORD GetBattery(DWORD slot, BYTE deviceType, XINPUT_BATTERY_INFORMATION* information)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        Pump();
        if (slot >= XUSER_MAX_COUNT || information == nullptr ||
            (deviceType != BATTERY_DEVTYPE_GAMEPAD && deviceType != BATTERY_DEVTYPE_HEADSET))
            return ERROR_BAD_ARGUMENTS;
        const Pad* pad = FindBySlot(slot);
        if (pad == nullptr)
            return ERROR_DEVICE_NOT_CONNECTED;
        // No headset is reported for a pad that is present. For the pad itself, USB counts as
        // wired and full, and the charge on another bus is unknown.
        if (deviceType == BATTERY_DEVTYPE_HEADSET)
            *information = XINPUT_BATTERY_INFORMATION{BATTERY_TYPE_DISCONNECTED, BATTERY_LEVEL_EMPTY};
        else if (pad->bus == BUS_USB)
            *information = XINPUT_BATTERY_INFORMATION{BATTERY_TYPE_WIRED, BATTERY_LEVEL_FULL};
        else
            *information = XINPUT_BATTERY_INFORMATION{BATTERY_TYPE_UNKNOWN, BATTERY_LEVEL_EMPTY};
        return ERROR_SUCCESS;
    }
    std::string HidPathOfSlot(unsigned slot)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        Pump();
        const Pad* pad = FindBySlot(slot);
        return pad != nullptr ? pad->node + kHidPathSuffix : std::string();
    }

private:
    // The most significant bits set as many as the control resolves, up to `bits`.
    static int Resolution(const Pad& pad, unsigned axisCode, unsigned keyCode, int bits)
    {
        int resolved = 0;
        if (pad.hasAxis[axisCode])
        {
            // Counts the bits the range needs: 0..255 takes 8. The loop stops at the size of the
            // XInput field, so 0..1023 on a trigger also gives 8.
            uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(pad.axis[axisCode].maximum) - pad.axis[axisCode].minimum);
            while (range != 0 && resolved < bits)
            {
                ++resolved;
                range >>= 1;
            }
        }
        else if (keyCode != 0 && pad.source->HasCode(EV_KEY, keyCode))
            resolved = 1;
        // Moves the resolved bits to the top: 8 of 16 give 0xFF00, 1 of 8 gives 0x80, none gives
        // 0.
        const unsigned mask = ((1u << bits) - 1) & ~((1u << (bits - resolved)) - 1);
        // Goes through int16_t so that a 16-bit mask fits a SHORT: 0xFF00 becomes -256.
        return bits == 16 ? static_cast<int>(static_cast<int16_t>(mask)) : static_cast<int>(mask);
    }

    // The pointer is good until a pad is added or removed, so it must not be kept past the lock.
    Pad* FindBySlot(DWORD slot)
    {
        for (Pad& pad : m_Pads)
            if (pad.slot >= 0 && static_cast<DWORD>(pad.slot) == slot)
                return &pad;
        return nullptr;
    }
    const Pad* FindByHidPath(const std::string& path)
    {
        for (const Pad& pad : m_Pads)
            if (path == pad.node + kHidPathSuffix)
                return &pad;
        return nullptr;
    }

    // The first use: folders, the watch and the pads present now (found without announcement).
    void Start()
    {
        if (m_Started)
            return;
        m_Started = true;
        // Folders set through Restart win over the environment; an empty variable counts as unset.
        if (!m_FoldersGiven)
        {
            const char* input = std::getenv("QORVA_INPUT_DEVICE_FOLDER");
            const char* cls = std::getenv("QORVA_INPUT_CLASS_FOLDER");
            m_InputFolder = input != nullptr && *input != 0 ? input : "/dev/input";
            m_ClassFolder = cls != nullptr && *cls != 0 ? cls : "/sys/class/input";
        }
        // The layer's own opener is made once and survives Stop, so the variable below is read
        // only when it is first needed.
        if (m_GivenOpener == nullptr && m_OwnOpener == nullptr)
        {
            const char* recorded = std::getenv("QORVA_INPUT_RECORDED_NODES");
            if (recorded != nullptr && std::strcmp(recorded, "1") == 0)
                m_OwnOpener.reset(new RecordedPadOpener());
            else
                m_OwnOpener = MakeEvdevOpener();
        }
        m_Opener = m_GivenOpener != nullptr ? m_GivenOpener : m_OwnOpener.get();
        // The watch is set before the folder is listed, so a node created in between is not
        // missed. One seen both ways is added once, as Add skips a node it already has.
        m_Inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // IN_ATTRIB matters because a new node often gets its permissions after its creation; the
        // change gives Add another try.
        if (m_Inotify >= 0 &&
            inotify_add_watch(m_Inotify, m_InputFolder.c_str(), IN_CREATE | IN_ATTRIB | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM) < 0)
        {
            // Without the watch, pads present now still work and are removed when reading them
            // fails, but new ones are not noticed.
            close(m_Inotify);
            m_Inotify = -1;
        }
        std::vector<std::pair<long, std::string> > nodes;
        if (DIR* dir = opendir(m_InputFolder.c_str()))
        {
            while (dirent* entry = readdir(dir))
            {
                long number = 0;
                if (IsEventName(entry->d_name, number))
                    nodes.emplace_back(number, entry->d_name);
            }
            closedir(dir);
        }
        // By number, so event2 comes before event10 and gets the lower slot.
        std::sort(nodes.begin(), nodes.end());
        for (const auto& node : nodes)
            Add(node.second.c_str(), false);
    }

    // Readers are marked gone instead of erased, so their ids stay valid until closed. The id
    // counters run on, which keeps old readers apart from the pads of the next start.
    void Stop()
    {
        m_Pads.clear();
        for (auto& reader : m_Readers)
            reader.second.gone = true;
        m_Changes.clear();
        m_Rejected.clear();
        if (m_Inotify >= 0)
            close(m_Inotify);
        m_Inotify = -1;
        m_Started = false;
        m_Opener = nullptr;
    }

    void Announce(const std::string& node, bool arrived)
    {
        if (m_Changes.size() >= kMaxQueuedChanges)
            m_Changes.pop_front();
        m_Changes.emplace_back(node + kHidPathSuffix, arrived);
    }

    // A node that appeared or changed: opened and kept when it is a pad of its own.
    void Add(const char* name, bool announce)
    {
        long number = 0;
        if (!IsEventName(name, number))
            return;
        const std::string node = m_InputFolder + "/" + name;
        // Remembered until the node is removed, so repeated attribute changes do not open an
        // unsuitable node again and again.
        if (m_Rejected.count(node) != 0)
            return;
        for (const Pad& pad : m_Pads)
            if (pad.node == node)
                return;
        struct stat info;
        // A device with a hidraw entry would otherwise show up twice, once through that node and
        // once here.
        if (stat((m_ClassFolder + "/" + name + "/device/device/hidraw").c_str(), &info) == 0)
        {
            m_Rejected.insert(node);  // read through its hidraw node
            return;
        }
        std::unique_ptr<PadNode> source = m_Opener->Open(node);
        if (source == nullptr)
            return;  // not (yet) permitted, or gone: a later change tries again
        // The least a pad must have: the south button and an X and Y axis. Other controls are
        // optional.
        if (!source->HasCode(EV_KEY, BTN_SOUTH) || !source->HasCode(EV_ABS, ABS_X) || !source->HasCode(EV_ABS, ABS_Y))
        {
            m_Rejected.insert(node);
            return;
        }
        Pad pad;
        pad.id = ++m_NextPadId;
        pad.node = node;
        pad.number = number;
        pad.name = source->Name();
        pad.vendor = source->VendorId();
        pad.product = source->ProductId();
        pad.bus = source->BusType();
        // Starts from the values the node holds now, so a stick or button already held counts
        // without waiting for an event.
        for (unsigned code = 0; code < ABS_CNT; ++code)
            if (source->HasCode(EV_ABS, code) && source->AxisInfo(code, pad.axis[code]))
            {
                pad.hasAxis[code] = true;
                pad.abs[code] = source->Value(EV_ABS, code);
            }
        for (const KeyBit& key : kKeyBits)
            pad.keys[key.code] = source->Value(EV_KEY, key.code) != 0;
        // Read separately because kKeyBits does not contain the trigger keys.
        pad.keys[BTN_TL2] = source->Value(EV_KEY, BTN_TL2) != 0;
        pad.keys[BTN_TR2] = source->Value(EV_KEY, BTN_TR2) != 0;
        pad.rumbles = source->HasCode(EV_FF, FF_RUMBLE);
        // The last step that needs source itself; after the move only pad.source may be used.
        pad.source = std::move(source);
        pad.gamepad = GamepadOf(pad);
        // Takes the lowest free slot: with pads in 0 and 1, unplugging the first lets the next
        // arrival have 0.
        for (int slot = 0; slot < static_cast<int>(XUSER_MAX_COUNT) && pad.slot < 0; ++slot)
            if (FindBySlot(static_cast<DWORD>(slot)) == nullptr)
                pad.slot = slot;
        m_Pads.push_back(std::move(pad));
        if (announce)
            Announce(node, true);
    }

    // The rejection is forgotten too, since another device may later appear under the same name.
    // An unknown node changes nothing and is not announced.
    void Remove(const std::string& node)
    {
        m_Rejected.erase(node);
        for (auto pad = m_Pads.begin(); pad != m_Pads.end(); ++pad)
            if (pad->node == node)
            {
                for (auto& reader : m_Readers)
                    if (reader.second.pad == pad->id)
                        reader.second.gone = true;
                m_Pads.erase(pad);
                Announce(node, false);
                return;
            }
    }

    // Folder changes, then every pad's events.
    void Pump()
    {
        Start();
        if (m_Inotify >= 0)
        {
            // Records have varying length, so the buffer is aligned for the cast and each step
            // goes on by the header plus the name's len.
            alignas(inotify_event) char buffer[4096];
            for (;;)
            {
                const ssize_t got = read(m_Inotify, buffer, sizeof(buffer));
                if (got <= 0)
                    break;
                for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;)
                {
                    const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    // Events without a name concern the folder itself and are skipped.
                    if (event->len > 0)
                    {
                        if (event->mask & (IN_DELETE | IN_MOVED_FROM))
                            Remove(m_InputFolder + "/" + event->name);
                        else
                            Add(event->name, true);
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
        }
        // Removal waits until the loop is over, because Remove erases from m_Pads. The names are
        // copied since the pad's own string goes with it.
        std::vector<std::string> lost;
        for (Pad& pad : m_Pads)
        {
            PadEvent event{};
            int got;
            while ((got = pad.source->NextEvent(event)) > 0)
            {
                // Values are only collected until the SYN_REPORT, so the X and Y of one movement
                // appear together and no half-updated state is published.
                if (event.type == EV_ABS && event.code < ABS_CNT)
                    pad.abs[event.code] = event.value;
                else if (event.type == EV_KEY && event.code < KEY_CNT)
                    pad.keys[event.code] = event.value != 0;
                else if (event.type == EV_SYN && event.code == SYN_REPORT)
                    Publish(pad);
            }
            if (got < 0)
                lost.push_back(pad.node);
        }
        for (const std::string& node : lost)
            Remove(node);
    }

    // Raw changes that leave the XInput state the same, such as those of an unmapped key, raise no
    // packet number and queue no report.
    void Publish(Pad& pad)
    {
        const XINPUT_GAMEPAD gamepad = GamepadOf(pad);
        if (std::memcmp(&gamepad, &pad.gamepad, sizeof(gamepad)) == 0)
            return;
        pad.gamepad = gamepad;
        ++pad.packet;
        const std::vector<uint8_t> report = ReportOf(gamepad);
        for (auto& entry : m_Readers)
        {
            Reader& reader = entry.second;
            if (reader.pad != pad.id || reader.gone)
                continue;
            // The oldest report goes first, so a slow reader still ends at the current state.
            if (reader.reports.size() >= kMaxQueuedReports)
                reader.reports.pop_front();
            reader.reports.push_back(report);
        }
    }

    std::mutex m_Lock;
    bool m_Started = false;
    bool m_FoldersGiven = false;
    std::string m_InputFolder, m_ClassFolder;
    // Borrowed: the caller keeps it alive while it is set here.
    PadNodeOpener* m_GivenOpener = nullptr;
    std::unique_ptr<PadNodeOpener> m_OwnOpener;
    // The opener in use, one of the two above; null while stopped.
    PadNodeOpener* m_Opener = nullptr;
    int m_Inotify = -1;
    std::vector<Pad> m_Pads;
    // Full paths of nodes looked at and turned down; Remove and Stop clear them.
    std::set<std::string> m_Rejected;
    std::map<int, Reader> m_Readers;
    int m_NextReader = 1;
    uint64_t m_NextPadId = 0;
    std::deque<std::pair<std::string, bool> > m_Changes;
};

// Never destroyed: the device files may ask it until the process ends.
PadLayer& Layer()
{
    static PadLayer* layer = new PadLayer();
    return *layer;
}
}  // namespace

// Null picks the default folder. Open readers lose their pads, and the new folders are listed on
// the next use.
void SetPadFolders(const char* inputFolder, const char* classFolder) { Layer().Restart(inputFolder, classFolder, true, nullptr, false); }
void SetPadNodeOpener(PadNodeOpener* opener) { Layer().Restart(nullptr, nullptr, false, opener, true); }
std::vector<std::string> ListPadDevices() { return Layer().ListDevices(); }
std::string PadDeviceForSlot(unsigned slot) { return Layer().HidPathOfSlot(slot); }
const std::vector<uint8_t>& PadReportDescriptor() { return kDescriptor; }
}  // namespace PadKit

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state) { return PadKit::Layer().GetState(userIndex, state); }
DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration) { return PadKit::Layer().SetState(userIndex, vibration); }
DWORD XInputGetCapabilities(DWORD userIndex, DWORD flags, XINPUT_CAPABILITIES* capabilities)
{
    return PadKit::Layer().GetCapabilities(userIndex, flags, capabilities);
}
DWORD XInputGetBatteryInformation(DWORD userIndex, BYTE deviceType, XINPUT_BATTERY_INFORMATION* information)
{
    return PadKit::Layer().GetBattery(userIndex, deviceType, information);
}

// Registers the XInput functions under the DLL's name and the same layer as HID provider, so a
// slot and a HID path lead to the same pad state.
void RegisterXInputStandIn()
{
    static const BuiltinExport kExports[] = {
        {"XInputGetState", AsBuiltinExport(&XInputGetState)},
        {"XInputSetState", AsBuiltinExport(&XInputSetState)},
        {"XInputGetCapabilities", AsBuiltinExport(&XInputGetCapabilities)},
        {"XInputGetBatteryInformation", AsBuiltinExport(&XInputGetBatteryInformation)},
    };
    RegisterBuiltinModule("xinput1_3.dll", kExports, static_cast<int>(sizeof(kExports) / sizeof(kExports[0])));
    PlatformSetHidDeviceProvider(&PadKit::Layer());
}
