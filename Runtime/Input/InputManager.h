#pragma once
// InputManager: the global game manager (slot 1, class id 13) that turns device state into named
// axes and buttons. It holds the project's axis definitions ("m_Axes"), the key, mouse-button and
// joystick-button state of the frame with its went-down and went-up edges, mouse movement and
// position, joystick axis positions, the text typed this frame and the IME fields. The platform
// back end writes the device state; ProcessInput advances the axes once per frame while the world
// plays; the end of the frame clears the edges. Main thread only.

#include "Input/KeyCodes.h"
#include "Math/Vector2.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Serialization/SerializeTraits.h"

#include <cstdint>
#include <vector>

class InputManager;

class InputAxis
{
public:
    enum Type
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
    };

    InputAxis();
    explicit InputAxis(const char* name);
    virtual ~InputAxis() {}

    DECLARE_SERIALIZE(InputAxis)

    // Advances the axis by one frame of `deltaTime` seconds from the manager's device state.
    virtual void Update(const InputManager& input, float deltaTime);

    // The raw value for key axes; the value for the others.
    float GetRawValue() const { return type == kKeyOrMouseButton ? rawValue : value; }
    float GetValue() const { return value; }
    void SetValue(float newValue) { value = newValue; }
    QorvaStr GetDescriptiveName(bool negative) const;

    const QorvaStr& GetName() const { return m_Name; }
    void SetName(const QorvaStr& name);
    uint32_t GetNameHash() const { return m_NameHash; }
    void RecomputeNameHash();

    // Set-up forms.
    void MakeKeyAxis(const char* positive, const char* negative, const char* altPositive, const char* altNegative);
    void MakeButtonAxis(const char* positive, const char* altPositive);
    void MakeMouseAxis(int axisNumber);
    void MakeJoystickAxis(int axisNumber);

    QorvaStr descriptiveName;
    QorvaStr descriptiveNegativeName;
    int positiveButton;
    int negativeButton;
    int altPositiveButton;
    int altNegativeButton;
    int joyNum;
    int type;
    int axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;

private:
    QorvaStr m_Name;
    uint32_t m_NameHash;
    float value;
    float rawValue;
};

// Appends the two "Submit" axes and "Cancel" (data made before they existed gains them).
void AppendSubmitAndCancelAxes(std::vector<InputAxis>& axes);

class InputManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager)
public:
    enum
    {
        kKeyWords = (kKeyCodeCount + 31) / 32,
        kJoystickRows = 12,     // row 0 stands for any joystick
        kJoystickAxes = 28,
        kMouseAxisX = 0,
        kMouseAxisY = 1,
        kMouseScrollX = 2,      // index into the mouse delta
        kMouseScrollY = 3,
    };
    typedef uint32_t KeyBits[kKeyWords];

    InputManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~InputManager() override;

    void CheckConsistency() override;
    void Reset() override;
    static void InitializeClass();
    static void CleanupClass();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // The state record, native byte order. A read whose counts do not fit the tables is refused
    // with a log and leaves the state as it was.
    void VirtualTransferState(StreamedBinaryRead<false>& transfer);
    void VirtualTransferState(StreamedBinaryWrite<false>& transfer);

    // The axis update of a frame with the time manager's delta time (0 without one).
    void ProcessInput();
    void ProcessInput(float deltaTime);

    void MakeDefaultAxes();
    std::vector<InputAxis>& GetAxes() { return m_Axes; }
    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }

    // Named axes and buttons; unknown names give 0 or false.
    float GetAxis(const QorvaStr& name) const;
    float GetAxisRaw(const QorvaStr& name) const;
    bool GetButton(const QorvaStr& name) const;
    bool GetButtonDown(const QorvaStr& name) const;
    bool GetButtonUp(const QorvaStr& name) const;

    // Keys: callers pass codes 0..569 to SetKeyState; the readers answer false outside it.
    void SetKeyState(int key, bool down);
    bool GetKey(int key) const { return IsKey(key) && (Bit(m_KeysHeld, key) || Bit(m_KeysDown, key)); }
    bool GetKeyDown(int key) const { return IsKey(key) && Bit(m_KeysDown, key); }
    bool GetKeyUp(int key) const { return IsKey(key) && Bit(m_KeysUp, key); }
    bool GetAnyKey() const;
    bool GetAnyKeyDown() const;
    bool GetFirstKeyDown(int& key) const;

    // The end of a frame: edges, mouse delta and typed text are cleared.
    void InputEndFrame();
    // Axis values, keys, joystick positions and the mouse delta back to rest.
    void ResetInputAxes();

    float GetJoystickPosition(int row, int column) const;
    void SetJoystickPosition(int row, int column, float value);

    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    // x, y movement, horizontal and vertical scroll of this frame.
    float GetMouseDelta(int index) const { return index >= 0 && index < 4 ? m_MouseDelta[index] : 0.0f; }
    void SetMouseDelta(int index, float delta)
    {
        if (index >= 0 && index < 4)
            m_MouseDelta[index] = delta;
    }

    const QorvaStr& GetInputString() const { return m_InputString; }
    QorvaStr& GetInputString() { return m_InputString; }
    const QorvaStr& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const QorvaStr& text) { m_CompositionString = text; }
    const Vector2f& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) { m_CompositionCursorPos = position; }
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool input) { m_TextFieldInput = input; }
    bool GetEatKeyPressOnTextFieldFocus() const { return m_EatKeyPressOnTextFieldFocus; }
    void SetEatKeyPressOnTextFieldFocus(bool eat) { m_EatKeyPressOnTextFieldFocus = eat; }
    int GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int mode) { m_IMECompositionMode = mode; }
    bool GetIMEIsSelected() const { return m_IMEIsSelected; }
    void SetIMEIsSelected(bool selected) { m_IMEIsSelected = selected; }
    bool GetQuitRequested() const { return m_QuitRequested; }
    void SetQuitRequested(bool requested) { m_QuitRequested = requested; }
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool simulate) { m_SimulateMouseWithTouches = simulate; }

private:
    static bool IsKey(int key) { return key >= 0 && key < kKeyCodeCount; }
    static bool Bit(const KeyBits& bits, int key) { return (bits[key >> 5] >> (key & 31)) & 1u; }
    static void SetBit(KeyBits& bits, int key, bool on)
    {
        const uint32_t mask = 1u << (key & 31);
        bits[key >> 5] = on ? (bits[key >> 5] | mask) : (bits[key >> 5] & ~mask);
    }
    template<class Query> bool AnyMatchingAxis(const QorvaStr& name, Query query) const;
    template<class Value> float LargestMatchingValue(const QorvaStr& name, Value value) const;

    std::vector<InputAxis> m_Axes;
    KeyBits m_KeysHeld;
    KeyBits m_KeysDown;
    KeyBits m_KeysUp;
    float m_MouseDelta[4];
    Vector2f m_MousePosition;
    std::vector<std::vector<float> > m_JoystickPositions;
    QorvaStr m_InputString;
    QorvaStr m_CompositionString;
    Vector2f m_CompositionCursorPos;
    bool m_TextFieldInput;
    bool m_EatKeyPressOnTextFieldFocus;
    int m_IMECompositionMode;
    bool m_IMEIsSelected;
    int m_Reserved[2];
    bool m_QuitRequested;
    bool m_SimulateMouseWithTouches;
};

// Enters class 13 into the class registry (RegisterInputClasses calls it).
void RegisterInputManagerClassCallback();

// The manager of the global managers; null when none was loaded.
InputManager* GetInputManagerPtr();
InputManager& GetInputManager();

namespace InputTransferDetail
{
// Key codes are stored as their names: writing a code without one (570 or more) stores "", and
// reading an empty or unknown name gives 0. A field the safe reader does not find keeps its key.
template<class TransferFunction>
void TransferKey(TransferFunction& transfer, int& key, const char* fieldName)
{
    QorvaStr name;
    if (!transfer.IsReading())
        name = KeyToString(key);
    transfer.Transfer(name, fieldName, 0x800);
    if (transfer.IsReading() && (!transfer.IsReadingBackwardsCompatible() || transfer.DidReadLastProperty()))
        key = StringToKey(name);
}
}  // namespace InputTransferDetail

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    const int kSimpleEditor = 0x800;
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    InputTransferDetail::TransferKey(transfer, negativeButton, "negativeButton");
    InputTransferDetail::TransferKey(transfer, positiveButton, "positiveButton");
    InputTransferDetail::TransferKey(transfer, altNegativeButton, "altNegativeButton");
    InputTransferDetail::TransferKey(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", kSimpleEditor);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type", kSimpleEditor);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        RecomputeNameHash();
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes", 0x800);
    if (transfer.IsVersionSmallerOrEqual(1))
        AppendSubmitAndCancelAxes(m_Axes);
}
