#pragma once
// libcurl is opened when the first transfer needs it rather than linked into the player: most
// frames of most games make no web request, and mapping the library with its dozen dependencies
// and binding their symbols was a noticeable share of the player's start. The transfers keep
// calling libcurl's own functions by name; this library defines the few they use (hidden, so they
// never stand in for libcurl's exports elsewhere in the process) and forwards each call to the
// function found in the opened library.
namespace CurlLibrary
{
// Opens libcurl and runs its global initialisation once per span of use. False when the library
// cannot be opened (said once) or its initialisation fails ("Unable to initialize curl", as before).
bool EnsureInitialized();
// Ends the global initialisation begun by EnsureInitialized, when there was one; the library stays
// mapped so that the next span of use only initialises it again.
void Cleanup();
bool IsOpen();
bool IsInitialized();
}  // namespace CurlLibrary
