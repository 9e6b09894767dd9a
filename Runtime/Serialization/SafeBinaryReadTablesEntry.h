#pragma once
// The start-up table entry of the tolerant reader's converter table and the engine-wide renames:
// the start creates both, the stop frees them (a later use starts empty).

void StartSafeBinaryReadTables(void*);
void StopSafeBinaryReadTables(void*);
