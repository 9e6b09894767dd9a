#pragma once

#include <cstdint>
#include <string_view>

// The engine's own version: the one text that serialized files are stamped with (and that a file
// without type trees must carry), that archives and scripts name, and that the start-up banner
// prints before the build's hash.
inline constexpr char kEngineVersionText[] = "1.0.0f1";
inline constexpr char kEngineBuildHash[] = "0000000000ff";

// An engine version such as 3.2.1f7: major.minor.revision, a release-type letter, a build number.
struct EngineVersion
{
    enum ReleaseType
    {
        kAlpha = 0,   // 'a'
        kBeta = 1,    // 'b'
        kFinal = 2,   // 'f' (also a missing letter)
        kPatch = 3,   // 'p'
        kExperimental = 4 // 'x'
    };

    int32_t major = 0;
    int32_t minor = 0;
    int32_t revision = 0;
    int32_t releaseType = 0;
    int32_t buildNumber = 0;
};

// Fields are read in order; an unexpected character logs an error and ends parsing, keeping the
// fields read so far.
EngineVersion ParseVersion(std::string_view text);
// Field-by-field order: major, minor, revision, release type, build number.
bool CompareVersionLess(const EngineVersion& a, const EngineVersion& b);
