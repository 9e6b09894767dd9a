/*
 * Supplies the navigation tests with captured log lines, file and script input, and mesh assets.
 * Log messages pass through one listener into one shared list, so keep a single NavigationLog
 * alive at a time: making one empties the list and destroying one removes the listener. A file
 * that cannot be opened or a script that exits with an error fails an expectation, yet the helper
 * still returns, so the calling test carries on with what it got.
 */
#include "Navigation/Tests/NavigationObjectSupport.h"

#include "Foundation/Log/Log.h"
#include "Navigation/NavMeshManager.h"
#include "Navigation/NavMeshSettings.h"

#include <cstdio>

namespace
{
// The listener is a plain function with no object to write to, so the lines live at file scope.
std::vector<std::string> gLines;
void Capture(const QorvaStr& message, const QorvaStr&, int, bool) { gLines.push_back(message.c_str()); }
}  // namespace

NavigationLog::NavigationLog()
{
    gLines.clear();
    SetLogMessageListener(Capture);
}
NavigationLog::~NavigationLog() { SetLogMessageListener(nullptr); }
const std::vector<std::string>& NavigationLog::Lines() const { return gLines; }
int NavigationLog::Count(const std::string& text) const
{
    int n = 0;
    for (const std::string& line : gLines)
        n += line == text ? 1 : 0;
    return n;
}

std::vector<unsigned char> ReadNavigationTestFile(const std::string& relativePath)
{
    std::vector<unsigned char> bytes;
    const std::string path = std::string(QORVA_NAVIGATION_TEST_DATA) + "/" + relativePath;
    FILE* f = std::fopen(path.c_str(), "rb");
    // ASSERT needs a void function, so a missing file is reported with EXPECT and the empty result
    // is returned by hand.
    EXPECT_NE(f, nullptr) << path;
    if (f == nullptr)
        return bytes;
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

std::string RunNavigationScript(const std::string& script, const std::string& arguments)
{
    const std::string path = script[0] == '/' ? script : std::string(QORVA_NAVIGATION_TEST_DATA) + "/" + script;
    const std::string command = std::string(QORVA_PYTHON3) + " " + path + " " + arguments;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, n);
    // The loop above drains the pipe before it is closed, because a script still writing to a
    // closed pipe could fail. A non-zero status fails the expectation, but the text is returned
    // all the same.
    EXPECT_EQ(0, pclose(pipe)) << command;
    return output;
}

NavMeshData* MakeNavMeshData(const std::vector<std::vector<unsigned char> >& blobs, const NavMeshParams& params)
{
    NavMeshData* data = NewObject<NavMeshData>();
    for (const std::vector<unsigned char>& blob : blobs)
    {
        NavMeshTileData tile;
        tile.m_MeshData.assign(blob.begin(), blob.end());
        data->GetNavMeshTiles().push_back(tile);
    }
    data->SetNavMeshParams(params);
    return data;
}

std::vector<unsigned char> BlobBytes(const TileBlob& blob) { return std::vector<unsigned char>(blob.data(), blob.data() + blob.size); }

NavMeshParams DemoBakeSettings()
{
    NavMeshParams p;
    p.tileSize = 10.0f;
    p.walkableHeight = 2.0f;
    p.walkableRadius = 0.5f;
    p.walkableClimb = 0.4f;
    p.cellSize = 1.0f / 6.0f;
    return p;
}

void NavigationManagerTest::SetUp() { NavMeshSettings::InitializeClass(); }
void NavigationManagerTest::TearDown() { NavMeshSettings::CleanupClass(); }
