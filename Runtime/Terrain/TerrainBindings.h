#pragma once
// The terrain module's scripting tables: WindZone's fills its entry of the core list at start-up;
// the module's callback registers Terrain, then TerrainData.

void RegisterTerrainBindings();
// True once the wind zone's table is in the core list.
bool AreWindZoneBindingsInstalled();
// The Terrain and TerrainData tables (TerrainDataBindings.cpp), in that order.
void RegisterTerrainDataBindings();
