#pragma once
// The one list of services the player needs from subsystems that are not built yet. The player's
// entry for each does nothing but note, once, on its first use that it is missing; everything
// else the player calls is the real subsystem. A subsystem not built yet adds its entry before the
// count (and its name to the list in PlayerServiceStubs.cpp) and removes it when it is built; the
// list may be empty.

enum PlayerServiceStub
{
    kPlayerServiceStubCount
};

// The name of a stub, as its log line gives it.
const char* GetPlayerServiceStubName(int stub);
// Logs "<name> is not built into this player yet; the call does nothing" the first time only.
void NotePlayerServiceStubUsed(PlayerServiceStub stub);
bool WasPlayerServiceStubUsed(PlayerServiceStub stub);
// How many stubs of the list were used since the last reset.
int CountUsedPlayerServiceStubs();
// Forgets which stubs were used (tests).
void ResetPlayerServiceStubs();
