/*
 * Limits repeated reports by format and source address. ReportV writes the first kLinesPerInterval
 * of a kind in an interval and only counts the rest. Advance supplies the time; when the interval
 * is over, Summarise writes one line for each entry that held reports back and empties the table.
 * Finish does the same for an interval cut short. Whichever of Advance and ReportV comes first
 * starts the table.
 */
#include "QNet/QNetPeerReports.h"

#include "QNet/QNetMemory.h"
#include "QNet/QNetSocket.h"

#include <cstdio>
#include <cstring>

void PeerReports::Start(uint32_t now)
{
    for (Entry& entry : m_Entries)
        entry.format = nullptr;
    m_IntervalStart = m_Now = now;
    m_Started = true;
}

void PeerReports::Advance(uint32_t now)
{
    if (!m_Started)
        Start(now);
    // Set before the summary, which measures its span up to m_Now.
    m_Now = now;
    // The interval ends at exactly kInterval as well, since QNetLater is false for equal times.
    if (QNetLater(m_IntervalStart + kInterval, now))
        return;
    Summarise();
    m_IntervalStart = now;
}

void PeerReports::Finish()
{
    if (m_Started)
        Summarise();
}

PeerReports::Entry* PeerReports::Find(const char* format, const void* address, int addressLength)
{
    // An address that is missing or would not fit the entry counts as none, so such reports share
    // one entry per format.
    if (addressLength < 0 || addressLength > kMaxPeerAddressLength || address == nullptr)
        addressLength = 0;
    // The kind is the format's own address: every call site passes its literal.
    uint32_t hash = uint32_t(reinterpret_cast<uintptr_t>(format) >> 3) * 2654435761u;
    const uint8_t* bytes = static_cast<const uint8_t*>(address);
    for (int i = 0; i < addressLength; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    for (int probe = 0; probe < kEntries; ++probe)
    {
        // Linear probing may stop at the first free slot because entries are never freed singly:
        // Summarise and Start clear them all together.
        Entry& entry = m_Entries[(hash + uint32_t(probe)) % kEntries];
        if (entry.format == nullptr)
        {
            entry.format = format;
            entry.addressLength = addressLength;
            if (addressLength > 0)
                memcpy(entry.address, address, size_t(addressLength));
            entry.written = entry.held = 0;
            return &entry;
        }
        if (entry.format == format && entry.addressLength == addressLength &&
            (addressLength <= 0 || memcmp(entry.address, address, size_t(addressLength)) == 0))
            return &entry;
    }
    // No room: the shared entry, counted as one source.
    Entry& shared = m_Entries[kEntries];
    if (shared.format == nullptr)
    {
        shared.format = format;
        // Length -1 marks the shared entry, which Summarise names "many sources".
        shared.addressLength = -1;
        shared.written = shared.held = 0;
    }
    return &shared;
}

void PeerReports::ReportV(QNetReportKind kind, const void* address, int addressLength, const char* format, va_list args)
{
    if (!m_Started)
        Start(QNetNow());
    Entry& entry = *Find(format, address, addressLength);
    entry.kind = kind;
    if (entry.written < uint32_t(kLinesPerInterval))
    {
        ++entry.written;
        QNetReportV(kind, format, args);
        return;
    }
    // Only the first held report is formatted, as the sample for the summary; later ones just
    // raise the count.
    if (entry.held++ == 0)
    {
        vsnprintf(entry.text, sizeof(entry.text), format, args);
        // The summary quotes it on one line.
        entry.text[strcspn(entry.text, "\n")] = '\0';
    }
    ++m_HeldBack;
}

void PeerReports::Report(QNetReportKind kind, const void* address, int addressLength, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportV(kind, address, addressLength, format, args);
    va_end(args);
}

namespace
{
void WriteSummary(QNetReportKind kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteSummary(QNetReportKind kind, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QNetReportV(kind, format, args);
    va_end(args);
}
}  // namespace

void PeerReports::Summarise()
{
    // Unsigned subtraction stays right when the clock wraps: from 4294967000 to 9704 is 10000 ms,
    // so 10 s.
    const uint32_t seconds = (m_Now - m_IntervalStart) / 1000;
    for (Entry& entry : m_Entries)
    {
        if (entry.format != nullptr && entry.held > 0)
        {
            const QorvaStr source = entry.addressLength > 0 ? AddressToText(entry.address, entry.addressLength)
                                  : entry.addressLength < 0 ? QorvaStr("many sources")
                                                            : QorvaStr("no single source");
            // A console line ends with its newline; a log entry has none.
            WriteSummary(entry.kind, "Warning: %u more reports like \"%s\" from {%s} were held back in the last %u s%s",
                         entry.held, entry.text, source.c_str(), seconds, entry.kind == kQNetConsoleLine ? "\n" : "");
        }
        // Frees the slot and with it the allowance: the next report claims an entry with both
        // counts at zero and is written again.
        entry.format = nullptr;
    }
}
