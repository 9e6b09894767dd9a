#pragma once
// One run of a shooting test game (testgame::RunShootingGame), shared by a program's tests: its
// shots ("<scratch>/shot<k>.png"), its log and what failed (empty when nothing did).
#include "DemoPictures.h"
#include "TestGameSupport.h"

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
}  // namespace testgame
