#pragma once
// STAND-IN until the process integrity level is read (tab pages, IME and integrity level): Linux has
// no integrity levels, so a process is low-integrity only when a test says so.

bool IsLowIntegrityProcess();
void SetLowIntegrityProcessForTests(bool low);
