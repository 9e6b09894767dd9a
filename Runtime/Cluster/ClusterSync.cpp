/*
 * Runs the lockstep exchange between a master and its slaves, one blocking Step per frame, with
 * separate channels for start, acknowledgement and state. The master fills a block, sends it to
 * its subscribers and polls until the acknowledgements are in; a slave polls for the block,
 * acknowledges it and then applies it. The master's subscriber list is the shared state: the first
 * frame's wait fills it and the acknowledgement wait shrinks it. Transport errors are logged and
 * the exchange goes on, so a peer that stays silent is found by the time-out.
 */
#include "Cluster/ClusterSync.h"

#include "Cluster/ClusterFrameState.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>

namespace
{
bool Contains(const dynamic_array<int32_t>& list, int32_t id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}
}  // namespace

// The synchroniser owns the node it was given; whoever created the node must not delete it.
ClusterSync::~ClusterSync()
{
    QORVA_DELETE(m_Node, kMemClusterRenderer);
}

// ---- master ----

MasterClusterSync::MasterClusterSync(ClusterMasterNode* node, int slaveCount, int timeoutMs)
    : ClusterSync(node, true, -1), m_SlaveCount(slaveCount), m_Started(false), m_TimeoutMs(timeoutMs), m_Block(kMemTempAlloc),
      m_Acknowledged(kMemClusterRenderer)
{
}

void MasterClusterSync::Step()
{
    // A host that did not open has nobody to wait for.
    if (m_Node->GetHostId() == -1)
        return;
    if (!m_Started)
    {
        // Slaves are gathered only here, in the first frame: the acknowledgement wait ignores
        // connect events, so a slave that connects later is not added.
        WaitForSubscribers();
        const uint8_t start = kStartMessage;
        for (int32_t connection : Node().Subscribers())
        {
            uint8_t error = 0;
            m_Node->Transport().Send(m_Node->GetHostId(), connection, kStartChannel, &start, 1, &error);
            // A slave whose start was not sent stays subscribed; the acknowledgement wait drops it
            // if it keeps silent.
            if (error != 0)
                LogClusterQNetError("Failed to send start message.", error);
        }
        m_Started = true;
    }
    WriteClusterFrameState(m_Block);
    Publish();
    WaitForAcknowledgements();
}

// Has no time limit. It ends when the expected count is reached, at once for a count of 0, or at a
// disconnect event, after which the frame goes on with the slaves subscribed so far.
void MasterClusterSync::WaitForSubscribers()
{
    ClusterTransport& transport = m_Node->Transport();
    dynamic_array<int32_t>& subscribers = Node().Subscribers();
    uint8_t buffer[3];
    while (int(subscribers.size()) < m_SlaveCount)
    {
        int connection = 0, channel = 0, received = 0;
        uint8_t error = 0;
        const QNetEventType event =
            transport.ReceiveFromHost(m_Node->GetHostId(), &connection, &channel, buffer, int(sizeof(buffer)), &received, &error);
        if (error != 0)
            LogClusterQNetError("Failed to wait for subscriber.", error);
        if (event == kEventConnect && !Contains(subscribers, connection))
            subscribers.push_back(connection);
        else if (event == kEventDisconnect)
            return;
        // After the last expected slave there is no pause: the loop condition ends the wait
        // directly.
        if (int(subscribers.size()) < m_SlaveCount)
            transport.SleepBetweenPolls();
    }
}

void MasterClusterSync::Publish()
{
    for (int32_t connection : Node().Subscribers())
    {
        uint8_t error = 0;
        m_Node->Transport().Send(m_Node->GetHostId(), connection, kStateChannel, m_Block.data(), int(m_Block.size()), &error);
        // One failed send does not keep the block from the other slaves.
        if (error != 0)
            LogClusterQNetError("Failed to publish.", error);
    }
}

// m_Acknowledged holds only subscribed connections, each once, so equal sizes of the two lists
// mean that everyone has answered. Both conditions on adding an entry, and the removal on
// disconnect, keep this true.
void MasterClusterSync::WaitForAcknowledgements()
{
    dynamic_array<int32_t>& subscribers = Node().Subscribers();
    if (subscribers.empty())
        return;
    ClusterTransport& transport = m_Node->Transport();
    const uint32_t start = transport.GetMilliseconds();
    // Last frame's acknowledgements must not count for this one.
    m_Acknowledged.clear();
    for (;;)
    {
        // Up to two receives per subscriber before a pause, for example 6 for 3 slaves, so that
        // other events do not delay the acknowledgements by a pause each.
        const int receives = 2 * int(subscribers.size());
        for (int i = 0; i < receives; ++i)
        {
            int connection = 0, channel = 0, received = 0;
            uint8_t ack = 0, error = 0;
            const QNetEventType event = transport.ReceiveFromHost(m_Node->GetHostId(), &connection, &channel, &ack, 1, &received, &error);
            if (error != 0)
                LogClusterQNetError("Failed to read ack.", error);
            else if (event == kEventDisconnect && Contains(subscribers, connection))
            {
                ErrorString(Format("Server gets a disconnection signal from client %d.", connection));
                subscribers.erase(std::find(subscribers.begin(), subscribers.end(), connection));
                // Its acknowledgement no longer counts either.
                if (Contains(m_Acknowledged, connection))
                    m_Acknowledged.erase(std::find(m_Acknowledged.begin(), m_Acknowledged.end(), connection));
            }
            // Only a subscribed slave's acknowledgement counts, and only once.
            else if (event == kEventData && channel == kAckChannel && received == 1 && ack == 1 && Contains(subscribers, connection) &&
                     !Contains(m_Acknowledged, connection))
                m_Acknowledged.push_back(connection);
            // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32
            // ms.
            const uint32_t elapsed = transport.GetMilliseconds() - start;
            if (elapsed > uint32_t(m_TimeoutMs))
            {
                ErrorString(Format("Server timed out waiting for client's acknowledgement. Waited : %d milliseconds and left : %d clients",
                                   int(elapsed), int(m_Acknowledged.size())));
                // The silent slaves are dropped for good. With 3 subscribers and 2
                // acknowledgements the list becomes those 2, the sizes match below and the wait
                // ends. With none it becomes empty, and later frames do not wait at all.
                subscribers = m_Acknowledged;
            }
            // Checked after each receive, because a disconnect can also complete the set by
            // removing the last slave still awaited.
            if (m_Acknowledged.size() == subscribers.size())
                return;
        }
        transport.SleepBetweenPolls();
    }
}

// ---- slave ----

SlaveClusterSync::SlaveClusterSync(ClusterSlaveNode* node, int nodeIndex, int timeoutMs)
    : ClusterSync(node, false, nodeIndex), m_TimeoutMs(timeoutMs), m_Disconnected(false), m_Subscribed(false)
{
    // A slave without a host can never hear its master: it runs on its own.
    if (node->GetHostId() == -1)
        m_Disconnected = true;
}

// Connects to the master and blocks until its start message. Only an address that does not parse
// ends it early, with the slave marked disconnected.
void SlaveClusterSync::Subscribe()
{
    ClusterTransport& transport = m_Node->Transport();
    ClusterAddress master;
    if (!ParseClusterAddress(Node().GetMasterAddress(), master))
    {
        m_Disconnected = true;
        return;
    }
    uint8_t error = 0;
    // The id is kept because Step sends the acknowledgements to it.
    Node().SetConnectionId(transport.Connect(m_Node->GetHostId(), master.ip, master.port, &error));
    if (error != 0)
        LogClusterQNetError("Failed to subscribe.", error);
    uint8_t buffer[1];
    for (;;)
    {
        int connection = 0, channel = 0, received = 0;
        // The variable still holds the result of Connect or of the previous poll.
        error = 0;
        const QNetEventType event =
            transport.ReceiveFromHost(m_Node->GetHostId(), &connection, &channel, buffer, int(sizeof(buffer)), &received, &error);
        if (error != 0)
            LogClusterQNetError("Failed to listen to start.", error);
        else if (event == kEventData && channel == MasterClusterSync::kStartChannel && received == 1 &&
                 buffer[0] == MasterClusterSync::kStartMessage)
            break;
        transport.SleepBetweenPolls();
    }
    m_Subscribed = true;
}

// The caller passes the start time. The result is the message's size, not the buffer's, since the
// buffer can be longer. Other events, a disconnect included, are passed over, so a lost master
// shows as a time-out.
int SlaveClusterSync::ReceiveFrameState(uint32_t start)
{
    ClusterTransport& transport = m_Node->Transport();
    dynamic_array<uint8_t>& buffer = Node().Buffer();
    for (;;)
    {
        int connection = 0, channel = 0, received = 0;
        uint8_t error = 0;
        const QNetEventType event = transport.ReceiveFromHost(m_Node->GetHostId(), &connection, &channel, buffer.data(), int(buffer.size()),
                                                              &received, &error);
        if (error == kMessageTooLong && received > int(buffer.size()))
        {
            // The buffer grows to 1.1 times the message and keeps that size.
            buffer.resize_initialized(size_t(float(received) * 1.1f));
            // Tries again at once, without a pause or a time-out check. A 2000-byte message makes
            // the buffer 2200 bytes, so slightly larger ones later fit without growing it.
            continue;
        }
        if (error != 0)
            LogClusterQNetError("Failed to get sync data.", error);
        else if (event == kEventData && channel == MasterClusterSync::kStateChannel)
            return received;
        const uint32_t elapsed = transport.GetMilliseconds() - start;
        if (elapsed > uint32_t(m_TimeoutMs))
        {
            ErrorString(Format("Client timed out waiting for server's data. Waited : %d milliseconds.", int(elapsed)));
            return -1;
        }
        transport.SleepBetweenPolls();
    }
}

void SlaveClusterSync::Step()
{
    // Nothing resets this flag, so a slave that has lost its master stays on its own.
    if (m_Disconnected)
        return;
    if (!m_Subscribed)
    {
        Subscribe();
        if (m_Disconnected)
            return;
    }
    // The time-out counts from here: the wait for the start message has no limit.
    const int size = ReceiveFrameState(m_Node->Transport().GetMilliseconds());
    if (size < 0)
    {
        m_Disconnected = true;
        return;
    }
    // The acknowledgement confirms receipt, not success: it goes out before the state is applied,
    // so the master does not wait for that work.
    const uint8_t ack = 1;
    uint8_t error = 0;
    m_Node->Transport().Send(m_Node->GetHostId(), Node().GetConnectionId(), MasterClusterSync::kAckChannel, &ack, 1, &error);
    if (error != 0)
        LogClusterQNetError("Failed to send ack.", error);
    if (!ReadClusterFrameState(Node().Buffer(), size_t(size)))
    {
        ErrorString(Format("Slave : The frame state of %d bytes does not match its sections.", size));
        // From the next frame on this slave sends no acknowledgements, and the master drops it by
        // time-out.
        m_Disconnected = true;
    }
}
