/*
 * Keeps reports in a sorted set whose one comparison decides both their order and which of them
 * count as duplicates.
 */
#include "Shaders/Tinctor/TinctorErrors.h"

bool TinctorErrorRecord::operator<(const TinctorErrorRecord& other) const
{
    if (warning != other.warning)
        return !warning;
    if (thirdText != other.thirdText)
        return thirdText < other.thirdText;
    if (line != other.line)
        return line < other.line;
    if (code != other.code)
        return code < other.code;
    // The flag is not compared, so a repeated report leaves the first record and its flag in
    // place.
    return message < other.message;
}

void TinctorErrorList::Add(const char* message, int line, bool warning, bool flagged)
{
    TinctorErrorRecord record;
    record.message = message ? message : "";
    record.line = line;
    record.warning = warning;
    record.flagged = flagged;
    m_Records.insert(std::move(record));
}

bool TinctorErrorList::HasErrors() const
{
    // Errors sort first, so the first record alone gives the answer.
    return !m_Records.empty() && !m_Records.begin()->warning;
}

void TinctorErrorList::RemoveUnflagged()
{
    for (auto it = m_Records.begin(); it != m_Records.end();)
    {
        if (!it->flagged)
            it = m_Records.erase(it);
        else
            ++it;
    }
}
