#pragma once
// The hosted tests run real C# (the engine assembly and MonoTestScripts.dll, compiled with mcs) in
// the real runtime. The environment starts the runtime once per process from a data folder laid
// out as a game's and loads the assemblies through MonoManager; helpers drive frames and read the
// trace the scripts write.

#include "Foundation/Tests/LogListenerCapture.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Objects/GameObjects/GameObject.h"

#include <string>
#include <vector>

// Collects the log entries written while it exists.
using HostedLogCapture = LogListenerCapture;

// The data folder of the process ("Managed" holds mscorlib, QorvaEngine.dll, MonoTestScripts.dll).
const std::string& HostedDataFolder();

MonoClass* TestScriptClass(const char* name);
// Takes and clears the trace the scripts wrote ("Class:Event" entries joined by " ").
std::string TakeTrace();
// Adds a marker to the trace.
void Mark(const char* text);
// Calls a static method of a test script class without arguments (or with one string).
MonoObject* CallStatic(const char* className, const char* method, const char* argument = nullptr);

// A game object with a Transform and a script component of the class, active or not.
GameObject* MakeScriptObject(const char* name, const char* scriptClass, bool active, bool enabled = true);
MonoBehaviour* AddScript(GameObject& go, const char* scriptClass, bool enabled = true);
MonoBehaviour* GetScript(GameObject& go, int index = 0);
void DestroyGameObjectNow(GameObject* go);

// One frame of the player loop's script passes at time t (seconds): start-up delayed calls, one
// fixed step, Update, delayed calls, LateUpdate, delayed calls, end of frame.
void RunFrame(double t);
void SetClock(double t, int frame);
void RunFixedStep(double t);
