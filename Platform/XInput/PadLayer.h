#pragma once
// Game pads that the kernel reads with drivers of its own (the Xbox-class pads of the xpad driver
// have no hidraw node) are read from their event devices ("<input folder>/eventN", by default
// "/dev/input"). Each becomes an XInput user slot (XInput.h) and a HID game pad of the device files
// (Platform/Windows/WinDeviceFiles.h) with "IG_" in its path, as XInput pads are on Windows:
//
// - A node is taken when it is a game pad (BTN_SOUTH with the X and Y axes) and the kernel gives
//   its device no hidraw node ("<class folder>/eventN/device/device/hidraw", by default under
//   "/sys/class/input"): a pad with one is a HID joystick already, and is counted once.
// - Pads found at the first use take the user slots 0..3 in node-number order; a pad that arrives
//   later takes the lowest free slot; a pad that goes frees its slot. A fifth pad has none.
// - XInput state: the sticks' ranges mapped linearly onto -32768..32767, Y up (the inverse of the
//   kernel driver's flip: the pad's own values come back); triggers onto 0..255 (digital triggers
//   give 0 or 255); no dead zone is applied (XInput applies none: the input manager's axes do).
// - HID view: X, Y, Rx, Ry 0..65535 (Y down, as Windows' HID view of such a pad), Z both triggers
//   in one (0..510, 255 at rest: left trigger up, right down), a hat from the d-pad and ten buttons
//   A, B, X, Y, left and right shoulder, back, start, left and right stick. A report is queued
//   for every change of that state, and one with the state at open.
// - Found and lost while the game runs: inotify on the input folder (a node's permissions may come
//   after it appears, so attribute changes retry it), and a read that finds the node gone.
//
// The environment variables QORVA_INPUT_DEVICE_FOLDER and QORVA_INPUT_CLASS_FOLDER replace the
// two folders (read at the first use); SetPadFolders does the same at run time. Nodes are opened
// through libevdev (opened at run time, "libevdev.so.2"); SetPadNodeOpener puts another source
// below the layer, and QORVA_INPUT_RECORDED_NODES=1 (read at the first use) makes the nodes of the
// input folder recordings (RecordedPadOpener), so that a recorded pad plays in the player.
// Thread-safe; the pads change only when one of the calls runs.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace PadKit
{
struct PadEvent
{
    uint16_t type;
    uint16_t code;
    int32_t value;
};

struct PadAxisInfo
{
    int32_t minimum;
    int32_t maximum;
    int32_t fuzz;
    int32_t flat;
};

// One opened event node.
class PadNode
{
public:
    virtual ~PadNode() = default;
    virtual std::string Name() const = 0;
    virtual uint16_t VendorId() const = 0;
    virtual uint16_t ProductId() const = 0;
    virtual uint16_t BusType() const = 0;
    virtual bool HasCode(unsigned type, unsigned code) const = 0;
    virtual bool AxisInfo(unsigned code, PadAxisInfo& info) const = 0;
    // The value of a key or axis when the node was opened (or after a resynchronisation).
    virtual int32_t Value(unsigned type, unsigned code) const = 0;
    // 1 with the next event, 0 when none waits, -1 when the node is gone.
    virtual int NextEvent(PadEvent& event) = 0;
    // Runs the two rumble motors at these strengths until the next call (0 and 0 stop them);
    // false when the node has no force feedback or refuses it.
    virtual bool Rumble(uint16_t strong, uint16_t weak) = 0;
};

class PadNodeOpener
{
public:
    virtual ~PadNodeOpener() = default;
    // Null when the node cannot be opened (gone, not permitted, not an event device).
    virtual std::unique_ptr<PadNode> Open(const std::string& path) = 0;
};

// A pad recorded as evemu-record writes it ("N:" name, "I:" bus, vendor, product and version,
// "B:" bit masks by type, "A:" axis code, minimum, maximum, fuzz, flat, resolution, "E:" events:
// time, type and code in hexadecimal, value in decimal; "#" comments).
struct PadRecording
{
    std::string name;
    uint16_t busType = 0, vendor = 0, product = 0, version = 0;
    std::map<unsigned, std::vector<uint8_t> > bits;
    std::map<unsigned, PadAxisInfo> axes;
    std::vector<PadEvent> events;

    // False with the line's number and the reason in `error` for a malformed line.
    bool Parse(const std::string& text, std::string& error);
    bool HasCode(unsigned type, unsigned code) const;
};

// Opens recordings as nodes: the file at the node's path holds the description and the events so
// far; events appended to it later are read as they arrive (complete lines only), and a file that
// is gone reads as the node going away. The motors' last strengths are kept by path.
class RecordedPadOpener : public PadNodeOpener
{
public:
    std::unique_ptr<PadNode> Open(const std::string& path) override;
    std::map<std::string, std::pair<uint16_t, uint16_t> > rumbles;
    int opened = 0;
};

// Starts the layer again on these folders (null: the defaults), forgetting every pad and slot.
void SetPadFolders(const char* inputFolder, const char* classFolder);
// Null returns to libevdev; the opener stays the caller's. Forgets every pad and slot.
void SetPadNodeOpener(PadNodeOpener* opener);
// The paths of the HID view of the pads now present, in slot order.
std::vector<std::string> ListPadDevices();
// The HID path of the pad in a slot, empty when the slot has none.
std::string PadDeviceForSlot(unsigned slot);

// The HID report descriptor of every pad and the size of its reports (with the id byte).
const std::vector<uint8_t>& PadReportDescriptor();
constexpr size_t kPadReportSize = 14;
}  // namespace PadKit
