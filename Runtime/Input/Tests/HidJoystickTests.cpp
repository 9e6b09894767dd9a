// HID game controllers: the report-descriptor parser against an independent decoder, and the input
// back end with fake hidraw nodes (a FIFO per device for its reports, the descriptor and name in a
// class folder as the kernel publishes them), plugged and unplugged while the back end runs.

#include "Input/HidJoystickDevice.h"
#include "Input/InputManager.h"
#include "Input/KeyCodes.h"
#include "Input/RawInputBackend.h"
#include "Input/XInputPads.h"
#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Platform/Windows/WinDeviceFiles.h"
#include "Platform/Windows/WinHid.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const fs::path kHidData = fs::path(QORVA_SOURCE_DIR) / "Runtime/Input/Tests/Data/hid";

std::vector<uint8_t> ReadFixture(const char* name)
{
    std::ifstream in(kHidData / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string RunHidDecoder(const char* fixture, const std::vector<std::string>& reports)
{
    std::string command = std::string(QORVA_PYTHON3) + " " + (kHidData / "hid_decode.py").string() + " " + (kHidData / fixture).string();
    for (const std::string& report : reports)
        command += " " + report;
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// The same description, from the HidP_* calls.
std::string DescribeWithHidP(const char* fixture, const std::vector<std::string>& reports)
{
    std::vector<uint8_t> descriptor = ReadFixture(fixture);
    PHIDP_PREPARSED_DATA data = PlatformParseReportDescriptor(descriptor.data(), descriptor.size());
    if (data == nullptr)
        return "refused\n";
    HIDP_CAPS caps;
    std::ostringstream out;
    if (HidP_GetCaps(data, &caps) != HIDP_STATUS_SUCCESS)
        return "no caps\n";
    out << "collection " << caps.UsagePage << " " << caps.Usage << " length " << caps.InputReportByteLength << " indices "
        << HidP_MaxDataListLength(HidP_Input, data) << "\n";
    std::vector<HIDP_BUTTON_CAPS> buttons(caps.NumberInputButtonCaps);
    std::vector<HIDP_VALUE_CAPS> values(caps.NumberInputValueCaps);
    USHORT buttonCount = caps.NumberInputButtonCaps, valueCount = caps.NumberInputValueCaps;
    HidP_GetButtonCaps(HidP_Input, buttons.data(), &buttonCount, data);
    HidP_GetValueCaps(HidP_Input, values.data(), &valueCount, data);
    // Both lists in descriptor order, merged by data index.
    std::map<int, std::string> lines;
    for (const HIDP_BUTTON_CAPS& b : buttons)
    {
        const int first = b.IsRange ? b.Range.DataIndexMin : b.NotRange.DataIndex;
        const int last = b.IsRange ? b.Range.DataIndexMax : b.NotRange.DataIndex;
        const int umin = b.IsRange ? b.Range.UsageMin : b.NotRange.Usage, umax = b.IsRange ? b.Range.UsageMax : b.NotRange.Usage;
        std::ostringstream line;
        line << "button page " << b.UsagePage << " usages " << umin << "-" << umax << " indices " << first << "-" << last << " report "
             << int(b.ReportID) << " range " << int(b.IsRange) << " logical 0 1 size 1 count " << (last - first + 1);
        lines[first] = line.str();
    }
    for (const HIDP_VALUE_CAPS& v : values)
    {
        const int first = v.IsRange ? v.Range.DataIndexMin : v.NotRange.DataIndex;
        const int last = v.IsRange ? v.Range.DataIndexMax : v.NotRange.DataIndex;
        const int umin = v.IsRange ? v.Range.UsageMin : v.NotRange.Usage, umax = v.IsRange ? v.Range.UsageMax : v.NotRange.Usage;
        std::ostringstream line;
        line << "value page " << v.UsagePage << " usages " << umin << "-" << umax << " indices " << first << "-" << last << " report "
             << int(v.ReportID) << " range " << int(v.IsRange) << " logical " << v.LogicalMin << " " << v.LogicalMax << " size "
             << v.BitSize << " count " << v.ReportCount;
        lines[first] = line.str();
    }
    for (const auto& line : lines)
        out << line.second << "\n";
    for (const std::string& hex : reports)
    {
        std::vector<uint8_t> report = FromHex(hex);
        std::vector<HIDP_DATA> list(HidP_MaxDataListLength(HidP_Input, data));
        ULONG length = static_cast<ULONG>(list.size());
        NTSTATUS status = HidP_GetData(HidP_Input, list.data(), &length, data, reinterpret_cast<const char*>(report.data()),
                                       static_cast<ULONG>(report.size()));
        out << "data";
        if (status != HIDP_STATUS_SUCCESS)
            out << " status " << std::hex << status << std::dec;
        else
            for (ULONG i = 0; i < length; ++i)
            {
                const bool isButton = lines[list[i].DataIndex].rfind("button", 0) == 0 ||
                                      (lines.upper_bound(list[i].DataIndex) != lines.begin() &&
                                       std::prev(lines.upper_bound(list[i].DataIndex))->second.rfind("button", 0) == 0);
                out << " " << list[i].DataIndex << "=" << (isButton ? unsigned(list[i].On) : list[i].RawValue);
            }
        out << "\n";
    }
    HidD_FreePreparsedData(data);
    return out.str();
}
}  // namespace

TEST(HidParser, CapsIndicesAndValuesAgreeWithAnIndependentDecoder)
{
    struct Case
    {
        const char* fixture;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        // X 0, Y 128, Rz 255, hat 2 (low nibble; high nibble padding), buttons 1 and 12 (bits 0 and 11).
        {"pad.desc", {"000080ff020108", "00000000080000", "00ffffff07ff0f"}},
        // X raw 0x81 (-127) and 0x7f, two sliders and the dial, hats 2 and 8 (null), buttons 1 and 4.
        {"twohats.desc", {"01817f80ff8209", "017f0000000000", "01000000007700"}},
        // Throttle 1023 and rudder 0, button 2.
        {"stick.desc", {"02ff03000002", "020000000401"}},
        {"consumer.desc", {"00e9"}},
        {"zerorange.desc", {"00400001"}},
        // The evdev pads' HID view at rest, and with every field away from it.
        {"xinputpad.desc", {"000080ff7f0080ff7fff00080000", "00ffff00003412cdabfe0101ff03"}},
    };
    for (const Case& c : cases)
    {
        const std::string expected = RunHidDecoder(c.fixture, c.reports);
        ASSERT_NE("", expected) << c.fixture;
        EXPECT_EQ(expected, DescribeWithHidP(c.fixture, c.reports)) << c.fixture;
    }
}

TEST(HidParser, MalformedDescriptorsAndBadReportsAreRefused)
{
    const std::vector<std::string> malformed = {
        "",                        // no top-level collection
        "050109 05a101",           // collection never closed
        "050109 05c0",             // end without a collection
        "050109 05a101 26ff",      // an item running past the end
        "050109 05a101 7521 9501 0930 8102 c0",  // a 33-bit field
        "050109 05a101 b4 c0",     // pop without a push
        "050109 05a101 8500 c0",   // report id 0
    };
    for (std::string hex : malformed)
    {
        hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
        std::vector<uint8_t> bytes = FromHex(hex);
        EXPECT_EQ(nullptr, PlatformParseReportDescriptor(bytes.data(), bytes.size())) << hex;
    }
    std::vector<uint8_t> pad = ReadFixture("pad.desc");
    PHIDP_PREPARSED_DATA data = PlatformParseReportDescriptor(pad.data(), pad.size());
    ASSERT_NE(nullptr, data);
    const char report[7] = {0, 1, 2, 3, 2, 1, 0};
    HIDP_DATA list[16];
    ULONG length = 16;
    EXPECT_EQ(HIDP_STATUS_INVALID_REPORT_LENGTH, HidP_GetData(HidP_Input, list, &length, data, report, 6));
    length = 3;
    EXPECT_EQ(HIDP_STATUS_BUFFER_TOO_SMALL, HidP_GetData(HidP_Input, list, &length, data, report, 7));
    EXPECT_EQ(5u, length);  // four values and button 1
    const char otherId[7] = {4, 0, 0, 0, 0, 0, 0};
    length = 16;
    EXPECT_EQ(HIDP_STATUS_REPORT_DOES_NOT_EXIST, HidP_GetData(HidP_Input, list, &length, data, otherId, 7));
    USHORT tooFew = 0;
    HIDP_VALUE_CAPS valueCaps[1];
    EXPECT_EQ(HIDP_STATUS_BUFFER_TOO_SMALL, HidP_GetValueCaps(HidP_Input, valueCaps, &tooFew, data));
    EXPECT_EQ(4, tooFew);
    HidD_FreePreparsedData(data);
    EXPECT_EQ(0u, HidP_MaxDataListLength(HidP_Input, nullptr));
}

// A usage range's ends may carry their page in their high half (four-byte items). The range is
// read within one page: ends on two pages, or a maximum whose usage lies below the minimum's
// although its whole item is larger, are refused instead of giving an inverted index range. The
// range follows 256 buttons, so an end below the other cannot wrap the index count to zero.
TEST(HidParser, UsageRangesAreReadWithinOnePage)
{
    struct Case
    {
        const char* hex;  // the second range's ends, eight one-bit buttons
        bool accepted;
        USHORT page, usageMin, usageMax;
    };
    const Case cases[] = {
        {"0509 1901 2908", true, 9, 1, 8},                  // both ends one byte
        {"0509 1901 2b08000900", true, 9, 1, 8},            // the maximum names the same page
        {"0501 1b01000900 2b08000900", true, 9, 1, 8},      // both ends name page 9 under page 1
        {"0509 19e0 2b15002501", false, 0, 0, 0},           // page 0x125, usage 0x15 below 0xe0
        {"0509 1b01000900 2b08000a00", false, 0, 0, 0},     // two pages
        {"0509 1908 2901", false, 0, 0, 0},                 // maximum below minimum
    };
    for (const Case& c : cases)
    {
        std::string hex = std::string("050109 05a101 0509 1901 2a0001 7501 96000181 02 ") + c.hex + " 7501 9508 8102 c0";
        hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
        std::vector<uint8_t> bytes = FromHex(hex);
        PHIDP_PREPARSED_DATA data = PlatformParseReportDescriptor(bytes.data(), bytes.size());
        if (!c.accepted)
        {
            EXPECT_EQ(nullptr, data) << c.hex;
            if (data != nullptr)
                HidD_FreePreparsedData(data);
            continue;
        }
        ASSERT_NE(nullptr, data) << c.hex;
        EXPECT_EQ(264u, HidP_MaxDataListLength(HidP_Input, data)) << c.hex;
        HIDP_BUTTON_CAPS caps[3];
        USHORT count = 3;
        ASSERT_EQ(HIDP_STATUS_SUCCESS, HidP_GetButtonCaps(HidP_Input, caps, &count, data)) << c.hex;
        ASSERT_EQ(2, count) << c.hex;
        EXPECT_TRUE(caps[1].IsRange) << c.hex;
        EXPECT_EQ(c.page, caps[1].UsagePage) << c.hex;
        EXPECT_EQ(c.usageMin, caps[1].Range.UsageMin) << c.hex;
        EXPECT_EQ(c.usageMax, caps[1].Range.UsageMax) << c.hex;
        EXPECT_EQ(256, caps[1].Range.DataIndexMin) << c.hex;
        EXPECT_EQ(263, caps[1].Range.DataIndexMax) << c.hex;
        HidD_FreePreparsedData(data);
    }
}

namespace
{
const WCHAR kHidWindowClass[] = u"QorvaHidJoystickTest";

LRESULT CALLBACK_HidTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    LRESULT result = HandleInputMessage(window, message, wParam, lParam, handled);
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

std::vector<std::pair<int, std::string> >* gHidLog = nullptr;
void CaptureHidLog(const QorvaStr& message, const QorvaStr&, int mode, bool)
{
    if (gHidLog != nullptr)
        gHidLog->emplace_back(mode, message.c_str());
}

// A folder of fake hidraw nodes: "dev/hidrawN" is a FIFO the test writes reports into (holding
// its write end, so that closing it reads as the device going away), "sys/hidrawN/device" holds the
// report descriptor and the uevent with the device's name.
class FakeHidFolder
{
public:
    explicit FakeHidFolder(const std::string& name)
    {
        root = fs::path(testing::TempDir()) / ("qorva_hid_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "dev");
        fs::create_directories(root / "sys");
    }
    ~FakeHidFolder()
    {
        for (auto& node : writers)
            if (node.second >= 0)
                close(node.second);
        fs::remove_all(root);
    }
    std::string Dev() const { return (root / "dev").string(); }
    std::string Sys() const { return (root / "sys").string(); }
    std::string Path(int n) const { return Dev() + "/hidraw" + std::to_string(n); }

    void Plug(int n, const char* fixture, const std::string& productName)
    {
        const fs::path device = root / "sys" / ("hidraw" + std::to_string(n)) / "device";
        fs::create_directories(device);
        std::vector<uint8_t> descriptor = ReadFixture(fixture);
        std::ofstream(device / "report_descriptor", std::ios::binary).write(reinterpret_cast<const char*>(descriptor.data()),
                                                                            static_cast<std::streamsize>(descriptor.size()));
        std::ofstream(device / "uevent") << "DRIVER=hid-generic\nHID_ID=0003:0000045E:0000028E\nHID_NAME=" << productName << "\n";
        ASSERT_EQ(0, mkfifo(Path(n).c_str(), 0600));
        writers[n] = open(Path(n).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writers[n], 0);
    }
    // Writes one report as the node delivers it (without an id byte for unnumbered reports).
    void Send(int n, const std::string& hex)
    {
        std::vector<uint8_t> bytes = FromHex(hex);
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(writers[n], bytes.data(), bytes.size()));
    }
    // The node goes away: its reader sees the end of the stream, the folder loses the node.
    void Unplug(int n)
    {
        close(writers[n]);
        writers[n] = -1;
        fs::remove(Path(n));
    }
    // The writer goes, the node stays (a read error in the middle of use).
    void BreakStream(int n)
    {
        close(writers[n]);
        writers[n] = -1;
    }

    fs::path root;
    std::map<int, int> writers;
};

class HidJoysticks : public ::testing::Test
{
protected:
    void Start()
    {
        PlatformSetHidFolders(folder.Dev().c_str(), folder.Sys().c_str());
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = CALLBACK_HidTestWindowProc;
        wc.lpszClassName = kHidWindowClass;
        RegisterClassExW(&wc);
        window = CreateWindowExW(0, kHidWindowClass, u"hid", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        input = NewObject<InputManager>();
        input->Reset();
        SetManagerInContext(kInputManager, input);
        gHidLog = &log;
        SetLogMessageListener(CaptureHidLog);
        InitializeInput(window);
        ASSERT_TRUE(IsInputInitialized());
        ActivateInputDevices();
    }
    void TearDown() override
    {
        ShutdownInput();
        SetLogMessageListener(nullptr);
        gHidLog = nullptr;
        if (input != nullptr)
        {
            SetManagerInContext(kInputManager, nullptr);
            DestroySingleObject(input);
        }
        if (window != nullptr)
            DestroyWindow(window);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
        }
        PlatformSetHidFolders(nullptr, nullptr);
    }
    // One player tick: messages (device notifications among them), the back end's update, the
    // frame's end.
    void Frame()
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
        input->InputEndFrame();
        UpdateInputDevices();
    }
    float Axis(int joystick, int axis) const { return input->GetJoystickPosition(joystick, axis); }
    bool Key(const char* name) const { return input->GetKey(StringToKey(name)); }
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const auto& entry : log)
            count += entry.second == text ? 1 : 0;
        return count;
    }
    std::vector<QorvaStr> Names() const
    {
        std::vector<QorvaStr> names;
        GetRawInputBackend()->GetJoystickNames(names);
        return names;
    }

    FakeHidFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    HWND window = nullptr;
    InputManager* input = nullptr;
    std::vector<std::pair<int, std::string> > log;
};
}  // namespace

TEST_F(HidJoysticks, APadsAxesHatAndButtonsReachTheInputManager)
{
    folder.Plug(0, "pad.desc", "Fake Pad");
    Start();
    ASSERT_EQ(1u, GetRawInputBackend()->GetDevices().size());
    const HidJoystickDevice& pad = *GetRawInputBackend()->GetDevices()[0];
    EXPECT_EQ(20u, pad.GetButtonBitCount());
    // Devices found at start-up are opened without a message.
    EXPECT_EQ(0, Count("Joystick connected (\"Fake Pad\")."));

    struct Step
    {
        const char* report;  // X, Y, Rz, hat, buttons (12 bits)
        float x, y, rz, hatX, hatY;
    };
    const Step steps[] = {
        {"0080ff020000", -1.0f, 1.0f / 255.0f, 1.0f, 1.0f, 0.0f},
        {"ff0000070000", 1.0f, -1.0f, -1.0f, -0.70710677f, 0.70710677f},
        {"808080080000", 1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f, 0.0f, 0.0f},  // hat 8: the null state
    };
    for (const Step& step : steps)
    {
        folder.Send(0, step.report);
        Frame();
        EXPECT_FLOAT_EQ(step.x, Axis(1, 0)) << step.report;
        EXPECT_FLOAT_EQ(step.y, Axis(1, 1)) << step.report;
        EXPECT_FLOAT_EQ(step.rz, Axis(1, 2)) << step.report;
        EXPECT_FLOAT_EQ(step.hatX, Axis(1, 3)) << step.report;
        EXPECT_FLOAT_EQ(step.hatY, Axis(1, 4)) << step.report;
    }
    // Buttons 0 and 11 pressed: the generic and the joystick's own codes, with their edges.
    folder.Send(0, "808080080108");
    Frame();
    EXPECT_TRUE(Key("joystick 1 button 0"));
    EXPECT_TRUE(Key("joystick button 0"));
    EXPECT_TRUE(Key("joystick 1 button 11"));
    EXPECT_TRUE(input->GetKeyDown(StringToKey("joystick button 11")));
    EXPECT_FALSE(Key("joystick 1 button 1"));
    folder.Send(0, "808080080008");
    Frame();
    EXPECT_FALSE(Key("joystick 1 button 0"));
    EXPECT_TRUE(Key("joystick 1 button 11"));
    EXPECT_TRUE(input->GetKeyUp(StringToKey("joystick button 0")));
    // Several reports in one frame: all are read, the last one's values stay.
    folder.Send(0, "000000080000");
    folder.Send(0, "ff8000020000");
    Frame();
    EXPECT_FLOAT_EQ(1.0f, Axis(1, 0));
    EXPECT_FLOAT_EQ(1.0f, Axis(1, 3));
    EXPECT_FALSE(Key("joystick 1 button 11"));
    EXPECT_EQ((std::vector<QorvaStr>{"Fake Pad"}), Names());
}

TEST_F(HidJoysticks, SignedRangesTwoHatsAThirdSliderAndTheSimulationPage)
{
    folder.Plug(0, "twohats.desc", "Two Hats");
    folder.Plug(1, "stick.desc", "Flight Stick");
    folder.Plug(2, "zerorange.desc", "Zero Range");
    Start();
    ASSERT_EQ(3u, GetRawInputBackend()->GetDevices().size());
    // X over -127..127 is taken over 0..127 from its raw bits: raw 0 gives -1, raw 127 gives 1; the
    // sliders are axes 1 and 2, the dial (a third slider) is ignored; the hats drive 3-4 and 5-6.
    folder.Send(0, "0100ffff808209");
    folder.Send(1, "02ff03000002");
    folder.Send(2, "40ff01");
    Frame();
    EXPECT_FLOAT_EQ(-1.0f, Axis(1, 0));
    EXPECT_FLOAT_EQ(1.0f, Axis(1, 1));
    EXPECT_FLOAT_EQ(1.0f, Axis(1, 2));
    EXPECT_FLOAT_EQ(1.0f, Axis(1, 3));   // first hat 2: right
    EXPECT_FLOAT_EQ(0.0f, Axis(1, 4));
    EXPECT_FLOAT_EQ(0.0f, Axis(1, 5));   // second hat 8: centred
    EXPECT_FLOAT_EQ(0.0f, Axis(1, 6));
    EXPECT_FLOAT_EQ(0.0f, Axis(1, 7));   // nothing drives axis 7
    EXPECT_TRUE(Key("joystick 1 button 0"));
    EXPECT_TRUE(Key("joystick 1 button 3"));
    folder.Send(0, "017f0000000000");
    Frame();
    EXPECT_FLOAT_EQ(1.0f, Axis(1, 0));
    // Rudder sorts with the axes (axis 0), throttle with the sliders (axis 1).
    EXPECT_FLOAT_EQ(-1.0f, Axis(2, 0));
    EXPECT_FLOAT_EQ(1.0f, Axis(2, 1));
    EXPECT_TRUE(Key("joystick 2 button 1"));
    // A value with a zero range is not an axis: X is read, Y (0..0) never divides by zero.
    EXPECT_NEAR(-0.4980392f, Axis(3, 0), 1e-6f);
    EXPECT_FLOAT_EQ(0.0f, Axis(3, 1));
    EXPECT_TRUE(Key("joystick 3 button 0"));
}

TEST_F(HidJoysticks, PlugUnplugAndReplugKeepTheJoysticksNumber)
{
    folder.Plug(0, "pad.desc", "First Pad");
    folder.Plug(3, "consumer.desc", "Media Keys");
    Start();
    // The consumer-control collection is skipped without a word.
    ASSERT_EQ(1u, GetRawInputBackend()->GetDevices().size());
    folder.Send(0, "ff8080080100");
    Frame();
    EXPECT_TRUE(Key("joystick 1 button 0"));

    // A second pad arrives while the game runs.
    folder.Plug(1, "pad.desc", "Second Pad");
    Frame();
    EXPECT_EQ(1, Count("Joystick connected (\"Second Pad\")."));
    EXPECT_EQ((std::vector<QorvaStr>{"First Pad", "Second Pad"}), Names());
    folder.Send(1, "0080ff080000");
    Frame();
    EXPECT_FLOAT_EQ(-1.0f, Axis(2, 0));

    // The first pad goes with its button held: the key stays down and the axis at its last value,
    // its name slot is empty.
    folder.Unplug(0);
    Frame();
    EXPECT_EQ(1, Count("Joystick disconnected (\"First Pad\")."));
    EXPECT_EQ((std::vector<QorvaStr>{"", "Second Pad"}), Names());
    EXPECT_TRUE(Key("joystick 1 button 0"));
    EXPECT_FLOAT_EQ(1.0f, Axis(1, 0));

    // Back in the same port: reconnected, joystick 1 again, with a fresh record.
    folder.Plug(0, "pad.desc", "First Pad");
    Frame();
    EXPECT_EQ(1, Count("Joystick reconnected (\"First Pad\")."));
    EXPECT_EQ(1, Count("Joystick disconnected (\"First Pad\")."));
    EXPECT_EQ((std::vector<QorvaStr>{"First Pad", "Second Pad"}), Names());
    EXPECT_FLOAT_EQ(0.0f, Axis(1, 0));
    folder.Send(0, "0000ff080000");
    Frame();
    EXPECT_FLOAT_EQ(-1.0f, Axis(1, 0));

    // A third, different pad takes the next number even though one was unplugged on the way.
    folder.Plug(2, "pad.desc", "Third Pad");
    Frame();
    EXPECT_EQ((std::vector<QorvaStr>{"First Pad", "Second Pad", "Third Pad"}), Names());

    // A read error in the middle of use (the stream ends while the node stays) closes the device.
    folder.BreakStream(1);
    Frame();
    EXPECT_EQ(1, Count("Joystick disconnected (\"Second Pad\")."));
    EXPECT_EQ((std::vector<QorvaStr>{"First Pad", "", "Third Pad"}), Names());
    // A non-controller arriving later is skipped silently as well.
    folder.Plug(4, "consumer.desc", "More Media Keys");
    Frame();
    EXPECT_EQ(3u, GetRawInputBackend()->GetDevices().size());
    for (const auto& entry : log)
        EXPECT_EQ(std::string::npos, entry.second.find("Media Keys")) << entry.second;
    for (const auto& entry : log)
        EXPECT_EQ(std::string::npos, entry.second.find("<RI")) << entry.second;
}

// The player registers its window for device changes again as it connects input (once for the
// window, once more for the screen mode): a pad that arrived before that and was not pumped yet is
// still announced afterwards.
TEST_F(HidJoysticks, APadArrivingBeforeTheRegistrationIsRenewedIsStillAnnounced)
{
    folder.Plug(0, "pad.desc", "First Pad");
    Start();
    folder.Plug(1, "pad.desc", "Second Pad");
    RegisterInputDeviceNotification(window);
    Frame();
    EXPECT_EQ(1, Count("Joystick connected (\"Second Pad\")."));
    EXPECT_EQ((std::vector<QorvaStr>{"First Pad", "Second Pad"}), Names());
}

// A node the player's user may not open is passed over without a word, at start-up and when it
// arrives later. Runs in a child process as the unprivileged user "nobody" when the tests run as
// root (root opens any node whatever its mode); the child reports the first difference it finds.
TEST_F(HidJoysticks, NodesTheUserMayNotOpenAreSkippedSilently)
{
    folder.Plug(0, "pad.desc", "Open Pad");
    folder.Plug(1, "pad.desc", "Locked Pad");
    ASSERT_EQ(0, chmod(folder.Path(0).c_str(), 0666));
    ASSERT_EQ(0, chmod(folder.Path(1).c_str(), 0000));
    ASSERT_EQ(0, chmod(folder.Dev().c_str(), 0777));
    ASSERT_EQ(0, chmod(folder.Sys().c_str(), 0777));
    ASSERT_EQ(0, chmod(folder.root.c_str(), 0777));

    int report[2];
    ASSERT_EQ(0, pipe(report));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(report[0]);
        std::string failure;
        const auto check = [&](bool ok, const std::string& what) {
            if (!ok && failure.empty())
                failure = what;
        };
        const uid_t nobody = 65534;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            failure = "could not become the unprivileged user";
        if (failure.empty())
        {
            Start();
            check(IsInputInitialized(), "input did not start");
            check(GetRawInputBackend()->GetDevices().size() == 1, "the locked node was taken at start-up");
            check(Names() == std::vector<QorvaStr>{"Open Pad"}, "names at start-up");
            folder.Send(0, "ff8080080100");
            Frame();
            check(Key("joystick 1 button 0"), "the open pad's button did not arrive");

            // A locked node arriving while the game runs is passed over as well.
            folder.Plug(2, "pad.desc", "Late Locked Pad");
            chmod(folder.Path(2).c_str(), 0000);
            Frame();
            Frame();
            check(GetRawInputBackend()->GetDevices().size() == 1, "the late locked node was taken");
            check(Names() == std::vector<QorvaStr>{"Open Pad"}, "names after the late node");
            for (const auto& entry : log)
                check(entry.second.find("Locked") == std::string::npos && entry.second.find("denied") == std::string::npos &&
                          entry.second.find("hidraw1") == std::string::npos && entry.second.find("hidraw2") == std::string::npos,
                      "logged: " + entry.second);
            // Given its permissions later (as udev does just after a node appears), it arrives then.
            chmod(folder.Path(2).c_str(), 0666);
            Frame();
            Frame();
            check(GetRawInputBackend()->GetDevices().size() == 2, "the late node was not taken once it could be read");
            check(Names() == std::vector<QorvaStr>{"Open Pad", "Late Locked Pad"}, "names once the late node can be read");
            check(Count("Joystick connected (\"Late Locked Pad\").") == 1, "the late node's arrival was not logged once");
            // A change of permissions of a node in use is no arrival.
            chmod(folder.Path(0).c_str(), 0644);
            Frame();
            check(Count("Joystick reconnected (\"Open Pad\").") == 0, "a permission change reconnected the open pad");
            ShutdownInput();
        }
        const ssize_t written = write(report[1], failure.data(), failure.size());
        (void)written;
        _exit(failure.empty() ? 0 : 1);
    }
    close(report[1]);
    std::string failure;
    char buffer[256];
    for (ssize_t n; (n = read(report[0], buffer, sizeof(buffer))) > 0;)
        failure.append(buffer, size_t(n));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal";
    EXPECT_EQ(0, WEXITSTATUS(status)) << failure;
    EXPECT_EQ("", failure);
}

TEST_F(HidJoysticks, TheTwelfthJoysticksButtonsHaveNoOwnCodeAndHoldNoKey)
{
    for (int n = 0; n < 12; ++n)
        folder.Plug(n, "pad.desc", "Pad " + std::to_string(n + 1));
    Start();
    ASSERT_EQ(12u, GetRawInputBackend()->GetDevices().size());
    EXPECT_EQ(0, GetRawInputBackend()->GetDevices()[11]->GetState()->ownButtons[0]);
    folder.Send(11, "808080080100");
    Frame();
    EXPECT_TRUE(Key("joystick button 0"));
    EXPECT_FALSE(input->GetKey(0));
    folder.Send(11, "808080080000");
    Frame();
    Frame();
    EXPECT_FALSE(Key("joystick button 0"));
    EXPECT_FALSE(input->GetAnyKey());
    // Deactivation releases everything of every joystick.
    folder.Send(0, "ff8080080100");
    Frame();
    EXPECT_TRUE(Key("joystick 1 button 0"));
    DeactivateInputDevices();
    input->InputEndFrame();
    EXPECT_FALSE(Key("joystick 1 button 0"));
    EXPECT_FLOAT_EQ(0.0f, Axis(1, 0));
    EXPECT_FALSE(input->GetAnyKey());
}

namespace
{
int gFakeLeftTrigger = 0;
int gFakeXInputQueries = 0;
DWORD FakeXInputGetState(DWORD slot, XINPUT_STATE* state)
{
    ++gFakeXInputQueries;
    if (slot > 1)
        return ERROR_DEVICE_NOT_CONNECTED;
    std::memset(state, 0, sizeof(*state));
    state->Gamepad.bLeftTrigger = static_cast<BYTE>(slot == 0 ? gFakeLeftTrigger : 0);
    state->Gamepad.bRightTrigger = static_cast<BYTE>(slot == 0 ? 51 : 255);
    return ERROR_SUCCESS;
}
}  // namespace

TEST(XInputPads, WithoutTheLibraryBothLinesPrintAndNoSlotIsFound)
{
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadXInput());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("XInput1_3.dll not found. Trying XInput9_1_0.dll instead...\n")) << out;
    EXPECT_NE(std::string::npos, out.find("XInput9_1_0.dll not found either. XInput-based controllers will not have full functionality.\n"))
        << out;
    unsigned slot = 9;
    EXPECT_FALSE(FindFreeXInputSlot(0, slot));
    XINPUT_STATE state{};
    EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED), XInputGetStateSafe(0, &state));
    EXPECT_TRUE(IsXInputDevicePath(u"\\\\?\\HID#VID_045E&PID_028E&IG_00#7&1"));
    EXPECT_TRUE(IsXInputDevicePath(u"\\\\?\\hid#vid_045e&pid_028e&ig_01"));
    EXPECT_FALSE(IsXInputDevicePath(u"\\\\?\\HID#VID_045E&PID_028E&Ig_00"));
    EXPECT_FALSE(IsXInputDevicePath(u"/dev/hidraw0"));
}

TEST_F(HidJoysticks, XInputPadsReadTheirTriggersFromTheSecondLibrary)
{
    static const BuiltinExport exports[] = {
        {"XInputGetState", AsBuiltinExport(&FakeXInputGetState)}};
    RegisterBuiltinModule("xinput9_1_0.dll", exports, 1);
    // XInput interfaces carry "IG_" in their device paths; the fake folder's path carries it too.
    const fs::path plain = folder.root;
    folder.root = folder.root / "pad_IG_00";
    fs::remove_all(plain);
    fs::create_directories(folder.root / "dev");
    fs::create_directories(folder.root / "sys");
    folder.Plug(0, "pad.desc", "XInput Pad");
    folder.Plug(1, "pad.desc", "XInput Pad 2");
    testing::internal::CaptureStdout();
    Start();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("XInput1_3.dll not found. Trying XInput9_1_0.dll instead...\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("not found either")) << out;
    const auto& devices = GetRawInputBackend()->GetDevices();
    ASSERT_EQ(2u, devices.size());
    // The first pad opened takes slot 0, the second slot 1.
    EXPECT_TRUE(devices[0]->GetState()->readsXInputTriggers);
    EXPECT_EQ(0u, devices[0]->GetState()->xinputSlot);
    EXPECT_EQ(1u, devices[1]->GetState()->xinputSlot);
    gFakeLeftTrigger = 255;
    folder.Send(0, "808080080000");
    folder.Send(1, "808080080000");
    Frame();
    EXPECT_FLOAT_EQ(1.0f, Axis(1, 8));
    EXPECT_FLOAT_EQ(0.2f, Axis(1, 9));
    EXPECT_FLOAT_EQ(0.0f, Axis(2, 8));
    EXPECT_FLOAT_EQ(1.0f, Axis(2, 9));
    gFakeLeftTrigger = 0;
    folder.Send(0, "808080080000");
    Frame();
    EXPECT_FLOAT_EQ(0.0f, Axis(1, 8));
    // Unplugged, its slot counts as free again: replugged, it takes slot 0 once more.
    folder.Unplug(0);
    Frame();
    folder.Plug(0, "pad.desc", "XInput Pad");
    Frame();
    EXPECT_EQ(0u, devices[0]->GetState()->xinputSlot);
    EXPECT_TRUE(devices[0]->GetState()->readsXInputTriggers);
    ShutdownInput();  // frees the library before its stand-in goes
    RegisterBuiltinModule("xinput9_1_0.dll", nullptr, 0);
    fs::remove_all(plain);
}
