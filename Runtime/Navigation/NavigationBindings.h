#pragma once
// The navigation module's scripting tables: NavMesh, NavMeshPath and NavMeshAgent, in that order.

void RegisterNavigationBindings();
