/*
 * Records the transport's reports while an instance lives, so that a test can count or read them
 * afterwards. The constructor registers a static callback with the instance as its context, and
 * the callback and the queries share one mutex. The destructor clears the observer without
 * restoring an earlier one, so captures must not overlap.
 */
#pragma once
// Test helpers: a capture of the transport's reports (console lines and log entries), safe to fill
// from the reactor thread.

#include "QNet/QNetLog.h"

#include <mutex>
#include <string>
#include <vector>

class QNetReportCapture
{
public:
    QNetReportCapture() { SetQNetReportObserver(&QNetReportCapture::Observe, this); }
    ~QNetReportCapture() { SetQNetReportObserver(nullptr, nullptr); }

    // Matches a substring; an entry that contains the text twice still counts once.
    int Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int count = 0;
        for (const auto& entry : m_Entries)
            count += entry.second.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    int CountKind(QNetReportKind kind) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int count = 0;
        for (const auto& entry : m_Entries)
            count += entry.first == kind ? 1 : 0;
        return count;
    }
    // Returns copies, which stay valid while new reports arrive.
    std::vector<std::string> Texts() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<std::string> texts;
        for (const auto& entry : m_Entries)
            texts.push_back(entry.second);
        return texts;
    }
    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries.size();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.clear();
    }

private:
    // The text is copied into a string, so the pointer need only last for the call.
    static void Observe(QNetReportKind kind, const char* text, void* self)
    {
        QNetReportCapture* capture = static_cast<QNetReportCapture*>(self);
        std::lock_guard<std::mutex> lock(capture->m_Mutex);
        capture->m_Entries.emplace_back(kind, text);
    }
    mutable std::mutex m_Mutex;
    std::vector<std::pair<QNetReportKind, std::string>> m_Entries;
};
