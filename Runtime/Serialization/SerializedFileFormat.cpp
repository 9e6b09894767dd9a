/*
 * Supplies the engine's version text and data-compatibility tag, and tests a build target by
 * linear search through a fixed list of accepted numbers.
 */
#include "Serialization/SerializedFileFormat.h"

#include "Foundation/Utilities/EngineVersion.h"

const char* GetQorvaEngineVersion() { return kEngineVersionText; }
const char* GetQorvaDataCompatibilityTag() { return "2"; }

bool IsAcceptedBuildTarget(int32_t target)
{
    static const int32_t kAccepted[] = {2, 3, 4, 5, 6, 7, 17, 19, 21, 24, 25, 27};
    for (int32_t accepted : kAccepted)
        if (accepted == target)
            return true;
    return false;
}
