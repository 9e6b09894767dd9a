/*
 * Runs one connectivity test at a time and turns the tester's answers into a status value. Test
 * starts the peer and the connection and returns at once; Update, called repeatedly, then takes
 * the answers until the test ends. m_Running holds the kind of test under way (0 none, 1 NAT, 2
 * public address) and decides what SendTestRequest sends once the connection stands. m_Status
 * keeps the last result after the peer is shut down. A public-address test ends with
 * ReportReached, called from outside this class, or with a failure seen in Update.
 */
#include "Networking/ConnectionTester.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkUtility.h"
#include "Platform/PeerKit/RakPeerInterface.h"

namespace
{
// Seconds, used twice: Update gives up a test that runs longer than this, and Test holds back a
// new one for as long after a failure.
const double kTestTimeLimit = 60.0;
const uint8_t kTesterRequest = 253;
const uint8_t kTesterCouldNotConnect = 254;

NetworkManager* TesterManager() { return GetNetworkManagerPtr(); }

void Info(const char* format, const QorvaStr& value = QorvaStr())
{
    if (NetworkManager* manager = TesterManager())
        manager->NetworkInfo(nullptr, format, value.c_str());
}

bool StartPeer(RakPeerInterface& peer)
{
    SocketDescriptor socket(0, nullptr);
    return peer.IsActive() || peer.Startup(2, 1, &socket, 1, -99999);
}

bool ConnectTo(RakPeerInterface& peer, const SystemAddress& address)
{
    const QorvaStr host = address.ToString(false);
    return peer.Connect(host.c_str(), address.port, nullptr, 0);
}
}  // namespace

ConnectionTester::ConnectionTester(const SystemAddress& address)
    : m_Status(kTesterUndetermined), m_Running(0), m_Peer(RakNetworkFactory::GetRakPeerInterface()), m_Address(address), m_StartTime(0.0)
{
    m_Detector.OnAttach(m_Peer);
}

// The detector works on m_Peer, so it is detached before the peer is destroyed.
ConnectionTester::~ConnectionTester()
{
    m_Detector.OnDetach();
    RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

// A test under way against the old address is dropped without a result; the status goes back to
// undetermined, which also lifts the wait after a failure.
void ConnectionTester::SetAddress(const SystemAddress& address)
{
    m_Address = address;
    m_Status = kTesterUndetermined;
    m_Running = 0;
    m_Peer->Shutdown(200, 0, LOW_PRIORITY);
}

int ConnectionTester::Test(bool natOnly)
{
    if (m_Running != 0)
        return kTesterUndetermined;
    // The minute counts from the start of the failed test, not from the failure: a test started at
    // 100 that failed at 130 blocks new ones until 160.
    if (m_Status == kTesterError)
    {
        // A failure stands for a minute before a new test may start.
        if (NetworkManager::GetWallClock() - m_StartTime < kTestTimeLimit)
            return kTesterError;
        m_Status = kTesterUndetermined;
    }
    // This failure is returned but not stored in m_Status, so the next call tries again without
    // the wait.
    if (!StartPeer(*m_Peer))
    {
        ErrorString("Failed to initialize network connection before NAT test.");
        return kTesterError;
    }
    m_StartTime = NetworkManager::GetWallClock();
    if (HavePublicAddress() && !natOnly)
    {
        Info("Starting public address connection test.");
        NetworkManager* manager = TesterManager();
        // The tester is asked to reach the game's server port, so without a running server the
        // result is settled here and the tester is not contacted.
        if (manager == nullptr || !manager->IsServer())
        {
            m_Status = kTesterPublicIPNoServerStarted;
            m_Running = 0;
            m_Peer->Shutdown(200, 0, LOW_PRIORITY);
            return m_Status;
        }
        if (!ConnectTo(*m_Peer, m_Address))
        {
            ErrorString("Failed to connect the connection tester.");
            return kTesterError;
        }
        // Connect merely begins the attempt. The request goes out from Update when the acceptance
        // arrives, and the 2 makes SendTestRequest ask for the port check instead of the NAT
        // detection.
        m_Running = 2;
        m_Status = kTesterUndetermined;
        return m_Status;
    }
    if (!m_Peer->IsConnected(m_Address))
    {
        Info("Connecting to connection tester at %s", m_Address.ToString());
        if (!ConnectTo(*m_Peer, m_Address))
        {
            ErrorString("Failed to connect to connection tester during NAT test.");
            return kTesterError;
        }
    }
    else
        SendTestRequest();
    m_Running = 1;
    m_Status = kTesterUndetermined;
    return m_Status;
}

void ConnectionTester::SendTestRequest()
{
    if (m_Running == 1)
    {
        Info("Starting NAT connection test.");
        m_Detector.DetectNATType(m_Address);
        return;
    }
    NetworkManager* manager = TesterManager();
    const uint32_t port = manager != nullptr ? uint32_t(manager->GetLocalPort()) : 0u;
    // The request is the message id followed by the server port as 32 bits; the port is 0 when
    // there is no network manager.
    BitStream request;
    request.Write(kTesterRequest);
    request.Write(port);
    m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE, 0, m_Address, false);
    if (manager != nullptr)
        manager->NetworkInfo(nullptr, "Connection Tester requesting test on external IP and port %d", int(port));
}

// Leaves m_Status alone, so the result can be set before or after the call.
void ConnectionTester::EndTest()
{
    m_Running = 0;
    m_Peer->Shutdown(200, 0, LOW_PRIORITY);
}

void ConnectionTester::ReportReached()
{
    m_Status = kTesterPublicIPIsConnectable;
    m_Running = 0;
    m_Peer->Shutdown(200, 0, LOW_PRIORITY);
}

int ConnectionTester::Update()
{
    if (m_Running != 0 && NetworkManager::GetWallClock() - m_StartTime > kTestTimeLimit)
    {
        LogString("Timeout during connection test");
        m_Running = 0;
        m_Status = kTesterError;
        return m_Status;
    }
    if (m_Running == 0 || !m_Peer->IsActive())
        return m_Status;
    // Each answer is read whole; the NAT types 0 to 4 map onto the results in this order.
    static const int kNatTypeResults[5] = {kTesterPublicIPIsConnectable, kTesterNATpunchthroughFullCone, kTesterNATpunchthroughAddressRestrictedCone,
                                           kTesterLimitedNATPunchthroughPortRestricted, kTesterLimitedNATPunchthroughSymmetric};
    // EndTest sets m_Running to 0, so the loop stops after the packet that settles the test and
    // does not receive from a peer just shut down.
    while (m_Running != 0)
    {
        Packet* packet = m_Peer->Receive();
        if (packet == nullptr)
            break;
        // Whatever the switch needs is copied out before the packet is released. A missing byte
        // becomes -1: as an id it falls to the default case, as a NAT type it is refused as
        // invalid.
        const int id = packet->length > 0 ? packet->data[0] : -1;
        const int type = packet->length > 1 ? packet->data[1] : -1;
        const QorvaStr sender = packet->systemAddress.ToString();
        m_Peer->DeallocatePacket(packet);  // released before the next one is read, and before a shutdown
        switch (id)
        {
        case ID_CONNECTION_ATTEMPT_FAILED:
            Info("Failed to connect to connection tester at %s", sender);
            m_Status = kTesterError;
            EndTest();
            break;
        case ID_ALREADY_CONNECTED:
            Info("Already connected to connection tester, attempting to trigger new test.");
            SendTestRequest();
            break;
        case ID_CONNECTION_REQUEST_ACCEPTED:
            SendTestRequest();
            break;
        case ID_NO_FREE_INCOMING_CONNECTIONS:
            ErrorString("The connection tester is not accepting new connections, test finished.");
            m_Status = kTesterError;
            EndTest();
            break;
        case ID_DISCONNECTION_NOTIFICATION:
            Info("Disconnected from connection tester.");
            m_Status = kTesterError;
            EndTest();
            break;
        case ID_CONNECTION_LOST:
            ErrorString("Lost connection to connection tester.");
            m_Status = kTesterError;
            EndTest();
            break;
        case ID_CONNECTION_BANNED:
            Info("The connection tester has banned this connection.");
            m_Status = kTesterError;
            EndTest();
            break;
        case ID_NAT_TYPE_DETECTION_RESULT:
        {
            // The type indexes the table: 3 gives kTesterLimitedNATPunchthroughPortRestricted (5),
            // while 5 or a missing byte ends the test as an error.
            if (type >= 0 && type < 5)
                m_Status = kNatTypeResults[type];
            else
            {
                m_Status = kTesterError;
                ErrorString("Connection Tester returned invalid NAT type.");
            }
            EndTest();
            break;
        }
        case kTesterCouldNotConnect:
            m_Status = kTesterPublicIPPortBlocked;
            EndTest();
            break;
        default:
            if (NetworkManager* manager = TesterManager())
                manager->NetworkInfo(nullptr, "Received invalid message type %d from connection tester at %s", id, sender.c_str());
            break;
        }
    }
    return m_Status;
}
