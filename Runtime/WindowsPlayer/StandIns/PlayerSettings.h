#pragma once
// STAND-IN until the game managers land: the fields of PlayerSettings and BuildSettings that the
// player shell reads, and the least loader of the global game managers (see LoadGlobalGameManagersStandIn).

#include "Foundation/Strings/QorvaString.h"

struct PlayerSettings
{
    QorvaStr companyName = "DefaultCompany";
    QorvaStr productName = "DefaultProduct";
    int defaultScreenWidth = 1024;
    int defaultScreenHeight = 768;
    int displayResolutionDialog = 1;
    bool defaultIsFullScreen = false;
    bool defaultIsNativeResolution = true;
    bool runInBackground = false;
    bool visibleInBackground = false;
    bool allowFullscreenSwitch = true;
    bool forceSingleInstance = false;
    bool resizableWindow = false;
    bool graphicsJobs = false;
    bool usePlayerLog = true;
    int d3d9FullscreenMode = 1;
    int d3d11FullscreenMode = 1;
};

struct BuildSettings
{
    QorvaStr firstScenePath;
    bool usesOnMouseEvents = false;
};

// Null while no game managers are loaded.
PlayerSettings* GetPlayerSettingsPtr();
BuildSettings* GetBuildSettingsPtr();
// Creates (or, with false, deletes) the two managers.
void CreateStandInGameManagers();
void DestroyStandInGameManagers();

// Loads the global game managers from the data folder (the current directory): the file must
// exist; the company and product names come from "app.info" (company, newline, product) when
// present. Returns an error text, empty on success.
QorvaStr LoadGlobalGameManagersStandIn(const char* fileName);
