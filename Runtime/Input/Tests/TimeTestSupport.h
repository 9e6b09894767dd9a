#pragma once
// A scripted platform for the time manager: the clock reads a value the test sets (optionally
// moving by a fixed amount per read), sleeps move it by the time slept, and the session is
// interactive or not as the test says. A time manager made for a test, destroyed after it.

#include "Foundation/Tests/LogListenerCapture.h"
#include "Input/TimeManager.h"

#include <string>
#include <vector>

struct ScriptedClock
{
    static double now;
    static double stepPerRead;  // added after every read
    static bool sleepAdvances;  // a sleep moves the clock by its length
    static bool interactive;
    static int reads;
    static std::vector<double> sleeps;

    static double Read();
    static void Sleep(double seconds);
    static bool Interactive() { return interactive; }
    // Installs the scripted platform with the clock at `start`.
    static void Install(double start = 0.0);
    static void Uninstall();
};

// A fresh manager with the Reset values, made while the scripted clock is installed.
struct ScopedTimeManager
{
    TimeManager* manager;
    ScopedTimeManager();
    ~ScopedTimeManager();
    TimeManager* operator->() { return manager; }
    TimeManager& operator*() { return *manager; }
};

// Log entries while alive.
using TimeLogCapture = LogListenerCapture;
