#pragma once
// The game managers' PlayerSettings and BuildSettings objects made in place of a managers file, in
// manager slots 0 and 10, for code that runs without a game (the shell's tests); the player itself
// reads them from "globalgamemanagers".

#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"

// Creates the two managers when their slots are empty; DestroyStandInGameManagers deletes them.
void CreateStandInGameManagers();
void DestroyStandInGameManagers();
