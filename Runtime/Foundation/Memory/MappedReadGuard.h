#pragma once
// Reads of memory-mapped files that survive the file being cut short while it is mapped. The
// pages past the file's new end are gone and touching one raises SIGBUS; a read made through
// CallGuardingMappedRead then ends with false instead of a crash. The fault is taken back
// whichever handler it reaches first: the one installed here (by InstallMappedReadGuard, before a
// file is mapped; it passes every other SIGBUS on to the handler it replaced) or the crash
// handler, which asks RecoverMappedReadFault before it treats a fault as a crash.
//
// The guarded function must hold no lock and own no memory when the fault can hit it (it is left
// by a jump): a memcpy or a stateless decode from the mapping into memory of the caller's.

#include <cstddef>

// Installs the SIGBUS handler once; later calls do nothing.
void InstallMappedReadGuard();

typedef void (*MappedReadFunction)(void* context);

// Calls function(context): true when it returned, false when it touched a page of
// [begin, begin + size) that the file no longer backs.
bool CallGuardingMappedRead(const void* begin, size_t size, MappedReadFunction function, void* context);

template <typename Function>
bool CallGuardingMappedRead(const void* begin, size_t size, Function&& function)
{
    return CallGuardingMappedRead(begin, size, [](void* context) { (*static_cast<Function*>(context))(); },
                                  const_cast<void*>(static_cast<const void*>(&function)));
}

// For signal handlers: a SIGBUS (signalInfo a siginfo_t) at an address of a guarded read running
// on this thread resumes that read's caller and does not return; any other fault returns.
void RecoverMappedReadFault(int signal, const void* signalInfo);
