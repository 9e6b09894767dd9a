#pragma once
// The player's entry and its start-up and shutdown sequence.

#include "Platform/Windows/WinTypes.h"

#include "Foundation/Strings/QorvaString.h"

extern "C" int PlayerWinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand);

void StartCoreServices();
void StopCoreServices();
void EnableDPIAwareness();

// The executable's folder joined with its name without extension and "_Data"; empty when that
// folder does not exist. Worked out once.
const QorvaStr& GetDataFolderPath();
// The executable's file name without its extension.
QorvaStr GetExecutableBaseName();

void LoadFirstScene(bool async);
