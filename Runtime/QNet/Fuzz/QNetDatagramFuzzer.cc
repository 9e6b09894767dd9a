// libFuzzer target over received datagrams: the header classification for a host of 4 slots, then
// for a user packet the acknowledgement block of its connection (the first byte picks kind 0, 1 or
// 2) and every message header of a slot with five channels; for a system packet the length rule
// and, for a ping of the right length, its fields. scripts/fuzz.sh qnet_datagram.
#include "QNet/QNetWire.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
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
            return 0;
        UserMessageReader reader(data + header, size - header, kChannels, 5);
        UserMessageView view;
        size_t total = 0;
        while (reader.Next(view))
        {
            // Every byte of the message lies inside the datagram.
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
    return 0;
}
