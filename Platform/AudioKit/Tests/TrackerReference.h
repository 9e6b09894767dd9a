#pragma once
// The tracker tests' reference: the module of the independent Python writer and libopenmpt's own
// render of it, driven directly (the whole song, once, at a given rate).
#include <libopenmpt/libopenmpt.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace TrackerReference
{
inline std::vector<char> WriteModule(const std::string& path)
{
    const std::string command = "python3 '" + std::string(QORVA_SOURCE_DIR) + "/Platform/AudioKit/Tests/mod_writer.py' '" + path + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<float> Render(const std::vector<char>& bytes, int rate)
{
    std::vector<float> out;
    openmpt_module* module =
        openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!module)
        return out;
    float buffer[512 * 2];
    while (size_t got = openmpt_module_read_interleaved_float_stereo(module, rate, 512, buffer))
        out.insert(out.end(), buffer, buffer + got * 2);
    openmpt_module_destroy(module);
    return out;
}
}  // namespace TrackerReference
