// libFuzzer target over received datagrams, at two depths. First the reader alone: the header
// classification for a host of 4 slots, then for a user packet the acknowledgement block (the
// third byte picks kind 0, 1 or 2) and every message header of a slot with five channels, and for
// a ping of the right length its fields. Then a real host (its reactor run by hand): slot 1 is
// held connected with session 0x5679, the datagram is classified and handled as a received one
// (handshake lists, acknowledgements, every channel's receive rule, closes), and whatever it
// produced is received, fragments reassembled and combined messages split.
// scripts/fuzz.sh qnet_datagram.
#include "QNet/QNetHost.h"
#include "QNet/QNetHostEngine.h"
#include "QNet/QNetManager.h"
#include "QNet/QNetReactor.h"
#include "QNet/QNetWire.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
void ReaderOnly(const uint8_t* data, size_t size)
{
    static const uint8_t kChannels[5] = {kQosReliableKind, kQosReliableFragmented, kQosUnreliable,
                                         kQosUnreliableSequenced, kQosStateUpdate};
    uint16_t id = 0;
    const DatagramClass kind = ClassifyDatagramHeader(data, size, 4, &id);
    if (kind == kDatagramUser)
    {
        const uint32_t ackKind = data[2] % 3;
        const size_t header = size_t(UserPacketHeaderLength(ackKind));
        if (size < header)
            return;
        UserMessageReader reader(data + header, size - header, kChannels, 5);
        UserMessageView view;
        size_t total = 0;
        while (reader.Next(view))
        {
            total += view.length;
            if (view.message + view.length > data + size || view.length < view.row->headerLength)
                __builtin_trap();
        }
        if (total > size - header)
            __builtin_trap();
    }
    else if (kind == kDatagramSystem && SystemPacketLongEnough(data, size) && data[2] == kPing && size == kPingLength)
    {
        const PingFields ping = ReadPing(data);
        uint8_t again[kPingLength];
        BuildPing(again, ping);
        for (size_t i = 3; i < kPingLength; ++i)
            if (again[i] != data[i])
                __builtin_trap();
    }
}

struct FuzzHost
{
    QNetManager* manager;
    int host;
    FuzzHost()
    {
        GlobalConfig global;
        global.m_ReactorModel = 2;
        manager = new QNetManager(global);
        ConnectionConfig config;
        for (uint8_t kind : {kQosReliableKind, kQosReliableFragmented, kQosUnreliable, kQosUnreliableSequenced,
                             kQosStateUpdate, kQosReliableSequenced, kQosUnreliableFragmented, kQosReliableStateUpdate})
            config.AddChannel(kind);
        HostTopology topology(config, 3);
        host = manager->AddHost(topology, "127.0.0.1", 0, 0, 0);
        manager->GetReactor().Pump(0);
    }
};

void ThroughAHost(const uint8_t* data, size_t size)
{
    static FuzzHost fuzz;
    if (fuzz.host < 0)
        return;
    QNetHost& host = *fuzz.manager->GetHost(fuzz.host);
    ConnectionSlot& slot = host.Slot(1);
    if (slot.State() == kFree)
    {
        slot.Publish(kConnected);
        host.Connection(1).m_PeerSession = 0x5679;
    }
    PacketBuffer* packet = host.GetBuses().receivedMessages->Take();
    if (packet == nullptr)
        return;
    const size_t length = size < 1500 ? size : 1500;
    memcpy(packet->Bytes(), data, length);
    packet->m_Length = uint32_t(length);
    memset(packet->m_Address, 0, sizeof(packet->m_Address));
    packet->m_AddressLength = 16;
    packet->m_Address[0] = 2;  // an IPv4 address of the native layout: family first
    host.GetEngine()->ClassifyDatagram(packet, 1000);
    packet->Release();
    // The receive phase's lists (requests, disconnects, pings) are handled by the next pass.
    fuzz.manager->GetReactor().Pump(1000);
    static uint8_t buffer[70000];
    for (int i = 0; i < 1000; ++i)
    {
        int connection = 0, channel = 0, received = 0;
        uint8_t error = kOk;
        const int small = (data[0] & 1) ? 16 : int(sizeof(buffer));
        if (fuzz.manager->ReceiveFromHost(fuzz.host, &connection, &channel, buffer, small, &received, &error) == kEventNone)
            break;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReaderOnly(data, size);
    if (size > 0)
        ThroughAHost(data, size);
    return 0;
}
