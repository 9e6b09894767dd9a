#pragma once

// The errors and warnings that scanning, parsing and building one shader text report: an ordered
// set without duplicates in which errors come before warnings.

#include "Foundation/Strings/QorvaString.h"

#include <set>

struct TinctorErrorRecord
{
    QorvaStr message;
    QorvaStr secondText;
    QorvaStr thirdText;
    int code = -1;
    int line = 0;
    bool warning = false;
    bool flagged = false;

    bool operator<(const TinctorErrorRecord& other) const;
};

class TinctorErrorList
{
public:
    typedef std::set<TinctorErrorRecord>::const_iterator const_iterator;

    void Add(const char* message, int line, bool warning, bool flagged = false);
    bool HasErrors() const;
    // Drops every record made without the flag, so the next parse starts clean.
    void RemoveUnflagged();
    size_t size() const { return m_Records.size(); }
    bool empty() const { return m_Records.empty(); }
    const_iterator begin() const { return m_Records.begin(); }
    const_iterator end() const { return m_Records.end(); }

private:
    std::set<TinctorErrorRecord> m_Records;
};
