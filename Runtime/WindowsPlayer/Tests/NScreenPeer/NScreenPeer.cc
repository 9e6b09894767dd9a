// The other process of the NScreen bridge tests: it makes the shared block and its mutex as the
// hosting process does, writes input, asks for a screen size and checks the picture the player
// copies back. Only the platform layer is used; header offsets are written out here on purpose,
// apart from the player's own definitions.
//
//   nscreen_peer <id> exchange      keys, mouse and a 64 x 32 request; exits 0 once the picture
//                                   is right and a reset request was carried out
//   nscreen_peer <id> garbage       out-of-range counts, key codes, button and size, then exits 0
//                                   once the player has cleared the event count
//   nscreen_peer <id> hold          holds the mutex for 3 s
//   nscreen_peer <id> die-holding   exits while holding the mutex
// Prints "READY" once the block is set up. Exit 3: time-out; 4: set-up failed; 2: wrong picture.

#include "Platform/Windows/NamedMutex.h"
#include "Platform/Windows/SharedMemory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int kHeader = 304;
constexpr int kCapacity = 1280 * 720 * 4;
constexpr int kWidth = 64;
constexpr int kHeight = 32;

uint8_t* gBlock = nullptr;
HANDLE gMutex = nullptr;

void Put(int offset, int32_t value) { std::memcpy(gBlock + offset, &value, 4); }
int32_t Get(int offset)
{
    int32_t value;
    std::memcpy(&value, gBlock + offset, 4);
    return value;
}

// Runs check under the mutex every millisecond until it is true; false after 10 s.
template<class F>
bool WaitUntil(F check)
{
    for (int i = 0; i < 10000; ++i)
    {
        if (WaitForSingleObject(gMutex, 1000) != WAIT_OBJECT_0)
            return false;
        const bool done = check();
        ReleaseMutex(gMutex);
        if (done)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The picture the test's device reads back: red = x, green = y, blue = x ^ y, alpha = 7.
bool PictureIsRight()
{
    const uint8_t* pixels = gBlock + kHeader;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const uint8_t* p = pixels + (y * kWidth + x) * 4;
            if (p[0] != x || p[1] != y || p[2] != (x ^ y) || p[3] != 255)
                return false;
        }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 4;
    const std::string name = std::string("Local\\QorvaRemoteGameNScreen") + argv[1];
    const std::string mode = argv[2];
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kHeader + kCapacity, name.c_str());
    if (mapping == nullptr)
        return 4;
    gBlock = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kHeader + kCapacity));
    gMutex = CreateMutexA(nullptr, FALSE, nullptr);
    if (gBlock == nullptr || gMutex == nullptr)
        return 4;
    const uint64_t handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(gMutex));
    std::memcpy(gBlock + 296, &handle, 8);
    Put(28, 2);  // no button change

    if (mode == "hold" || mode == "die-holding")
    {
        WaitForSingleObject(gMutex, INFINITE);
        std::printf("READY\n");
        std::fflush(stdout);
        if (mode == "die-holding")
            _exit(0);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ReleaseMutex(gMutex);
        return 0;
    }

    WaitForSingleObject(gMutex, INFINITE);
    if (mode == "garbage")
    {
        Put(0, -1);
        Put(4, 70000);
        Put(24, 99);   // no such mouse button
        Put(28, 0);
        Put(32, 1000); // beyond the 32 slots
        for (int i = 0; i < 32; ++i)
        {
            Put(36 + 4 * i, i % 2 == 0 ? -5 : 100000);
            Put(164 + 4 * i, 4);
        }
    }
    else
    {
        Put(0, kWidth);
        Put(4, kHeight);
        Put(16, 10);
        Put(20, 20);
        Put(24, 1);  // second button
        Put(28, 0);  // pressed
        const int32_t codes[] = {97, 98, 99, 304};
        const int32_t kinds[] = {4, 5, 3, 4};
        for (int i = 0; i < 4; ++i)
        {
            Put(36 + 4 * i, codes[i]);
            Put(164 + 4 * i, kinds[i]);
        }
        Put(32, 4);
    }
    ReleaseMutex(gMutex);
    std::printf("READY\n");
    std::fflush(stdout);

    if (mode == "garbage")
    {
        const int status = WaitUntil([] { return Get(32) == 0; }) ? 0 : 3;
        CloseHandle(gMutex);
        CloseHandle(mapping);
        return status;
    }

    if (!WaitUntil([] { return Get(32) == 0 && gBlock[kHeader + 3] == 255; }))
        return 3;
    bool right = false;
    WaitUntil([&] { right = PictureIsRight(); return true; });
    if (!right)
        return 2;
    std::printf("PICTURE\n");
    std::fflush(stdout);
    // Ask for an input reset and wait until the player has carried it out.
    WaitUntil([] { Put(12, 1); Put(28, 0); return true; });
    if (!WaitUntil([] { return Get(12) == 0 && Get(28) == 2; }))
        return 3;
    UnmapViewOfFile(gBlock);
    CloseHandle(gMutex);
    CloseHandle(mapping);
    return 0;
}
