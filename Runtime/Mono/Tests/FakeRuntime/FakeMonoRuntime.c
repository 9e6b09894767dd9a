/* A runtime library for the loader's tests: every entry point but two, as empty functions, and a
   count of root-domain creations (generated into FakeEntryPoints.h by the build). */
int gFakeInitCalls = 0;
#include "FakeEntryPoints.h"
