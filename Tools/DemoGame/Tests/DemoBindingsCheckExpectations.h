#pragma once
// What the demo script DemoBindingsCheck logs in the real player: the lines of its "-check-bindings"
// part in order, and its "-check-graphics" clear inside a viewport against plain GL's scissored
// clear (demo_clear_reference, whose path the including test program gets as
// QORVA_DEMO_CLEAR_REFERENCE).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace demobindingscheck
{
// The real-time GI controls as a table (7 clamped to 5 and -1 to 0 with the warning first, 2.5 kept,
// NaN out of range: warned and 0; the threshold stored as given), the atlas packing a texture that
// is not readable as missing, and the device's answers.
inline std::vector<std::string> BindingsLines()
{
    return {"Clamping DynamicGI.indirectScale to 0-5 range, was set to 7.000000.",
            "Clamping DynamicGI.indirectScale to 0-5 range, was set to -1.000000.",
            "Clamping DynamicGI.indirectScale to 0-5 range, was set to -nan.",
            "DemoBindingsCheck: DynamicGI indirectScale 7->5 -1->0 2.5->2.5 NaN->0 5->5 0->0 updateThreshold -3->-3 1000->1000 "
            "restored True",
            "Texture atlas needs textures to have Readable flag set!",
            "DemoBindingsCheck: PackTextures rects 3 [8x4] [4x4] [0x0] atlas 8x8",
            "DemoBindingsCheck: SystemInfo supportsMotionVectors True halfRG True sparse False"};
}

#ifdef QORVA_DEMO_CLEAR_REFERENCE
// The logged pixels of the clear in viewport (4, 2, 8, 4) of the 16 x 8 target equal plain GL's
// clear of the same target with that scissor rectangle.
inline void ExpectClearInViewportEqualsPlainGL(const std::string& log)
{
    const std::string prefix = "DemoBindingsCheck: GL.Clear in viewport 4 2 8 4 of 16x8: ";
    const size_t at = log.find(prefix);
    ASSERT_NE(at, std::string::npos) << log;
    const size_t end = log.find('\n', at);
    const std::string drawn = log.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size());
    std::string reference;
    const std::string command = std::string("'") + QORVA_DEMO_CLEAR_REFERENCE + "' 16 8 4 2 8 4";
    FILE* program = popen(command.c_str(), "r");
    ASSERT_NE(program, nullptr);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), program)) > 0;)
        reference.append(buffer, n);
    ASSERT_EQ(pclose(program), 0) << reference;
    while (!reference.empty() && reference.back() == '\n')
        reference.pop_back();
    // The reference holds both colours: 32 red pixels inside the rectangle, the other 96 blue.
    size_t red = 0;
    for (size_t p = reference.find("ff0000"); p != std::string::npos; p = reference.find("ff0000", p + 1))
        ++red;
    EXPECT_EQ(red, 32u) << reference;
    EXPECT_EQ(drawn, reference);
}
#endif
}  // namespace demobindingscheck
