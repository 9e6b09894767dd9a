/*
 * Lists a game server with a master server and fetches the list of hosts of a game type. Host rows
 * are sent over the network manager's peer, queries over m_QueryPeer, which NetworkUpdate drains
 * into HandleMasterServerPacket. When a connection is not up yet, the request is remembered in a
 * pending flag and made again from the stored fields when the acceptance arrives. m_Cells holds
 * the row as last recorded, so periodic updates are sent just when something changed. m_GameType
 * and m_Address are shared by registration and queries; a redirect replaces the address for both.
 */
#include "Networking/MasterServerInterface.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/GameObjectUtility.h"
#include "Networking/NetworkUtility.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Platform/PeerKit/RakPeerInterface.h"
#include "Platform/PeerKit/StringCompressor.h"
#include "Serialization/TransferRedirects.h"

#include <cstring>

IMPLEMENT_OBJECT_CLASS(MasterServerInterface, "MasterServerInterface", false, false)

namespace
{
const uint16_t kDefaultMasterServerPort = 23466;
const uint8_t kMasterServerProtocolVersion[3] = {2, 0, 0};
// String limits with the terminator (at most one byte fewer travels).
const uint32_t kTableNameBytes = 32;
const uint32_t kColumnNameBytes = 64;
const uint32_t kCellTextBytes = 65535;
const uint32_t kMaxReplyColumns = 10000;
const uint32_t kMaxReplyRows = 100000;
const uint32_t kMaxBinaryBytes = 10000000;
const char* const kResolveError =
    "Cannot resolve master server address, you must be connected to the internet before using it or set the address to something accessible to you.";

// These values travel as the type byte of a column or cell, so they are part of the message
// format.
enum CellType
{
    kNumeric = 0,
    kString = 1,
    kBinary = 2,
    kPointer = 3
};

// The order matters: UpdateHostRow fills the cells by index, and ReadQueryReply finds the same
// values four columns further on, for example the game name at 1 here and at 5 in a reply.
const MasterServerInterface::Cell kRowCells[MasterServerInterface::kCellCount] = {
    {"NAT", kNumeric},          {"Game name", kString}, {"Connected players", kNumeric}, {"Player limit", kNumeric},
    {"Password protected", kNumeric}, {"IP address", kBinary}, {"Port", kNumeric},          {"Comment", kString}};

void WriteText(BitStream& stream, const std::string& text, uint32_t limit)
{
    StringCompressor::Instance().EncodeString(text.data(), text.size(), limit - 1, stream);
}

bool ReadText(BitStream& stream, QorvaStr& text, uint32_t limit) { return StringCompressor::Instance().DecodeString(text, limit, stream); }

// Sends the bit pattern as two 32-bit words, high word first, and ReadDouble joins them in the
// same order. 1.0 goes out as 0x3FF00000 and then 0.
void WriteDouble(BitStream& stream, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    stream.Write(uint32_t(bits >> 32));
    stream.Write(uint32_t(bits));
}

bool ReadDouble(BitStream& stream, double& value)
{
    uint32_t high = 0, low = 0;
    if (!stream.Read(high) || !stream.Read(low))
        return false;
    const uint64_t bits = uint64_t(high) << 32 | low;
    std::memcpy(&value, &bits, 8);
    return true;
}

// The flag bit after the type means empty, the reverse of cell.set; an empty cell ends there.
// Binary data is its length, then padding to a byte boundary, then the bytes, and ReadCellValue
// takes the value apart in the same order.
void WriteCell(BitStream& stream, const MasterServerInterface::Cell& cell)
{
    WriteText(stream, cell.column, kColumnNameBytes);
    stream.Write(uint8_t(cell.type));
    stream.WriteBit(!cell.set);
    if (!cell.set)
        return;
    if (cell.type == kNumeric)
        WriteDouble(stream, cell.number);
    else if (cell.type == kString)
        WriteText(stream, cell.bytes, kCellTextBytes);
    else
    {
        stream.Write(uint32_t(cell.bytes.size()));
        stream.AlignWriteToByteBoundary();
        stream.WriteBytes(cell.bytes.data(), cell.bytes.size());
    }
}

// A cell value of a reply; every length is checked against what is left before it is taken.
struct ReplyCell
{
    // -1 matches no CellType, so a column that a row did not bring fails the type checks in
    // ReadQueryReply.
    int type = -1;
    bool empty = true;
    double number = 0.0;
    QorvaStr text;
};

// The type comes from the column header of the reply, not from the cell. False means the stream
// ended early, a length was refused or the type is unknown; the position in the stream is then
// lost and the caller has to give up the whole reply.
bool ReadCellValue(BitStream& stream, int type, ReplyCell& cell)
{
    cell.type = type;
    bool empty = true;
    if (!stream.ReadBit(empty))
        return false;
    cell.empty = empty;
    if (empty)
        return true;
    switch (type)
    {
    case kNumeric:
        return ReadDouble(stream, cell.number);
    case kString:
        return ReadText(stream, cell.text, kCellTextBytes);
    case kBinary:
    {
        uint32_t length = 0;
        // The remaining bits are counted after the alignment, because the padding it skips is no
        // longer available for data. A length of 32 needs 256 bits left.
        if (!stream.Read(length) || length > kMaxBinaryBytes || !stream.AlignReadToByteBoundary() ||
            uint64_t(length) * 8 > stream.GetNumberOfUnreadBits())
            return false;
        cell.text.resize(length);
        // A length of zero is a valid empty value; it returns before the address of the first byte
        // is taken.
        return length == 0 || stream.ReadBytes(&cell.text[0], length);
    }
    case kPointer:
    {
        // A pointer value is read past and dropped, which keeps the stream in step for the next
        // cell.
        uint32_t high = 0, low = 0;
        return stream.Read(high) && stream.Read(low);
    }
    default:
        return false;
    }
}
}  // namespace

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return static_cast<MasterServerInterface*>(GetManagerFromContext(kMasterServerInterface));
}

MasterServerInterface::MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_QueryPeer(RakNetworkFactory::GetRakPeerInterface()), m_Broadcast(BroadcastMessageToActiveGameObjects)
{
    ResetFields();
}

MasterServerInterface::~MasterServerInterface()
{
    if (m_QueryPeer != nullptr)
        RakNetworkFactory::DestroyRakPeerInterface(m_QueryPeer);
}

// Serves both construction and application quit. The query time is set to now, so the idle limit
// in NetworkUpdate counts from the reset, and the cells are back to unset, so the next row counts
// as changed.
void MasterServerInterface::ResetFields()
{
    m_PendingRegistration = m_PendingQuery = m_PendingUpdate = false;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_HostList.clear();
    m_RowIdentifier = 0xFFFFFFFFu;
    m_Registered = false;
    m_LastUpdateTime = 0.0;
    m_Address = SystemAddress(0, kDefaultMasterServerPort);
    m_UpdateRate = 10;
    for (int i = 0; i < kCellCount; ++i)
        m_Cells[i] = kRowCells[i];
    m_DedicatedServer = false;
    m_LastQueryTime = NetworkManager::GetWallClock();
}

void MasterServerInterface::MainThreadCleanup()
{
    if (m_QueryPeer != nullptr)
        RakNetworkFactory::DestroyRakPeerInterface(m_QueryPeer);
    // Cleared so that the destructor does not destroy the peer a second time. The other users of
    // m_QueryPeer on the quit, shutdown and update paths test it for null.
    m_QueryPeer = nullptr;
    Super::MainThreadCleanup();
}

void MasterServerInterface::NetworkOnApplicationQuit()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(100, 0, LOW_PRIORITY);
    ResetFields();
}

// Broadcasts to the active game objects. With kMasterServerEvent the value is 0 for an empty game
// type, 1 for an empty game name, 2 for no running server, 3 for a row identifier received and 4
// for a host list reply.
void MasterServerInterface::Notify(const MessageIdentifier& message, int value)
{
    MessageData data = MessageData::Int(value);
    m_Broadcast(message, data);
}

// Looks nothing up: it merely tells whether an address is set, and logs the error when none is.
bool MasterServerInterface::ResolveAddressIfNeeded()
{
    // This player names no default master server: an address no script set stays 0.
    if (m_Address.binaryAddress == 0)
    {
        ErrorString(kResolveError);
        return false;
    }
    return true;
}

// --- the messages ---

void MasterServerInterface::WriteQueryRequest(BitStream& stream, const QorvaStr& table)
{
    // The game type serves as the table name, of which at most 31 bytes travel. The three zero
    // counts after the password bit ask for no particular columns, filters or rows.
    stream.Write(uint8_t(kMsgTableQuery));
    stream.WriteBytes(kMasterServerProtocolVersion, 3);
    WriteText(stream, std::string(table.c_str()), kTableNameBytes);
    stream.Write0();            // no password
    stream.Write(uint8_t(0));   // columns
    stream.Write(uint8_t(0));   // filters
    stream.Write(uint8_t(0));   // row ids
}

void MasterServerInterface::WriteUpdateRequest(BitStream& stream, const QorvaStr& table, bool hasRow, uint32_t row, const Cell* cells, int count)
{
    stream.Write(uint8_t(kMsgTableUpdate));
    stream.WriteBytes(kMasterServerProtocolVersion, 3);
    WriteText(stream, std::string(table.c_str()), kTableNameBytes);
    stream.Write0();
    stream.Write(uint8_t(1));  // update mode
    stream.WriteBit(hasRow);
    if (hasRow)
        stream.Write(row);
    // The count travels in one byte, so callers must pass fewer than 256 cells.
    stream.Write(uint8_t(count));
    for (int i = 0; i < count; ++i)
        WriteCell(stream, cells[i]);
}

// Unlike the query and the update, this message carries no protocol version after its id.
void MasterServerInterface::WriteRemoveRequest(BitStream& stream, const QorvaStr& table, uint32_t row)
{
    stream.Write(uint8_t(kMsgTableRemoveRow));
    WriteText(stream, std::string(table.c_str()), kTableNameBytes);
    stream.Write0();
    stream.Write(row);
}

// Works in three passes: the column headers, then the rows, then the hosts built from the rows.
// Hosts are added in the last pass alone, so a reply that breaks off earlier returns false with an
// empty list.
bool MasterServerInterface::ReadQueryReply(BitStream& stream, const QorvaStr& gameType, std::vector<HostData>& hosts)
{
    hosts.clear();
    uint32_t columns = 0;
    // Each column takes at least 9 bits, each row 64: counts the rest cannot hold are refused
    // before anything is reserved.
    if (!stream.Read(columns) || columns > kMaxReplyColumns || uint64_t(columns) * 9 > stream.GetNumberOfUnreadBits())
        return false;
    std::vector<int> types(columns);
    for (uint32_t c = 0; c < columns; ++c)
    {
        QorvaStr name;
        uint8_t type = 0;
        if (!ReadText(stream, name, kTableNameBytes) || !stream.Read(type))
            return false;
        types[c] = type;
    }
    uint32_t rows = 0;
    if (!stream.Read(rows) || rows > kMaxReplyRows || uint64_t(rows) * 64 > stream.GetNumberOfUnreadBits())
        return false;
    struct Row
    {
        uint32_t id;
        ReplyCell cells[13];
    };
    std::vector<Row> read;
    for (uint32_t r = 0; r < rows; ++r)
    {
        Row row{};
        uint32_t cellCount = 0;
        // 33 bits is the least a cell takes: a 32-bit column number and the empty flag. The cell
        // count has no other cap, so the product must be 64 bits wide; in 32 bits 130150525 cells
        // would wrap round to 29 and pass.
        if (!stream.Read(row.id) || !stream.Read(cellCount) || uint64_t(cellCount) * 33 > stream.GetNumberOfUnreadBits())
            return false;
        for (uint32_t i = 0; i < cellCount; ++i)
        {
            uint32_t column = 0;
            ReplyCell cell;
            if (!stream.Read(column) || column >= columns || !ReadCellValue(stream, types[column], cell))
                return false;
            // Just the first 13 columns are used. Cells of later columns are still read in full,
            // because the next cell starts where they end, and are then dropped. When a row names
            // a column twice, the later cell wins.
            if (column < 13)
                row.cells[column] = cell;
        }
        read.push_back(row);
    }
    // Hosts are listed by ascending row id; rows with equal ids keep the order in which they
    // arrived.
    std::stable_sort(read.begin(), read.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    for (const Row& row : read)
    {
        const ReplyCell* c = row.cells;
        // A host needs a name (5), an address block (9), a non-zero port (10) and a guid (12). A
        // row without them is logged and skipped while the others are still listed. The remaining
        // columns may be missing: numbers then count as 0 and the comment as empty.
        if (c[5].type != kString || c[5].empty || c[9].type != kBinary || c[9].empty || c[9].text.empty() || c[10].empty ||
            c[10].number == 0.0 || c[12].type != kString || c[12].empty)
        {
            ErrorString("Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.useNat = int(c[4].number);
        host.gameType = gameType;
        host.gameName = c[5].text;
        host.connectedPlayers = int(c[6].number);
        host.playerLimit = int(c[7].number);
        host.passwordProtected = c[8].number != 0.0;
        const QorvaStr& block = c[9].text;
        // A block that is not a whole number of slots is not cut up at all: with 40 bytes, 8 are
        // left over, so the host is listed without addresses.
        if (block.size() % 16 != 0)
            ErrorString(Format("Malformed data inside IP information packet. Size was %f", double(block.size())));
        else
            for (size_t at = 0; at < block.size(); at += 16)
            {
                // A slot is a zero-terminated text of at most 16 bytes.
                const char* slot = block.data() + at;
                // The length is bounded because a text that fills all 16 bytes has no terminator.
                // The first empty slot ends the list, even when more bytes follow.
                const size_t length = strnlen(slot, 16);
                if (length == 0)
                    break;
                host.ip.push_back(QorvaStr(slot, length));
            }
        host.port = int(c[10].number);
        host.comment = c[11].empty ? QorvaStr() : c[11].text;
        host.guid = c[12].text;
        hosts.push_back(host);
    }
    return true;
}

// --- connections ---

void MasterServerInterface::ConnectQueryPeer()
{
    if (!ResolveAddressIfNeeded())
        return;
    SocketDescriptor socket(0, nullptr);
    if (!m_QueryPeer->IsActive() && !m_QueryPeer->Startup(1, 30, &socket, 1, -99999))
        Notify(kMasterServerConnectionAttemptFailed, kNetworkCreateSocketOrThreadFailure);
    const QorvaStr host = m_Address.ToString(false);
    if (!m_QueryPeer->Connect(host.c_str(), m_Address.port, nullptr, 0, 0, 12, 500, 0))
    {
        if (m_QueryPeer->NumberOfConnections() >= 1)
            ErrorString("Internal error while connecting to master server. Too many connected peers.");
        else
        {
            ErrorString("Internal error while attempting to connect to master server.");
            Notify(kMasterServerConnectionAttemptFailed, kNetworkIncorrectParameters);
        }
    }
}

// True means the row can be sent now. Otherwise the caller must stop: the attempt is begun and
// m_PendingRegistration set, and HandleMasterServerPacket calls RegisterHost when the connection
// is accepted.
bool MasterServerInterface::EnsureGamePeerConnected()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || manager->GetPeer() == nullptr)
        return false;
    RakPeerInterface& peer = *manager->GetPeer();
    if (peer.IsActive() && peer.IsConnected(m_Address))
        return true;
    if (!ResolveAddressIfNeeded())
        return false;
    const QorvaStr host = m_Address.ToString(false);
    if (!peer.Connect(host.c_str(), m_Address.port, nullptr, 0, 0, 12, 500, 0))
    {
        ErrorString("Internal error while attempting to connect to master server\n");
        Notify(kMasterServerConnectionAttemptFailed, kNetworkInternalDirectConnectFailed);
    }
    manager->NetworkInfo(nullptr, "Attempting to connect to master server at %s:%d", host.c_str(), int(m_Address.port));
    m_PendingRegistration = true;
    return false;
}

bool MasterServerInterface::SendToGamePeer(const BitStream& stream)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && manager->GetPeer()->Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_Address, false);
}

void MasterServerInterface::ShutdownQueryPeer()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(200, 0, LOW_PRIORITY);
}

// --- queries ---

void MasterServerInterface::RequestHostList(const QorvaStr& gameType)
{
    // Stamped before the early returns, so even a repeated request puts off the idle shutdown of
    // the query peer in NetworkUpdate.
    m_LastQueryTime = NetworkManager::GetWallClock();
    // One query waits at a time; it is sent when the connection is accepted, with the game type
    // stored by the first request.
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    if (!ResolveAddressIfNeeded())
        return;
    if (m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_Address))
    {
        BitStream request;
        WriteQueryRequest(request, m_GameType);
        m_QueryPeer->Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_Address, false);
        return;
    }
    ConnectQueryPeer();
    m_PendingQuery = true;
}

// --- registration ---

bool MasterServerInterface::UpdateHostRow()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return false;
    char addresses[kMaxLocalIPs][kLocalIPLength] = {};
    const int count = GetLocalIPs(addresses);
    if (count == 0)
        ErrorString("Could not retrieve internal IP address. Host registration failed.");
    std::string block;
    // Each address goes in at its full fixed length, with the zeros after its text, so the block
    // is a run of equal slots.
    for (int i = 0; i < count; ++i)
        block.append(addresses[i], kLocalIPLength);
    // A server that is not dedicated counts itself as a player, in both the number connected and
    // the limit: 3 connections with a maximum of 8 are listed as 4 of 9.
    const int extra = m_DedicatedServer ? 0 : 1;
    const double numbers[] = {manager->GetUseNat() ? 1.0 : 0.0, double(manager->GetConnectionCount() + extra),
                              double(manager->GetMaxConnections() + extra), manager->HasIncomingPassword() ? 1.0 : 0.0,
                              double(manager->GetLocalPort())};
    Cell next[kCellCount];
    for (int i = 0; i < kCellCount; ++i)
    {
        next[i] = kRowCells[i];
        next[i].set = true;
    }
    next[0].number = numbers[0];
    next[1].bytes = m_GameName.c_str();
    next[2].number = numbers[1];
    next[3].number = numbers[2];
    next[4].number = numbers[3];
    next[5].bytes = block;
    next[6].number = numbers[4];
    next[7].bytes = m_Comment.c_str();
    bool changed = false;
    // A cell that is not set counts as changed whatever it holds; clearing the flags is thus the
    // way to force a full resend.
    for (int i = 0; i < kCellCount; ++i)
        changed = changed || !m_Cells[i].set || m_Cells[i].number != next[i].number || m_Cells[i].bytes != next[i].bytes;
    if (!changed)
        return false;
    for (int i = 0; i < kCellCount; ++i)
        m_Cells[i] = next[i];
    return true;
}

void MasterServerInterface::RegisterHost(const QorvaStr& gameType, const QorvaStr& gameName, const QorvaStr& comment)
{
    const double now = NetworkManager::GetWallClock();
    // Calls are dropped silently while a registration waits for its connection, and for two
    // seconds after the last row was sent.
    if (m_PendingRegistration || now - m_LastUpdateTime < 2.0)
        return;
    NetworkManager* manager = GetNetworkManagerPtr();
    if (gameType.empty())
    {
        ErrorString("Empty game type given during host registration, aborting");
        Notify(kMasterServerEvent, 0);
        return;
    }
    if (gameName.empty())
    {
        ErrorString("Empty game name given during host registration, aborting");
        Notify(kMasterServerEvent, 1);
        return;
    }
    if (manager == nullptr || manager->GetLocalPort() == 0)
    {
        ErrorString("It's not possible to register a host until it is running.");
        Notify(kMasterServerEvent, 2);
        return;
    }
    // Stored before the connection is checked, because a registration that has to wait is repeated
    // from these fields.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    if (!EnsureGamePeerConnected())
        return;
    // The result does not matter here: a registration sends the whole row even when nothing
    // changed, and without a row identifier.
    UpdateHostRow();
    m_LastUpdateTime = now;
    BitStream request;
    WriteUpdateRequest(request, m_GameType, false, 0, m_Cells, kCellCount);
    SendToGamePeer(request);
    manager->NetworkLog(nullptr, "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
                        m_Cells[0].number != 0.0 ? "" : "non-", m_GameName.c_str(), int(m_Cells[2].number), int(m_Cells[3].number),
                        m_Cells[4].number != 0.0 ? "password protected" : "not password protected", m_Comment.c_str());
    m_Registered = true;
}

void MasterServerInterface::SendHostUpdate()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    if (m_PendingUpdate)
    {
        manager->NetworkInfo(nullptr, "Still waiting for a master server reponse to another host update, ignoring this update.");
        return;
    }
    // The connection is checked first. In the other order a row could be recorded as current
    // although nothing was sent.
    if (!EnsureGamePeerConnected() || !UpdateHostRow())
        return;
    m_LastUpdateTime = NetworkManager::GetWallClock();
    BitStream request;
    // All ones means that no identifier has come from the master server yet. The update then goes
    // out without one; otherwise it names the row to change.
    const bool hasRow = m_RowIdentifier != 0xFFFFFFFFu;
    WriteUpdateRequest(request, m_GameType, hasRow, m_RowIdentifier, m_Cells, kCellCount);
    SendToGamePeer(request);
    if (hasRow)
        manager->NetworkInfo(nullptr, "Sent host update to master server with identifier %d", int(m_RowIdentifier));
    else
        manager->NetworkInfo(nullptr, "Sent new host update to master server");
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // The request needs the game type and the row identifier, so it is written before both are
    // cleared below. Without a connection just the local state is reset.
    if (manager != nullptr && manager->GetPeer()->IsConnected(m_Address))
    {
        BitStream request;
        WriteRemoveRequest(request, m_GameType, m_RowIdentifier);
        SendToGamePeer(request);
    }
    m_RowIdentifier = 0xFFFFFFFFu;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

// --- the update and the master server's answers ---

void MasterServerInterface::NetworkUpdate()
{
    const double now = NetworkManager::GetWallClock();
    // A rate of zero or less turns periodic updates off. With a rate of 10 and the last row sent
    // at 100, the next check comes after 110. An unchanged row leaves m_LastUpdateTime as it was,
    // so the check repeats on each call until something changes.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastUpdateTime > m_UpdateRate && m_GameName.size() >= 2 && !m_PendingRegistration)
        SendHostUpdate();
    if (m_QueryPeer == nullptr || !m_QueryPeer->IsActive())
        return;
    // With no host registered or waiting to be, the query connection is closed 20 seconds after
    // the last request for a list.
    if (!m_Registered && !m_PendingRegistration && now - m_LastQueryTime > 20.0)
        m_QueryPeer->Shutdown(50, 0, LOW_PRIORITY);
    // Handling a packet can shut the peer down, as a redirect does, so the peer is asked again
    // before each receive.
    while (m_QueryPeer->IsActive())
    {
        Packet* packet = m_QueryPeer->Receive();
        if (packet == nullptr)
            break;
        HandleMasterServerPacket(*packet);
        m_QueryPeer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::Redirect(BitStream& stream)
{
    SystemAddress master, facilitator;
    // Both addresses are read before anything changes; a malformed redirect leaves the present
    // master server in use.
    if (!ReadRelayHeader(stream, master) || !ReadRelayHeader(stream, facilitator))
    {
        ErrorString("Received a malformed redirect from the master server");
        return;
    }
    NetworkManager* manager = GetNetworkManagerPtr();
    // The old address is still needed after the switch, to move the facilitator and to close the
    // old connection.
    const SystemAddress old = m_Address;
    m_Address = master;
    m_PendingRegistration = m_PendingUpdate = m_Registered = false;
    if (manager == nullptr)
        return;
    manager->MoveFacilitator(facilitator, old);
    if (manager->IsServer())
    {
        manager->GetPeer()->CloseConnection(old, true, 0, LOW_PRIORITY);
        manager->NetworkInfo(nullptr, "Redirecting master server host updates to %s", master.ToString().c_str());
        manager->NetworkInfo(nullptr, "Changing facilitator location to %s", facilitator.ToString().c_str());
        // There is no connection to the new address as a rule, so this begins one, and the row
        // follows through RegisterHost once it is accepted.
        SendHostUpdate();
        return;
    }
    manager->NetworkInfo(nullptr, "Redirecting master server host list queries to %s", master.ToString().c_str());
    manager->NetworkInfo(nullptr, "Changing facilitator location to %s", facilitator.ToString().c_str());
    // Closed first, so that the request below finds no connection and makes one to the new
    // address.
    ShutdownQueryPeer();
    RequestHostList(m_GameType);
}

void MasterServerInterface::HandleMasterServerPacket(const Packet& packet)
{
    if (packet.length == 0)
        return;
    NetworkManager* manager = GetNetworkManagerPtr();
    const QorvaStr sender = packet.systemAddress.ToString();
    // The id is taken off the stream here, so the readers called below start at the byte after it.
    BitStream stream(packet.data, packet.length);
    uint8_t id = 0;
    stream.Read(id);
    switch (id)
    {
    case ID_CONNECTION_REQUEST_ACCEPTED:
        if (manager != nullptr)
            manager->NetworkInfo(nullptr, "Connected to master server at %s", sender.c_str());
        if (m_PendingRegistration)
        {
            // The flag has to be down before the call, since RegisterHost returns at once while it
            // is set. Setting the update time to zero gets the call past the two-second limit in
            // the same way.
            m_PendingRegistration = false;
            // Copies, because RegisterHost takes references and assigns to these same members.
            const QorvaStr type = m_GameType, name = m_GameName, comment = m_Comment;
            m_LastUpdateTime = 0.0;
            RegisterHost(type, name, comment);
        }
        if (m_PendingQuery)
        {
            // Cleared first for the same reason: RequestHostList does nothing while a query is
            // pending.
            m_PendingQuery = false;
            RequestHostList(m_GameType);
        }
        if (m_PendingUpdate)
        {
            m_PendingUpdate = false;
            SendHostUpdate();
        }
        return;
    case ID_CONNECTION_ATTEMPT_FAILED:
        ErrorString(Format("Failed to connect to master server at %s", sender.c_str()));
        Notify(kMasterServerConnectionAttemptFailed, ID_CONNECTION_ATTEMPT_FAILED);
        m_PendingRegistration = m_PendingUpdate = m_Registered = false;
        return;
    case ID_ALREADY_CONNECTED:
        ErrorString("Already connected to the master server, the server probably hasn't cleaned up because of an abrupt disconnection.");
        Notify(kMasterServerConnectionAttemptFailed, ID_ALREADY_CONNECTED);
        m_PendingQuery = false;
        return;
    case ID_DISCONNECTION_NOTIFICATION:
        if (manager != nullptr)
            manager->NetworkInfo(nullptr, "Disconnected from master server");
        Notify(kDisconnectedFromMasterServer, ID_DISCONNECTION_NOTIFICATION);
        m_PendingQuery = false;
        return;
    case ID_CONNECTION_LOST:
        // A server reconnects by itself, without telling the scripts; anyone else gets the
        // disconnection message and has to ask again.
        if (manager != nullptr && manager->IsServer())
        {
            manager->NetworkInfo(nullptr, "Lost connection to master server, reconnecting and resending host info");
            m_PendingRegistration = m_PendingUpdate = m_Registered = false;
            // The row is sent again in full once the connection is back.
            for (Cell& cell : m_Cells)
                cell.set = false;
            SendHostUpdate();
            return;
        }
        ErrorString("Connection with master server lost");
        Notify(kDisconnectedFromMasterServer, ID_CONNECTION_LOST);
        m_PendingQuery = false;
        return;
    case ID_CONNECTION_BANNED:
        ErrorString("Temporarily banned from the master server");
        Notify(kMasterServerConnectionAttemptFailed, ID_CONNECTION_BANNED);
        return;
    case kMsgQueryReply:
        if (manager != nullptr)
            manager->NetworkInfo(nullptr, "Incoming host list query response from master server.");
        ReadQueryReply(stream, m_GameType, m_HostList);
        Notify(kMasterServerEvent, 4);
        return;
    case kMsgUnknownTable:
        ErrorString("Unkown game type");
        return;
    case kMsgIncorrectPassword:
        ErrorString("Incorrect master server password");
        return;
    case kMsgRowIdentifier:
    {
        // From now on SendHostUpdate names this row, so that updates change it instead of going
        // out as new ones.
        uint32_t row = 0;
        if (!stream.Read(row))
        {
            ErrorString("Received a malformed identifier from the master server");
            return;
        }
        if (manager != nullptr)
            manager->NetworkInfo(nullptr, "Received identifier %u from master server", row);
        Notify(kMasterServerEvent, 3);
        m_RowIdentifier = row;
        return;
    }
    case kMsgRedirect:
        Redirect(stream);
        return;
    case kMsgNotice:
    {
        int32_t count = 0;
        // A notice is exactly its byte count, and only when the message holds that many.
        if (!stream.Read(count) || count < 1 || uint64_t(count) * 8 > stream.GetNumberOfUnreadBits())
            return;
        QorvaStr text(size_t(count), '\0');
        stream.ReadBytes(&text[0], size_t(count));
        // Passed on as a C string, so a zero byte inside the notice ends the logged text there.
        LogString(Format("Message from master server: %s", text.c_str()));
        return;
    }
    default:
        ErrorString(Format("Unknown message from master server (%s) %d", sender.c_str(), int(id)));
    }
}

namespace
{
void RegisterMasterServerEntry()
{
    MasterServerInterface::RegisterClassA();
    RegisterTransferRedirects<MasterServerInterface>();
}
}  // namespace

// Only hands over the callback; the class and its transfer redirects are registered when that
// callback runs.
void RegisterMasterServerInterfaceClass()
{
    RegisterInitializeClassCallback(kClassIDMasterServerInterface, RegisterMasterServerEntry, nullptr, nullptr, nullptr);
}
