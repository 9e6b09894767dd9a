#pragma once
// The player's command line: splitting, the mode flags and the options the player shell reads.

#include <vector>

// Cuts a UTF-8 command line into arguments in place; element 0 is the empty text. Quoted
// arguments lose their quotes, a backslash before a double quote keeps both characters, backslashes
// are never removed.
std::vector<const char*> SplitCommandLine(char* commandLine);
// The process's command line: the executable and its arguments, joined with blanks and each
// argument that holds a blank or is empty put in double quotes (the form the splitter reads).
std::vector<char> GetProcessCommandLineUtf8();
// Splits the process's command line and hands it to the command-line service.
void ReadCommandLine();

// Reads the player shell's options. False only when "single-instance" finds another instance.
bool ParsePlayerCommandLine();
// "window-mode": "exclusive" or "borderless" set the player settings' full-screen modes.
void ApplyWindowModeOption();

// The player shell's batch-mode flag ("batchmode"), set by ParsePlayerCommandLine.
bool IsPlayerBatchMode();
void SetPlayerBatchMode(bool batchMode);
bool IsPopupWindow();

// Screen overrides from the command line; -1 means the option was not given.
struct PlayerScreenOverrides
{
    int width = -1;
    int height = -1;
    int quality = -1;
    int fullScreen = -1;
    int monitor = -1;
    int adapter = 0;
    int gpu = 0;
};
const PlayerScreenOverrides& GetPlayerScreenOverrides();
// Forgets the "monitor" option once the screen selector has taken it.
void ClearPlayerMonitorOverride();
void ResetPlayerCommandLineOptions();
