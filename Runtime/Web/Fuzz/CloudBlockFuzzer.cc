// libFuzzer target over stored event blocks: the input becomes a block folder's "e" file (and its
// first bytes the "s" header), loaded in pieces of a size the input's first byte chooses; every
// loaded event must be one line with its flag count kept, and writing the block back and loading
// it again must give the same number of events.
// scripts/fuzz.sh cloud_block.
#include "Web/Cloud/CloudEventDispatcher.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const std::string& Root()
{
    static const std::string root = [] {
        char pattern[] = "/tmp/qorva-cloud-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return root;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string folder = "170000000000001.0000abcd";
    const std::string path = Root() + "/" + folder;
    std::system(("mkdir -p '" + path + "'").c_str());
    WriteFile(path + "/e", data + 1, size - 1);
    WriteFile(path + "/s", data + 1, size - 1 < 32 ? size - 1 : 32);

    char buffer[64];
    const size_t pieces = 1 + data[0] % sizeof(buffer);
    CloudEventBlock block;
    block.rootPath = Root().c_str();
    block.LoadFromDisk(folder.c_str(), buffer, pieces);
    uint64_t flagged = 0;
    for (CloudQueuedEvent* event : block.events)
    {
        Check(event->text.find('\n') == QorvaStr::npos);
        flagged += (event->flags & 1u) != 0;
    }
    Check(flagged == block.flaggedCount);
    const size_t count = block.events.size();
    block.name.clear();
    block.WriteToDisk();
    CloudEventBlock again;
    again.rootPath = Root().c_str();
    again.LoadFromDisk(block.name, buffer, pieces);
    size_t nonEmpty = 0;
    for (CloudQueuedEvent* event : block.events)
        nonEmpty += !event->text.empty() || event->flags != 0;
    Check(again.events.size() == nonEmpty && nonEmpty <= count);
    block.DeleteFolder(block.name);
    block.DeleteFolder(folder.c_str());
    return 0;
}
