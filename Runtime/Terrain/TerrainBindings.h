#pragma once
// The terrain module's scripting tables: WindZone, then Terrain and TerrainData.

void RegisterTerrainBindings();
// The Terrain and TerrainData tables (TerrainDataBindings.cpp), in that order.
void RegisterTerrainDataBindings();
