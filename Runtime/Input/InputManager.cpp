/*
 * Keeps the current key, mouse and joystick state and derives named axis values from it. Key
 * changes enter through SetKeyState and stick positions through SetJoystickPosition; ProcessInput
 * then updates the axes, and the queries by name combine all axes that share that name.
 * InputEndFrame must come after a frame's readers, because it drops the pressed and released flags
 * and the mouse movement. The state can also be written to a binary record and read back, in which
 * case a record that does not fit changes nothing.
 */
#include "Input/InputManager.h"

#include "Foundation/Hashes/FNV1aStringHash.h"
#include "Foundation/Log/Log.h"
#include "Input/TimeManager.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(InputManager, "InputManager", false, false)

// ---- InputAxis ----

InputAxis::InputAxis()
    : positiveButton(0),
      negativeButton(0),
      altPositiveButton(0),
      altNegativeButton(0),
      joyNum(0),
      type(kKeyOrMouseButton),
      axis(0),
      gravity(0.0f),
      dead(0.001f),
      sensitivity(0.1f),
      snap(false),
      invert(false),
      m_NameHash(0),
      value(0.0f),
      rawValue(0.0f)
{
    // Even the empty name gets its hash, so hash and name agree from the start.
    RecomputeNameHash();
}

InputAxis::InputAxis(const char* name) : InputAxis() { SetName(name); }

// The name and its hash must change together: lookups compare the hash first, and an axis with a
// stale hash would not be found.
void InputAxis::SetName(const QorvaStr& name)
{
    m_Name = name;
    RecomputeNameHash();
}

void InputAxis::RecomputeNameHash() { m_NameHash = FNV1aStringHash(m_Name.c_str()); }

// With sensitivity 3 a held key takes a third of a second from 0 to full, and gravity 3 takes as
// long to fall back.
void InputAxis::MakeKeyAxis(const char* positive, const char* negative, const char* altPositive,
                            const char* altNegative)
{
    positiveButton = StringToKey(positive);
    negativeButton = StringToKey(negative);
    altPositiveButton = StringToKey(altPositive);
    altNegativeButton = StringToKey(altNegative);
    type = kKeyOrMouseButton;
    sensitivity = 3.0f;
    gravity = 3.0f;
    snap = true;
}

// The high rates make the value act as a switch: a frame of 0.016 seconds adds 16, which is
// clamped to 1, and a release drops it to 0 just as fast.
void InputAxis::MakeButtonAxis(const char* positive, const char* altPositive)
{
    positiveButton = StringToKey(positive);
    altPositiveButton = StringToKey(altPositive);
    negativeButton = 0;
    altNegativeButton = 0;
    type = kKeyOrMouseButton;
    sensitivity = 1000.0f;
    gravity = 1000.0f;
    snap = false;
}

void InputAxis::MakeMouseAxis(int axisNumber)
{
    axis = axisNumber;
    type = kMouseMovement;
    dead = 0.0f;
    sensitivity = 0.1f;
}

// joyNum is left alone. On a new axis it is 0, the row that holds the strongest deflection of all
// joysticks.
void InputAxis::MakeJoystickAxis(int axisNumber)
{
    axis = axisNumber;
    type = kJoystickAxis;
    sensitivity = 1.0f;
    dead = 0.19f;
    gravity = 0.0f;
    snap = false;
    invert = false;
}

// Advances the axis by one frame. Key axes build on the previous value, while mouse and joystick
// axes are computed afresh from the current input.
void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // The stored value is already inverted, so it is turned back before the step and inverted
    // again at the end. A stored -0.4 becomes 0.4, grows to 0.45 and is stored as -0.45; without
    // this, snap and gravity would work on the wrong sign.
    if (invert)
        value = -value;

    switch (type)
    {
        case kKeyOrMouseButton:
        {
            const bool pos = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
            const bool neg = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
            // Stays 0 when both directions are held. In that case no branch below applies and the
            // value keeps its last position.
            rawValue = 0.0f;
            if (pos && !neg)
            {
                // With snap, a press against the current direction spends this frame on going to
                // 0; the value starts to rise in the next one.
                if (snap && value < 0.0f)
                    value = 0.0f;
                else
                    value += deltaTime * sensitivity;
                // Without snap, gravity helps while the value is still on the other side. From
                // -0.5 with both rates 3 and a step of 0.1, sensitivity gives -0.2 and gravity
                // then 0.1.
                if (value < 0.0f)
                    value += deltaTime * gravity;
                value = std::min(value, 1.0f);
                rawValue = 1.0f;
            }
            else if (neg && !pos)
            {
                if (snap && value > 0.0f)
                    value = 0.0f;
                else
                    value -= deltaTime * sensitivity;
                if (value > 0.0f)
                    value -= deltaTime * gravity;
                value = std::max(value, -1.0f);
                rawValue = -1.0f;
            }
            else if (!pos && !neg && gravity != 0.0f)
            {
                // Falls back towards 0 and stops there: 0.03 minus a step of 0.06 would overshoot
                // to -0.03 and is set to 0. An axis with gravity 0 never gets here and holds its
                // value after the release.
                if (value > 0.0f)
                {
                    value -= gravity * deltaTime;
                    if (value < 0.0f)
                        value = 0.0f;
                }
                else if (value < 0.0f)
                {
                    value += gravity * deltaTime;
                    if (value > 0.0f)
                        value = 0.0f;
                }
            }
            break;
        }
        case kMouseMovement:
        {
            // Axis 2 and any number without a case of its own read the vertical scroll wheel.
            int index = InputManager::kMouseScrollY;
            if (axis == 0)
                index = InputManager::kMouseAxisX;
            else if (axis == 1)
                index = InputManager::kMouseAxisY;
            else if (axis == 3)
                index = InputManager::kMouseScrollX;
            const float delta = input.GetMouseDelta(index);
            rawValue = delta;
            // Not multiplied by the frame time, because the delta is already the movement gathered
            // in this frame. The result is not clamped to -1..1 either.
            value = delta * sensitivity;
            break;
        }
        case kJoystickAxis:
        {
            // The raw value is the position before sensitivity and dead zone. Row and column come
            // unchecked from the axis settings; GetJoystickPosition returns 0 for ones outside the
            // table.
            const float position = input.GetJoystickPosition(joyNum, axis);
            rawValue = position;
            value = position * sensitivity;
            // The dead zone is applied after sensitivity, so a higher sensitivity also makes the
            // stick leave it earlier.
            if (value > 1.0f)
                value = 1.0f;
            else if (value < -1.0f)
                value = -1.0f;
            else if (-dead < value && value < dead)
                value = 0.0f;
            else if (dead >= 1.0f)
                // With the dead zone the whole range only a full deflection is left: it reads as
                // full, never as a division by a zero or negative width.
                value = value > 0.0f ? 1.0f : -1.0f;
            else if (value > 0.0f)
                value = (value - dead) / (1.0f - dead);
            else
                value = -((-value - dead) / (1.0f - dead));
            break;
        }
        default:
            break;
    }

    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

// Picks the label for one direction. A keyboard axis named "Horizontal" without descriptive names
// gives "Horizontal (+)" and "Horizontal (-)".
QorvaStr InputAxis::GetDescriptiveName(bool negative) const
{
    if (negative)
    {
        if (!descriptiveNegativeName.empty())
            return descriptiveNegativeName;
        return (descriptiveName.empty() ? m_Name : descriptiveName) + " (-)";
    }
    if (!descriptiveName.empty())
    {
        // The plus sign is needed only to tell the two directions apart, so it is left out when
        // there is no negative button or the negative direction has its own name.
        if (negativeButton == 0 || !descriptiveNegativeName.empty())
            return descriptiveName;
        return descriptiveName + " (+)";
    }
    if (negativeButton == 0)
        return m_Name;
    return m_Name + " (+)";
}

namespace
{
InputAxis ButtonAxis(const char* name, const char* positive, const char* altPositive)
{
    InputAxis axis(name);
    axis.MakeButtonAxis(positive, altPositive);
    return axis;
}
}  // namespace

// An axis holds at most two positive buttons, so "Submit" is spread over two axes of the same
// name; the button queries accept either one.
void AppendSubmitAndCancelAxes(std::vector<InputAxis>& axes)
{
    axes.push_back(ButtonAxis("Submit", "return", "joystick button 0"));
    axes.push_back(ButtonAxis("Submit", "enter", "space"));
    axes.push_back(ButtonAxis("Cancel", "escape", "joystick button 1"));
}

// ---- InputManager ----

InputManager::InputManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      m_JoystickPositions(kJoystickRows, std::vector<float>(kJoystickAxes, 0.0f)),
      m_TextFieldInput(false),
      m_EatKeyPressOnTextFieldFocus(true),
      m_IMECompositionMode(0),
      m_IMEIsSelected(false),
      m_Reserved{0, 0},
      m_QuitRequested(false),
      m_SimulateMouseWithTouches(true)
{
    // The plain arrays have no initial values of their own, so they are cleared here, before
    // anything can query them.
    std::memset(m_KeysHeld, 0, sizeof(m_KeysHeld));
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    std::fill(m_MouseDelta, m_MouseDelta + 4, 0.0f);
    m_MousePosition = Vector2f(0.0f, 0.0f);
    m_CompositionCursorPos = Vector2f(0.0f, 0.0f);
    // Virtual Reset is not needed for the defaults: m_Axes is still empty at this point, which is
    // what MakeDefaultAxes expects.
    MakeDefaultAxes();
}

InputManager::~InputManager() {}

// The key name map belongs to the class and not to an instance, so it is set up and torn down once
// for all of them.
void InputManager::InitializeClass() { InitializeKeyNameMap(); }
void InputManager::CleanupClass() { CleanupKeyNameMap(); }

void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    // Lets the axes start from rest with the settings now in place. Held keys are forgotten as
    // well.
    ResetInputAxes();
}

void InputManager::Reset()
{
    Super::Reset();
    // MakeDefaultAxes only appends, so without this the list would hold the defaults on top of the
    // old axes.
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefaultAxes();
}

// Several names appear twice, once for keyboard or mouse and once for the joystick. This is
// intended: the queries merge axes of equal name, so either device can drive "Horizontal" or
// "Fire1".
void InputManager::MakeDefaultAxes()
{
    InputAxis horizontal("Horizontal");
    horizontal.MakeKeyAxis("right", "left", "d", "a");
    m_Axes.push_back(horizontal);
    InputAxis vertical("Vertical");
    vertical.MakeKeyAxis("up", "down", "w", "s");
    m_Axes.push_back(vertical);
    m_Axes.push_back(ButtonAxis("Fire1", "left ctrl", "mouse 0"));
    m_Axes.push_back(ButtonAxis("Fire2", "left alt", "mouse 1"));
    m_Axes.push_back(ButtonAxis("Fire3", "left shift", "mouse 2"));
    m_Axes.push_back(ButtonAxis("Jump", "space", ""));
    const char* const mouseAxes[] = {"Mouse X", "Mouse Y", "Mouse ScrollWheel"};
    // The index is also the mouse axis number: 0 for X, 1 for Y and 2 for the scroll wheel.
    for (int i = 0; i < 3; ++i)
    {
        InputAxis mouse(mouseAxes[i]);
        mouse.MakeMouseAxis(i);
        m_Axes.push_back(mouse);
    }
    InputAxis joystickHorizontal("Horizontal");
    joystickHorizontal.MakeJoystickAxis(0);
    m_Axes.push_back(joystickHorizontal);
    InputAxis joystickVertical("Vertical");
    joystickVertical.MakeJoystickAxis(1);
    // A stick position of -1 then reads as +1, the same sign the "up" key gives on the other
    // "Vertical" axis.
    joystickVertical.invert = true;
    m_Axes.push_back(joystickVertical);
    m_Axes.push_back(ButtonAxis("Fire1", "joystick button 0", ""));
    m_Axes.push_back(ButtonAxis("Fire2", "joystick button 1", ""));
    m_Axes.push_back(ButtonAxis("Fire3", "joystick button 2", ""));
    m_Axes.push_back(ButtonAxis("Jump", "joystick button 3", ""));
    AppendSubmitAndCancelAxes(m_Axes);
}

void InputManager::ProcessInput()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the step is 0: key axes do not ramp, but raw values, mouse axes and
    // joystick axes are still refreshed.
    ProcessInput(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void InputManager::ProcessInput(float deltaTime)
{
    // Row 0 stands for any joystick and is rebuilt here from the other rows, so a position stored
    // in it directly lasts only until the next call. It must be ready before the axes are updated,
    // because axes with joyNum 0 read it.
    std::vector<float>& any = m_JoystickPositions[0];
    std::fill(any.begin(), any.end(), 0.0f);
    for (int row = 1; row < kJoystickRows; ++row)
    {
        const std::vector<float>& joystick = m_JoystickPositions[row];
        const size_t columns = std::min(joystick.size(), any.size());
        // The larger deflection wins with its sign: 0.3 on one joystick and -0.8 on another give
        // -0.8. On a tie the lower row is kept.
        for (size_t column = 0; column < columns; ++column)
            if (std::fabs(joystick[column]) > std::fabs(any[column]))
                any[column] = joystick[column];
    }
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

// Goes on to the next axis of the same name when the query fails on one, so a button counts if any
// of its axes has it.
template<class Query>
bool InputManager::AnyMatchingAxis(const QorvaStr& name, Query query) const
{
    const uint32_t hash = FNV1aStringHash(name.c_str());
    // The hash rejects most other names cheaply; the name itself is still compared because
    // different names can share a hash.
    for (const InputAxis& axis : m_Axes)
        if (axis.GetNameHash() == hash && axis.GetName() == name && query(axis))
            return true;
    return false;
}

// The value farthest from 0 wins and keeps its sign: 0.2 from the keys and -0.6 from the stick
// give -0.6. An unknown name gives 0.
template<class Value>
float InputManager::LargestMatchingValue(const QorvaStr& name, Value valueOf) const
{
    const uint32_t hash = FNV1aStringHash(name.c_str());
    float largest = 0.0f;
    for (const InputAxis& axis : m_Axes)
        if (axis.GetNameHash() == hash && axis.GetName() == name)
        {
            const float value = valueOf(axis);
            if (std::fabs(value) > std::fabs(largest))
                largest = value;
        }
    return largest;
}

float InputManager::GetAxis(const QorvaStr& name) const
{
    return LargestMatchingValue(name, [](const InputAxis& axis) { return axis.GetValue(); });
}

float InputManager::GetAxisRaw(const QorvaStr& name) const
{
    return LargestMatchingValue(name, [](const InputAxis& axis) { return axis.GetRawValue(); });
}

// The negative buttons count too, so either direction of an axis reads as pressed. The axis type
// is not looked at here, unlike in GetButtonDown and GetButtonUp.
bool InputManager::GetButton(const QorvaStr& name) const
{
    return AnyMatchingAxis(name, [this](const InputAxis& axis) {
        return GetKey(axis.positiveButton) || GetKey(axis.negativeButton) || GetKey(axis.altPositiveButton) ||
               GetKey(axis.altNegativeButton);
    });
}

// Remains true for each caller until InputEndFrame clears the flags; asking does not use up the
// press.
bool InputManager::GetButtonDown(const QorvaStr& name) const
{
    return AnyMatchingAxis(name, [this](const InputAxis& axis) {
        return axis.type == InputAxis::kKeyOrMouseButton &&
               (GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) ||
                GetKeyDown(axis.altPositiveButton) || GetKeyDown(axis.altNegativeButton));
    });
}

bool InputManager::GetButtonUp(const QorvaStr& name) const
{
    return AnyMatchingAxis(name, [this](const InputAxis& axis) {
        return axis.type == InputAxis::kKeyOrMouseButton &&
               (GetKeyUp(axis.positiveButton) || GetKeyUp(axis.negativeButton) || GetKeyUp(axis.altPositiveButton) ||
                GetKeyUp(axis.altNegativeButton));
    });
}

// Derives the pressed and released flags from the change against the held bit. Repeated down
// messages for a held key therefore set no new press, and a release without an earlier press sets
// no release.
void InputManager::SetKeyState(int key, bool down)
{
    if (!IsKey(key))
        return;
    const bool held = Bit(m_KeysHeld, key);
    if (down && !held)
        SetBit(m_KeysDown, key, true);
    if (!down && held)
        SetBit(m_KeysUp, key, true);
    // Stored last, since both tests above need the old state. A press and release within one frame
    // leave the key not held but with both flags set.
    SetBit(m_KeysHeld, key, down);
}

bool InputManager::GetAnyKey() const
{
    // The pressed flags are checked as well, so that a key tapped and let go within one frame
    // still counts.
    for (int i = 0; i < kKeyWords; ++i)
        if (m_KeysHeld[i] != 0 || m_KeysDown[i] != 0)
            return true;
    return false;
}

bool InputManager::GetAnyKeyDown() const
{
    for (int i = 0; i < kKeyWords; ++i)
        if (m_KeysDown[i] != 0)
            return true;
    return false;
}

// When several keys went down in the same frame, the lowest code is returned. key is left
// untouched when there is none.
bool InputManager::GetFirstKeyDown(int& key) const
{
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        if (code == kFirstJoystickButtonKey)
            code += kJoystickButtonsPerJoystick;  // the any-joystick buttons are skipped
        if (Bit(m_KeysDown, code))
        {
            key = code;
            return true;
        }
    }
    return false;
}

// Held keys, stick positions and the mouse position carry on into the next frame. The deltas must
// be cleared, or a mouse at rest would keep reporting its last movement.
void InputManager::InputEndFrame()
{
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    std::fill(m_MouseDelta, m_MouseDelta + 4, 0.0f);
    m_InputString.clear();
}

// Sets no released flags for the keys it drops. A key that is physically still down reads as up
// until the next SetKeyState with down, which then counts as a new press.
void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
        axis.SetValue(0.0f);
    std::memset(m_KeysHeld, 0, sizeof(m_KeysHeld));
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    for (std::vector<float>& row : m_JoystickPositions)
        std::fill(row.begin(), row.end(), 0.0f);
    std::fill(m_MouseDelta, m_MouseDelta + 4, 0.0f);
}

float InputManager::GetJoystickPosition(int row, int column) const
{
    if (row < 0 || row >= static_cast<int>(m_JoystickPositions.size()))
        return 0.0f;
    const std::vector<float>& values = m_JoystickPositions[row];
    if (column < 0 || column >= static_cast<int>(values.size()))
        return 0.0f;
    return values[column];
}

// A row or column outside the table is ignored, and the table never grows here.
void InputManager::SetJoystickPosition(int row, int column, float value)
{
    if (row < 0 || row >= static_cast<int>(m_JoystickPositions.size()))
        return;
    std::vector<float>& values = m_JoystickPositions[row];
    if (column < 0 || column >= static_cast<int>(values.size()))
        return;
    values[column] = value;
}

// ---- State record ----

namespace
{
const char kRefusedState[] = "InputManager: the input state record does not fit the key and joystick tables; it "
                             "was ignored";

template<class Writer>
void WriteBits(Writer& transfer, InputManager::KeyBits& bits)
{
    // Both counts go ahead of the data, so that ReadBits can check the size before it stores a
    // single word.
    int bitCount = kKeyCodeCount;
    int byteCount = InputManager::kKeyWords * 4;
    transfer.Transfer(bitCount, "bitCount");
    transfer.Transfer(byteCount, "byteCount");
    for (int i = 0; i < InputManager::kKeyWords; ++i)
        transfer.Transfer(bits[i], "data");
    transfer.Align();
}

// A bit set of at most 570 bits whose byte count is the one of its 32-bit words.
bool ReadBits(StreamedBinaryRead<false>& transfer, InputManager::KeyBits& bits)
{
    int bitCount = 0;
    int byteCount = 0;
    transfer.Transfer(bitCount, "bitCount");
    transfer.Transfer(byteCount, "byteCount");
    // The byte count must follow from the bit count: 40 bits need (40 + 31) / 32 = 2 words, so 8
    // bytes. This check also keeps the loop below inside the array. A record with fewer bits than
    // the key table is accepted.
    if (bitCount < 0 || bitCount > kKeyCodeCount || byteCount != (bitCount + 31) / 32 * 4)
        return false;
    // A shorter record fills only the first words, so the rest must already be 0.
    std::memset(bits, 0, sizeof(InputManager::KeyBits));
    for (int i = 0; i < byteCount / 4; ++i)
        transfer.Transfer(bits[i], "data");
    transfer.Align();
    // Bits past the stored count are cleared.
    for (int key = bitCount; key < InputManager::kKeyWords * 32; ++key)
        bits[key >> 5] &= ~(1u << (key & 31));
    return true;
}

// No project defines anywhere near this many axes; a larger count is a damaged record.
const int kMaxStateAxes = 4096;
}  // namespace

// The order of the fields is the format: the reading overload below takes them in the same
// sequence, so a change here has to be made there too.
void InputManager::VirtualTransferState(StreamedBinaryWrite<false>& transfer)
{
    int axisCount = static_cast<int>(m_Axes.size());
    transfer.Transfer(axisCount, "size");
    for (InputAxis& axis : m_Axes)
        axis.Transfer(transfer);
    int rows = static_cast<int>(m_JoystickPositions.size());
    transfer.Transfer(rows, "size");
    for (std::vector<float>& row : m_JoystickPositions)
    {
        int columns = static_cast<int>(row.size());
        transfer.Transfer(columns, "size");
        for (float& value : row)
            transfer.Transfer(value, "data");
    }
    WriteBits(transfer, m_KeysHeld);
    WriteBits(transfer, m_KeysDown);
    WriteBits(transfer, m_KeysUp);
    for (float& delta : m_MouseDelta)
        transfer.Transfer(delta, "data");
    transfer.Transfer(m_MousePosition.x, "x");
    transfer.Transfer(m_MousePosition.y, "y");
    transfer.Transfer(m_Reserved[0], "reserved");
    transfer.Transfer(m_Reserved[1], "reserved");
}

void InputManager::VirtualTransferState(StreamedBinaryRead<false>& transfer)
{
    CachedReader& reader = transfer.GetCachedReader();
    // Everything is read aside and taken only when the whole record fits.
    int axisCount = 0;
    transfer.Transfer(axisCount, "size");
    // Checked before the resize, so that a damaged count cannot cause a huge allocation.
    bool valid = axisCount >= 0 && axisCount <= kMaxStateAxes;
    std::vector<InputAxis> axes;
    if (valid)
    {
        axes.resize(axisCount);
        // Stops at the first failed read instead of going through all the remaining axes.
        for (int i = 0; i < axisCount && !reader.HasFailed(); ++i)
            axes[i].Transfer(transfer);
    }
    std::vector<std::vector<float> > joysticks(kJoystickRows, std::vector<float>(kJoystickAxes, 0.0f));
    int rows = 0;
    if (valid)
    {
        transfer.Transfer(rows, "size");
        // Rows and columns must match the table exactly; other sizes are refused, not cut or
        // padded.
        valid = rows == kJoystickRows;
    }
    for (int row = 0; valid && row < rows; ++row)
    {
        int columns = 0;
        transfer.Transfer(columns, "size");
        valid = columns == kJoystickAxes;
        for (int column = 0; valid && column < columns; ++column)
            transfer.Transfer(joysticks[row][column], "data");
    }
    KeyBits held, down, up;
    // The first set that does not fit ends the chain, leaving the later ones unread and unset;
    // they are not used, because valid is then false.
    valid = valid && ReadBits(transfer, held) && ReadBits(transfer, down) && ReadBits(transfer, up);
    float delta[4] = {0, 0, 0, 0};
    Vector2f position(0.0f, 0.0f);
    int reserved[2] = {0, 0};
    if (valid)
    {
        for (float& value : delta)
            transfer.Transfer(value, "data");
        transfer.Transfer(position.x, "x");
        transfer.Transfer(position.y, "y");
        transfer.Transfer(reserved[0], "reserved");
        transfer.Transfer(reserved[1], "reserved");
        // One check at the end covers all the reads above, including those whose results looked
        // plausible.
        valid = !reader.HasFailed();
    }
    if (!valid)
    {
        ErrorString(kRefusedState);
        return;
    }
    // The run-time values of axes that keep their place carry over.
    for (size_t i = 0; i < axes.size() && i < m_Axes.size(); ++i)
        axes[i].SetValue(m_Axes[i].GetValue());
    // The point where the record takes effect: nothing below can fail, so old and new state are
    // never mixed. The previous axes and positions are freed with the local vectors.
    m_Axes.swap(axes);
    m_JoystickPositions.swap(joysticks);
    std::memcpy(m_KeysHeld, held, sizeof(held));
    std::memcpy(m_KeysDown, down, sizeof(down));
    std::memcpy(m_KeysUp, up, sizeof(up));
    std::copy(delta, delta + 4, m_MouseDelta);
    m_MousePosition = position;
    m_Reserved[0] = reserved[0];
    m_Reserved[1] = reserved[1];
}

InputManager* GetInputManagerPtr() { return static_cast<InputManager*>(GetManagerFromContext(kInputManager)); }
// Dereferences the pointer without a test, so it is for code that runs while the manager exists;
// GetInputManagerPtr lets a caller check first.
InputManager& GetInputManager() { return *GetInputManagerPtr(); }

namespace
{
void RegisterInputManagerClass()
{
    InputManager::RegisterClassA();
    RegisterTransferRedirects<InputManager>();
}
}  // namespace

// Hands over the functions for registering, initializing and cleaning up the class; none of them
// is called directly here.
void RegisterInputManagerClassCallback()
{
    RegisterInitializeClassCallback(kClassIDInputManager, RegisterInputManagerClass, InputManager::InitializeClass,
                                    nullptr, InputManager::CleanupClass);
}
