#pragma once
// The table of monitors attached to the desktop: one record per monitor, at most 8, record 0 the
// primary monitor (which carries the main window in multi-display mode). Scripts activate further
// displays for multi-display rendering and map mouse positions to displays through it.

#include "Platform/Windows/WinTypes.h"

enum
{
    kMaxDisplays = 8
};

struct DisplayInfo
{
    HWND window;               // display 0: the main window once activated; others: the device's window
    int displayIndex;          // position in the table
    int deviceDisplayIndex;    // index passed to the graphics device (equal to the display index)
    int systemWidth;
    int systemHeight;
    int renderingWidth;        // the size rendered to this display (initially the system size)
    int renderingHeight;
    int systemX;               // top-left corner in virtual-screen coordinates
    int systemY;
    int windowX;               // where the display's window was last placed
    int windowY;
    int refreshRate;           // requested on activation
    char deviceName[32];
    bool hasMonitor;
    bool active;
    bool mainDisplay;
};

// Builds the table from the system's display devices and monitors; called once at start-up.
int EnumerateDisplays();
int GetDisplayCount();
DisplayInfo* GetDisplayInfo(int index);
int GetPrimaryDisplayIndex();
bool IsDisplayActive(int index);
void GetDisplaySystemSize(int index, int& width, int& height);
void GetDisplayRenderingSize(int index, int& width, int& height);
// Activates a display for rendering through the function the player shell installs (its window on
// the display, the device's context there); false without one.
bool ActivateDisplay(int index, int width, int height, int refreshRate);
typedef bool (*DisplayActivationFunction)(int index, int width, int height, int refreshRate);
void SetDisplayActivationFunction(DisplayActivationFunction function);
bool SetDisplayParams(int index, int width, int height, int x, int y);
// A display's monitor changed size: its system and rendering sizes become width x height.
void SetDisplaySystemSize(int index, int width, int height);
// The active display under (x, y), y measured upward from display 0's bottom; 0 with the outs
// unchanged when none.
int DisplayRelativeMouseAt(int x, int y, int& outX, int& outY);

// Orders records: by system x, then y; the first record at (0, 0) (or, when none is there, the one at
// previousPrimary) becomes record 0 and the rest are ordered again; indices follow the positions and
// record 0 is marked active and main. Used by EnumerateDisplays; separate so the rule can be tested.
void OrderDisplayRecords(DisplayInfo* records, int count, int previousPrimary);

// Empties the table; for tests.
void ResetDisplayTableForTests();
// Replaces the table with the given records (at most 8); for tests.
void SetDisplayTableForTests(const DisplayInfo* records, int count);
