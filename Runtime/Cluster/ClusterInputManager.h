#pragma once
// Cluster input: the game's named inputs (class id 236, manager slot 18), each read every frame
// on the master from a VRPN device (button, axis or tracker) or set by scripts (custom), and
// carried to the slaves in the frame state (33 bytes per input).

#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferBase.h"

#include <cstdint>
#include <vector>

enum ClusterInputType
{
    kClusterInputButton = 0,
    kClusterInputAxis = 1,
    kClusterInputTracker = 2,
    kClusterInputCustom = 3
};

// The word that starts a remote key: "button", "axis", "tracker", "custom"; "" for other types.
const char* GetClusterInputTypeWord(int type);

class ClusterInput
{
public:
    DECLARE_SERIALIZE(ClusterInput)
    ClusterInput();
    ClusterInput(const QorvaStr& name, const QorvaStr& deviceName, const QorvaStr& serverUrl, int index, int type);

    // Reads the input's device (nothing for custom inputs); the key is rebuilt first when out of date.
    void Update();
    // The 33-byte state: button, axis, position x y z, rotation x y z w, no padding.
    void VirtualTransferState(StreamedBinaryWrite<false>& transfer);
    void VirtualTransferState(StreamedBinaryRead<false>& transfer);
    // Replaces the device fields; the values stay and the key must be rebuilt.
    void Edit(const QorvaStr& deviceName, const QorvaStr& serverUrl, int index, int type);

    bool GetButton() const { return m_ButtonState; }
    void SetButton(bool value) { m_ButtonState = value; }
    float GetAxis() const { return m_AxisValue; }
    void SetAxis(float value) { m_AxisValue = value; }
    const Vector3f& GetTrackerPosition() const { return m_TrackerPosition; }
    void SetTrackerPosition(const Vector3f& value) { m_TrackerPosition = value; }
    const Quaternionf& GetTrackerRotation() const { return m_TrackerRotation; }
    void SetTrackerRotation(const Quaternionf& value) { m_TrackerRotation = value; }

    const QorvaStr& GetRemoteKey() const { return m_RemoteKey; }
    bool IsKeyOutOfDate() const { return m_KeyOutOfDate; }

    QorvaStr m_Name;
    QorvaStr m_DeviceName;
    QorvaStr m_ServerUrl;
    int m_Type;
    int m_Index;

private:
    bool m_ButtonState;
    float m_AxisValue;
    Vector3f m_TrackerPosition;
    Quaternionf m_TrackerRotation;
    QorvaStr m_RemoteKey;
    bool m_KeyOutOfDate;
};

template<class TransferFunction>
void ClusterInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_DeviceName, "m_DeviceName");
    transfer.Align();
    transfer.Transfer(m_ServerUrl, "m_ServerUrl");
    transfer.Align();
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_Type, "m_Type");
}

class ClusterInputManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ClusterInputManager, GlobalGameManager)
public:
    ClusterInputManager(MemLabelIdentifier label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // Written into a build only when the build setting "hasClusterRendering" is on.
    bool ShouldWriteForBuild() const override;

    // The serialized inputs, then the added ones.
    void UpdateInputs();
    void VirtualTransferState(StreamedBinaryWrite<false>& transfer);
    void VirtualTransferState(StreamedBinaryRead<false>& transfer);

    // Exact name; the serialized inputs first, then the added ones. Null when none.
    ClusterInput* FindInput(const QorvaStr& name);
    bool AddInput(const QorvaStr& name, const QorvaStr& deviceName, const QorvaStr& serverUrl, int index, int type);
    bool EditInput(const QorvaStr& name, const QorvaStr& deviceName, const QorvaStr& serverUrl, int index, int type);
    bool CheckConnectionToServer(const QorvaStr& name);

    std::vector<ClusterInput>& GetInputs() { return m_Inputs; }
    std::vector<ClusterInput>& GetAddedInputs() { return m_AddedInputs; }

private:
    static ClusterInput* Find(std::vector<ClusterInput>& list, const QorvaStr& name);

    std::vector<ClusterInput> m_Inputs;
    std::vector<ClusterInput> m_AddedInputs;
};

template<class TransferFunction>
void ClusterInputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Inputs, "m_Inputs");
}

// The manager of slot 18, or null.
ClusterInputManager* GetClusterInputManagerPtr();
void RegisterClusterInputClasses();

// The process's VRPN remotes, keyed by type word and device name.
void CreateVRPNRemoteRegistry();
void DestroyVRPNRemoteRegistry();
bool HasVRPNRemoteRegistry();
size_t GetVRPNRemoteCount();
// Runs every remote's mainloop, in key order.
void RunVRPNRemoteMainloops();

// The value at `index` of the remote under `key` (created for "device@server" when missing);
// without a server, a remote or a valid index: false, 0, zero, identity.
bool GetVRPNButton(const QorvaStr& key, const QorvaStr& deviceName, const QorvaStr& serverUrl, int index);
float GetVRPNAxis(const QorvaStr& key, const QorvaStr& deviceName, const QorvaStr& serverUrl, int index);
Vector3f GetVRPNTrackerPosition(const QorvaStr& key, const QorvaStr& deviceName, const QorvaStr& serverUrl, int index);
Quaternionf GetVRPNTrackerRotation(const QorvaStr& key, const QorvaStr& deviceName, const QorvaStr& serverUrl, int index);
// Whether the remote under `key` exists and its connection stands.
bool IsVRPNRemoteConnected(const QorvaStr& key);

// The per-frame hook of slot 1: a slave does nothing; otherwise the manager's inputs are updated
// and every remote runs its main loop.
void ClusterInputUpdateHook();
