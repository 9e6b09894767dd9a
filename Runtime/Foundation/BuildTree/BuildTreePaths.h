#pragma once
// Paths in this checkout's source and build trees, for the test and benchmark programs (their data
// files, the tools and libraries the build makes, the demo game). They are made at run time rather
// than written into each program as string constants, so that a file compiled in one checkout is
// compiled to the same bytes in any other and a shared compiler cache serves every checkout.
//
// The build defines the macros these programs use (QORVA_SOURCE_DIR, QORVA_BINARY_DIR, ...) as calls
// of these functions and gives this header to every file of such a program (cmake/Qorva.cmake).
// The answers live as long as the program.

// The source root joined with a path relative to it ("" gives the root itself).
const char* QorvaSourceTreePath(const char* relative);
// The build tree's root joined with a path relative to it ("" gives the root itself).
const char* QorvaBuildTreePath(const char* relative);
