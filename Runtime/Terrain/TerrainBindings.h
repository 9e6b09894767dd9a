#pragma once
// The terrain module's scripting tables: WindZone.

void RegisterTerrainBindings();
