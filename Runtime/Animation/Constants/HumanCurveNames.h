#pragma once
// The 155 fixed names under which humanoid clips store their root motion, root, goal, muscle,
// finger and translation curves, and the index of a name's CRC-32 (the position of the name in the
// table, which is also the position in a muscle clip's index array).

#include <cstdint>

struct ClipMuscleConstant;

enum { kHumanCurveCount = 155, kHumanCurveNameCapacity = 128 };

// Built once at start-up (before clips and avatars are bound); empty names before.
void BuildHumanCurveNameTable();
const char* GetHumanCurveName(int index);
// The table index of the curve whose name has this CRC-32, or -1.
int FindHumanCurveIndex(uint32_t nameHash);
// True when a "MotionT" or "MotionQ" curve (index 0 to 6) is present.
bool ClipHasMotionCurves(const ClipMuscleConstant& clip);
// Streamed, dense and constant curves together.
uint32_t GetClipCurveCount(const ClipMuscleConstant& clip);
