// The limit on reports a peer causes: each kind from each source is written a few times per
// interval, the rest counted and summed up in one line when the interval ends; a flood from one
// source or from very many costs a bounded number of lines.

#include "QNet/QNetPeerReports.h"
#include "QNet/QNetSocket.h"
#include "QNetTestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <string>

namespace
{
sockaddr_in Source(uint32_t host, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    return address;
}

const char* const kShort = "Warning: Received packet has size less than Packet header, possible hack attack\n";
const char* const kSession = "Warning: received user packet belongs to wrong session\n";
const char* const kDuplicate = "Warning: Packet has been already received, connection {%d}\n";
}  // namespace

TEST(QNetPeerReports, EachKindAndSourceIsLimitedAndSummedUpPerInterval)
{
    QNetReportCapture capture;
    PeerReports reports;
    reports.Start(1000);
    const sockaddr_in a = Source(0x7F000001, 5000), b = Source(0x7F000001, 5001);
    const int n = PeerReports::kLinesPerInterval;
    for (int i = 0; i < 1000; ++i)
    {
        reports.Report(kQNetConsoleLine, &a, sizeof(a), kShort);
        reports.Report(kQNetConsoleLine, &a, sizeof(a), kDuplicate, i);
    }
    for (int i = 0; i < 3; ++i)
        reports.Report(kQNetConsoleLine, &b, sizeof(b), kShort);
    EXPECT_EQ(capture.Count("Received packet has size less than Packet header"), n + 3) << "each source has its own count";
    EXPECT_EQ(capture.Count("Packet has been already received, connection {0}"), 1) << "written with its own values";
    EXPECT_EQ(capture.Count("Packet has been already received, connection {"), n);
    EXPECT_EQ(reports.HeldBack(), uint64_t(2 * (1000 - n)));

    // Within the interval nothing more; at its end one summary per kind and source held back,
    // quoting the first line held back.
    reports.Advance(1000 + PeerReports::kInterval - 1);
    EXPECT_EQ(capture.Count("were held back"), 0);
    reports.Advance(1000 + PeerReports::kInterval);
    EXPECT_EQ(capture.Count("were held back"), 2);
    EXPECT_EQ(capture.Count("Warning: " + std::to_string(1000 - n) +
                            " more reports like \"Warning: Received packet has size less than Packet header, possible hack "
                            "attack\" from {127.0.0.1:5000} were held back in the last 10 s\n"),
              1);
    EXPECT_EQ(capture.Count("more reports like \"Warning: Packet has been already received, connection {" + std::to_string(n) +
                            "}\" from {127.0.0.1:5000}"),
              1);

    // A new interval writes again; a quiet one writes no summary.
    capture.Clear();
    reports.Report(kQNetConsoleLine, &a, sizeof(a), kShort);
    EXPECT_EQ(capture.Size(), 1u);
    reports.Advance(1000 + 3 * PeerReports::kInterval);
    EXPECT_EQ(capture.Size(), 1u);

    // A report that names no source, and a log entry, are limited the same way.
    capture.Clear();
    for (int i = 0; i < 50; ++i)
    {
        reports.Report(kQNetConsoleLine, nullptr, 0, "Error: insufficient buffers number for received messages\n");
        reports.Report(kQNetWarningEntry, &b, sizeof(b), "incoming broadcast packet has wrong credentials");
    }
    EXPECT_EQ(capture.CountKind(kQNetConsoleLine), n);
    EXPECT_EQ(capture.CountKind(kQNetWarningEntry), n);
    reports.Advance(1000 + 5 * PeerReports::kInterval);
    EXPECT_EQ(capture.Count("from {no single source}"), 1);
    EXPECT_EQ(capture.Count("\"incoming broadcast packet has wrong credentials\" from {127.0.0.1:5001} were held back in the "
                            "last 20 s"),
              1)
        << "a log entry's summary is a log entry, with no newline";
}

TEST(QNetPeerReports, AFloodFromVeryManySourcesCostsABoundedNumberOfLines)
{
    QNetReportCapture capture;
    PeerReports reports;
    reports.Start(0);
    const int kinds = 3;
    const char* formats[kinds] = {kShort, kSession, kDuplicate};
    for (uint32_t source = 0; source < 5000; ++source)
    {
        const sockaddr_in address = Source(0x0A000000 + source, uint16_t(1000 + source));
        for (int repeat = 0; repeat < 4; ++repeat)
            reports.Report(kQNetConsoleLine, &address, sizeof(address), formats[source % kinds], int(source));
    }
    // The table tells kEntries kinds and sources apart; everything past it shares one count.
    const size_t bound = size_t(PeerReports::kEntries + 1) * PeerReports::kLinesPerInterval;
    EXPECT_LE(capture.Size(), bound);
    EXPECT_GE(capture.Size(), size_t(PeerReports::kEntries) * PeerReports::kLinesPerInterval / 2);
    EXPECT_EQ(capture.Size() + reports.HeldBack(), 20000u) << "every report written or counted";
    capture.Clear();
    reports.Advance(PeerReports::kInterval);
    EXPECT_LE(capture.Size(), size_t(PeerReports::kEntries + 1)) << "at most one summary per entry";
    EXPECT_EQ(capture.Count("from {many sources}"), 1);
}
