#pragma once
// The VR tests' readers of their fake runtimes' call logs and the players' logs (plain files).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vrtestlogs
{
inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> Lines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline int Count(const std::vector<std::string>& lines, const std::string& prefix)
{
    int n = 0;
    for (const std::string& l : lines)
        n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}
}  // namespace vrtestlogs
