#pragma once
// The procedural classes join the class registration: the archive (184), the material (185, whose
// class callbacks create and destroy the processing system) and the texture (186).
void RegisterProceduralClasses();
