#pragma once
// The recorded pads of Platform/XInput/Tests/Data (the capabilities and a session of the kernel's
// xpad driver, in evemu-record's format), read for the tests that play them below the pad layer.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace padrecordings
{
inline const std::filesystem::path kPadData = std::filesystem::path(QORVA_SOURCE_DIR) / "Platform/XInput/Tests/Data";

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The description lines of a recording (everything before its first event).
inline std::string Description(const char* fixture)
{
    std::istringstream in(ReadText(kPadData / fixture));
    std::string line, out;
    while (std::getline(in, line) && line.compare(0, 2, "E:") != 0)
        out += line + "\n";
    return out;
}

// A recording's events cut into frames at each SYN_REPORT, as evemu lines.
inline std::vector<std::string> Frames(const char* fixture)
{
    std::istringstream in(ReadText(kPadData / fixture));
    std::vector<std::string> frames(1);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 2, "E:") == 0)
        {
            frames.back() += line + "\n";
            if (line.find(" 0000 0000 ") != std::string::npos)
                frames.emplace_back();
        }
    frames.pop_back();
    return frames;
}
}  // namespace padrecordings
