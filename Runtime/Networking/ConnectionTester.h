#pragma once
// The connection tester: tells a script what kind of connectivity its machine has, by asking an
// outside tester service over a peer of its own: the NAT type (a NAT test), or whether the tester
// can reach the game's server port (a public-address test).

#include "Platform/PeerKit/NatTypeDetectionClient.h"
#include "Platform/PeerKit/PeerTypes.h"

class RakPeerInterface;

// The managed ConnectionTesterStatus values.
enum ConnectionTesterStatus
{
    kTesterError = -2,
    kTesterUndetermined = -1,
    kTesterPublicIPIsConnectable = 2,
    kTesterPublicIPPortBlocked = 3,
    kTesterPublicIPNoServerStarted = 4,
    kTesterLimitedNATPunchthroughPortRestricted = 5,
    kTesterLimitedNATPunchthroughSymmetric = 6,
    kTesterNATpunchthroughFullCone = 7,
    kTesterNATpunchthroughAddressRestrictedCone = 8
};

class ConnectionTester
{
public:
    explicit ConnectionTester(const SystemAddress& address);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Starts a test (or answers the running one's, or a recent failure's, result).
    int Test(bool natOnly);
    // Takes the tester's answers; the status.
    int Update();
    void SetAddress(const SystemAddress& address);
    // The public-address test reached the server: the result is 2.
    void ReportReached();

    int GetStatus() const { return m_Status; }
    int GetRunning() const { return m_Running; }
    RakPeerInterface* GetPeer() { return m_Peer; }

private:
    void SendTestRequest();
    void EndTest();

    int m_Status;
    int m_Running;
    RakPeerInterface* m_Peer;
    NatTypeDetectionClient m_Detector;
    SystemAddress m_Address;
    double m_StartTime;
};
