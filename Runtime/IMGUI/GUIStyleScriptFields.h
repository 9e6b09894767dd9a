#pragma once
// Script fields of type GUIStyle (and arrays and lists of them): the managed style's native record
// is streamed with its own transfer in the streamed back ends (each style read is followed by its
// managed after-read call), described in type trees, visited by the reference remapper (its font
// and eight backgrounds; a null style is made, and every style visited gets the after-read call).
// The field builder recognises the class through the module's managed GUIStyle class.

void InstallGUIStyleScriptFieldRoutines();
void UninstallGUIStyleScriptFieldRoutines();
