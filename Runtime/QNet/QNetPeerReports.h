#pragma once
// The reports that what a peer sends causes (malformed datagrams, refused packets and messages):
// each kind from each source address is written a few times per interval, the rest only counted,
// and when the interval ends one summary line per kind and source tells how many were held back.
// A stranger's flood of garbage therefore costs a bounded number of lines, however long it lasts.
// One per host engine, used on the reactor thread only.

#include "QNet/QNetLog.h"
#include "QNet/QNetTypes.h"

#include <cstdint>

class PeerReports
{
public:
    static constexpr int kLinesPerInterval = 5;   // written per kind and source in one interval
    static constexpr uint32_t kInterval = 10000;  // ms
    static constexpr int kEntries = 64;           // kinds and sources told apart in one interval
    static constexpr int kTextLength = 160;

    // Starts the first interval at `now`.
    void Start(uint32_t now);
    // Ends the current interval when it is over at `now` (summaries written) and keeps `now` as
    // the time of the reports that follow.
    void Advance(uint32_t now);

    // Writes the summaries of the current interval at once (the engine is going away).
    void Finish();

    // The report, written unless its kind (the format) from this source (address bytes; none for
    // a report that names no peer) was written kLinesPerInterval times in this interval.
    void Report(QNetReportKind kind, const void* address, int addressLength, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    void ReportV(QNetReportKind kind, const void* address, int addressLength, const char* format, va_list args);

    // Reports held back since the start, over every interval.
    uint64_t HeldBack() const { return m_HeldBack; }

private:
    struct Entry
    {
        const char* format;  // null: a free entry
        uint8_t address[kMaxPeerAddressLength];
        int addressLength;
        QNetReportKind kind;
        uint32_t written;
        uint32_t held;
        char text[kTextLength];  // the first line held back, for the summary
    };
    Entry* Find(const char* format, const void* address, int addressLength);
    void Summarise();

    Entry m_Entries[kEntries + 1] = {};  // the last one takes every kind and source that found no room
    uint32_t m_IntervalStart = 0;
    uint32_t m_Now = 0;
    bool m_Started = false;
    uint64_t m_HeldBack = 0;
};
