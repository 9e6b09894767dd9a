#pragma once
// The core binding groups this player serves. Each binding file holds a group's two parallel
// tables (internal-call names ending in a null entry, and the native function of each name) and
// enters them into the core group table under the group's managed class names; the runtime host
// registers the whole table once its root domain exists.

// The tables made from the declaration files (Declarations/), each entered under its list entry.
void InstallGeneratedBindingTables();

// Every table above, once (the player's library does it during static initialisation; a program
// that links the bindings library without holding it whole calls this).
void InstallCoreBindingTables();

// Fills the core group named by `classes` (as the core table names it); false when no group has
// that name.
bool InstallCoreBindingGroup(const char* classes, const char* const* names, const void* const* functions);
