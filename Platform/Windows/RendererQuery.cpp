#include "Platform/Windows/RendererQuery.h"

#include <dlfcn.h>

namespace
{
constexpr int kGlxRendererVideoMemory = 0x8187;
constexpr int kGlxRendererUnifiedMemory = 0x8188;
}

bool PlatformQueryCurrentRendererMemory(PlatformRendererMemory& out)
{
    // Only a process that already uses GL can have a current context; nothing is loaded here. The
    // player opens GLX's library when it makes a GL device; a program linked to libGL has it too.
    void* gl = dlopen("libGLX.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (gl == nullptr)
        gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (gl == nullptr)
        return false;
    typedef void (*(*GetProcAddressFunc)(const unsigned char*))();
    typedef int (*QueryRendererFunc)(int attribute, unsigned int* value);
    GetProcAddressFunc getProcAddress = reinterpret_cast<GetProcAddressFunc>(dlsym(gl, "glXGetProcAddressARB"));
    QueryRendererFunc query = getProcAddress != nullptr
        ? reinterpret_cast<QueryRendererFunc>(getProcAddress(reinterpret_cast<const unsigned char*>("glXQueryCurrentRendererIntegerMESA")))
        : nullptr;
    unsigned int megabytes = 0, unified = 0;
    bool ok = query != nullptr && query(kGlxRendererVideoMemory, &megabytes) && megabytes > 0;
    if (ok)
    {
        query(kGlxRendererUnifiedMemory, &unified);
        out.videoMemoryBytes = static_cast<uint64_t>(megabytes) << 20;
        out.unified = unified != 0;
    }
    dlclose(gl);
    return ok;
}
