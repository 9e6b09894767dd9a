/*
 * Puts scripted functions in place of the time manager's platform, so a test decides what the
 * clock says and can see each read and sleep. The script's state is static and outlives a test, so
 * Install resets all of it before handing over the functions.
 */
#include "TimeTestSupport.h"

#include "Foundation/Log/Log.h"

double ScriptedClock::now = 0.0;
double ScriptedClock::stepPerRead = 0.0;
bool ScriptedClock::sleepAdvances = true;
bool ScriptedClock::interactive = false;
int ScriptedClock::reads = 0;
std::vector<double> ScriptedClock::sleeps;

double ScriptedClock::Read()
{
    ++reads;
    const double value = now;
    // The step applies after the value is taken: from 1.0 with a step of 0.5, two reads give 1.0
    // and 1.5.
    now += stepPerRead;
    return value;
}

void ScriptedClock::Sleep(double seconds)
{
    sleeps.push_back(seconds);
    if (sleepAdvances)
        now += seconds;
}

void ScriptedClock::Install(double start)
{
    now = start;
    stepPerRead = 0.0;
    sleepAdvances = true;
    interactive = false;
    reads = 0;
    sleeps.clear();
    const TimeManagerPlatform platform = {Read, Sleep, Interactive};
    SetTimeManagerPlatform(&platform);
}

void ScriptedClock::Uninstall() { SetTimeManagerPlatform(nullptr); }

ScopedTimeManager::ScopedTimeManager()
{
    manager = NewObject<TimeManager>();
    manager->Reset();
}

ScopedTimeManager::~ScopedTimeManager() { DestroySingleObject(manager); }
