/*
 * Remembers in one atomic flag per listed stub whether it was called, so that each is logged once
 * until a reset.
 */
#include "WindowsPlayer/PlayerServiceStubs.h"

#include "Foundation/Log/Log.h"

#include <array>
#include <atomic>

namespace
{
// One name per entry of PlayerServiceStub, in its order.
const std::array<const char*, kPlayerServiceStubCount> kStubNames = {};

std::array<std::atomic<bool>, kPlayerServiceStubCount> gUsed;
}  // namespace

const char* GetPlayerServiceStubName(int stub)
{
    // With an empty list the count is 0, so even index 0 fails the range test and gives "".
    return stub >= 0 && stub < kPlayerServiceStubCount ? kStubNames[stub] : "";
}

void NotePlayerServiceStubUsed(PlayerServiceStub stub)
{
    // The exchange sets the flag and returns its old value in one step, so of two threads arriving
    // together only one logs.
    if (!gUsed[stub].exchange(true))
        printf_console("%s is not built into this player yet; the call does nothing\n", kStubNames[stub]);
}

bool WasPlayerServiceStubUsed(PlayerServiceStub stub) { return gUsed[stub].load(); }

int CountUsedPlayerServiceStubs()
{
    int count = 0;
    for (const std::atomic<bool>& used : gUsed)
        count += used.load() ? 1 : 0;
    return count;
}

void ResetPlayerServiceStubs()
{
    for (std::atomic<bool>& used : gUsed)
        used = false;
}
