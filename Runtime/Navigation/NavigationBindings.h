#pragma once
// The navigation module's scripting tables: NavMesh, NavMeshPath, NavMeshAgent, NavMeshObstacle, then
// OffMeshLinkData with OffMeshLink, in that order.

void RegisterNavigationBindings();
