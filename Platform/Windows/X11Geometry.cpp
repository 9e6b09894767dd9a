// XGetGeometry for the whole process, defined by the player's library ahead of libX11 in the
// process's symbol lookup, so that the GL driver's window-system code reaches it too.
//
// Mesa's GLX loader asks the size of the window it draws into with XGetGeometry and uses the
// answer without looking at the call's result. Once the X connection broke, Xlib fails every
// request without writing its outputs, so the driver then reallocated the window's buffers at
// whatever sizes its stack held, and the software rasterizer's threads wrote past them (a crash of
// the player while it quit after its X server went away). Here every request goes to Xlib as
// before; a request that fails answers what the last successful one answered for that drawable
// (zeros for one never answered), so no caller ever reads an unwritten output.
#include <X11/Xlib.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace
{
using GetGeometryFunction = Status (*)(Display*, Drawable, ::Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);

struct Geometry
{
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
};

// The last answer for each (display, drawable): a process asks about its few windows and pixmaps,
// and the table is emptied should it ever hold many.
constexpr size_t kGeometriesKeptAtMost = 1024;
std::mutex gGeometriesLock;
std::map<std::pair<Display*, Drawable>, Geometry> gGeometries;

GetGeometryFunction XlibGetGeometry()
{
    static const GetGeometryFunction function = [] {
        // A display exists, so libX11 is loaded; its own definition, not this one.
        void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr)
            library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        void* address = library != nullptr ? dlsym(library, "XGetGeometry") : nullptr;
        if (address == nullptr)
        {
            std::fprintf(stderr, "The system library libX11.so.6 or its function XGetGeometry could not be loaded\n");
            std::abort();
        }
        return reinterpret_cast<GetGeometryFunction>(address);
    }();
    return function;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) Status XGetGeometry(Display* display, Drawable drawable, ::Window* root, int* x,
                                                                     int* y, unsigned* width, unsigned* height, unsigned* border,
                                                                     unsigned* depth)
{
    Geometry g;
    const Status status = XlibGetGeometry()(display, drawable, &g.root, &g.x, &g.y, &g.width, &g.height, &g.border, &g.depth);
    {
        std::lock_guard<std::mutex> guard(gGeometriesLock);
        const std::pair<Display*, Drawable> key{display, drawable};
        if (status != 0)
        {
            if (gGeometries.size() >= kGeometriesKeptAtMost && gGeometries.find(key) == gGeometries.end())
                gGeometries.clear();
            gGeometries[key] = g;
        }
        else if (auto known = gGeometries.find(key); known != gGeometries.end())
            g = known->second;
        else
            g = Geometry();
    }
    *root = g.root;
    *x = g.x;
    *y = g.y;
    *width = g.width;
    *height = g.height;
    *border = g.border;
    *depth = g.depth;
    return status;
}
