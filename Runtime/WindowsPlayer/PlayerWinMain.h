#pragma once
// The player's entry and its start-up and shutdown sequence.

#include "Platform/Windows/WinTypes.h"

#include "Foundation/Strings/QorvaString.h"
#include "GameManagers/DataFolder.h"

extern "C" int PlayerWinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand);

void StartCoreServices();
void StopCoreServices();
void EnableDPIAwareness();

// The executable's file name without its extension.
QorvaStr GetExecutableBaseName();

void LoadFirstScene(bool async);
