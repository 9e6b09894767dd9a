/*
 * Feeds named inputs from VRPN devices and copies their values in and out of the cluster's frame
 * state. Device callbacks store the latest values in registry entries while the remotes' main
 * loops run; each input's Update then copies its value from the entry found under its key,
 * creating the entry on first use. The registry is one global map, and while it does not exist
 * inputs keep their values. The manager holds a serialized list and a list added by scripts, and
 * walks them in that order for updates, lookups and state transfer.
 */
#include "Cluster/ClusterInputManager.h"

#include "Cluster/VRPNRemotes.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/StlAllocator.h"
#include "GameManagers/BuildSettings.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Serialization/TransferRedirects.h"

#include <map>

IMPLEMENT_OBJECT_CLASS(ClusterInputManager, "ClusterInputManager", false, false)

namespace
{
// Sizes the value arrays of all three entry types and is the limit in ValidIndex, so changing it
// keeps storage and checks in step.
const int kRemoteSlots = 32;

// One VRPN remote and the values its change handler last stored.
struct RemoteEntry
{
    // Must stay virtual: DestroyVRPNRemoteRegistry deletes entries through this base, and LookUp
    // needs a polymorphic type for its dynamic_cast.
    virtual ~RemoteEntry() {}
    virtual vrpn_BaseRemote& Remote() = 0;
};

struct AnalogEntry : RemoteEntry
{
    // The handler keeps this entry's address, so an entry must never move or be copied; that is
    // why the registry stores pointers. Registering in the body means the channels are already
    // zeroed when the first report can arrive.
    explicit AnalogEntry(const char* name) : remote(name) { remote.register_change_handler(this, &AnalogEntry::Changed); }
    vrpn_BaseRemote& Remote() override { return remote; }
    static void Changed(void* self, const vrpn_AnalogReport& report)
    {
        AnalogEntry& e = *static_cast<AnalogEntry*>(self);
        // The report's own count decides how much is written: 40 channels fill slots 0 to 31 and
        // drop the rest, while 4 channels leave slots 4 to 31 as they were.
        const int count = report.num_channel < kRemoteSlots ? report.num_channel : kRemoteSlots;
        for (int i = 0; i < count; ++i)
            e.channels[i] = float(report.channel[i]);
    }
    vrpn_Analog_Remote remote;
    float channels[kRemoteSlots] = {};
};

struct ButtonEntry : RemoteEntry
{
    explicit ButtonEntry(const char* name) : remote(name) { remote.register_change_handler(this, &ButtonEntry::Changed); }
    vrpn_BaseRemote& Remote() override { return remote; }
    static void Changed(void* self, const vrpn_ButtonReport& report)
    {
        // The button number comes from the device, so one outside 0 to 31 is dropped before it can
        // index the array.
        if (report.button < 0 || report.button >= kRemoteSlots)
            return;
        static_cast<ButtonEntry*>(self)->buttons[report.button] = report.state != 0 ? 1 : 0;
    }
    vrpn_Button_Remote remote;
    uint8_t buttons[kRemoteSlots] = {};
};

struct TrackerEntry : RemoteEntry
{
    explicit TrackerEntry(const char* name) : remote(name)
    {
        for (int i = 0; i < kRemoteSlots; ++i)
            sensors[i][6] = 0.0f;
        remote.register_change_handler(this, &TrackerEntry::Changed, -1);
    }
    vrpn_BaseRemote& Remote() override { return remote; }
    static void Changed(void* self, const vrpn_TrackerReport& report)
    {
        if (report.sensor < 0 || report.sensor >= kRemoteSlots)
            return;
        // The sensor number picks the row, so a report changes only its own sensor. Position goes
        // to slots 0 to 2 and rotation to 3 to 6, narrowed to float; quat[3], the w part, lands in
        // slot 6.
        float* s = static_cast<TrackerEntry*>(self)->sensors[report.sensor];
        for (int i = 0; i < 3; ++i)
            s[i] = float(report.pos[i]);
        for (int i = 0; i < 4; ++i)
            s[3 + i] = float(report.quat[i]);
    }
    vrpn_Tracker_Remote remote;
    // position x, y, z, rotation x, y, z, w
    float sensors[kRemoteSlots][7] = {};
};

typedef std::map<QorvaStr, RemoteEntry*, std::less<QorvaStr>, stl_allocator<std::pair<const QorvaStr, RemoteEntry*>, kMemClusterInput> >
    RemoteMap;
// Owns the entries behind the map's raw pointers. Null means that remotes are not in use in this
// process, and the functions below test for it.
RemoteMap* gRegistry = nullptr;

RemoteEntry* FindRemote(const QorvaStr& key)
{
    if (gRegistry == nullptr)
        return nullptr;
    RemoteMap::iterator it = gRegistry->find(key);
    return it != gRegistry->end() ? it->second : nullptr;
}

// The remote under the key, made for "device@server" when missing; null without a server.
template<class Entry>
Entry* LookUp(const QorvaStr& key, const QorvaStr& deviceName, const QorvaStr& serverUrl)
{
    // The server test comes before the search, so an input without a server gets null even if an
    // entry already stands under its key.
    if (gRegistry == nullptr || serverUrl.empty())
        return nullptr;
    // An entry of another kind under the same key gives null here, so the caller answers its
    // default and does not read the wrong array.
    if (RemoteEntry* found = FindRemote(key))
        return dynamic_cast<Entry*>(found);
    // For device "Wand" on server "host" the remote is opened as "Wand@host", the form VRPN
    // expects.
    const QorvaStr name = deviceName + "@" + serverUrl;
    Entry* entry = QORVA_NEW(Entry, kMemClusterInput)(name.c_str());
    (*gRegistry)[key] = entry;
    return entry;
}

bool ValidIndex(int index)
{
    return index >= 0 && index < kRemoteSlots;
}

void RegisterClusterInputManagerClass()
{
    ClusterInputManager::RegisterClassA();
    RegisterTransferRedirects<ClusterInputManager>();
}
}  // namespace

const char* GetClusterInputTypeWord(int type)
{
    switch (type)
    {
        case kClusterInputButton: return "button";
        case kClusterInputAxis: return "axis";
        case kClusterInputTracker: return "tracker";
        case kClusterInputCustom: return "custom";
        default: return "";
    }
}

// ---- the remote registry ----

void CreateVRPNRemoteRegistry()
{
    if (gRegistry == nullptr)
        gRegistry = QORVA_NEW(RemoteMap, kMemClusterInput)();
}

void DestroyVRPNRemoteRegistry()
{
    if (gRegistry == nullptr)
        return;
    // Clearing the map would free only the pointers, so the entries are deleted first. The null
    // test above makes a second call harmless.
    for (RemoteMap::value_type& entry : *gRegistry)
        QORVA_DELETE(entry.second, kMemClusterInput);
    gRegistry->clear();
    QORVA_DELETE(gRegistry, kMemClusterInput);
    gRegistry = nullptr;
}

bool HasVRPNRemoteRegistry() { return gRegistry != nullptr; }
size_t GetVRPNRemoteCount() { return gRegistry != nullptr ? gRegistry->size() : 0; }

void RunVRPNRemoteMainloops()
{
    if (gRegistry == nullptr)
        return;
    // The change handlers run from inside these calls, so the stored values change here and not
    // while inputs read them.
    for (RemoteMap::value_type& entry : *gRegistry)
        entry.second->Remote().mainloop();
}

bool GetVRPNButton(const QorvaStr& key, const QorvaStr& deviceName, const QorvaStr& serverUrl, int index)
{
    ButtonEntry* e = LookUp<ButtonEntry>(key, deviceName, serverUrl);
    // The index is checked after the lookup, so a bad index answers false but the remote has still
    // been created.
    return e != nullptr && ValidIndex(index) && e->buttons[index] != 0;
}

float GetVRPNAxis(const QorvaStr& key, const QorvaStr& deviceName, const QorvaStr& serverUrl, int index)
{
    AnalogEntry* e = LookUp<AnalogEntry>(key, deviceName, serverUrl);
    return e != nullptr && ValidIndex(index) ? e->channels[index] : 0.0f;
}

Vector3f GetVRPNTrackerPosition(const QorvaStr& key, const QorvaStr& deviceName, const QorvaStr& serverUrl, int index)
{
    TrackerEntry* e = LookUp<TrackerEntry>(key, deviceName, serverUrl);
    if (e == nullptr || !ValidIndex(index))
        return Vector3f::zero;
    return Vector3f(e->sensors[index][0], e->sensors[index][1], e->sensors[index][2]);
}

Quaternionf GetVRPNTrackerRotation(const QorvaStr& key, const QorvaStr& deviceName, const QorvaStr& serverUrl, int index)
{
    TrackerEntry* e = LookUp<TrackerEntry>(key, deviceName, serverUrl);
    if (e == nullptr || !ValidIndex(index))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float* s = e->sensors[index];
    return Quaternionf(s[3], s[4], s[5], s[6]);
}

bool IsVRPNRemoteConnected(const QorvaStr& key)
{
    // Searches without creating, so asking about a connection never opens one.
    RemoteEntry* e = FindRemote(key);
    return e != nullptr && e->Remote().connected();
}

// ---- ClusterInput ----

ClusterInput::ClusterInput()
    : m_Type(kClusterInputButton), m_Index(0), m_ButtonState(false), m_AxisValue(0.0f), m_TrackerPosition(Vector3f::zero),
      m_TrackerRotation(0.0f, 0.0f, 0.0f, 1.0f), m_KeyOutOfDate(true)
{
}

// Delegating to the default constructor first gives the values and the key flag their start state;
// Edit then fills in the device fields.
ClusterInput::ClusterInput(const QorvaStr& name, const QorvaStr& deviceName, const QorvaStr& serverUrl, int index, int type)
    : ClusterInput()
{
    m_Name = name;
    Edit(deviceName, serverUrl, index, type);
}

void ClusterInput::Edit(const QorvaStr& deviceName, const QorvaStr& serverUrl, int index, int type)
{
    m_DeviceName = deviceName;
    m_ServerUrl = serverUrl;
    m_Index = index;
    m_Type = type;
    // The key depends on the type and the device name, both just replaced. The flag delays the
    // rebuild to the next Update, and until then CheckConnectionToServer answers false.
    m_KeyOutOfDate = true;
}

void ClusterInput::Update()
{
    // Returns before the key is built, so without a registry the input keeps both its values and
    // its out-of-date mark.
    if (gRegistry == nullptr)
        return;
    if (m_KeyOutOfDate)
    {
        // The type word keeps different kinds of remote on one device apart: "Wand" gives
        // "buttonWand" for a button input and "axisWand" for an axis input.
        m_RemoteKey = QorvaStr(GetClusterInputTypeWord(m_Type)) + m_DeviceName;
        m_KeyOutOfDate = false;
    }
    switch (m_Type)
    {
        // The result replaces the old state even when the lookup fails, so a button input without
        // a server goes back to false.
        case kClusterInputButton: m_ButtonState = GetVRPNButton(m_RemoteKey, m_DeviceName, m_ServerUrl, m_Index); break;
        case kClusterInputAxis: m_AxisValue = GetVRPNAxis(m_RemoteKey, m_DeviceName, m_ServerUrl, m_Index); break;
        case kClusterInputTracker:
            m_TrackerPosition = GetVRPNTrackerPosition(m_RemoteKey, m_DeviceName, m_ServerUrl, m_Index);
            m_TrackerRotation = GetVRPNTrackerRotation(m_RemoteKey, m_DeviceName, m_ServerUrl, m_Index);
            break;
        // Custom inputs and unknown types keep their values, which is how a value set by a script
        // survives the frame.
        default: break;
    }
}

void ClusterInput::VirtualTransferState(StreamedBinaryWrite<false>& transfer)
{
    CachedWriter& w = transfer.GetCachedWriter();
    // Written as one whole byte so that the size is fixed: 1 + 4 + 3 * 4 + 4 * 4 = 33. The reading
    // overload must keep the same order.
    const uint8_t button = m_ButtonState ? 1 : 0;
    w.Write(button);
    w.Write(m_AxisValue);
    for (int i = 0; i < 3; ++i)
        w.Write(m_TrackerPosition[i]);
    for (int i = 0; i < 4; ++i)
        w.Write(m_TrackerRotation[i]);
}

void ClusterInput::VirtualTransferState(StreamedBinaryRead<false>& transfer)
{
    CachedReader& r = transfer.GetCachedReader();
    uint8_t button = 0;
    r.Read(button);
    m_ButtonState = button != 0;
    r.Read(m_AxisValue);
    for (int i = 0; i < 3; ++i)
        r.Read(m_TrackerPosition[i]);
    for (int i = 0; i < 4; ++i)
        r.Read(m_TrackerRotation[i]);
}

// ---- ClusterInputManager ----

ClusterInputManager::ClusterInputManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

bool ClusterInputManager::ShouldWriteForBuild() const
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    // Without build settings the answer is no, so the manager is left out.
    return settings != nullptr && settings->hasClusterRendering;
}

void ClusterInputManager::UpdateInputs()
{
    for (ClusterInput& input : m_Inputs)
        input.Update();
    for (ClusterInput& input : m_AddedInputs)
        input.Update();
}

void ClusterInputManager::VirtualTransferState(StreamedBinaryWrite<false>& transfer)
{
    // No name or count goes into the stream, so the receiver must hold the same inputs in the same
    // order or values land in the wrong input.
    for (ClusterInput& input : m_Inputs)
        input.VirtualTransferState(transfer);
    for (ClusterInput& input : m_AddedInputs)
        input.VirtualTransferState(transfer);
}

void ClusterInputManager::VirtualTransferState(StreamedBinaryRead<false>& transfer)
{
    for (ClusterInput& input : m_Inputs)
        input.VirtualTransferState(transfer);
    for (ClusterInput& input : m_AddedInputs)
        input.VirtualTransferState(transfer);
}

// Linear search for the first exact match. The pointer aims into the vector and is valid only
// until the list grows.
ClusterInput* ClusterInputManager::Find(std::vector<ClusterInput>& list, const QorvaStr& name)
{
    for (ClusterInput& input : list)
        if (input.m_Name == name)
            return &input;
    return nullptr;
}

ClusterInput* ClusterInputManager::FindInput(const QorvaStr& name)
{
    // AddInput refuses a name found in either list, so a script cannot hide a serialized input
    // behind an added one.
    if (ClusterInput* found = Find(m_Inputs, name))
        return found;
    return Find(m_AddedInputs, name);
}

bool ClusterInputManager::AddInput(const QorvaStr& name, const QorvaStr& deviceName, const QorvaStr& serverUrl, int index, int type)
{
    if (Find(m_Inputs, name) != nullptr)
    {
        printf_console("Cluster Input : Cannot add input %s. It existed in serialized Cluster Input. Check Project Settings > "
                       "Cluster Input.\n",
                       name.c_str());
        return false;
    }
    if (Find(m_AddedInputs, name) != nullptr)
    {
        printf_console("Cluster Input : Cannot add input %s. It was added before. Use EditInput if you like to edit added input.\n",
                       name.c_str());
        return false;
    }
    // Added inputs are not part of Transfer and so are not saved with the manager. The push can
    // reallocate the list, which ends the life of pointers from FindInput into it.
    m_AddedInputs.push_back(ClusterInput(name, deviceName, serverUrl, index, type));
    return true;
}

bool ClusterInputManager::EditInput(const QorvaStr& name, const QorvaStr& deviceName, const QorvaStr& serverUrl, int index, int type)
{
    if (Find(m_Inputs, name) != nullptr)
    {
        printf_console("Cluster Input : Cannot Edit input %s. It existed in serialized Cluster Input. Edit at Project Settings > "
                       "Cluster Input.\n",
                       name.c_str());
        return false;
    }
    if (ClusterInput* added = Find(m_AddedInputs, name))
    {
        // Changes the entry in place, so its position in the frame state and its current values
        // stay as they are.
        added->Edit(deviceName, serverUrl, index, type);
        return true;
    }
    printf_console("Cluster Input : Cannot find input %s. Use AddInput if you like to add a new input entry.\n", name.c_str());
    return false;
}

bool ClusterInputManager::CheckConnectionToServer(const QorvaStr& name)
{
    ClusterInput* input = FindInput(name);
    // An out-of-date key is either still empty or names the device from before an edit, so the
    // answer is false and no other remote's connection is reported.
    if (input == nullptr || input->IsKeyOutOfDate())
        return false;
    return IsVRPNRemoteConnected(input->GetRemoteKey());
}

ClusterInputManager* GetClusterInputManagerPtr()
{
    return static_cast<ClusterInputManager*>(GetManagerFromContext(kClusterInputManager));
}

void RegisterClusterInputClasses()
{
    RegisterInitializeClassCallback(kClassIDClusterInputManager, RegisterClusterInputManagerClass, nullptr, nullptr, nullptr);
}

void ClusterInputUpdateHook()
{
    IClusterRenderer* renderer = GetIClusterRenderer();
    // With no renderer at all the work goes on as it does on a master; only a node known to be a
    // slave stops here.
    if (renderer != nullptr && !renderer->IsMasterOfCluster())
        return;
    // Inputs come first because their Update creates remotes that the loops below then run in the
    // same frame. Values that arrive in those loops reach the inputs at the next call.
    if (ClusterInputManager* manager = GetClusterInputManagerPtr())
        manager->UpdateInputs();
    RunVRPNRemoteMainloops();
}
