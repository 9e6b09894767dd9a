#pragma once
// MasterServerInterface (class id 155, manager slot 14): the client of the master server, an outside
// service that keeps one table of hosts per game type. A server registers its game's row (name,
// players, limits, addresses, port, comment) over the network manager's own peer and keeps it
// fresh; a client asks for a game type's table over a peer of its own and gets one record per host.
// Results reach scripts as game-object messages and through the host list that scripts poll.

#include "Foundation/Strings/QorvaString.h"
#include "Networking/NetworkManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Platform/PeerKit/BitStream.h"
#include "Platform/PeerKit/PeerTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class RakPeerInterface;
struct MessageIdentifier;
struct MessageData;

// One host of a queried table.
struct HostData
{
    int useNat = 0;
    QorvaStr gameType;
    QorvaStr gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<QorvaStr> ip;
    int port = 0;
    bool passwordProtected = false;
    QorvaStr comment;
    QorvaStr guid;
};

// The master server's messages.
enum MasterServerMessageID : uint8_t
{
    kMsgTableQuery = 75,
    kMsgTableUpdate = 76,
    kMsgTableRemoveRow = 77,
    kMsgQueryReply = 78,
    kMsgUnknownTable = 79,
    kMsgIncorrectPassword = 80,
    kMsgRowIdentifier = 200,
    kMsgRedirect = 201,
    kMsgNotice = 202
};

class MasterServerInterface : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager)
public:
    // A cell of the host row: numeric (0), string (1) or binary (2).
    struct Cell
    {
        Cell(const char* name = "", int kind = 0) : column(name), type(kind) {}
        const char* column;
        int type;
        bool set = false;
        double number = 0.0;
        std::string bytes;  // a string's text or a binary block
    };

    MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MasterServerInterface() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    void MainThreadCleanup() override;
    void NetworkOnApplicationQuit() override;
    void NetworkUpdate() override;

    void RequestHostList(const QorvaStr& gameType);
    std::vector<HostData> PollHostList() const { return m_HostList; }
    void ClearHostList() { m_HostList.clear(); }
    void RegisterHost(const QorvaStr& gameType, const QorvaStr& gameName, const QorvaStr& comment);
    void UnregisterHost();
    void SendHostUpdate();
    void HandleMasterServerPacket(const Packet& packet);
    void ShutdownQueryPeer();

    void SetAddress(const SystemAddress& address) { m_Address = address; }
    const SystemAddress& GetAddress() const { return m_Address; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    uint32_t GetRowIdentifier() const { return m_RowIdentifier; }
    bool IsRegistered() const { return m_Registered; }
    RakPeerInterface* GetQueryPeer() { return m_QueryPeer; }
    const Cell* GetCells() const { return m_Cells; }

    // Where the notifications go (every active game object, unless a test listens).
    void SetBroadcastFunction(NetworkManager::BroadcastFunction broadcast) { m_Broadcast = broadcast; }

    // The messages, as they travel.
    static void WriteQueryRequest(BitStream& stream, const QorvaStr& table);
    static void WriteUpdateRequest(BitStream& stream, const QorvaStr& table, bool hasRow, uint32_t row, const Cell* cells, int count);
    static void WriteRemoveRequest(BitStream& stream, const QorvaStr& table, uint32_t row);
    // The rows of a query reply as host records of `gameType`; false when the table does not decode.
    static bool ReadQueryReply(BitStream& stream, const QorvaStr& gameType, std::vector<HostData>& hosts);

    static const int kCellCount = 8;

private:
    bool ResolveAddressIfNeeded();
    void ConnectQueryPeer();
    bool EnsureGamePeerConnected();
    bool UpdateHostRow();
    bool SendToGamePeer(const BitStream& stream);
    void Notify(const MessageIdentifier& message, int value);
    void ResetFields();
    void Redirect(BitStream& stream);

    RakPeerInterface* m_QueryPeer;
    bool m_PendingRegistration;
    bool m_PendingQuery;
    bool m_PendingUpdate;
    QorvaStr m_GameType;
    QorvaStr m_GameName;
    QorvaStr m_Comment;
    std::vector<HostData> m_HostList;
    uint32_t m_RowIdentifier;
    bool m_Registered;
    double m_LastUpdateTime;
    SystemAddress m_Address;
    int m_UpdateRate;
    Cell m_Cells[kCellCount];
    bool m_DedicatedServer;
    double m_LastQueryTime;
    NetworkManager::BroadcastFunction m_Broadcast;
};

MasterServerInterface* GetMasterServerInterfacePtr();
void RegisterMasterServerInterfaceClass();
