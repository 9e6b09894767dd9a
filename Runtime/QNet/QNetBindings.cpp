// The transport's scripting bindings: NetworkTransport and the configuration wrappers of
// QorvaEngine.Networking. A wrapper keeps the address of its native record in its first field; a
// binding that finds none raises "GetRef". Every NetworkTransport binding but the life and
// high-level-layer ones needs Init first.
#include "QNet/QNetBindings.h"

#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "QNet/QNetConfig.h"
#include "QNet/QNetManager.h"
#include "QNet/QNetMemory.h"
#include "QNet/QNetSocket.h"
#include "QNETModuleBindings.gen.h"

#include <algorithm>
#include <cstring>

namespace
{
// The first field of a managed object, after the object header.
const size_t kRecordFieldOffset = 16;

// Copies the pointer out of the object's bytes at the fixed offset, so no native mirror of the
// managed class is needed. The stored type isn't checked: a binding must name the same T that its
// InitWrapper stored, or it reads one record as another.
template<class T> T* RecordOf(MonoObject* self)
{
    // Null comes back both for a null object and for one whose field is empty; a caller that needs
    // to raise decides that itself.
    T* record = nullptr;
    if (self != nullptr)
        memcpy(&record, reinterpret_cast<char*>(self) + kRecordFieldOffset, sizeof(record));
    return record;
}

// Has no null check, unlike RecordOf, so self must be a real object. The old address is
// overwritten and its record isn't freed here; DisposeRecord deletes first and clears afterwards.
template<class T> void SetRecord(MonoObject* self, T* record)
{
    memcpy(reinterpret_cast<char*>(self) + kRecordFieldOffset, &record, sizeof(record));
}

// The checked form of RecordOf, for bindings that can't go on without a record. A null object and
// a disposed one raise alike, because DisposeRecord leaves the field null. The reference is to the
// native record itself, so a setter's write stays in it for later calls.
template<class T> T& Ref(MonoObject* self)
{
    T* record = RecordOf<T>(self);
    if (record == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *record;
}

// Deletes the record, then empties the field. Without the second step a later setter would pass
// the check in Ref and write to freed memory; with it the setter raises, and a second Dispose
// finds null.
template<class T> void DisposeRecord(MonoObject* self)
{
    QNetDelete(RecordOf<T>(self));
    // T is spelled out because it can't be deduced from nullptr.
    SetRecord<T>(self, nullptr);
}

// Looks the manager up on each call and keeps no copy, so no binding holds a pointer from before a
// Shutdown.
QNetManager& Manager()
{
    QNetManager* manager = GetQNetManager();
    if (manager == nullptr)
        Scripting::RaiseNullException("Before using the library you should call Init() and do not forget to call Shutdown() afterwards");
    return *manager;
}

// A null managed string turns into an empty one, so callers can use c_str() without a check. They
// keep the result in a local, since the pointer from c_str() is good only while that string lives.
QorvaStr TextOf(MonoString* text)
{
    return text != nullptr ? scripting_cpp_string_for(text) : QorvaStr();
}

// A managed byte array's bytes and the part of it a call may use.
uint8_t* BytesOf(MonoArray* array, int32_t wanted, int32_t* usable)
{
    // No array gives a null pointer and a usable length of 0. The sending bindings tell this apart
    // from an array that is too short by testing the pointer before they raise.
    if (array == nullptr)
    {
        *usable = 0;
        return nullptr;
    }
    *usable = std::min<int32_t>(wanted, int32_t(scripting_array_length(array)));
    // The pointer leads into the managed array itself, so what the manager writes there is what
    // the script sees. The usable length is the smaller of the two: 100 bytes wanted from an array
    // of 60 gives 60.
    return static_cast<uint8_t*>(scripting_array_element_address(array, 0, 1));
}

// The scene id that the next request gets. AddSceneId and GetNextSceneId change it without a lock
// and can only raise it; Shutdown doesn't reset it.
int32_t gNextSceneId = 1;
}  // namespace

extern "C" {
// --- GlobalConfigInternal ---
void GlobalConfigInternal_InitWrapper(MonoObject* self) { SetRecord(self, QNetNew<GlobalConfig>()); }
// The setters of this group store the value in the native record without a range check.
// InitWithParameters hands that record to QNetInit, so whatever the start should see has to be set
// before it.
void GlobalConfigInternal_InitThreadAwakeTimeout(MonoObject* self, uint32_t ms) { Ref<GlobalConfig>(self).m_ThreadAwakeTimeout = ms; }
void GlobalConfigInternal_InitReactorModel(MonoObject* self, uint8_t model) { Ref<GlobalConfig>(self).m_ReactorModel = model; }
void GlobalConfigInternal_InitReactorMaximumReceivedMessages(MonoObject* self, uint16_t max)
{
    Ref<GlobalConfig>(self).m_ReactorMaximumReceivedMessages = max;
}
void GlobalConfigInternal_InitReactorMaximumSentMessages(MonoObject* self, uint16_t max)
{
    Ref<GlobalConfig>(self).m_ReactorMaximumSentMessages = max;
}
void GlobalConfigInternal_InitMaxPacketSize(MonoObject* self, uint16_t size) { Ref<GlobalConfig>(self).m_MaxPacketSize = size; }
void GlobalConfigInternal_Dispose(MonoObject* self) { DisposeRecord<GlobalConfig>(self); }

// --- ConnectionConfigInternal ---
void ConnectionConfigInternal_InitWrapper(MonoObject* self) { SetRecord(self, QNetNew<ConnectionConfig>()); }
// Only the low 8 bits of the value reach the configuration: 257 would be added as kind 1.
uint8_t ConnectionConfigInternal_AddChannel(MonoObject* self, int32_t value)
{
    return Ref<ConnectionConfig>(self).AddChannel(uint8_t(value));
}
int32_t ConnectionConfigInternal_GetChannel(MonoObject* self, int32_t i)
{
    ConnectionConfig& config = Ref<ConnectionConfig>(self);
    // The index is checked as an int, before it is narrowed to a byte. With three channels, 256
    // raises here; narrowed first, it would become 0 and return the first channel. Negative
    // indexes raise with the same message.
    if (i < 0 || size_t(i) >= config.GetChannelListSize())
        Scripting::RaiseIndexOutOfRangeException("requested channel greater than channel size");
    return config.GetChannel(uint8_t(i));
}
int32_t ConnectionConfigInternal_get_ChannelSize(MonoObject* self) { return Ref<ConnectionConfig>(self).GetChannelCount(); }
uint8_t ConnectionConfigInternal_InitPacketSize(MonoObject* self, uint16_t value)
{
    // SetPacketSize decides what is too small, and its refusal becomes an exception. The binding
    // therefore returns 1 or raises, and has no path that returns 0.
    if (!Ref<ConnectionConfig>(self).SetPacketSize(value))
        Scripting::RaiseIndexOutOfRangeException("PacketSize is too small");
    return 1;
}
// Makes one binding per use: FragmentSize with uint16_t gives
// ConnectionConfigInternal_InitFragmentSize, which stores its value unchanged in m_FragmentSize. A
// setting that needs a check or a conversion gets a function of its own, as the packet size and
// the two flags do.
#define QNET_CONFIG_SETTER(Name, Type, Field) \
    void ConnectionConfigInternal_Init##Name(MonoObject* self, Type value) { Ref<ConnectionConfig>(self).Field = value; }
QNET_CONFIG_SETTER(FragmentSize, uint16_t, m_FragmentSize)
QNET_CONFIG_SETTER(ResendTimeout, uint32_t, m_ResendTimeout)
QNET_CONFIG_SETTER(DisconnectTimeout, uint32_t, m_DisconnectTimeout)
QNET_CONFIG_SETTER(ConnectTimeout, uint32_t, m_ConnectTimeout)
QNET_CONFIG_SETTER(MinUpdateTimeout, uint32_t, m_MinUpdateTimeout)
QNET_CONFIG_SETTER(PingTimeout, uint32_t, m_PingTimeout)
QNET_CONFIG_SETTER(ReducedPingTimeout, uint32_t, m_ReducedPingTimeout)
QNET_CONFIG_SETTER(AllCostTimeout, uint32_t, m_AllCostTimeout)
QNET_CONFIG_SETTER(NetworkDropThreshold, uint8_t, m_NetworkDropThreshold)
QNET_CONFIG_SETTER(OverflowDropThreshold, uint8_t, m_OverflowDropThreshold)
QNET_CONFIG_SETTER(MaxConnectionAttempt, uint8_t, m_MaxConnectionAttempt)
QNET_CONFIG_SETTER(AckDelay, uint32_t, m_AckDelay)
QNET_CONFIG_SETTER(MaxCombinedReliableMessageSize, uint16_t, m_MaxCombinedReliableMessageSize)
QNET_CONFIG_SETTER(MaxCombinedReliableMessageCount, uint16_t, m_MaxCombinedReliableMessageCount)
QNET_CONFIG_SETTER(MaxSentMessageQueueSize, uint16_t, m_MaxSentMessageQueueSize)
QNET_CONFIG_SETTER(WebSocketReceiveBufferMaxSize, uint16_t, m_WebSocketReceiveBufferMaxSize)
#undef QNET_CONFIG_SETTER
void ConnectionConfigInternal_InitIsAcksLong(MonoObject* self, uint8_t value) { Ref<ConnectionConfig>(self).SetIsAcksLong(value != 0); }
// The flag arrives as a byte, and any nonzero value counts as true.
void ConnectionConfigInternal_InitUsePlatformSpecificProtocols(MonoObject* self, uint8_t value)
{
    Ref<ConnectionConfig>(self).m_UsePlatformSpecificProtocols = value != 0;
}
void ConnectionConfigInternal_Dispose(MonoObject* self) { DisposeRecord<ConnectionConfig>(self); }

// --- HostTopologyInternal ---
void HostTopologyInternal_InitWrapper(MonoObject* self, MonoObject* config, int32_t maxDefaultConnections)
{
    // The configuration comes from a second wrapper. Its record is fetched before the topology is
    // made, so a configuration without one raises while self's field is still untouched.
    SetRecord(self, QNetNew<HostTopology>(Ref<ConnectionConfig>(config), maxDefaultConnections));
}
uint16_t HostTopologyInternal_AddSpecialConnectionConfigWrapper(MonoObject* self, MonoObject* config)
{
    // Both wrappers need a record; the topology is checked first, then the configuration.
    HostTopology& topology = Ref<HostTopology>(self);
    return topology.AddSpecialConnectionConfig(Ref<ConnectionConfig>(config));
}
// This and the next two setters change the topology's record, which the host bindings pass to the
// manager by reference. Values meant for a host belong in it before that host is added.
void HostTopologyInternal_InitReceivedPoolSize(MonoObject* self, uint16_t pool) { Ref<HostTopology>(self).m_ReceivedPoolSize = pool; }
void HostTopologyInternal_InitSentMessagePoolSize(MonoObject* self, uint16_t pool) { Ref<HostTopology>(self).m_SentMessagePoolSize = pool; }
void HostTopologyInternal_InitMessagePoolSizeGrowthFactor(MonoObject* self, float factor)
{
    Ref<HostTopology>(self).m_MessagePoolSizeGrowthFactor = factor;
}
void HostTopologyInternal_Dispose(MonoObject* self) { DisposeRecord<HostTopology>(self); }

// --- ConnectionSimulatorConfig ---
void ConnectionSimulatorConfig_InitWrapper(MonoObject* self, int32_t outMinDelay, int32_t outAvgDelay, int32_t inMinDelay,
                                           int32_t inAvgDelay, float packetLossPercentage)
{
    // The braces fill the record by position: outgoing minimum and average delay, incoming minimum
    // and average, then the loss. The four delays share one type, so a swapped pair would compile
    // without a warning.
    SetRecord(self, QNetNew<ConnectionSimulatorConfig>(
                        ConnectionSimulatorConfig{outMinDelay, outAvgDelay, inMinDelay, inAvgDelay, packetLossPercentage}));
}
void ConnectionSimulatorConfig_Dispose(MonoObject* self) { DisposeRecord<ConnectionSimulatorConfig>(self); }

// --- NetworkTransport: life ---
void NetworkTransport_InitWithNoParameters() { QNetInit(nullptr); }
// Uses RecordOf, not Ref, so a null configuration doesn't raise: it reaches QNetInit as null,
// exactly as in the variant without parameters.
void NetworkTransport_InitWithParameters(MonoObject* config) { QNetInit(RecordOf<GlobalConfig>(config)); }
void NetworkTransport_Shutdown() { QNetShutdown(); }
// Doesn't go through Manager(), which would raise before Init, the very state a script may want to
// ask about.
uint8_t NetworkTransport_get_IsStarted() { return QNetIsStarted() ? 1 : 0; }

// --- hosts ---
int32_t NetworkTransport_AddHostWrapper(MonoObject* topology, MonoString* ip, int32_t port, int32_t minTimeout, int32_t maxTimeout)
{
    // The manager is checked before the topology, so a call before Init raises the Init message
    // even if the topology is missing too.
    QNetManager& manager = Manager();
    // Tested with RecordOf so that the script gets a message about the topology in place of the
    // general one from Ref.
    if (RecordOf<HostTopology>(topology) == nullptr)
        Scripting::RaiseNullException("topology is not defined");
    const QorvaStr address = TextOf(ip);
    return manager.AddHost(*RecordOf<HostTopology>(topology), address.c_str(), port, minTimeout, maxTimeout);
}
int32_t NetworkTransport_AddHostWrapperWithoutIp(MonoObject* topology, int32_t port, int32_t minTimeout, int32_t maxTimeout)
{
    QNetManager& manager = Manager();
    if (RecordOf<HostTopology>(topology) == nullptr)
        Scripting::RaiseNullException("topology is not defined");
    // Passes a null address, while the variant with an ip turns a null string into empty text, so
    // the manager can tell the two calls apart.
    return manager.AddHost(*RecordOf<HostTopology>(topology), nullptr, port, minTimeout, maxTimeout);
}
int32_t NetworkTransport_AddWsHostWrapper(MonoObject* topology, MonoString* ip, int32_t port)
{
    // Same checks in the same order as AddHostWrapper; a WebSocket host just has no timeouts to
    // pass on.
    QNetManager& manager = Manager();
    if (RecordOf<HostTopology>(topology) == nullptr)
        Scripting::RaiseNullException("topology is not defined");
    const QorvaStr address = TextOf(ip);
    return manager.AddWebSocketHost(*RecordOf<HostTopology>(topology), address.c_str(), port);
}
int32_t NetworkTransport_AddWsHostWrapperWithoutIp(MonoObject* topology, int32_t port)
{
    QNetManager& manager = Manager();
    if (RecordOf<HostTopology>(topology) == nullptr)
        Scripting::RaiseNullException("topology is not defined");
    return manager.AddWebSocketHost(*RecordOf<HostTopology>(topology), nullptr, port);
}
// Results of the yes-or-no bindings cross to the script as a byte, 1 or 0.
uint8_t NetworkTransport_RemoveHost(int32_t hostId) { return Manager().RemoveHost(hostId) ? 1 : 0; }

// --- connections ---
int32_t NetworkTransport_Connect(int32_t hostId, MonoString* address, int32_t port, int32_t exceptionConnectionId, uint8_t* error)
{
    QNetManager& manager = Manager();
    // The local must outlive the call below, which gets a pointer into it. A null address goes on
    // as empty text.
    const QorvaStr text = TextOf(address);
    return manager.Connect(hostId, text.c_str(), port, exceptionConnectionId, error);
}
int32_t NetworkTransport_Internal_ConnectEndPoint(int32_t hostId, MonoArray* address, int32_t addressLength,
                                                  int32_t exceptionConnectionId, uint8_t* error)
{
    QNetManager& manager = Manager();
    int32_t usable = 0;
    const uint8_t* bytes = BytesOf(address, addressLength, &usable);
    // A claimed length beyond the array is replaced by -1, not cut down, so a truncated endpoint
    // isn't passed off as a whole one. A claim of 28 over an array of 16 goes on as -1; a claim of
    // 16 over an array of 28 stays 16. With a null array, any positive length becomes -1 as well.
    return manager.ConnectEndPoint(hostId, bytes, addressLength > usable ? -1 : addressLength, exceptionConnectionId, error);
}
int32_t NetworkTransport_ConnectWithSimulator(int32_t hostId, MonoString* address, int32_t port, int32_t exceptionConnectionId,
                                              uint8_t* error, MonoObject*)
{
    QNetManager& manager = Manager();
    const QorvaStr text = TextOf(address);
    return manager.ConnectWithSimulator(hostId, text.c_str(), port, exceptionConnectionId, error);
}
uint8_t NetworkTransport_Disconnect(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return Manager().Disconnect(hostId, connectionId, error) ? 1 : 0;
}

// --- traffic ---
uint8_t NetworkTransport_SendWrapper(int32_t hostId, int32_t connectionId, int32_t channelId, MonoArray* buffer, int32_t size,
                                     uint8_t* error)
{
    QNetManager& manager = Manager();
    int32_t usable = 0;
    const uint8_t* bytes = BytesOf(buffer, size, &usable);
    // Raises when the script claims more than the array holds, such as 100 bytes from an array of
    // 60, so the manager isn't told to read past its end. A null buffer skips this test and goes
    // on as null with the size as given.
    if (bytes != nullptr && size > usable)
        Scripting::RaiseArgumentException("size %d is larger than the buffer of %d bytes", size, usable);
    // For a real array, size equals usable once the check has passed.
    return manager.Send(hostId, connectionId, channelId, bytes, size, error) ? 1 : 0;
}
int32_t NetworkTransport_Receive(int32_t* hostId, int32_t* connectionId, int32_t* channelId, MonoArray* buffer, int32_t bufferSize,
                                 int32_t* receivedSize, uint8_t* error)
{
    QNetManager& manager = Manager();
    int32_t usable = 0;
    // A negative buffer size counts as 0. Receiving doesn't raise for a size that is too large, it
    // offers less room: 1024 claimed over an array of 512 is passed on as 512.
    uint8_t* bytes = BytesOf(buffer, std::max(bufferSize, 0), &usable);
    // The manager gets the script's own output pointers, and the number returned says which kind
    // of event was taken.
    return manager.Receive(hostId, connectionId, channelId, bytes, usable, receivedSize, error);
}
int32_t NetworkTransport_ReceiveFromHost(int32_t hostId, int32_t* connectionId, int32_t* channelId, MonoArray* buffer,
                                         int32_t bufferSize, int32_t* receivedSize, uint8_t* error)
{
    // Works like Receive, except that hostId is an input here and not an output.
    QNetManager& manager = Manager();
    int32_t usable = 0;
    uint8_t* bytes = BytesOf(buffer, std::max(bufferSize, 0), &usable);
    return manager.ReceiveFromHost(hostId, connectionId, channelId, bytes, usable, receivedSize, error);
}

// --- multicast ---
uint8_t NetworkTransport_StartSendMulticast(int32_t hostId, int32_t channelId, MonoArray* buffer, int32_t size, uint8_t* error)
{
    QNetManager& manager = Manager();
    int32_t usable = 0;
    const uint8_t* bytes = BytesOf(buffer, size, &usable);
    // The same test as in SendWrapper. The payload is handed over in this call alone:
    // SendMulticast names a connection and carries no buffer, so it depends on a start made before
    // it.
    if (bytes != nullptr && size > usable)
        Scripting::RaiseArgumentException("size %d is larger than the buffer of %d bytes", size, usable);
    return manager.StartSendMulticast(hostId, channelId, bytes, size, error) ? 1 : 0;
}
uint8_t NetworkTransport_SendMulticast(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return Manager().SendMulticast(hostId, connectionId, error) ? 1 : 0;
}
uint8_t NetworkTransport_FinishSendMulticast(int32_t hostId, uint8_t* error) { return Manager().FinishSendMulticast(hostId, error) ? 1 : 0; }

// --- discovery ---
uint8_t NetworkTransport_StartBroadcastDiscoveryWithoutData(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
                                                            int32_t subversion, int32_t timeout, uint8_t* error)
{
    // No payload is expressed as a null pointer with length 0.
    return Manager().StartBroadcastDiscovery(hostId, broadcastPort, key, version, subversion, nullptr, 0, timeout, error) ? 1 : 0;
}
uint8_t NetworkTransport_StartBroadcastDiscoveryWithData(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
                                                         int32_t subversion, MonoArray* buffer, int32_t size, int32_t timeout,
                                                         uint8_t* error)
{
    QNetManager& manager = Manager();
    int32_t usable = 0;
    const uint8_t* bytes = BytesOf(buffer, size, &usable);
    // Checked before the manager is called, so a size larger than the array raises without
    // starting a broadcast.
    if (bytes != nullptr && size > usable)
        Scripting::RaiseArgumentException("size %d is larger than the buffer of %d bytes", size, usable);
    return manager.StartBroadcastDiscovery(hostId, broadcastPort, key, version, subversion, bytes, size, timeout, error) ? 1 : 0;
}
// Neither stopping nor asking names a host, although starting does.
void NetworkTransport_StopBroadcastDiscovery() { Manager().StopBroadcastDiscovery(); }
uint8_t NetworkTransport_IsBroadcastDiscoveryRunning() { return Manager().IsBroadcastDiscoveryRunning() ? 1 : 0; }
void NetworkTransport_SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion, uint8_t* error)
{
    Manager().SetBroadcastCredentials(hostId, key, version, subversion, error);
}
MonoString* NetworkTransport_GetBroadcastConnectionInfo(int32_t hostId, int32_t* port, uint8_t* error)
{
    QNetManager& manager = Manager();
    // Zeroed, as the port is below, so that a call that fills in nothing gives the script an empty
    // string and port 0 instead of leftover stack bytes.
    char address[256] = {};
    *port = 0;
    manager.GetBroadcastConnectionInfo(hostId, address, 256, port, error);
    return scripting_string_new(address);
}
void NetworkTransport_GetBroadcastConnectionMessage(int32_t hostId, MonoArray* buffer, int32_t bufferSize, int32_t* receivedSize,
                                                   uint8_t* error)
{
    QNetManager& manager = Manager();
    int32_t usable = 0;
    uint8_t* bytes = BytesOf(buffer, std::max(bufferSize, 0), &usable);
    *receivedSize = 0;
    // The received size was set to 0 above, so it is defined even when this call leaves it alone.
    // The room offered is limited to the array, as in Receive.
    manager.GetBroadcastConnectionMessage(hostId, bytes, usable, receivedSize, error);
}

// --- relay ---
void NetworkTransport_ConnectAsNetworkHost(int32_t hostId, MonoString* address, int32_t port, uint64_t network, uint64_t source,
                                           uint16_t node, uint8_t* error)
{
    QNetManager& manager = Manager();
    const QorvaStr text = TextOf(address);
    manager.ConnectAsNetworkHost(hostId, text.c_str(), port, network, source, node, error);
}
void NetworkTransport_DisconnectNetworkHost(int32_t hostId, uint8_t* error) { Manager().DisconnectNetworkHost(hostId, error); }
int32_t NetworkTransport_ConnectToNetworkPeer(int32_t hostId, MonoString* address, int32_t port, int32_t exceptionConnectionId,
                                              int32_t relaySlotId, uint64_t network, uint64_t source, uint16_t node,
                                              int32_t bytesPerSec, float bucketSizeFactor, uint8_t* error)
{
    QNetManager& manager = Manager();
    const QorvaStr text = TextOf(address);
    // The relay slot comes in as an int and is narrowed to 16 bits: 65537 would go on as 1.
    return manager.ConnectToNetworkPeer(hostId, text.c_str(), port, exceptionConnectionId, uint16_t(relaySlotId), network, source,
                                        node, bytesPerSec, bucketSizeFactor, error);
}
int32_t NetworkTransport_ReceiveRelayEventFromHost(int32_t hostId, uint8_t* error)
{
    return Manager().ReceiveRelayEventFromHost(hostId, error);
}

// --- statistics ---
int32_t NetworkTransport_GetCurrentIncomingMessageAmount() { return int32_t(Manager().GetCurrentIncomingMessageAmount()); }
int32_t NetworkTransport_GetCurrentOutgoingMessageAmount() { return int32_t(Manager().GetCurrentOutgoingMessageAmount()); }
int32_t NetworkTransport_GetCurrentRtt(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return Manager().GetCurrentRtt(hostId, connectionId, error);
}
int32_t NetworkTransport_GetNetworkLostPacketNum(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return Manager().GetNetworkLostPacketNum(hostId, connectionId, error);
}
int32_t NetworkTransport_GetPacketSentRate(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return Manager().GetPacketSentRate(hostId, connectionId, error);
}
int32_t NetworkTransport_GetPacketReceivedRate(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return Manager().GetPacketReceivedRate(hostId, connectionId, error);
}
int32_t NetworkTransport_GetNetIOTimeuS() { return Manager().GetNetIOTimeuS(); }
MonoString* NetworkTransport_GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t* port, uint64_t* network,
                                               uint16_t* dstNode, uint8_t* error)
{
    QNetManager& manager = Manager();
    char address[256] = {};
    *port = 0;
    *network = ~0ull;
    *dstNode = 0;
    // The three outputs already hold defaults, port 0, a network with all bits set and node 0,
    // which stand if the manager doesn't write them. Offering 255 of the 256 zeroed bytes keeps
    // the last one as the text's terminator.
    manager.GetConnectionInfo(hostId, connectionId, address, 255, port, error, network, dstNode);
    return scripting_string_new(address);
}
int32_t NetworkTransport_GetNetworkTimestamp()
{
    // Called just for its check: the timestamp is static and needs no manager, but this makes the
    // binding raise before Init like its neighbours.
    Manager();
    return int32_t(QNetManager::GetNetworkTimestamp());
}
int32_t NetworkTransport_GetRemoteDelayTimeMS(int32_t hostId, int32_t connectionId, int32_t remoteTime, uint8_t* error)
{
    return Manager().GetRemoteDelayTimeMS(hostId, connectionId, remoteTime, error);
}
int32_t NetworkTransport_GetMaxPacketSize() { return Manager().GetMaxPacketSize(); }
void NetworkTransport_SetPacketStat(int32_t direction, int32_t packetStatId, int32_t numMsgs, int32_t numBytes)
{
    Manager().SetPacketStat(direction, packetStatId, numMsgs, numBytes);
}

// --- the high-level layer's helpers ---
MonoString* NetworkTransport_GetAssetId(MonoObject*) { return scripting_string_new_len("", 0); }
// The counter stops at the int maximum: a script's int.MaxValue would overflow it.
void NetworkTransport_AddSceneId(int32_t id)
{
    // An id of 7 with the counter at 3 moves it to 8, while an id of 2 leaves it at 3, so the
    // counter doesn't go back.
    if (id > gNextSceneId)
        gNextSceneId = id < INT32_MAX ? id + 1 : INT32_MAX;
}
int32_t NetworkTransport_GetNextSceneId()
{
    // Hands out the value from before the step: a fresh counter yields 1, then 2. At the maximum
    // there is no step, and later calls return that same number.
    const int32_t id = gNextSceneId;
    if (gNextSceneId < INT32_MAX)
        ++gNextSceneId;
    return id;
}
}  // extern "C"

void RegisterQNetBindings()
{
    // Registers what the two generated arrays hold, so a new binding has to be in them before a
    // script can reach it.
    RegisterBindingGroup(kQNETBindingNames, kQNETBindingFunctions);
}
