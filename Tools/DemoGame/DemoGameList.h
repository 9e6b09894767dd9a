#pragma once
// The test games the demo tool writes, one row each: the name "--game <name>", "--list" and
// scripts/demo.sh know it by, one line of what it shows, and the tool's option (with its words)
// that writes it. Only games that need nothing from outside (no file, address or server) are
// listed; the others stay reachable through their options.
#include <cstdio>

namespace demogames
{
struct TestGame
{
    const char* name;
    const char* description;
    const char* option;  // "" for the demo itself; words separated by one space
};

extern const TestGame kTestGames[];
extern const int kTestGameCount;

// The row named `name`, or null.
const TestGame* FindTestGame(const char* name);

// One line per game: its name padded to a column, then its description.
void PrintTestGames(std::FILE* out);
}  // namespace demogames
