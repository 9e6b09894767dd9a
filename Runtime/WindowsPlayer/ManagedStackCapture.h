#pragma once
// The managed frames of one thread, recorded by that thread itself in a signal handler. The managed
// runtime answers questions about a thread's stack only on a thread it knows (it keeps per-thread
// records of where managed code called native code, and its code tables are read under per-thread
// guards), so the stopped thread walks its own stack and names the methods; the thread that writes
// the report reads the result without calling the runtime.

#include <atomic>
#include <cstdint>

struct ManagedStackCapture
{
    static const int kMaxFrames = 256;
    static const int kMaxName = 512;

    struct Frame
    {
        // Where the frame is in its method's code, as the runtime tells it (for a frame that called
        // native code, near the return address a native unwinder meets, not always on it).
        uint64_t address;
        // The method's generated code: a native unwinder's address in it belongs to this frame.
        // The size is 0 when the runtime's table did not have it.
        uint64_t codeStart;
        uint64_t codeSize;
        void* domain;
        // The runtime's method; null when the runtime could not tell it safely.
        void* method;
        // The method belongs to one of the game's script assemblies.
        bool gameCode;
        // "Namespace.Class:Method", from the runtime's records without allocating.
        char shortName[kMaxName];
        // "Namespace.Class:Method (parameters)", the runtime's full name.
        char fullName[kMaxName];
    };

    Frame frames[kMaxFrames];
    // Frames found by the walk, innermost first; then how many have their short and their full
    // name, in order. Each count is published after what it counts was written.
    std::atomic<int> count{0};
    std::atomic<int> shortNamed{0};
    std::atomic<int> fullyNamed{0};

    void Reset();
    // The first frame from first on whose method's code holds address (or, without its size, whose
    // address or the next is address: a return address may follow the frame's); -1 when none is.
    int Find(uint64_t address, int first) const;
    // The best name frame index has so far: the full one, else the short one, else null.
    const char* NameOf(int index) const;
};

// Runs on the thread whose stack it is, in a signal handler (signalContext is the handler's third
// argument): records the thread's managed frames. Records none without a context, without a
// running runtime or on a thread the runtime does not know. Allocates nothing.
void CaptureOwnManagedFrames(void* signalContext, ManagedStackCapture& capture);
// Runs on the same thread right after the capture: gives every frame its short name and whether it
// is the game's, then every frame its full name. The full names allocate in the runtime (the
// thread may have been stopped inside the allocator: the reader then waits for them only a while).
void NameCapturedManagedFrames(ManagedStackCapture& capture);
