// The one file of a test or benchmark program that names its checkout: the build gives it the
// source and build roots (QORVA_BUILD_SOURCE_ROOT, QORVA_BUILD_BINARY_ROOT).
#include "BuildTreePaths.h"

#include <map>
#include <mutex>
#include <string>

namespace
{
const char* JoinedPath(const char* root, const char* relative)
{
    // Every answer is kept, so the pointers handed out stay valid; the programs ask for a few
    // dozen paths at most.
    static std::mutex lock;
    static std::map<std::string, std::string>* answers = new std::map<std::string, std::string>();
    std::string path(root);
    if (relative != nullptr && relative[0] != '\0')
        path.append("/").append(relative);
    std::lock_guard<std::mutex> hold(lock);
    return answers->emplace(path, path).first->second.c_str();
}
}  // namespace

const char* QorvaSourceTreePath(const char* relative) { return JoinedPath(QORVA_BUILD_SOURCE_ROOT, relative); }

const char* QorvaBuildTreePath(const char* relative) { return JoinedPath(QORVA_BUILD_BINARY_ROOT, relative); }
