// libFuzzer target over received legacy network bytes: the first byte picks a reference-state
// length (taken from the input's tail), then the rest is read as a run of typed values, view ids,
// texts and delta-mode values of every kind until the stream is exhausted; every text stays within
// its limit and every view id read back writes again. The whole input is also read as a DNS answer
// (the name lookup's parser). scripts/fuzz.sh legacy_bitstream.
#include "Networking/BitstreamPacker.h"
#include "Networking/NetworkViewID.h"
#include "Networking/NetworkUtility.h"
#include "Platform/PeerKit/BitStream.h"
#include "Platform/PeerKit/StringCompressor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    {
        uint32_t address = 0;
        QorvaStr alias;
        if (ParseDnsAnswer(data, size, address, alias) == kDnsAnswerAlias && alias.size() > 1025)
            __builtin_trap();
    }
    size_t referenceSize = data[0];
    const uint8_t* body = data + 1;
    size_t bodySize = size - 1;
    if (referenceSize > bodySize)
        referenceSize = bodySize;
    const uint8_t* reference = body + bodySize - referenceSize;
    bodySize -= referenceSize;

    // Plain reads of every kind, in a rotation chosen by the bits themselves.
    {
        BitStream stream(body, bodySize);
        BitstreamPacker packer(stream, true);
        for (int round = 0; round < 64 && stream.GetNumberOfUnreadBits() > 0; ++round)
        {
            bool pick0 = false, pick1 = false;
            stream.ReadBit(pick0);
            stream.ReadBit(pick1);
            const int pick = (pick0 ? 2 : 0) + (pick1 ? 1 : 0);
            if (pick == 0)
            {
                int32_t number = 0;
                float f = 0;
                packer.Serialize(number);
                packer.Serialize(f);
            }
            else if (pick == 1)
            {
                NetworkViewID id;
                packer.Serialize(id);
                if (id.Read(stream))
                {
                    BitStream again;
                    id.Write(again);
                    NetworkViewID back;
                    if (!back.Read(again) || back != id)
                        __builtin_trap();
                }
            }
            else if (pick == 2)
            {
                QorvaStr text;
                packer.Serialize(text);
                if (text.size() > 4095)
                    __builtin_trap();
            }
            else
            {
                uint32_t count = 0;
                stream.ReadCompressed(count);
                char block[8];
                int length = int(count % 9);
                packer.Serialize(block, length);
            }
        }
    }

    // Delta reads against the tail as the reference state.
    {
        BitStream stream(body, bodySize);
        dynamic_array<uint8_t> state(kMemNetwork);
        BitstreamPacker packer(stream, &state, reference, int(referenceSize), true);
        for (int round = 0; round < 16 && stream.GetNumberOfUnreadBits() > 0; ++round)
        {
            bool b = false;
            char c = 0;
            int16_t s = 0;
            int32_t i = 0;
            Vector3f v;
            Quaternionf q;
            NetworkViewID id;
            QorvaStr text;
            packer.Serialize(b);
            packer.Serialize(c);
            packer.Serialize(s);
            packer.Serialize(i);
            packer.Serialize(v, 0.1f);
            packer.Serialize(q, 0.0f);
            packer.Serialize(id);
            packer.Serialize(text);
            if (text.size() > 4095)
                __builtin_trap();
        }
    }
    return 0;
}
