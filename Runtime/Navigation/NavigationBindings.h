#pragma once
// The navigation module's scripting tables: NavMesh, NavMeshPath, NavMeshAgent, NavMeshObstacle, then
// OffMeshLinkData with OffMeshLink, in that order.

#include "Mono/ScriptingAPI.h"

void RegisterNavigationBindings();

// The navigation module's managed classes (built on first use, again after every assembly load).
struct NavigationScriptingClasses
{
    MonoClass* triangulation;  // "NavMeshTriangulation"
};
const NavigationScriptingClasses& GetNavigationScriptingClasses();
void FillNavigationScriptingClasses();
void ClearNavigationScriptingClasses();
