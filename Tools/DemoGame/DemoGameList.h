#pragma once
// The one table of what the demo tool writes, a row each: the demo itself, every test game and
// every build switch. A row's name is what "--game <name>", "--list" and scripts/demo.sh know it by;
// its switches are the tool's words after the data folder (a "<word>" takes one word of the command
// line); its description is one line of what it shows; its choice sets the game's switches before
// anything is made and its writer writes the game's scenes. The usage text, the option parsing,
// "--list" and the README's table of test games all come from it. Only games that need nothing from
// outside (no file, address or server) are listed; the others stay reachable through their switches.
#include <cstdio>
#include <string>

namespace demogames
{
// What the command line chose: the build settings' switches.
struct DemoChoice
{
    bool brokenHierarchy = false;
    bool brokenObjects = false;
    bool pausedInBackground = false;
    bool legacyGL = false;
    bool splashScreen = false;
    bool developmentBuild = false;
    bool serverBuild = false;
    bool audioDisabled = false;
};

struct TestGame
{
    const char* name;
    const char* switches;  // "" for the demo itself; words separated by one space
    const char* description;
    // Sets what the game needs from the words given for its "<word>"s; false refuses them. Null: nothing.
    bool (*choose)(DemoChoice& choice, char** words);
    // Writes the game's scenes; null writes the demo's own level0.
    bool (*writeLevels)(const std::string& folder);
    bool listed;
};

extern const TestGame kTestGames[];
extern const int kTestGameCount;

// The listed row named `name`, or null.
const TestGame* FindTestGame(const char* name);

// The row whose switches are `words` (count of them), its "<word>"s filled by the last ones, or
// null; `given` is then where those start.
const TestGame* MatchSwitches(int count, char** words, char*** given);

// One line per listed game: its name padded to a column, then its description.
void PrintTestGames(std::FILE* out);

// The README's table of the listed games (name, what it shows, switches), in Markdown.
void PrintTestGameTable(std::FILE* out);

// Every row's switches, as the usage's alternatives: "--a | --b <word> | ...".
std::string UsageAlternatives();
}  // namespace demogames
