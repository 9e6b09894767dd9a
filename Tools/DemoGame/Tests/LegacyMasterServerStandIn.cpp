// A stand-in master server for the legacy-network test game, run by the end-to-end test beside the
// players: it listens on 127.0.0.1 with a port the system chose, writes "master server on port <n>"
// to the file given as its argument, keeps the rows that servers register (76) and answers each with
// an identifier (200), and answers a host-list query (75) with a table of the registered rows (78),
// the host's GUID as this peer knows it. It prints every registration and update with the players
// its row counts. It runs until it is killed.
#include "Foundation/Memory/MemoryManager.h"
#include "Platform/PeerKit/BitStream.h"
#include "Platform/PeerKit/RakPeerInterface.h"
#include "Platform/PeerKit/StringCompressor.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
struct Cell
{
    int type = 0;
    double number = 0.0;
    std::string bytes;
};

struct Row
{
    std::map<std::string, Cell> cells;
    std::string guid;
};

bool ReadText(BitStream& in, std::string& out, uint32_t limit)
{
    QorvaStr text;
    if (!StringCompressor::Instance().DecodeString(text, limit, in))
        return false;
    out.assign(text.c_str(), text.size());
    return true;
}

void WriteText(BitStream& out, const std::string& text, uint32_t limit) { StringCompressor::Instance().EncodeString(text.data(), text.size(), limit - 1, out); }

bool ReadDouble(BitStream& in, double& value)
{
    uint32_t high = 0, low = 0;
    if (!in.Read(high) || !in.Read(low))
        return false;
    const uint64_t bits = uint64_t(high) << 32 | low;
    std::memcpy(&value, &bits, 8);
    return true;
}

void WriteDouble(BitStream& out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    out.Write(uint32_t(bits >> 32));
    out.Write(uint32_t(bits));
}

// The cells of an update request (76): table name, no password, mode, optional row id, cells.
bool ReadUpdate(BitStream& in, std::string& table, Row& row)
{
    uint8_t id = 0, version[3], mode = 0, count = 0;
    bool password = false, hasRow = false;
    if (!in.Read(id) || !in.ReadBytes(version, 3) || !ReadText(in, table, 32) || !in.ReadBit(password) || !in.Read(mode) || !in.ReadBit(hasRow))
        return false;
    uint32_t rowID = 0;
    if (hasRow && !in.Read(rowID))
        return false;
    if (!in.Read(count))
        return false;
    for (int i = 0; i < count; ++i)
    {
        std::string column;
        uint8_t type = 0;
        bool empty = true;
        if (!ReadText(in, column, 64) || !in.Read(type) || !in.ReadBit(empty))
            return false;
        Cell cell;
        cell.type = type;
        if (!empty)
        {
            if (type == 0 && !ReadDouble(in, cell.number))
                return false;
            if (type == 1 && !ReadText(in, cell.bytes, 65535))
                return false;
            if (type == 2)
            {
                uint32_t length = 0;
                if (!in.Read(length) || length > 4096 || !in.AlignReadToByteBoundary())
                    return false;
                cell.bytes.resize(length);
                if (length > 0 && !in.ReadBytes(&cell.bytes[0], length))
                    return false;
            }
        }
        row.cells[column] = cell;
    }
    return true;
}

void WriteReply(BitStream& out, const std::vector<const Row*>& rows)
{
    // Columns 0 to 12: four of the master server's own, then the host row's and the GUID.
    const int types[13] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 1};
    const char* names[13] = {"id", "time", "system", "owner", "NAT", "Game name", "Connected players", "Player limit",
                             "Password protected", "IP address", "Port", "Comment", "GUID"};
    out.Write(uint8_t(78));
    out.Write(uint32_t(13));
    for (int c = 0; c < 13; ++c)
    {
        WriteText(out, names[c], 32);
        out.Write(uint8_t(types[c]));
    }
    out.Write(uint32_t(rows.size()));
    uint32_t rowID = 1;
    for (const Row* row : rows)
    {
        out.Write(rowID++);
        out.Write(uint32_t(9));
        for (int c = 4; c <= 12; ++c)
        {
            out.Write(uint32_t(c));
            out.Write0();
            const auto found = row->cells.find(names[c]);
            const Cell cell = found != row->cells.end() ? found->second : Cell();
            if (types[c] == 0)
                WriteDouble(out, cell.number);
            else if (c == 12)
                WriteText(out, row->guid, 65535);
            else if (types[c] == 1)
                WriteText(out, cell.bytes, 65535);
            else
            {
                out.Write(uint32_t(cell.bytes.size()));
                out.AlignWriteToByteBoundary();
                out.WriteBytes(cell.bytes.data(), cell.bytes.size());
            }
        }
    }
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    InitializeMemoryManager();
    RakPeerInterface peer;
    SocketDescriptor socket(0, "127.0.0.1");
    if (!peer.Startup(8, 5, &socket, 1))
        return 1;
    peer.SetMaximumIncomingConnections(8);
    if (FILE* out = std::fopen(argv[1], "w"))
    {
        std::fprintf(out, "master server on port %u\n", unsigned(peer.GetInternalID().port));
        std::fclose(out);
    }
    std::map<std::string, std::map<std::string, Row>> tables;  // by table, by host address
    uint32_t nextRow = 100;
    for (;;)
    {
        Packet* packet = peer.Receive();
        if (packet == nullptr)
        {
            struct timespec pause = {0, 5000000};
            nanosleep(&pause, nullptr);
            continue;
        }
        BitStream in(packet->data, packet->length);
        const uint8_t id = packet->length > 0 ? packet->data[0] : 0;
        if (id == 76)
        {
            std::string table;
            Row row;
            if (ReadUpdate(in, table, row))
            {
                row.guid = peer.GetGuidFromSystemAddress(packet->systemAddress).ToString().c_str();
                // Each registration or update as it arrives, for the tests that follow a host's row.
                std::printf("update of %s from %s players %g of %g\n", table.c_str(), packet->systemAddress.ToString().c_str(),
                            row.cells["Connected players"].number, row.cells["Player limit"].number);
                std::fflush(stdout);
                tables[table][packet->systemAddress.ToString().c_str()] = row;
                BitStream answer;
                answer.Write(uint8_t(200));
                answer.Write(nextRow++);
                peer.Send(&answer, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->systemAddress, false);
            }
        }
        else if (id == 75)
        {
            uint8_t skip[4];
            std::string table;
            in.ReadBytes(skip, 4);
            ReadText(in, table, 32);
            std::vector<const Row*> rows;
            for (const auto& host : tables[table])
                rows.push_back(&host.second);
            BitStream reply;
            WriteReply(reply, rows);
            peer.Send(&reply, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->systemAddress, false);
        }
        peer.DeallocatePacket(packet);
    }
}
