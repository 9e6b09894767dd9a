#include "QNet/QNetConnection.h"

#include "QNet/QNetLog.h"

#include <algorithm>
#include <cstring>

void QNetConnection::Reset(uint32_t now)
{
    const ConnectionConfig& config = Config();
    m_RemainingAttempts = config.m_MaxConnectionAttempt;
    m_Rtt = 0;
    m_SmallestRtt = 0xFFFFFFFFu;
    m_ClockOffset = 0;
    m_PeerClock = 0;
    m_PeerClockArrival = 0;
    m_ReceivedBytes = m_OverflowBytes = m_ExpectedPackets = m_LostPackets = m_TotalLost = m_StalePackets = 0;
    m_NetworkFigureTime = now;
    m_OwnOverflowPercent = m_OwnNetworkPercent = m_PeerOverflowPercent = m_PeerNetworkPercent = 0;
    m_PacketsReceived = m_PacketsSent = m_PreviousReceived = m_PreviousSent = 0;
    m_SendInterval = config.m_MinUpdateTimeout;
    m_ReducedPings = 32;
    m_NextSendTime = now;
    m_SlotIdle = false;
    m_HeaderRoom = UserPacketHeaderLength(config.m_AckMaskKind);
    m_HeaderOffset = 0;
    m_Route.Reset(config.m_MaxConnectionAttempt);
    m_Bucket = BandwidthBucket();
    m_Window = config.m_AckMaskKind == 2 ? 64 : 32;
    m_LastReceiveTime = now - 1500;
    memset(m_PeerAddress, 0, sizeof(m_PeerAddress));
    m_PeerAddressLength = 0;
    m_PeerId = 0;
    m_SequenceWindowOn = false;
    m_SequenceNewest = 0;
    m_SequenceMask = 0;
    m_Sequence = uint16_t(QNetRandom());
    m_Session = QNetRandomSession();
    m_PeerSession = 0;
    m_ReceivedNewest = 0;
    m_ReliableIdCounter = 0;
    m_ReceivedMask = ~0ull;
    m_LastReliableSendTime = now;
    m_AckDue = 0;
    m_WindowNewest = 0;
    m_WindowCount = 0;
    memset(m_SendWindow, 0, sizeof(m_SendWindow));
    memset(m_Acked, 0, sizeof(m_Acked));
}

void BucketStart(BandwidthBucket& bucket, uint32_t now, uint32_t rate, float factor)
{
    bucket.rate = rate;
    // A factor of 1 or less (NaN included) keeps one second's worth; a huge one is held to what the
    // 32-bit capacity can count.
    const double capacity = double(rate) * double(factor > 1.0f ? factor : 1.0f);
    bucket.capacity = capacity < double(UINT32_MAX) ? uint32_t(capacity) : UINT32_MAX;
    bucket.milliTokens = uint64_t(bucket.capacity) * 1000;
    bucket.lastRefill = now;
}

bool BucketGrant(BandwidthBucket& bucket, uint32_t clock, uint32_t bytes)
{
    if (bucket.capacity == 0)
        return true;
    const uint64_t full = uint64_t(bucket.capacity) * 1000;
    const uint64_t refill = uint64_t(uint32_t(clock - bucket.lastRefill)) * bucket.rate;
    bucket.milliTokens = std::min(full, bucket.milliTokens + refill);
    bucket.lastRefill = clock;
    const uint64_t wanted = uint64_t(bytes) * 1000;
    if (bucket.milliTokens < wanted)
        return false;
    bucket.milliTokens -= wanted;
    return true;
}

void BucketCharge(BandwidthBucket& bucket, uint32_t bytes)
{
    const uint64_t taken = uint64_t(bytes) * 1000;
    bucket.milliTokens = bucket.milliTokens > taken ? bucket.milliTokens - taken : 0;
}

void QNetConnection::ReportFromPeer(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (m_Reports != nullptr)
        m_Reports->ReportV(kQNetConsoleLine, m_PeerAddress, m_PeerAddressLength, format, args);
    else
        QNetReportV(kQNetConsoleLine, format, args);
    va_end(args);
}

namespace
{
uint64_t WindowBits(uint32_t window)
{
    return window >= 64 ? ~0ull : ((1ull << window) - 1);
}
}  // namespace

bool QNetConnection::TestReliableId(uint16_t x)
{
    const uint64_t mask = m_ReceivedMask & WindowBits(m_Window);
    const uint16_t d = uint16_t(m_ReceivedNewest - x);
    if (d < 32767)
    {
        if (d > m_Window)
        {
            ReportFromPeer("Warning: receive reliable message older then window size\n");
            return false;
        }
        if (d == m_Window)
            return false;
        m_AckDue = 3;
        return ((mask >> d) & 1) == 0;
    }
    const uint32_t k = uint16_t(x - m_ReceivedNewest);
    if (k > m_Window)
    {
        ReportFromPeer("Warning: receive reliable message younger than window size last was {%d} incoming is {%d}\n",
                    m_ReceivedNewest, x);
        return false;
    }
    m_AckDue = 3;
    // The k oldest bits must all be set: no older message is pushed out unreceived.
    const uint64_t oldest = WindowBits(k) << (m_Window - k);
    if ((mask & oldest) != oldest)
    {
        ReportFromPeer("Warning: not all old messages was acknowledged\n");
        return false;
    }
    return true;
}

void QNetConnection::MarkReliableId(uint16_t x)
{
    const uint16_t d = uint16_t(m_ReceivedNewest - x);
    if (d < 32767)
    {
        if (d < 64)
            m_ReceivedMask |= 1ull << d;
        return;
    }
    const uint32_t k = uint16_t(x - m_ReceivedNewest);
    m_ReceivedMask = ((k >= 64 ? 0 : m_ReceivedMask << k) | 1ull) & WindowBits(m_Window);
    m_ReceivedNewest = x;
}

bool QNetConnection::CheckPacketSequence(uint16_t s, int32_t* lost)
{
    *lost = 0;
    if (!m_SequenceWindowOn)
        return true;
    // Every number the window has passed without it arriving is counted lost; a packet that comes
    // after a later one (jitter, reordering) fills its place and takes its count back.
    const uint16_t d = uint16_t(s - m_SequenceNewest);
    if (d == 0)
        return false;  // the newest again: bit 0 is always set
    if (d <= 32)
    {
        *lost = int32_t(d) - 1;
        m_SequenceMask = (d == 32 ? 0 : m_SequenceMask << d) | 1u;
        m_SequenceNewest = s;
        return true;
    }
    if (d < 32767)
    {
        // A jump past the window: it restarts at s; the gap's numbers inside it count as lost.
        *lost = 31;
        m_SequenceNewest = s;
        m_SequenceMask = 1u;
        return true;
    }
    const uint16_t n = uint16_t(m_SequenceNewest - s);
    if (n >= 1 && n <= 31)
    {
        if ((m_SequenceMask >> n) & 1)
            return false;
        m_SequenceMask |= 1u << n;
        *lost = -1;
        return true;
    }
    // Older than the window: the mask no longer tells whether it came already, so it may be a
    // duplicate; it is dropped (and counted) rather than delivered twice. Its place was counted
    // lost when the window passed it, and stays so.
    ++m_StalePackets;
    return false;
}

void QNetConnection::CountPacket(int32_t lost)
{
    if (lost >= 0)
    {
        m_LostPackets += uint32_t(lost);
        m_ExpectedPackets += uint32_t(lost) + 1;
        m_TotalLost += uint32_t(lost);
        return;
    }
    // A late packet was expected already, when its place was passed.
    m_LostPackets -= m_LostPackets > 0 ? 1 : 0;
    m_TotalLost -= m_TotalLost > 0 ? 1 : 0;
}
