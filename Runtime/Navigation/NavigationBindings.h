#pragma once
// The navigation module's scripting tables: NavMesh, NavMeshPath, NavMeshAgent, then OffMeshLinkData
// with OffMeshLink, in that order.

void RegisterNavigationBindings();
