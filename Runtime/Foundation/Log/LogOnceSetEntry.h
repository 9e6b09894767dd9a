#pragma once
// The start-up table entry of the set behind LogStringOnce: created at the table's first run,
// destroyed at its stop (after which every call logs until the set is created again).

void StartLogStringOnceSet(void*);
void StopLogStringOnceSet(void*);
