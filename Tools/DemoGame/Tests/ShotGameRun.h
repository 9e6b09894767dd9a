#pragma once
// One run of a shooting test game (testgame::RunShootingGame), shared by a program's tests: its
// shots ("<scratch>/shot<k>.png"), its log and what failed (empty when nothing did); and the pictures
// of a plain reference program to compare them with.
#include "DemoPictures.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testgame
{
template<int Shots>
struct ShotGameRun
{
    demopictures::Picture shots[Shots];
    std::string log;
    std::string failure;
    std::filesystem::path root;
};

template<int Shots>
void RunShotGame(ShotGameRun<Shots>& run, const Scratch& scratch, const std::string& toolOptions, int width, int height,
                 const std::string& shotOption, const std::string& logName)
{
    run.root = scratch.root;
    run.failure = RunShootingGame(scratch, toolOptions, width, height, shotOption, logName, run.log);
    if (run.failure.rfind("tool: ", 0) == 0)
        return;
    const std::filesystem::path prefix = scratch.root / "shot";
    for (int k = 0; k < Shots; ++k)
        if (!demopictures::ReadPng(prefix.string() + std::to_string(k) + ".png", run.shots[k]))
            run.failure += "no shot " + std::to_string(k) + "\n";
}

// The game run once in a scratch folder of the name (removed when the program ends), for a program's
// tests to share: made as a function's static, the first test to ask runs it.
template<int Shots>
struct SharedShotGame
{
    SharedShotGame(const std::string& scratchName, const std::string& toolOptions, int width, int height, const std::string& shotOption,
                   const std::string& logName)
        : scratch(scratchName)
    {
        RunShotGame(run, scratch, toolOptions, width, height, shotOption, logName);
    }
    Scratch scratch;
    ShotGameRun<Shots> run;
};

// The picture a plain reference program draws: "<renderer> '<out>'<arguments>" run without a display,
// then `out` read; a failing program or an unreadable picture fails the test that asked.
inline demopictures::Picture ReferencePicture(const char* renderer, const std::filesystem::path& out, const std::string& arguments)
{
    const std::string command = std::string("env -u DISPLAY ") + renderer + " '" + out.string() + "'" + arguments;
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    demopictures::Picture picture;
    EXPECT_TRUE(demopictures::ReadPng(out.string(), picture)) << out;
    return picture;
}
}  // namespace testgame
