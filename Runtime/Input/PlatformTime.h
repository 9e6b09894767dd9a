#pragma once
// The engine's monotonic clock.

// Seconds since the first call; the first call reads close to 0 and later calls never decrease.
// Callable from any thread once the first call has returned.
double GetPlatformTimeSeconds();
