#pragma once
// <regex> for the tests that match log and stack-trace text.
//
// GCC 12's libstdc++ moves a regex automaton state by copying its std::function member only when
// the state is a matcher (regex_automaton.h, _State(_State&&)); with AddressSanitizer at -O1 GCC
// loses that guard and reports the member of the other states as maybe uninitialised
// (-Wmaybe-uninitialized), from inside the library's headers, once per regex a file compiles. No
// state is read uninitialised; the report is silenced for the library's regex headers alone (GCC
// applies the pragma through the inlined library code), not for the tests' own code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
