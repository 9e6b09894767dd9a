// Internal calls of QorvaEngine.Network: the network manager's start, end and state. Without a
// network manager in the game the calls answer as a disconnected peer and start nothing.
#include "Networking/NetworkManager.h"

#include "CoreBindings.gen.h"
#include "Foundation/Log/Log.h"
#include "Mono/ScriptingStrings.h"

namespace
{
NetworkManager* Manager()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        ErrorString("The game has no network manager.");
    return manager;
}
}  // namespace

extern "C" {
int32_t Network_InitializeServer(int32_t connections, int32_t listenPort, uint8_t useNat)
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->InitializeServer(connections, listenPort, useNat != 0) : kNetworkCreateSocketOrThreadFailure;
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

int32_t Network_get_maxConnections()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetMaxConnections() : 0;
}

void Network_set_maxConnections(int32_t value)
{
    if (NetworkManager* manager = Manager())
        manager->SetMaxConnections(value);
}
}
