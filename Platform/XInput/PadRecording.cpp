// Recorded pads: evemu-record's text format, replayed as event nodes.

#include "Platform/XInput/PadLayer.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace PadKit
{
namespace
{
// Succeeds only when the whole text is used up, so "12x" fails because `end` stops at the x.
// Numbers too large for long long come back clamped to its limits, and the callers' range checks
// then refuse them.
bool ParseNumber(const std::string& text, int base, long long& out)
{
    // For an empty text strtoll stops at the terminator and gives 0, which the test below would
    // accept as a number.
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, base);
    return end != nullptr && *end == 0;
}

// One "E:" line's fields after the tag: time, type, code, value.
bool ParseEvent(std::istringstream& in, PadEvent& event)
{
    std::string time, type, code, value;
    long long t = 0, c = 0, v = 0;
    // The time is read only to step over it. Ranges are checked before the casts narrow: "0.01
    // 0003 0001 -129" gives type 3, code 1, value -129.
    if (!(in >> time >> type >> code >> value) || !ParseNumber(type, 16, t) || !ParseNumber(code, 16, c) ||
        !ParseNumber(value, 10, v) || t < 0 || t > 0xFFFF || c < 0 || c > 0xFFFF || v < INT32_MIN || v > INT32_MAX)
        return false;
    event = PadEvent{static_cast<uint16_t>(t), static_cast<uint16_t>(c), static_cast<int32_t>(v)};
    return true;
}
}  // namespace

// Adds to what the recording already holds and keeps the lines before a malformed one; ReadMore
// relies on that for its events. A repeated "N:", "I:" or axis line replaces the earlier one.
bool PadRecording::Parse(const std::string& text, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    // Blank and comment lines count too, so the number in `error` matches the line's place in the
    // text.
    for (int number = 1; std::getline(lines, line); ++number)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // substr(2) would throw on a one-character line, hence the size test.
        std::istringstream in(line.size() > 2 ? line.substr(2) : std::string());
        const std::string tag = line.substr(0, 2);
        bool good = true;
        if (tag == "N:")
        {
            // Taken from the line itself, past the tag and one separator, because `>>` would cut
            // the name at its first space.
            name = line.size() > 3 ? line.substr(3) : std::string();
        }
        else if (tag == "I:")
        {
            std::string fields[4];
            long long values[4] = {};
            for (int i = 0; i < 4 && good; ++i)
                good = (in >> fields[i]) && ParseNumber(fields[i], 16, values[i]) && values[i] >= 0 && values[i] <= 0xFFFF;
            if (good)
            {
                busType = static_cast<uint16_t>(values[0]);
                vendor = static_cast<uint16_t>(values[1]);
                product = static_cast<uint16_t>(values[2]);
                version = static_cast<uint16_t>(values[3]);
            }
        }
        else if (tag == "B:")
        {
            std::string field;
            long long type = 0;
            good = (in >> field) && ParseNumber(field, 16, type) && type >= 0 && type < 0x20;
            // Lines of one type extend the same mask: with eight bytes a line, the second line
            // holds codes 64..127.
            std::vector<uint8_t>& mask = bits[static_cast<unsigned>(type)];
            long long byte = 0;
            // Running out of fields ends the loop with `good` still true, so a line may carry any
            // number of bytes.
            while (good && (in >> field))
            {
                good = ParseNumber(field, 16, byte) && byte >= 0 && byte <= 0xFF;
                mask.push_back(static_cast<uint8_t>(byte));
            }
        }
        else if (tag == "A:")
        {
            std::string fields[5];
            long long values[5] = {};
            // Only the axis code is hexadecimal. A resolution after the flat value is left unread.
            for (int i = 0; i < 5 && good; ++i)
                good = (in >> fields[i]) && ParseNumber(fields[i], i == 0 ? 16 : 10, values[i]) && values[i] >= INT32_MIN &&
                       values[i] <= INT32_MAX;
            good = good && values[0] >= 0 && values[0] < 0x40;
            if (good)
                axes[static_cast<unsigned>(values[0])] =
                    PadAxisInfo{static_cast<int32_t>(values[1]), static_cast<int32_t>(values[2]), static_cast<int32_t>(values[3]),
                                static_cast<int32_t>(values[4])};
        }
        else if (tag == "E:")
        {
            PadEvent event{};
            good = ParseEvent(in, event);
            if (good)
                events.push_back(event);
        }
        else if (tag != "P:" && tag != "S:" && tag != "L:")
            good = false;
        // Reached with `good` false for an unknown tag as well; "P:", "S:" and "L:" lines are
        // accepted and ignored.
        if (!good)
        {
            error = "line " + std::to_string(number) + ": " + line;
            return false;
        }
    }
    return true;
}

// Codes are numbered from the lowest bit of the first byte: code 0x130 (304) is bit 0 of byte 38.
// A type without a mask, or a code past its end, is absent.
bool PadRecording::HasCode(unsigned type, unsigned code) const
{
    auto found = bits.find(type);
    return found != bits.end() && code / 8 < found->second.size() && (found->second[code / 8] >> (code % 8) & 1) != 0;
}

namespace
{
constexpr unsigned kEventTypeAbs = 3, kEventTypeFF = 0x15, kRumble = 0x50;

// Plays a recording as a queue of events, refilled from the file once it is used up. It refers to
// its opener for the motor strengths, so the opener must outlive it.
class RecordedPadNode : public PadNode
{
public:
    RecordedPadNode(RecordedPadOpener& opener, std::string path, PadRecording recording, size_t readTo)
        : m_Opener(opener), m_Path(std::move(path)), m_Recording(std::move(recording)), m_ReadTo(readTo)
    {
    }
    std::string Name() const override { return m_Recording.name; }
    uint16_t VendorId() const override { return m_Recording.vendor; }
    uint16_t ProductId() const override { return m_Recording.product; }
    uint16_t BusType() const override { return m_Recording.busType; }
    bool HasCode(unsigned type, unsigned code) const override
    {
        // An axis needs both its mask bit and its "A:" line, so AxisInfo succeeds for each axis
        // reported here.
        if (type == kEventTypeAbs && code < 0x40)
            return m_Recording.HasCode(type, code) && m_Recording.axes.count(code) != 0;
        return m_Recording.HasCode(type, code);
    }
    bool AxisInfo(unsigned code, PadAxisInfo& info) const override
    {
        auto found = m_Recording.axes.find(code);
        if (found == m_Recording.axes.end())
            return false;
        info = found->second;
        return true;
    }
    // Every key and axis starts at 0, whatever its range; events already in the file follow
    // through NextEvent.
    int32_t Value(unsigned, unsigned) const override { return 0; }
    int NextEvent(PadEvent& event) override
    {
        // The file is looked at only when the queue is used up, so waiting events are delivered
        // before a vanished file gives -1.
        if (m_Next == m_Recording.events.size())
        {
            // ReadMore can succeed without replacing the queue; uncleared, the old events would
            // then play again from index 0.
            m_Recording.events.clear();
            m_Next = 0;
            if (!ReadMore())
                return -1;
        }
        if (m_Next == m_Recording.events.size())
            return 0;
        event = m_Recording.events[m_Next++];
        return 1;
    }
    bool Rumble(uint16_t strong, uint16_t weak) override
    {
        if (!m_Recording.HasCode(kEventTypeFF, kRumble))
            return false;
        m_Opener.rumbles[m_Path] = std::make_pair(strong, weak);
        return true;
    }

private:
    // The complete lines appended since the last read; false when the file is gone.
    bool ReadMore()
    {
        // Opened by path each time, so a deleted file is noticed; a stream kept open could go on
        // reading it. Binary mode keeps `m_ReadTo` a plain byte offset.
        std::ifstream in(m_Path, std::ios::binary);
        if (!in)
            return false;
        in.seekg(static_cast<std::streamoff>(m_ReadTo));
        std::string more((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An unfinished last line stays for the next call: of 30 new bytes with the last newline
        // at index 19, 20 are taken and 10 read again.
        const size_t complete = more.rfind('\n');
        if (complete == std::string::npos)
            return true;
        more.resize(complete + 1);
        m_ReadTo += more.size();
        PadRecording appended;
        std::string error;
        appended.Parse(more, error);  // the events up to a malformed line
        // Only events are taken over; description lines appended later do not change the node.
        m_Recording.events = std::move(appended.events);
        return true;
    }

    RecordedPadOpener& m_Opener;
    std::string m_Path;
    PadRecording m_Recording;
    size_t m_ReadTo;
    size_t m_Next = 0;
};
}  // namespace

std::unique_ptr<PadNode> RecordedPadOpener::Open(const std::string& path)
{
    struct stat info;
    // Tested before opening, so folders and real device nodes are refused unread.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t complete = text.rfind('\n');
    // Cut after the last newline, because this size becomes the offset where ReadMore continues.
    // Without a newline nothing is left, `bits` stays empty and the result is null.
    text.resize(complete == std::string::npos ? 0 : complete + 1);
    PadRecording recording;
    std::string error;
    if (!recording.Parse(text, error) || recording.bits.empty())
        return nullptr;
    ++opened;
    return std::unique_ptr<PadNode>(new RecordedPadNode(*this, path, std::move(recording), text.size()));
}
}  // namespace PadKit
