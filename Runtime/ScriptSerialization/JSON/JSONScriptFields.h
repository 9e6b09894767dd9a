#pragma once
// Script fields through the JSON back ends: the routine tables of JSONWrite (kind 8) and JSONRead
// (kind 9), the runs over one managed object, the cache builders the JSON module registers, and
// the workers behind ZadiZuzerez (object to text, text to a new or an existing object).

#include "Foundation/Strings/QorvaString.h"
#include "Mono/MonoTypes.h"
#include "ScriptSerialization/ScriptFieldCommand.h"

class JSONRead;
class JSONWrite;

const ScriptFieldRoutines& GetJSONWriteScriptFieldRoutines();
const ScriptFieldRoutines& GetJSONReadScriptFieldRoutines();

// Runs the class's JSON list on the object: from the script cache when given, else built for this run.
void RunJSONWriteCommands(JSONWrite& writer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache);
void RunJSONReadCommands(JSONRead& reader, MonoObject* object, MonoClass* klass, MonoScriptCache* cache);

// Builders of the per-class command cache: each appends its kind's list and ORs the list's depth
// warning into the class's flag.
void BuildJSONWriteCommandsForCache(MonoClass* klass, ScriptFieldCommandCache& cache, uint8_t& depthWarningGiven);
void BuildJSONReadCommandsForCache(MonoClass* klass, ScriptFieldCommandCache& cache, uint8_t& depthWarningGiven);

// The object's serialized fields as JSON text (nothing for a null object).
void JsonToStringForObject(MonoObject* object, QorvaStr& output, bool pretty);
// Parses text (a private, writable, NUL-terminated copy: parsed in place) into a new instance of
// klass; on failure fills error and returns null.
MonoObject* JsonToNewObject(char* text, MonoClass* klass, QorvaStr& error);
// Parses text into object; on failure fills error and returns false.
bool JsonToExistingObject(char* text, MonoObject* object, QorvaStr& error);
