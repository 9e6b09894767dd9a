#include "Foundation/Memory/MappedReadGuard.h"

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace
{
struct GuardFrame
{
    sigjmp_buf resume;
    uintptr_t begin;
    uintptr_t end;
    GuardFrame* outer;
};

// The innermost guarded read of this thread. Written before the read touches the mapping, so the
// handler's access finds the thread's storage already made.
thread_local GuardFrame* volatile tGuard = nullptr;

std::once_flag gInstalled;
struct sigaction gPreviousAction;

void PassOn(int signal, siginfo_t* info, void* machineContext)
{
    if (gPreviousAction.sa_flags & SA_SIGINFO)
    {
        if (gPreviousAction.sa_sigaction != nullptr)
        {
            gPreviousAction.sa_sigaction(signal, info, machineContext);
            return;
        }
    }
    else if (gPreviousAction.sa_handler != SIG_DFL && gPreviousAction.sa_handler != SIG_IGN && gPreviousAction.sa_handler != nullptr)
    {
        gPreviousAction.sa_handler(signal);
        return;
    }
    // The default action: returning runs the faulting access again, which now ends the process.
    struct sigaction fallback;
    memset(&fallback, 0, sizeof(fallback));
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

void MappedReadSignalHandler(int signal, siginfo_t* info, void* machineContext)
{
    RecoverMappedReadFault(signal, info);
    PassOn(signal, info, machineContext);
}
} // namespace

void InstallMappedReadGuard()
{
    std::call_once(gInstalled, [] {
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_sigaction = MappedReadSignalHandler;
        // On the thread's signal stack; SA_NODEFER keeps SIGBUS unblocked after the jump back.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &gPreviousAction);
    });
}

bool CallGuardingMappedRead(const void* begin, size_t size, MappedReadFunction function, void* context)
{
    GuardFrame frame;
    frame.begin = reinterpret_cast<uintptr_t>(begin);
    frame.end = frame.begin + size;
    frame.outer = tGuard;
    // The mask is not saved here (a system call each time): the recovery unblocks SIGBUS itself.
    if (sigsetjmp(frame.resume, 0) != 0)
    {
        tGuard = frame.outer;
        return false;
    }
    tGuard = &frame;
    function(context);
    tGuard = frame.outer;
    return true;
}

void RecoverMappedReadFault(int signal, const void* signalInfo)
{
    if (signal != SIGBUS || signalInfo == nullptr)
        return;
    GuardFrame* frame = tGuard;
    if (frame == nullptr)
        return;
    const uintptr_t address = reinterpret_cast<uintptr_t>(static_cast<const siginfo_t*>(signalInfo)->si_addr);
    if (address < frame->begin || address >= frame->end)
        return;
    // A handler installed without SA_NODEFER has SIGBUS blocked now; a later fault must reach us.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGBUS);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    siglongjmp(frame->resume, 1);
}
