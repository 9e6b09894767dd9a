// The input manager: key names against an independently written table (Data/make_key_names.py),
// the axes against an independent single-precision model (Data/input_axis_model.py), the stored
// "m_Axes" against bytes encoded by hand (Data/make_input_golden.py), the frame rules of the key
// state and the state record, including damaged records.

#include "TimeTestSupport.h"

#include "Input/InputManager.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TypeTree.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The path starts at QORVA_SOURCE_DIR, so the data files are found whatever the working directory
// of the test run is.
std::string DataPath(const char* name) { return std::string(QORVA_SOURCE_DIR) + "/Runtime/Input/Tests/Data/" + name; }

// Owns one manager for the length of a scope. The Reset in the constructor loads the default axes,
// which is why tests can use "Jump" or "Horizontal" without any setup and why an untouched manager
// counts 18 axes. The destructor destroys the manager, so pass this wrapper by reference and don't
// keep the raw pointer past the scope.
struct ScopedInputManager
{
    InputManager* manager;
    ScopedInputManager() : manager(NewObject<InputManager>()) { manager->Reset(); }
    ~ScopedInputManager() { DestroySingleObject(manager); }
    InputManager* operator->() { return manager; }
    InputManager& operator*() { return *manager; }
};

// Comparing bit patterns is stricter than comparing floats: 0.0f and -0.0f differ here although ==
// calls them equal, and a result one rounding step away is a mismatch.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Empty fields between separators are kept, but a separator at the very end adds no field: "a,,b"
// gives three parts, "a," gives one and an empty line gives none. Rows of the model therefore need
// text in their last column.
std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(line);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

// A file that can't be opened gives an empty array and not an error, so callers have to check for
// that or compare against data that isn't empty.
dynamic_array<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The stream buffer iterators copy raw bytes without skipping whitespace. The extra
    // parentheses around the first argument keep the line from being parsed as a function
    // declaration.
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.begin(), data.end());
    return bytes;
}

// The copy into a std::vector lets googletest compare two buffers and print their contents on a
// mismatch.
std::vector<uint8_t> Plain(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// Runs a transfer callback against a fresh writer and returns the bytes it produced. Writer has to
// be named by the caller, while the callback type is deduced. A failed write marks the test as
// failed but still returns what was written.
template<class Writer, class Write>
dynamic_array<uint8_t> WriteWith(Write write)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    Writer writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    write(writer);
    // The writer caches its output, so it must be finished before the buffer is returned;
    // otherwise the end of the data could be missing.
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return bytes;
}

// Counterpart of WriteWith. The result of EndRead is handed back so that a test can compare it
// with the buffer size and so prove that the reader consumed the whole record, neither stopping
// early nor running past the end.
template<class Reader, class Read>
size_t ReadWith(const dynamic_array<uint8_t>& bytes, Read read)
{
    MemoryStreamReader provider(bytes);
    Reader reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    read(reader);
    return reader.GetCachedReader().EndRead();
}

// Appends little-endian 32-bit words.
void PutWord(dynamic_array<uint8_t>& bytes, uint32_t word)
{
    // The lowest byte goes first: 570 is 0x23A and is appended as 3A 02 00 00.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
}
}  // namespace

TEST(InputKeyCodes, EveryNameRoundTripsAgainstTheIndependentTable)
{
    std::ifstream in(DataPath("key_names.txt"));
    int rows = 0;
    // The row counter advances once per line read, so inside the body it equals the zero-based row
    // number. If the file can't be opened the loop doesn't run, and the count check at the end
    // fails.
    for (std::string line; std::getline(in, line); ++rows)
    {
        const size_t tab = line.find('\t');
        ASSERT_NE(std::string::npos, tab) << line;
        const int code = std::atoi(line.substr(0, tab).c_str());
        const std::string name = line.substr(tab + 1);
        // Row n must describe code n, so the table can't skip, repeat or reorder a code. Codes
        // without a name still need their row, with nothing after the tab.
        ASSERT_EQ(rows, code);
        EXPECT_EQ(name, KeyToString(code).c_str()) << code;
        // Unnamed codes can't make the way back, because the empty string maps to key 0.
        if (!name.empty())
        {
            EXPECT_EQ(code, StringToKey(name.c_str())) << name;
        }
    }
    EXPECT_EQ(int(kKeyCodeCount), rows);
}

// Joystick buttons start at 330 and take 20 codes per joystick, with joystick 0 standing for any
// of them. Joystick 2, button 5 is 330 + 2 * 20 + 5 = 375, and the last one, joystick 11, button
// 19, is 569. That makes 570 the first code out of range. Failed lookups give 0 or an empty name.
TEST(InputKeyCodes, LookupsAreExactAndOutOfRangeCodesAreUnnamed)
{
    EXPECT_EQ(304, StringToKey("left shift"));
    EXPECT_EQ(0, StringToKey("Left Shift"));
    EXPECT_EQ(0, StringToKey(""));
    EXPECT_EQ(0, StringToKey("no such key"));
    EXPECT_EQ(0, StringToKey(static_cast<const char*>(nullptr)));
    // 37 lies inside the range but has no name; the two codes after it lie outside the range.
    EXPECT_EQ("", KeyToString(37));
    EXPECT_EQ("", KeyToString(570));
    EXPECT_EQ("", KeyToString(-1));
    EXPECT_EQ("joystick 1 button 0", KeyToString(350));
    EXPECT_EQ("joystick 11 button 19", KeyToString(569));
    EXPECT_EQ(333, JoystickButtonToKey(0, 3));
    EXPECT_EQ(375, JoystickButtonToKey(2, 5));
    // Both places are one past the end: buttons run from 0 to 19 and joysticks from 0 to 11.
    // Without the check, button 20 of joystick 0 would turn into button 0 of joystick 1.
    EXPECT_EQ(0, JoystickButtonToKey(0, 20));
    EXPECT_EQ(0, JoystickButtonToKey(12, 0));
}

TEST(InputKeyState, EdgesLastOneFrameAndHeldKeysStay)
{
    ScopedInputManager input;
    const int a = 97;
    // Down, up and down again within one frame must leave both edges set, with the key held. A
    // later change in the same frame doesn't cancel an earlier edge.
    input->SetKeyState(a, true);
    input->SetKeyState(a, false);
    input->SetKeyState(a, true);
    EXPECT_TRUE(input->GetKey(a));
    EXPECT_TRUE(input->GetKeyDown(a));
    EXPECT_TRUE(input->GetKeyUp(a));
    // Ending the frame clears the two edge sets and leaves the held set alone.
    input->InputEndFrame();
    EXPECT_TRUE(input->GetKey(a));
    EXPECT_FALSE(input->GetKeyDown(a));
    EXPECT_FALSE(input->GetKeyUp(a));
    EXPECT_TRUE(input->GetAnyKey());
    EXPECT_FALSE(input->GetAnyKeyDown());
    // A repeated press of a held key is no new edge.
    input->SetKeyState(a, true);
    EXPECT_FALSE(input->GetKeyDown(a));
    EXPECT_FALSE(input->GetKey(570));
    EXPECT_FALSE(input->GetKey(-1));

    // A press and a release between two frames reads as held, down and up once.
    input->SetKeyState(32, true);
    input->SetKeyState(32, false);
    EXPECT_TRUE(input->GetButton("Jump"));
    EXPECT_TRUE(input->GetButtonDown("Jump"));
    EXPECT_TRUE(input->GetButtonUp("Jump"));
    input->InputEndFrame();
    // The release had already arrived, so the press lasts just for the frame it happened in.
    // Reporting it as held until then keeps a quick tap from being lost to code that polls once
    // per frame.
    EXPECT_FALSE(input->GetButton("Jump"));

    // Key 97 is still held from the first part of the test, so this shows that the reset drops
    // held keys too.
    input->ResetInputAxes();
    EXPECT_FALSE(input->GetAnyKey());
}

TEST(InputKeyState, FirstKeyDownSkipsTheAnyJoystickButtons)
{
    ScopedInputManager input;
    int key = -1;
    EXPECT_FALSE(input->GetFirstKeyDown(key));
    // 334 is button 4 of any joystick and 354 is the same button on joystick 1. Codes 330 to 349
    // are passed over, so a caller learns which joystick was used.
    input->SetKeyState(334, true);
    EXPECT_FALSE(input->GetFirstKeyDown(key));
    input->SetKeyState(354, true);
    ASSERT_TRUE(input->GetFirstKeyDown(key));
    EXPECT_EQ(354, key);
    // First means the lowest code, not the earliest press: 323 is pressed last and still wins over
    // 354.
    input->SetKeyState(323, true);
    ASSERT_TRUE(input->GetFirstKeyDown(key));
    EXPECT_EQ(323, key);
}

// Each output row of the model is one frame, with seven tab-separated columns: scenario, delta
// time, held keys, joystick position, axis name, expected value and expected raw value. A "-"
// stands for no keys or no joystick change.
TEST(InputAxes, AgreeWithTheIndependentModel)
{
    // The process id keeps test processes that run at the same time from overwriting each other's
    // output.
    const std::filesystem::path out =
        std::filesystem::path(testing::TempDir()) / ("qorva_input_model_" + std::to_string(getpid()) + ".txt");
    const std::string command =
        std::string(QORVA_PYTHON3) + " " + DataPath("input_axis_model.py") + " > " + out.string();
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::filesystem::remove(out);
    // Without this check a model that printed nothing would let the test pass with no comparison
    // made.
    ASSERT_GT(lines.size(), 20u);

    InputManager* input = nullptr;
    std::string scenario;
    std::vector<int> held;
    for (const std::string& line : lines)
    {
        const std::vector<std::string> f = Split(line, '\t');
        ASSERT_EQ(7u, f.size()) << line;
        // A change of scenario name starts a fresh manager. Within a scenario the axis values
        // carry over from row to row, so its rows have to be adjacent and in frame order.
        if (f[0] != scenario)
        {
            if (input)
                DestroySingleObject(input);
            input = NewObject<InputManager>();
            input->Reset();
            scenario = f[0];
            held.clear();
        }
        SCOPED_TRACE(line);
        std::vector<int> now;
        if (f[2] != "-")
            for (const std::string& key : Split(f[2], ','))
                now.push_back(std::atoi(key.c_str()));
        // The keys of the previous row are released before the new ones are pressed. The other
        // order would let go of a key that is listed in both rows.
        for (int key : held)
            input->SetKeyState(key, false);
        for (int key : now)
            input->SetKeyState(key, true);
        held = now;
        if (f[3] != "-")
        {
            const std::vector<std::string> j = Split(f[3], ',');
            input->SetJoystickPosition(std::atoi(j[0].c_str()), std::atoi(j[1].c_str()), std::strtof(j[2].c_str(), nullptr));
        }
        // Keys and joystick must be set before this call, since it computes the axis values from
        // them, and the values are read before the frame ends.
        input->ProcessInput(std::strtof(f[1].c_str(), nullptr));
        const QorvaStr name(f[4].c_str());
        // strtof rounds the printed number straight to single precision, and the comparison is by
        // bits. The model has to print enough digits to identify one float.
        EXPECT_EQ(Bits(std::strtof(f[5].c_str(), nullptr)), Bits(input->GetAxis(name))) << input->GetAxis(name);
        EXPECT_EQ(Bits(std::strtof(f[6].c_str(), nullptr)), Bits(input->GetAxisRaw(name))) << input->GetAxisRaw(name);
        input->InputEndFrame();
    }
    if (input)
        DestroySingleObject(input);
}

TEST(InputAxes, ProcessInputUsesTheTimeManagersDeltaTime)
{
    // The clock is installed outside the inner block and removed after it, so the time manager
    // never outlives the clock it reads.
    ScriptedClock::Install(1.0);
    {
        ScopedTimeManager time;
        SetManagerInContext(kTimeManager, time.manager);
        for (int i = 0; i < 3; ++i)
        {
            ScriptedClock::now += 0.05;
            time->Update();
        }
        const float dt = time->GetDeltaTime();
        ASSERT_GT(dt, 0.0f);
        ScopedInputManager input;
        input->SetKeyState(275, true);
        input->ProcessInput();
        // The axis starts at 0 and moves by 3 per second towards the held key, so a delta of 0.05
        // gives 0.15. The sum uses the same float steps as the axis, which allows an exact
        // comparison.
        const float expected = 0.0f + dt * 3.0f;
        EXPECT_EQ(expected, input->GetAxis("Horizontal"));
        // Without a time manager no time passes.
        SetManagerInContext(kTimeManager, nullptr);
        // The right key is still held, so a delta above zero would push the axis further. An
        // unchanged value shows that the delta was taken as 0.
        input->ProcessInput();
        EXPECT_EQ(expected, input->GetAxis("Horizontal"));
    }
    ScriptedClock::Uninstall();
}

TEST(InputAxes, ButtonsAndQueriesFollowTheAxisKinds)
{
    ScopedInputManager input;
    input->SetKeyState(323, true);  // mouse 0
    EXPECT_TRUE(input->GetButtonDown("Fire1"));
    // "Mouse X" exists but is a movement axis, so it doesn't act as a button. The next two lines
    // cover a name with the wrong case and a name that no axis has.
    EXPECT_FALSE(input->GetButtonDown("Mouse X"));
    EXPECT_FALSE(input->GetButton("fire1"));
    EXPECT_EQ(0.0f, input->GetAxis("Unknown"));

    // The mouse axes read the frame's delta unclamped; the scroll wheel reads the vertical scroll.
    input->SetMouseDelta(InputManager::kMouseAxisX, 20.0f);
    input->SetMouseDelta(InputManager::kMouseScrollY, -1.0f);
    input->ProcessInput(0.1f);
    EXPECT_FLOAT_EQ(2.0f, input->GetAxis("Mouse X"));
    EXPECT_FLOAT_EQ(-0.1f, input->GetAxis("Mouse ScrollWheel"));
    // The mouse delta belongs to one frame. If it weren't cleared here, the axis would go on
    // reporting movement after the mouse had stopped.
    input->InputEndFrame();
    input->ProcessInput(0.1f);
    EXPECT_EQ(0.0f, input->GetAxis("Mouse X"));

    // Out-of-range joystick places read 0 and ignore writes.
    input->SetJoystickPosition(-1, 0, 1.0f);
    // 28 is one past the last joystick axis, 27; joystick 12 below is likewise one past the last
    // joystick.
    input->SetJoystickPosition(0, 28, 1.0f);
    EXPECT_EQ(0.0f, input->GetJoystickPosition(-1, 0));
    EXPECT_EQ(0.0f, input->GetJoystickPosition(0, -1));
    EXPECT_EQ(0.0f, input->GetJoystickPosition(12, 0));

    // Reset zeroes the values, not the raw values.
    input->SetKeyState(275, true);
    input->ProcessInput(0.1f);
    input->ResetInputAxes();
    EXPECT_EQ(0.0f, input->GetAxis("Horizontal"));
    EXPECT_EQ(1.0f, input->GetAxisRaw("Horizontal"));
}

// A dead zone of 1 or more leaves no width to scale into: a full deflection reads as full, never
// as the division by zero the plain formula gives.
TEST(InputAxes, AJoystickWithTheWholeRangeDeadReadsFullNotNaN)
{
    ScopedInputManager input;
    InputAxis axis("Throttle");
    axis.MakeJoystickAxis(2);
    axis.dead = 1.0f;
    input->GetAxes().push_back(axis);
    // Pairs of stick position and expected axis value. With a dead zone of 1, a position of 0.5 is
    // swallowed, exactly 1 already counts as full, and 3 is limited to 1.
    const float cases[][2] = {{1.0f, 1.0f}, {-1.0f, -1.0f}, {0.5f, 0.0f}, {3.0f, 1.0f}};
    for (const auto& c : cases)
    {
        // The position is set on joystick 4 although the axis names no joystick, so an axis left
        // at its default listens to all of them.
        input->SetJoystickPosition(4, 2, c[0]);
        input->ProcessInput(0.1f);
        EXPECT_EQ(c[1], input->GetAxis("Throttle")) << c[0];
    }
    InputAxis wider("Wider");
    wider.MakeJoystickAxis(2);
    wider.dead = 1.5f;
    wider.sensitivity = 2.0f;
    input->GetAxes().push_back(wider);
    // Sensitivity is applied before the dead zone: 0.75 * 2 = 1.5 just reaches the dead zone of
    // 1.5 and reads full. The bare 0.75 would have read 0.
    input->SetJoystickPosition(4, 2, 0.75f);
    input->ProcessInput(0.1f);
    EXPECT_EQ(1.0f, input->GetAxis("Wider"));
}

// A suffix appears where one name has to serve both directions. The positive side gets "(+)" once
// a negative button exists, and the negative side gets "(-)" until it has a descriptive name of
// its own.
TEST(InputAxes, DescriptiveNames)
{
    InputAxis axis("Horizontal");
    EXPECT_EQ("Horizontal", axis.GetDescriptiveName(false));
    EXPECT_EQ("Horizontal (-)", axis.GetDescriptiveName(true));
    axis.negativeButton = 276;
    EXPECT_EQ("Horizontal (+)", axis.GetDescriptiveName(false));
    axis.descriptiveName = "Right";
    EXPECT_EQ("Right (+)", axis.GetDescriptiveName(false));
    EXPECT_EQ("Right (-)", axis.GetDescriptiveName(true));
    axis.descriptiveNegativeName = "Left";
    EXPECT_EQ("Right", axis.GetDescriptiveName(false));
    EXPECT_EQ("Left", axis.GetDescriptiveName(true));
}

TEST(InputSerialization, DefaultAxesEqualTheHandEncodedBytes)
{
    const dynamic_array<uint8_t> golden = ReadFileBytes(DataPath("input_axes_le.bin"));
    // Stops here if the golden file is missing, so that the comparisons below don't run against an
    // empty buffer.
    ASSERT_FALSE(golden.empty());
    ScopedInputManager input;
    EXPECT_EQ(Plain(golden), Plain(WriteWith<StreamedBinaryWrite<false> >(
                                 [&](StreamedBinaryWrite<false>& w) { input->VirtualRedirectTransfer(w); })));

    // Reading them back into a manager with other axes gives the defaults, names and hashes.
    ScopedInputManager other;
    // Starting from a single foreign axis shows that reading replaces the list and doesn't append
    // to it.
    other->GetAxes().assign(1, InputAxis("Other"));
    EXPECT_EQ(golden.size(), ReadWith<StreamedBinaryRead<false> >(
                                 golden, [&](StreamedBinaryRead<false>& r) { other->VirtualRedirectTransfer(r); }));
    ASSERT_EQ(18u, other->GetAxes().size());
    EXPECT_EQ("Cancel", other->GetAxes()[17].GetName());
    EXPECT_EQ(331, other->GetAxes()[17].altPositiveButton);  // "joystick button 1"
    other->SetKeyState(275, true);
    // Looking the axis up by name after a read works only if the lookup data was rebuilt from the
    // stored names. The value is 0.1 seconds * 3 per second = 0.3.
    other->ProcessInput(0.1f);
    EXPECT_FLOAT_EQ(0.3f, other->GetAxis("Horizontal"));
}

// Buttons are stored by key name and not by number. 600 is out of range and 37 has no name, so
// both are written as an empty string, which reads back as 0. 97 has a name and survives.
TEST(InputSerialization, AKeyCodeWithoutANameIsStoredEmptyAndReadsAsNoKey)
{
    ScopedInputManager input;
    InputAxis axis("Odd");
    axis.positiveButton = 600;
    axis.negativeButton = 37;  // a code without a name
    axis.altPositiveButton = 97;
    input->GetAxes().assign(1, axis);
    const dynamic_array<uint8_t> bytes = WriteWith<StreamedBinaryWrite<false> >(
        [&](StreamedBinaryWrite<false>& w) { input->VirtualRedirectTransfer(w); });
    ScopedInputManager read;
    ReadWith<StreamedBinaryRead<false> >(bytes, [&](StreamedBinaryRead<false>& r) { read->VirtualRedirectTransfer(r); });
    ASSERT_EQ(1u, read->GetAxes().size());
    EXPECT_EQ(0, read->GetAxes()[0].positiveButton);
    EXPECT_EQ(0, read->GetAxes()[0].negativeButton);
    EXPECT_EQ(97, read->GetAxes()[0].altPositiveButton);
}

TEST(InputSerialization, TheStateRecordCarriesTheFrameToAnotherManager)
{
    ScopedInputManager source;
    // Three axes instead of the target's 18, so the check of the count shows that the list came
    // from the record.
    source->GetAxes().resize(3);
    source->SetKeyState(97, true);
    // 569 is the last key code, and joystick 11 with axis 27 is the last cell of the joystick
    // table, so a loop that stops one short would show up here.
    source->SetKeyState(569, true);
    source->SetKeyState(98, true);
    // Key 98 goes down and up in this frame, so its up edge reaches the target only if the edge
    // sets are stored along with the held set.
    source->SetKeyState(98, false);
    source->SetJoystickPosition(11, 27, -0.25f);
    source->SetMouseDelta(InputManager::kMouseScrollX, 2.0f);
    source->SetMousePosition(Vector2f(10.0f, 20.0f));
    const dynamic_array<uint8_t> record = WriteWith<StreamedBinaryWrite<false> >(
        [&](StreamedBinaryWrite<false>& w) { source->VirtualTransferState(w); });

    ScopedInputManager target;
    EXPECT_EQ(record.size(), ReadWith<StreamedBinaryRead<false> >(
                                 record, [&](StreamedBinaryRead<false>& r) { target->VirtualTransferState(r); }));
    EXPECT_EQ(3u, target->GetAxes().size());
    EXPECT_TRUE(target->GetKey(97));
    EXPECT_TRUE(target->GetKey(569));
    EXPECT_TRUE(target->GetKeyUp(98));
    EXPECT_FALSE(target->GetKey(99));
    EXPECT_EQ(-0.25f, target->GetJoystickPosition(11, 27));
    EXPECT_EQ(2.0f, target->GetMouseDelta(InputManager::kMouseScrollX));
    EXPECT_EQ(20.0f, target->GetMousePosition().y);
    // Writing the target out again also covers the stored fields that have no check of their own
    // above.
    EXPECT_EQ(Plain(record), Plain(WriteWith<StreamedBinaryWrite<false> >(
                                 [&](StreamedBinaryWrite<false>& w) { target->VirtualTransferState(w); })));
}

// The fuzz corpus of the state record starts from real records: a default manager's with a frame
// of input, and one cut short. QORVA_WRITE_FUZZ_SEEDS=1 writes them again after a format change.
TEST(InputSerialization, TheStateRecordFuzzSeedsAreRecordsOfThisManager)
{
    ScopedInputManager source;
    source->SetKeyState(97, true);
    source->SetKeyState(323, true);
    source->SetJoystickPosition(1, 0, 0.5f);
    source->SetMousePosition(Vector2f(12.0f, 34.0f));
    const dynamic_array<uint8_t> record = WriteWith<StreamedBinaryWrite<false> >(
        [&](StreamedBinaryWrite<false>& w) { source->VirtualTransferState(w); });
    const std::vector<uint8_t> whole = Plain(record);
    // Half of the record ends in the middle of the data, which gives the corpus an input that runs
    // out early.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() / 2);
    const std::pair<const char*, const std::vector<uint8_t>*> seeds[] = {{"default_frame.bin", &whole},
                                                                         {"cut_short.bin", &cut}};
    for (const auto& seed : seeds)
    {
        const std::string path = DataPath("Fuzz/input_state/") + seed.first;
        // Being set is enough, whatever the value, so "0" also rewrites the files. The temporary
        // stream is closed at the end of its statement, so the data is on disk before the
        // comparison reads it back.
        if (std::getenv("QORVA_WRITE_FUZZ_SEEDS") != nullptr)
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(seed.second->data()), static_cast<std::streamsize>(seed.second->size()));
        EXPECT_EQ(*seed.second, Plain(ReadFileBytes(path))) << path;
    }
}

// Records whose counts do not fit the 12 x 28 joystick table or the 570-bit key sets, or claim
// absurd numbers of axes, are refused with a log and the state stays as it was.
TEST(InputSerialization, ADamagedStateRecordIsRefusedAndTheStateKept)
{
    ScopedInputManager source;
    // With no axes there are no names of varying length in the record, which is what keeps the
    // offsets below fixed.
    source->GetAxes().clear();
    const dynamic_array<uint8_t> good = WriteWith<StreamedBinaryWrite<false> >(
        [&](StreamedBinaryWrite<false>& w) { source->VirtualTransferState(w); });
    // Layout with no axes: count 0, rows at byte 4, the first row's count at byte 8, the first
    // bit set after 12 rows of (4 + 28 x 4) bytes.
    const size_t rowsAt = 4, firstRowAt = 8, bitsAt = 8 + 12 * (4 + 28 * 4);
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // Each case overwrites one 32-bit count. 0xffffffff reads as -1 when signed. The 570 bits need
    // 72 bytes, so a claim of 76 bytes doesn't match the bit count stored in front of it.
    const Case cases[] = {
        {"axis count", 0, 0x7fffffffu},
        {"negative axis count", 0, 0xffffffffu},
        {"13 rows", rowsAt, 13},
        {"a row of 29", firstRowAt, 29},
        {"600 bits", bitsAt, 600},
        {"byte count beyond the bits", bitsAt + 4, 76},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dynamic_array<uint8_t> bad(kMemTempAlloc);
        bad.assign(good.begin(), good.end());
        // The count is patched in place and the record keeps its length, so the refusal comes from
        // the count itself.
        for (int i = 0; i < 4; ++i)
            bad[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
        ScopedInputManager target;
        // This state differs from the record, which holds no axes and no pressed key. In the two
        // bit set cases the axes and joystick rows before the damage are well formed, so nothing
        // may be applied until the whole record has been checked.
        target->SetKeyState(97, true);
        target->SetJoystickPosition(1, 1, 0.5f);
        TimeLogCapture log;
        ReadWith<StreamedBinaryRead<false> >(bad, [&](StreamedBinaryRead<false>& r) { target->VirtualTransferState(r); });
        EXPECT_EQ(1, log.Count("the input state record does not fit"));
        EXPECT_EQ(18u, target->GetAxes().size());
        EXPECT_TRUE(target->GetKey(97));
        EXPECT_EQ(0.5f, target->GetJoystickPosition(1, 1));
    }
    // A truncated record too.
    dynamic_array<uint8_t> shortRecord(kMemTempAlloc);
    // The copy ends where the first bit set starts, at byte 1400. The word added next is a valid
    // bit count of 570, so what fails is the absent data behind it and not the count.
    shortRecord.assign(good.begin(), good.begin() + bitsAt);
    PutWord(shortRecord, 570);
    ScopedInputManager target;
    target->SetKeyState(97, true);
    TimeLogCapture log;
    ReadWith<StreamedBinaryRead<false> >(shortRecord,
                                         [&](StreamedBinaryRead<false>& r) { target->VirtualTransferState(r); });
    EXPECT_EQ(1, log.Count("the input state record does not fit"));
    EXPECT_TRUE(target->GetKey(97));
}

// Data stored before "Submit" and "Cancel" existed (version 1) gains them after its own axes.
TEST(InputSerialization, VersionOneDataGainsSubmitAndCancel)
{
    ScopedInputManager source;
    InputAxis horizontal("Horizontal");
    // The names are given as positive, negative and then the two alternatives; "right" and "left"
    // become 275 and 276.
    horizontal.MakeKeyAxis("right", "left", "", "");
    source->GetAxes().assign(1, horizontal);
    source->GetAxes().push_back(InputAxis("Jump"));
    const dynamic_array<uint8_t> data = WriteWith<StreamedBinaryWrite<false> >(
        [&](StreamedBinaryWrite<false>& w) { source->VirtualRedirectTransfer(w); });
    // The same bytes are read under both version numbers, so a difference in the result can come
    // only from the version.
    for (int version : {1, 2})
    {
        SCOPED_TRACE(version);
        TypeTree tree;
        GenerateTypeTree(*source, tree, 0);
        // The root node carries the version of the manager. If that is raised, this check fails
        // and the list of versions above needs another look.
        ASSERT_EQ(2, tree.GetNode(0).m_Version);
        tree.GetNode(0).m_Version = static_cast<int16_t>(version);
        ScopedInputManager read;
        MemoryStreamReader provider(data);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, data.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, data.size());
        read->VirtualRedirectTransfer(reader);
        // The added axes don't come from the stream, so both versions must consume exactly the
        // stored bytes.
        EXPECT_EQ(data.size(), reader.GetCachedReader().EndRead());
        const std::vector<InputAxis>& axes = read->GetAxes();
        // Version 1 ends with the two stored axes, two "Submit" entries and one "Cancel". Version
        // 2 data is taken as it is, so a user who removed those axes doesn't get them back.
        ASSERT_EQ(version == 1 ? 5u : 2u, axes.size());
        EXPECT_EQ("Horizontal", axes[0].GetName());
        EXPECT_EQ(275, axes[0].positiveButton);
        EXPECT_EQ(276, axes[0].negativeButton);
        EXPECT_EQ("Jump", axes[1].GetName());
        if (version == 1)
        {
            EXPECT_EQ("Submit", axes[2].GetName());
            EXPECT_EQ("Submit", axes[3].GetName());
            EXPECT_EQ("Cancel", axes[4].GetName());
            EXPECT_EQ(271, axes[3].positiveButton);  // "enter"
        }
    }
}
