// The peer's datagram reader: the input is a run of datagrams, each a sender byte (one of four
// loopback ports), a length byte and the bytes, handed to a started peer as if they had arrived,
// with the peer's clock moving on between them. Every message the peer then queues is taken, and
// the calls by name among them are run. A first sender byte with bit 0x10 makes a secured peer.
#include "Platform/PeerKit/RakPeerInterface.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>

namespace
{
uint64_t gNow = 1000;
int gCalls = 0;
void Count(RPCParameters* parameters) { gCalls += parameters->numberOfBitsOfData > 0 ? 1 : 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RakPeerInterface peer;
    peer.SetRunOnCallerThread(true);
    peer.SetClock([] { return gNow; });
    SocketDescriptor socket(0, "127.0.0.1");
    if (!peer.Startup(4, 0, &socket, 1))
        return 0;
    peer.SetMaximumIncomingConnections(2);
    peer.SetIncomingPassword("pw", 2);
    peer.RegisterAsRemoteProcedureCall("__RPCCount", Count);
    if (size > 0 && (data[0] & 0x10) != 0)
        peer.InitializeSecurity(nullptr, nullptr);
    size_t at = 0;
    while (at + 2 <= size)
    {
        const SystemAddress from(htonl(INADDR_LOOPBACK), static_cast<uint16_t>(1 + (data[at] & 3)));
        const size_t length = data[at + 1] < size - at - 2 ? data[at + 1] : size - at - 2;
        peer.TakeDatagram(from, data + at + 2, length);
        at += 2 + length;
        gNow += (data[at - 1 - length] & 0x80) ? 600 : 10;  // some senders' datagrams come late
        peer.Update(0);
        while (Packet* packet = peer.Receive())
        {
            if (packet->length > 0 && (packet->data[0] == ID_RPC || packet->data[0] == ID_TIMESTAMP))
                peer.HandleRPCPacket(packet->data, packet->length, packet->systemAddress);
            peer.DeallocatePacket(packet);
        }
    }
    peer.Shutdown(0);
    return 0;
}
