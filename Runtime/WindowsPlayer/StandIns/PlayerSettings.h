#pragma once
// STAND-IN until the persistent manager loads the global game managers: the least loader, which
// puts the game managers' PlayerSettings and BuildSettings objects into manager slots 0 and 10
// (see LoadGlobalGameManagersStandIn).

#include "Foundation/Strings/QorvaString.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"

// Creates (or, with false, deletes) the two managers.
void CreateStandInGameManagers();
void DestroyStandInGameManagers();

// Loads the global game managers from the data folder (the current directory): the file must
// exist; the company and product names come from "app.info" (company, newline, product) when
// present. Returns an error text, empty on success.
QorvaStr LoadGlobalGameManagersStandIn(const char* fileName);
