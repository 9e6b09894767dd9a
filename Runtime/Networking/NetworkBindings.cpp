// Internal calls of the legacy networking classes: players, view ids, network views, the network
// manager as QorvaEngine.Network gives it, and the BitStream of OnSerializeNetworkView. Without a
// network manager in the game the calls answer as a disconnected peer and start nothing.
#include "Networking/NetworkManager.h"

#include "BindingSupport.h"
#include "CoreBindings.gen.h"
#include "Foundation/Log/Log.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingStrings.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingManager.h"
#include "Mono/CommonScriptingClasses.h"
#include "Networking/BitstreamPacker.h"
#include "Networking/ConnectionTester.h"
#include "Networking/MasterServerInterface.h"
#include "Networking/NetworkScriptCalls.h"
#include "Networking/NetworkUtility.h"
#include "Networking/NetworkView.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(NetworkViewIDRecord) == sizeof(NetworkViewID), "a view id crosses in place");

namespace
{
NetworkManager* Manager()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        ErrorString("The game has no network manager.");
    return manager;
}

NetworkViewID FromRecord(const NetworkViewIDRecord* record)
{
    NetworkViewID id;
    if (record != nullptr)
    {
        id.m_LevelPrefix = record->levelPrefix;
        id.m_ID = record->id;
        id.m_Type = record->type;
    }
    return id;
}

void ToRecord(const NetworkViewID& id, NetworkViewIDRecord* record)
{
    if (record != nullptr)
        *record = NetworkViewIDRecord{id.m_LevelPrefix, id.m_ID, id.m_Type};
}

NetworkView& ViewOf(MonoObject* self) { return ReceiverOf<NetworkView>(self); }

BitstreamPacker& PackerOf(MonoObject* self)
{
    BitstreamPacker* packer = GetManagedBitStreamPacker(self);
    if (packer == nullptr)
        Scripting::RaiseNullException("CHECK_PTR");
    return *packer;
}

MonoString* NewString(const QorvaStr& text) { return scripting_string_new_std(text); }

// A port a script sets: 0 to 65535, else logged and not set (a wider number would be cut to its
// low 16 bits and name another port).
bool PortFromScript(int32_t value, const char* property)
{
    if (value >= 0 && value <= 0xFFFF)
        return true;
    ErrorString(Format("%s must be between 0 and 65535; %d was not set.", property, value));
    return false;
}

// The view ids a peer keeps in hand: every joining client is sent enough batches for them, so a
// number past the id space would have the server hand out millions of batches at once.
const int32_t kMaxMinimumAllocatableViewIDs = 1000000;

MasterServerInterface* Master()
{
    MasterServerInterface* master = GetMasterServerInterfacePtr();
    if (master == nullptr)
        ErrorString("The game has no master server interface.");
    return master;
}

// A field of a managed object by name: a value (copied) or a reference (stored with its barrier).
void SetField(MonoObject* object, const char* name, void* value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(object), name))
        mono_field_set_value(object, field, value);
}

MonoObject* NewHostData(const HostData& host)
{
    MonoClass* klass = GetCommonScriptingClasses().hostData;
    if (klass == nullptr)
        return nullptr;
    MonoObject* object = scripting_object_new(klass);
    int32_t numbers[] = {host.useNat, host.connectedPlayers, host.playerLimit, host.port};
    SetField(object, "m_Nat", &numbers[0]);
    SetField(object, "m_GameType", NewString(host.gameType));
    SetField(object, "m_GameName", NewString(host.gameName));
    SetField(object, "m_ConnectedPlayers", &numbers[1]);
    SetField(object, "m_PlayerLimit", &numbers[2]);
    MonoArray* ips = scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), host.ip.size());
    for (size_t i = 0; i < host.ip.size(); ++i)
        mono_gc_wbarrier_generic_store(scripting_array_element_address(ips, i, sizeof(void*)), reinterpret_cast<MonoObject*>(NewString(host.ip[i])));
    SetField(object, "m_IP", ips);
    SetField(object, "m_Port", &numbers[3]);
    int32_t password = host.passwordProtected ? 1 : 0;
    SetField(object, "m_PasswordProtected", &password);
    SetField(object, "m_Comment", NewString(host.comment));
    SetField(object, "m_GUID", NewString(host.guid));
    return object;
}
}  // namespace

extern "C" {
// --- NetworkPlayer ---

MonoString* NetworkPlayer_Internal_GetIPAddress(int32_t index)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return NewString(manager != nullptr ? manager->GetPlayerIP(index) : QorvaStr());
}

int32_t NetworkPlayer_Internal_GetPort(int32_t index)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetPlayerPort(index) : 0;
}

MonoString* NetworkPlayer_Internal_GetExternalIP()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return NewString(manager != nullptr ? manager->GetExternalIP() : QorvaStr());
}

int32_t NetworkPlayer_Internal_GetExternalPort()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetExternalPort() : 0;
}

MonoString* NetworkPlayer_Internal_GetLocalIP() { return NewString(GetLocalIP()); }

int32_t NetworkPlayer_Internal_GetLocalPort()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetLocalPort() : 0;
}

int32_t NetworkPlayer_Internal_GetPlayerIndex()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetPlayerID() : -1;
}

MonoString* NetworkPlayer_Internal_GetGUID(int32_t index)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return NewString(manager != nullptr ? manager->GetPlayerGUID(index) : QorvaStr("0"));
}

MonoString* NetworkPlayer_Internal_GetLocalGUID()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return NewString(manager != nullptr ? manager->GetLocalGUID() : QorvaStr("0"));
}

// --- NetworkViewID ---

void NetworkViewID_INTERNAL_get_unassigned(NetworkViewIDRecord* value) { ToRecord(NetworkViewID::Unassigned(), value); }

uint8_t NetworkViewID_INTERNAL_CALL_Internal_IsMine(NetworkViewIDRecord* value)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && manager->IsMine(FromRecord(value)) ? 1 : 0;
}

void NetworkViewID_INTERNAL_CALL_Internal_GetOwner(NetworkViewIDRecord* value, int32_t* player)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    *player = manager != nullptr ? manager->FindOwner(FromRecord(value)) : -1;
}

MonoString* NetworkViewID_INTERNAL_CALL_Internal_GetString(NetworkViewIDRecord* value) { return NewString(FromRecord(value).ToString()); }

uint8_t NetworkViewID_INTERNAL_CALL_Internal_Compare(NetworkViewIDRecord* lhs, NetworkViewIDRecord* rhs)
{
    return FromRecord(lhs) == FromRecord(rhs) ? 1 : 0;
}

// --- NetworkView ---

void NetworkView_Internal_RPC(MonoObject* view, MonoString* name, int32_t mode, MonoArray* args)
{
    ViewOf(view).RPC(scripting_cpp_string_for(name).c_str(), args, mode);
}

void NetworkView_Internal_RPC_Target(MonoObject* view, MonoString* name, int32_t target, MonoArray* args)
{
    ViewOf(view).RPCToPlayer(scripting_cpp_string_for(name).c_str(), args, target);
}

MonoObject* NetworkView_get_observed(MonoObject* self) { return WrapperOf(ViewOf(self).GetObserved()); }

void NetworkView_set_observed(MonoObject* self, MonoObject* value)
{
    NetworkView& view = ViewOf(self);
    Object* native = NativeObjectOf(value);
    view.SetObserved(native != nullptr && native->IsDerivedFrom(kClassIDComponent) ? static_cast<Qorva::Component*>(native) : nullptr);
}

int32_t NetworkView_get_stateSynchronization(MonoObject* self) { return ViewOf(self).GetStateSynchronization(); }
void NetworkView_set_stateSynchronization(MonoObject* self, int32_t value) { ViewOf(self).SetStateSynchronization(value); }
void NetworkView_Internal_GetViewID(MonoObject* self, NetworkViewIDRecord* viewID) { ToRecord(ViewOf(self).GetViewID(), viewID); }

void NetworkView_INTERNAL_CALL_Internal_SetViewID(MonoObject* self, NetworkViewIDRecord* viewID)
{
    NetworkView& view = ViewOf(self);
    if (GetNetworkManagerPtr() != nullptr)
        view.SetViewID(FromRecord(viewID));
    else
        view.SetStoredViewID(FromRecord(viewID));  // no manager: no owner to find
}

int32_t NetworkView_get_group(MonoObject* self) { return ViewOf(self).GetGroup(); }
void NetworkView_set_group(MonoObject* self, int32_t value) { ViewOf(self).SetGroup(value); }

uint8_t NetworkView_SetScope(MonoObject* self, int32_t player, uint8_t relevancy)
{
    NetworkView& view = ViewOf(self);
    return GetNetworkManagerPtr() != nullptr && view.SetScope(player, relevancy != 0) ? 1 : 0;
}

MonoObject* NetworkView_INTERNAL_CALL_Find(NetworkViewIDRecord* viewID)
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? WrapperOf(manager->FindNetworkView(FromRecord(viewID))) : nullptr;
}

// --- Network ---

int32_t Network_InitializeServer(int32_t connections, int32_t listenPort, uint8_t useNat)
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->InitializeServer(connections, listenPort, useNat != 0) : kNetworkCreateSocketOrThreadFailure;
}

int32_t Network_Internal_InitializeServerDeprecated(int32_t connections, int32_t listenPort)
{
    return Network_InitializeServer(connections, listenPort, 0);
}

MonoString* Network_get_incomingPassword()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return NewString(manager != nullptr ? manager->GetIncomingPassword() : QorvaStr());
}

void Network_set_incomingPassword(MonoString* value)
{
    if (NetworkManager* manager = Manager())
        manager->SetIncomingPassword(scripting_cpp_string_for(value));
}

int32_t Network_get_logLevel()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetDebugLevel() : 0;
}

void Network_set_logLevel(int32_t value)
{
    if (NetworkManager* manager = Manager())
        manager->SetDebugLevel(value);
}

int32_t Network_Internal_ConnectToSingleIP(MonoString* ip, int32_t remotePort, int32_t localPort, MonoString* password)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return kNetworkCreateSocketOrThreadFailure;
    const QorvaStr address = scripting_cpp_string_for(ip);
    return manager->Connect(address.c_str(), remotePort, localPort, scripting_cpp_string_for(password));
}

void Network_Disconnect(int32_t timeout)
{
    if (NetworkManager* manager = Manager())
        manager->Disconnect(timeout, true);
}

void Network_InitializeSecurity()
{
    if (NetworkManager* manager = Manager())
        manager->InitializeSecurity();
}

void Network_CloseConnection(int32_t target, uint8_t sendDisconnectionNotification)
{
    if (NetworkManager* manager = Manager())
        manager->CloseConnection(target, sendDisconnectionNotification != 0);
}

MonoArray* Network_get_connections()
{
    std::vector<int> indices;
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->GetConnectionIndices(indices);
    MonoArray* array = scripting_array_new(GetCommonScriptingClasses().networkPlayer, sizeof(int32_t), indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
    {
        const int32_t index = indices[i];
        std::memcpy(scripting_array_element_address(array, i, sizeof(int32_t)), &index, sizeof(index));
    }
    return array;
}

void Network_Internal_AllocateViewID(NetworkViewIDRecord* viewID)
{
    NetworkManager* manager = Manager();
    ToRecord(manager != nullptr ? manager->AllocateViewID() : NetworkViewID::Unassigned(), viewID);
}

MonoObject* Network_INTERNAL_CALL_Instantiate(MonoObject* prefab, Vector3f* position, Quaternionf* rotation, int32_t group)
{
    Object* native = NativeObjectOf(prefab);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(prefab);
    NetworkManager* manager = Manager();
    return manager != nullptr ? WrapperOf(manager->Instantiate(*native, *position, *rotation, group)) : nullptr;
}

void Network_INTERNAL_CALL_Destroy(NetworkViewIDRecord* viewID)
{
    if (NetworkManager* manager = Manager())
        manager->Destroy(FromRecord(viewID));
}

void Network_DestroyPlayerObjects(int32_t playerID)
{
    if (NetworkManager* manager = Manager())
        manager->DestroyPlayerObjects(playerID);
}

void Network_INTERNAL_CALL_Internal_RemoveRPCs(int32_t playerIndex, NetworkViewIDRecord* viewID, uint32_t channelMask)
{
    if (NetworkManager* manager = Manager())
        manager->RemoveRPCs(playerIndex, FromRecord(viewID), channelMask);
}

uint8_t Network_get_isClient()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && manager->IsClient() ? 1 : 0;
}

uint8_t Network_get_isServer()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && manager->IsServer() ? 1 : 0;
}

int32_t Network_get_peerType()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetPeerType() : kDisconnected;
}

void Network_SetLevelPrefix(int32_t prefix)
{
    if (NetworkManager* manager = Manager())
        manager->SetLevelPrefix(prefix);
}

int32_t Network_GetLastPing(int32_t player)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetLastPing(player) : -1;
}

float Network_get_sendRate()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetSendRate() : 0.0f;
}

void Network_set_sendRate(float value)
{
    if (!std::isfinite(value))
    {
        ErrorString(Format("Network.sendRate cannot be set to %s.", std::isnan(value) ? "NaN" : "an infinite value"));
        return;
    }
    if (NetworkManager* manager = Manager())
        manager->SetSendRate(value);
}

uint8_t Network_get_isMessageQueueRunning()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && manager->GetMessageQueueRunning() ? 1 : 0;
}

void Network_set_isMessageQueueRunning(uint8_t value)
{
    if (NetworkManager* manager = Manager())
        manager->SetMessageQueueRunning(value != 0);
}

void Network_SetReceivingEnabled(int32_t player, int32_t group, uint8_t enabled)
{
    if (NetworkManager* manager = Manager())
        manager->SetReceivingEnabledForPlayer(player, group, enabled != 0);
}

void Network_Internal_SetSendingGlobal(int32_t group, uint8_t enabled)
{
    if (NetworkManager* manager = Manager())
        manager->SetSendingEnabled(group, enabled != 0);
}

void Network_Internal_SetSendingSpecific(int32_t player, int32_t group, uint8_t enabled)
{
    if (NetworkManager* manager = Manager())
        manager->SetSendingEnabledForPlayer(player, group, enabled != 0);
}

void Network_Internal_GetTime(double* t) { *t = NetworkManager::GetTime(); }

int32_t Network_get_minimumAllocatableViewIDs()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetMinimumAllocatableViewIDs() : 0;
}

void Network_set_minimumAllocatableViewIDs(int32_t value)
{
    if (value < 0 || value > kMaxMinimumAllocatableViewIDs)
    {
        ErrorString(Format("Network.minimumAllocatableViewIDs must be between 0 and %d; %d was not set.", kMaxMinimumAllocatableViewIDs, value));
        return;
    }
    if (NetworkManager* manager = Manager())
        manager->SetMinimumAllocatableViewIDs(value);
}

uint8_t Network_get_useNat()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && manager->GetUseNat() ? 1 : 0;
}

void Network_set_useNat(uint8_t value)
{
    if (NetworkManager* manager = Manager())
        manager->SetUseNat(value != 0);
}

uint8_t Network_HavePublicAddress() { return HavePublicAddress() ? 1 : 0; }

int32_t Network_get_maxConnections()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetMaxConnections() : 0;
}

void Network_set_maxConnections(int32_t value)
{
    // -1: as many as are connected now.
    if (value < -1 || value > 0xFFFF)
    {
        ErrorString(Format("Network.maxConnections must be between -1 and 65535; %d was not set.", value));
        return;
    }
    if (NetworkManager* manager = Manager())
        manager->SetMaxConnections(value);
}

// --- BitStream ---

void BitStream_Serializeb(MonoObject* self, int32_t* value)
{
    BitstreamPacker& packer = PackerOf(self);
    bool flag = *value != 0;
    packer.Serialize(flag);
    *value = flag ? 1 : 0;
}

void BitStream_Serializec(MonoObject* self, uint16_t* value)
{
    BitstreamPacker& packer = PackerOf(self);
    char byte = char(*value & 0xFF);
    packer.Serialize(byte);
    *value = uint8_t(byte);
}

void BitStream_Serializes(MonoObject* self, int16_t* value) { PackerOf(self).Serialize(*value); }
void BitStream_Serializei(MonoObject* self, int32_t* value) { PackerOf(self).Serialize(*value); }
void BitStream_Serializef(MonoObject* self, float* value, float maximumDelta) { PackerOf(self).Serialize(*value, maximumDelta); }

void BitStream_INTERNAL_CALL_Serializeq(MonoObject* self, Quaternionf* value, float maximumDelta)
{
    PackerOf(self).Serialize(*value, maximumDelta);
}

void BitStream_INTERNAL_CALL_Serializev(MonoObject* self, Vector3f* value, float maximumDelta)
{
    PackerOf(self).Serialize(*value, maximumDelta);
}

void BitStream_INTERNAL_CALL_Serializen(MonoObject* self, NetworkViewIDRecord* viewID)
{
    BitstreamPacker& packer = PackerOf(self);
    NetworkViewID id = FromRecord(viewID);
    packer.Serialize(id);
    ToRecord(id, viewID);
}

void BitStream_Serialize(MonoObject* self, MonoObject** value)
{
    BitstreamPacker& packer = PackerOf(self);
    if (packer.IsReading())
    {
        QorvaStr text;
        packer.Serialize(text);
        mono_gc_wbarrier_generic_store(value, reinterpret_cast<MonoObject*>(scripting_string_new_std(text)));
        return;
    }
    QorvaStr text = scripting_cpp_string_for(reinterpret_cast<MonoString*>(*value));
    packer.Serialize(text);
}

uint8_t BitStream_get_isReading(MonoObject* self) { return PackerOf(self).IsReading() ? 1 : 0; }
uint8_t BitStream_get_isWriting(MonoObject* self) { return PackerOf(self).IsWriting() ? 1 : 0; }

// --- reaching a server another way ---

int32_t Network_Internal_ConnectToGuid(MonoString* guid, MonoString* password)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return kNetworkCreateSocketOrThreadFailure;
    // The GUID's text is its unsigned 64-bit decimal number.
    const QorvaStr text = scripting_cpp_string_for(guid);
    const uint64_t value = std::strtoull(text.c_str(), nullptr, 10);
    return manager->ConnectToGUID(RakNetGUID(value), 0, scripting_cpp_string_for(password));
}

int32_t Network_Internal_ConnectToIPs(MonoArray* ips, int32_t remotePort, int32_t localPort, MonoString* password)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return kNetworkCreateSocketOrThreadFailure;
    std::vector<QorvaStr> addresses;
    for (int64_t i = 0; i < scripting_array_length_or_zero(ips); ++i)
        addresses.push_back(scripting_cpp_string_for(static_cast<MonoString*>(scripting_array_get_pointer(ips, size_t(i)))));
    return manager->ConnectToHostList(addresses, remotePort, localPort, scripting_cpp_string_for(password));
}

MonoString* Network_get_natFacilitatorIP()
{
    NetworkManager* manager = Manager();
    return NewString(manager != nullptr ? manager->GetFacilitatorAddress(true).ToString(true) : QorvaStr());
}

void Network_set_natFacilitatorIP(MonoString* value)
{
    if (NetworkManager* manager = Manager())
        manager->SetFacilitatorAddress(scripting_cpp_string_for(value).c_str());
}

int32_t Network_get_natFacilitatorPort()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetFacilitatorAddress(true).port : 0;
}

void Network_set_natFacilitatorPort(int32_t value)
{
    if (!PortFromScript(value, "Network.natFacilitatorPort"))
        return;
    if (NetworkManager* manager = Manager())
        manager->SetFacilitatorPort(value);
}

int32_t Network_TestConnection(uint8_t forceTest)
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->TestConnection(false, forceTest != 0) : kTesterError;
}

int32_t Network_TestConnectionNAT(uint8_t forceTest)
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->TestConnection(true, forceTest != 0) : kTesterError;
}

MonoString* Network_get_connectionTesterIP()
{
    NetworkManager* manager = Manager();
    return NewString(manager != nullptr ? manager->GetConnectionTesterAddress().ToString(false) : QorvaStr());
}

void Network_set_connectionTesterIP(MonoString* value)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    SystemAddress address = manager->GetConnectionTesterAddress();
    ParseAddressText(scripting_cpp_string_for(value).c_str(), address);
    manager->SetConnectionTesterAddress(address);
}

int32_t Network_get_connectionTesterPort()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetConnectionTesterAddress().port : 0;
}

void Network_set_connectionTesterPort(int32_t value)
{
    if (!PortFromScript(value, "Network.connectionTesterPort"))
        return;
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    SystemAddress address = manager->GetConnectionTesterAddress();
    address.port = static_cast<uint16_t>(value);
    manager->SetConnectionTesterAddress(address);
}

MonoString* Network_get_proxyIP()
{
    NetworkManager* manager = Manager();
    return NewString(manager != nullptr ? manager->GetProxyIP() : QorvaStr());
}

void Network_set_proxyIP(MonoString* value)
{
    if (NetworkManager* manager = Manager())
        manager->SetProxyAddress(scripting_cpp_string_for(value).c_str());
}

int32_t Network_get_proxyPort()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetProxyPort() : 0;
}

void Network_set_proxyPort(int32_t value)
{
    if (!PortFromScript(value, "Network.proxyPort"))
        return;
    if (NetworkManager* manager = Manager())
        manager->SetProxyPort(value);
}

uint8_t Network_get_useProxy()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && manager->GetUseProxy() ? 1 : 0;
}

void Network_set_useProxy(uint8_t value)
{
    if (NetworkManager* manager = Manager())
        manager->SetUseProxy(value != 0);
}

MonoString* Network_get_proxyPassword()
{
    NetworkManager* manager = Manager();
    return NewString(manager != nullptr ? manager->GetProxyPassword() : QorvaStr());
}

void Network_set_proxyPassword(MonoString* value)
{
    if (NetworkManager* manager = Manager())
        manager->SetProxyPassword(scripting_cpp_string_for(value));
}

// --- MasterServer ---

MonoString* MasterServer_get_ipAddress()
{
    MasterServerInterface* master = Master();
    return NewString(master != nullptr ? master->GetAddress().ToString(false) : QorvaStr());
}

void MasterServer_set_ipAddress(MonoString* value)
{
    if (MasterServerInterface* master = Master())
    {
        SystemAddress address = master->GetAddress();
        ParseAddressText(scripting_cpp_string_for(value).c_str(), address);
        master->SetAddress(address);
    }
}

int32_t MasterServer_get_port()
{
    MasterServerInterface* master = Master();
    return master != nullptr ? master->GetAddress().port : 0;
}

void MasterServer_set_port(int32_t value)
{
    if (!PortFromScript(value, "MasterServer.port"))
        return;
    if (MasterServerInterface* master = Master())
    {
        SystemAddress address = master->GetAddress();
        address.port = static_cast<uint16_t>(value);
        master->SetAddress(address);
    }
}

void MasterServer_RequestHostList(MonoString* gameTypeName)
{
    if (MasterServerInterface* master = Master())
        master->RequestHostList(scripting_cpp_string_for(gameTypeName));
}

MonoArray* MasterServer_PollHostList()
{
    std::vector<HostData> hosts;
    if (MasterServerInterface* master = Master())
        hosts = master->PollHostList();
    MonoArray* array = scripting_array_new(GetCommonScriptingClasses().hostData, sizeof(void*), hosts.size());
    for (size_t i = 0; i < hosts.size(); ++i)
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, i, sizeof(void*)), NewHostData(hosts[i]));
    return array;
}

void MasterServer_RegisterHost(MonoString* gameTypeName, MonoString* gameName, MonoString* comment)
{
    if (MasterServerInterface* master = Master())
        master->RegisterHost(scripting_cpp_string_for(gameTypeName), scripting_cpp_string_for(gameName), scripting_cpp_string_for(comment));
}

void MasterServer_UnregisterHost()
{
    if (MasterServerInterface* master = Master())
        master->UnregisterHost();
}

void MasterServer_ClearHostList()
{
    if (MasterServerInterface* master = Master())
        master->ClearHostList();
}

int32_t MasterServer_get_updateRate()
{
    MasterServerInterface* master = Master();
    return master != nullptr ? master->GetUpdateRate() : 0;
}

void MasterServer_set_updateRate(int32_t value)
{
    if (MasterServerInterface* master = Master())
        master->SetUpdateRate(value);
}

uint8_t MasterServer_get_dedicatedServer()
{
    MasterServerInterface* master = Master();
    return master != nullptr && master->GetDedicatedServer() ? 1 : 0;
}

void MasterServer_set_dedicatedServer(uint8_t value)
{
    if (MasterServerInterface* master = Master())
        master->SetDedicatedServer(value != 0);
}
}
