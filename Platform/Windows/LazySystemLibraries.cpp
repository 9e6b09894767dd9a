// The display and graphics client libraries (X11 and its extensions, GLX, EGL, GL, GLU, GLEW,
// Vulkan, vkd3d) are opened on their first call instead of at start-up: a server build with the
// null device never maps them, nor what they pull in (xcb, the GL dispatch, Mesa's loaders).
//
// Each entry point of LazySystemLibraries.inc is defined here, hidden, as a jump through its slot.
// An empty slot goes to the binder, which keeps the argument registers (the vector count in al for
// variadic calls too), opens the library, looks the symbol up in the global scope, fills the slot
// and jumps on: the caller gets the function a linked call would have got. GLEW's variables are copies that glewInit fills from
// the library's after its own glewInit ran.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
enum LazyLibraryId
{
#define QORVA_LAZY_LIBRARY(id, file) kLazyLibrary##id,
#define QORVA_LAZY_FUNCTION(library, name)
#define QORVA_LAZY_DATA(lib, name, size)
#include "Platform/Windows/LazySystemLibraries.inc"
#undef QORVA_LAZY_LIBRARY
#undef QORVA_LAZY_FUNCTION
#undef QORVA_LAZY_DATA
    kLazyLibraryCount
};

const char* const kLazyLibraryFiles[] = {
#define QORVA_LAZY_LIBRARY(id, file) file,
#define QORVA_LAZY_FUNCTION(library, name)
#define QORVA_LAZY_DATA(lib, name, size)
#include "Platform/Windows/LazySystemLibraries.inc"
#undef QORVA_LAZY_LIBRARY
#undef QORVA_LAZY_FUNCTION
#undef QORVA_LAZY_DATA
};

std::mutex gLazyLibraryMutex;
void* gLazyLibraries[kLazyLibraryCount];

// Opens the library once (global, as a linked library would be) and never closes it: its
// functions' addresses stay in the slots for the rest of the process.
void* OpenLazyLibrary(LazyLibraryId library)
{
    std::lock_guard<std::mutex> lock(gLazyLibraryMutex);
    if (gLazyLibraries[library] == nullptr)
        gLazyLibraries[library] = dlopen(kLazyLibraryFiles[library], RTLD_LAZY | RTLD_GLOBAL);
    return gLazyLibraries[library];
}

[[noreturn]] void LazyLibraryFailed(const char* file, const char* name)
{
    // Without the library the call cannot be made, as a linked program could not start without it.
    const char* error = dlerror();
    std::fprintf(stderr, "The system library %s or its function %s could not be loaded: %s\n", file, name,
                 error != nullptr ? error : "not found");
    std::abort();
}
}  // namespace

// One entry point's slot: the function's address once bound, its name and library.
struct LazySlot
{
    void* address;
    const char* name;
    LazyLibraryId library;
};

extern "C"
{
// Called by the binder with the entry point's slot; returns the address and keeps it there.
__attribute__((visibility("hidden"), used)) void* qorva_lazy_bind_function(LazySlot* slot)
{
    // Looked up in the global scope, as the dynamic linker binds a linked call: a preloaded
    // library's definition (a tool counting draws, say) comes before the library's own.
    void* library = OpenLazyLibrary(slot->library);
    void* address = library != nullptr ? dlsym(RTLD_DEFAULT, slot->name) : nullptr;
    if (library != nullptr && address == nullptr)
        address = dlsym(library, slot->name);
    if (address == nullptr)
        LazyLibraryFailed(kLazyLibraryFiles[slot->library], slot->name);
    __atomic_store_n(&slot->address, address, __ATOMIC_RELEASE);
    return address;
}

#define QORVA_LAZY_LIBRARY(id, file)
#define QORVA_LAZY_FUNCTION(library, name) \
    __attribute__((visibility("hidden"))) LazySlot qorva_lazy_slot_##name = {nullptr, #name, kLazyLibrary##library};
#define QORVA_LAZY_DATA(lib, name, size)
#include "Platform/Windows/LazySystemLibraries.inc"
#undef QORVA_LAZY_LIBRARY
#undef QORVA_LAZY_FUNCTION
#undef QORVA_LAZY_DATA
}

// The binder: r11 holds the slot. Saves the integer argument registers, rax (the vector register
// count of a variadic call) and xmm0-7; the stack is 16-byte aligned at the call (8 on entry, plus
// seven pushes).
asm(R"(
    .text
    .p2align 4
    .type qorva_lazy_binder, @function
qorva_lazy_binder:
    .cfi_startproc
    pushq %rdi
    .cfi_adjust_cfa_offset 8
    pushq %rsi
    .cfi_adjust_cfa_offset 8
    pushq %rdx
    .cfi_adjust_cfa_offset 8
    pushq %rcx
    .cfi_adjust_cfa_offset 8
    pushq %r8
    .cfi_adjust_cfa_offset 8
    pushq %r9
    .cfi_adjust_cfa_offset 8
    pushq %rax
    .cfi_adjust_cfa_offset 8
    subq $128, %rsp
    .cfi_adjust_cfa_offset 128
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movq %r11, %rdi
    call qorva_lazy_bind_function
    movq %rax, %r11
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $128, %rsp
    .cfi_adjust_cfa_offset -128
    popq %rax
    .cfi_adjust_cfa_offset -8
    popq %r9
    .cfi_adjust_cfa_offset -8
    popq %r8
    .cfi_adjust_cfa_offset -8
    popq %rcx
    .cfi_adjust_cfa_offset -8
    popq %rdx
    .cfi_adjust_cfa_offset -8
    popq %rsi
    .cfi_adjust_cfa_offset -8
    popq %rdi
    .cfi_adjust_cfa_offset -8
    jmp *%r11
    .cfi_endproc
    .size qorva_lazy_binder, .-qorva_lazy_binder
)");

// One entry point: jump through the slot once it is filled, else bind.
#define QORVA_LAZY_ENTRY(name)                                                                     \
    asm("    .text\n"                                                                              \
        "    .globl " #name "\n"                                                                   \
        "    .hidden " #name "\n"                                                                  \
        "    .type " #name ", @function\n"                                                         \
        "    .p2align 4\n" #name ":\n"                                                             \
        "    .cfi_startproc\n"                                                                     \
        "    movq qorva_lazy_slot_" #name "(%rip), %r11\n"                                         \
        "    testq %r11, %r11\n"                                                                   \
        "    jz 1f\n"                                                                              \
        "    jmp *%r11\n"                                                                          \
        "1:  leaq qorva_lazy_slot_" #name "(%rip), %r11\n"                                         \
        "    jmp qorva_lazy_binder\n"                                                              \
        "    .cfi_endproc\n"                                                                       \
        "    .size " #name ", .-" #name "\n");

#define QORVA_LAZY_LIBRARY(id, file)
#define QORVA_LAZY_FUNCTION(library, name) QORVA_LAZY_ENTRY(name)
#define QORVA_LAZY_DATA(lib, name, size)
#include "Platform/Windows/LazySystemLibraries.inc"
#undef QORVA_LAZY_LIBRARY
#undef QORVA_LAZY_FUNCTION
#undef QORVA_LAZY_DATA

// GLEW's variables, read by the legacy GL device after glewInit.
extern "C"
{
#define QORVA_LAZY_LIBRARY(id, file)
#define QORVA_LAZY_FUNCTION(library, name)
#define QORVA_LAZY_DATA(lib, name, size) __attribute__((visibility("hidden"), aligned(8))) unsigned char name[size];
#include "Platform/Windows/LazySystemLibraries.inc"
#undef QORVA_LAZY_LIBRARY
#undef QORVA_LAZY_FUNCTION
#undef QORVA_LAZY_DATA

// The library's glewInit with this copy's glewExperimental; its variables are copied here after.
__attribute__((visibility("hidden"))) unsigned int glewInit()
{
    void* library = OpenLazyLibrary(kLazyLibraryGLEW);
    if (library == nullptr)
        LazyLibraryFailed(kLazyLibraryFiles[kLazyLibraryGLEW], "glewInit");
    void* experimental = dlsym(library, "glewExperimental");
    using InitFunction = unsigned int (*)();
    InitFunction init = reinterpret_cast<InitFunction>(dlsym(library, "glewInit"));
    if (experimental == nullptr || init == nullptr)
        LazyLibraryFailed(kLazyLibraryFiles[kLazyLibraryGLEW], "glewInit");
    std::memcpy(experimental, glewExperimental, sizeof(glewExperimental));
    const unsigned int result = init();
#define QORVA_LAZY_LIBRARY(id, file)
#define QORVA_LAZY_FUNCTION(library, name)
#define QORVA_LAZY_DATA(lib, name, size)                                                        \
    if (const void* value = dlsym(library, #name))                                                  \
        std::memcpy(name, value, size);
#include "Platform/Windows/LazySystemLibraries.inc"
#undef QORVA_LAZY_LIBRARY
#undef QORVA_LAZY_FUNCTION
#undef QORVA_LAZY_DATA
    return result;
}
}
