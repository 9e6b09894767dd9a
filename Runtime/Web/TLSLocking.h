#pragma once
// The TLS library's thread-safety set-up under libcurl: a start-up entry makes one mutex per lock
// the library asks for and installs its locking callback. OpenSSL 3 locks itself and its callback
// installer does nothing, so the entry only keeps the mutexes for the callback it names.

const int kTLSLockCount = 41;

// The locking callback: mutex n is locked when bit 0 of mode is set, unlocked otherwise.
void TLSLockingCallback(int mode, int n, const char* file, int line);
// Whether the start-up entry has made the mutexes (between its start and its stop).
bool AreTLSLocksCreated();
