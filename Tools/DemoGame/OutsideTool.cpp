// The DemoGame of a build tree given another tree's demo tool (QORVA_DEMOGAME_TOOL): runs that tool
// with the same arguments. The tool only writes game data, the same whatever tree built it, so the
// sanitizer trees run the plain tree's instead of compiling it again under the sanitizers.
//
// QORVA_OUTSIDE_TOOL is the tool's path relative to this program's own folder, so that nothing this
// file compiles to names the checkout.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int, char** argv)
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
    {
        std::fprintf(stderr, "DemoGame: cannot find this program's own folder: %s\n", std::strerror(errno));
        return 127;
    }
    std::string tool(self, static_cast<size_t>(length));
    tool.erase(tool.rfind('/') + 1);
    tool += QORVA_OUTSIDE_TOOL;
    execv(tool.c_str(), argv);
    std::fprintf(stderr, "DemoGame: cannot run the demo tool %s: %s\n", tool.c_str(), std::strerror(errno));
    return 127;
}
