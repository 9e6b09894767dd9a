/*
 * Parses version text into its numbers and release type, and orders two versions. ParseVersion
 * drives a VersionParser, a cursor over the text whose read steps succeed without change at the
 * end, so short versions are accepted. The first unexpected character is logged and ends parsing,
 * and the fields read so far are returned.
 */
#include "Foundation/Utilities/EngineVersion.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

namespace
{
class VersionParser
{
public:
    explicit VersionParser(std::string_view text) : m_Text(text) {}

    bool AtEnd() const { return m_Position >= m_Text.size(); }
    // Needs a character left, so callers test AtEnd first; Fail relies on this too.
    char Peek() const { return m_Text[m_Position]; }
    void Skip() { ++m_Position; }

    // A run of digits; at the end of the text the field stays 0.
    bool ReadNumber(int32_t& field)
    {
        if (AtEnd())
            return true;
        if (Peek() < '0' || Peek() > '9')
            return Fail("number digit(0 - 9)");
        int64_t value = 0;
        while (!AtEnd() && Peek() >= '0' && Peek() <= '9')
        {
            // Saturate rather than overflow on absurdly long digit runs.
            if (value < INT32_MAX)
                value = value * 10 + (Peek() - '0');
            Skip();
        }
        field = value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
        return true;
    }

    bool ReadSeparator()
    {
        if (AtEnd())
            return true;
        if (Peek() != '.')
            return Fail("separator (.)");
        Skip();
        return true;
    }

    bool Fail(const char* expected)
    {
        ErrorString(Format("Invalid version provided - %s or end of string expected, got %c", expected, Peek()));
        return false;
    }

private:
    // A view, so the caller's text must outlive the parser.
    std::string_view m_Text;
    size_t m_Position = 0;
};
} // namespace

EngineVersion ParseVersion(std::string_view text)
{
    EngineVersion version;
    VersionParser parser(text);
    if (!parser.ReadNumber(version.major))
        return version;
    if (!parser.ReadSeparator() || !parser.ReadNumber(version.minor))
        return version;
    if (!parser.ReadSeparator() || !parser.ReadNumber(version.revision))
        return version;

    // Text with no release letter, such as 5.3, counts as final.
    if (parser.AtEnd())
    {
        version.releaseType = EngineVersion::kFinal;
        return version;
    }
    // A letter is accepted only after three numbers: 5.3b2 already fails at the separator.
    switch (parser.Peek())
    {
        case 'a': case 'A': version.releaseType = EngineVersion::kAlpha; break;
        case 'b': case 'B': version.releaseType = EngineVersion::kBeta; break;
        case 'f': case 'F': version.releaseType = EngineVersion::kFinal; break;
        case 'p': case 'P': version.releaseType = EngineVersion::kPatch; break;
        // Returns at once, so no build number is read for this type.
        case 'x': case 'X': version.releaseType = EngineVersion::kExperimental; return version;
        default: parser.Fail("release type(a|b|f|p|x)"); return version;
    }
    parser.Skip();
    // Text after the build number is not examined.
    parser.ReadNumber(version.buildNumber);
    return version;
}

bool CompareVersionLess(const EngineVersion& a, const EngineVersion& b)
{
    const int32_t left[5] = {a.major, a.minor, a.revision, a.releaseType, a.buildNumber};
    const int32_t right[5] = {b.major, b.minor, b.revision, b.releaseType, b.buildNumber};
    // The first differing field decides, from major down to buildNumber; equal versions give
    // false, as a strict ordering needs.
    for (int i = 0; i < 5; ++i)
        if (left[i] != right[i])
            return left[i] < right[i];
    return false;
}
