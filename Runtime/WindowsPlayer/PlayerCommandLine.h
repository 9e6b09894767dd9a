#pragma once
// The player's command line: splitting, the mode flags and the options the player shell reads.

#include <vector>

// Cuts a UTF-8 command line into arguments in place; element 0 is the empty text. Quoted
// arguments lose their quotes, a backslash before a double quote keeps both characters, backslashes
// are never removed.
std::vector<const char*> SplitCommandLine(char* commandLine);
// The process's arguments as the system passed them, the executable first, each ended by a zero.
std::vector<char> GetProcessArguments();
// The command-line service's list over those texts: the empty text, then each argument as it is.
std::vector<const char*> ArgumentList(const std::vector<char>& arguments);
// Hands the process's arguments to the command-line service, kept for the life of the process.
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
