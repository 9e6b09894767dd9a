#pragma once
// The field and element routines of the tolerant reader (SafeBinaryRead): every field is looked
// up by name among the children of the current stored node, so stored fields may come in any
// order, be renamed (through the registered name conversions) or be stored with another type
// (converted where a conversion is registered). A field the data lacks keeps its value.

#include "ScriptSerialization/ScriptFieldCommand.h"

// The routine table of kind 5; registered at start-up.
const ScriptFieldRoutines& GetSafeBinaryReadScriptFieldRoutines();
