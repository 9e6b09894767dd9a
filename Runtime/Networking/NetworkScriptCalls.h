#pragma once
// The scripts' side of the network calls: finding a script's RPC method, checking the arguments of a
// call against its declaration and packing them, unpacking an arriving call and invoking it on every
// script of the object that declares it; and a script's OnSerializeNetworkView and
// OnNetworkInstantiate.

#include "Mono/ScriptingAPI.h"
#include "Networking/NetworkViewID.h"
#include "Platform/PeerKit/PeerTypes.h"

#include <cstdint>

class BitStream;
class BitstreamPacker;
class GameObject;
class MonoBehaviour;
class NetworkView;
struct NetworkMessageInfo;
namespace Qorva { class Component; }

// 1 with the method, 0 when the script has none of that name, -1 after an error was logged.
int FindRPCMethod(Qorva::Component& component, const char* name, NetworkView& view, ScriptingMethodMono& method);
// Checks the arguments against the method and, with write, appends the parameter block.
bool PackRPCParameters(ScriptingMethodMono method, BitStream& stream, MonoArray* arguments, NetworkView& view, bool write);
// The sender's check of every script of the object; the parameters are written once.
bool CheckAndPackRPC(GameObject& gameObject, const char* name, BitStream& stream, MonoArray* arguments, NetworkView& view);
// Unpacks the parameter block and invokes the method of one script.
bool InvokeRPC(ScriptingMethodMono method, MonoBehaviour& script, BitStream& stream, const SystemAddress& sender,
               const NetworkViewID& viewID, uint64_t timestamp, NetworkView* view);
// Every script of the object that declares the method receives the call.
bool InvokeRPCOnGameObject(GameObject& gameObject, const char* name, BitStream& stream, const SystemAddress& sender,
                           const NetworkViewID& viewID, uint64_t timestamp, NetworkView& view);

// The server's check of an arriving call before it passes it on or buffers it: false (logged) when a
// script of the object that declares the method would refuse its parameters (cut, or a value that
// is not finite). Runs no script; the stream is left where it was.
bool CheckArrivingRPC(GameObject& gameObject, const char* name, BitStream& stream, const SystemAddress& sender, const NetworkViewID& viewID,
                      uint64_t timestamp, NetworkView& view);

// A script's OnSerializeNetworkView with a managed BitStream over the packer; the packer's changed flag.
bool InvokeSerializeNetworkView(MonoBehaviour& script, BitstreamPacker& packer, const NetworkMessageInfo& info);
// A script's OnNetworkInstantiate (when its class has one).
void InvokeNetworkInstantiate(MonoBehaviour& script, const SystemAddress& sender, uint64_t timestamp);

// The native packer behind a managed BitStream (null once its call returned).
BitstreamPacker* GetManagedBitStreamPacker(MonoObject* bitStream);
