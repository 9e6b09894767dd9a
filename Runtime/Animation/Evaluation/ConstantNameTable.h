#pragma once
// The fixed table of names whose CRC-32 identifiers the animation run time needs itself (transform
// curve components, the gravity weight, evaluation values), handed out by index. Built once, at
// its first use; read-only afterwards from any thread.

#include <cstdint>

struct ConstantNameEntry
{
    uint32_t id;
    const char* name;
};

constexpr uint32_t kConstantNameCount = 103;

// Indices the run time asks for by name.
enum ConstantNameIndex : uint32_t
{
    kConstantNameGravityWeight = 43,
    kConstantNamePositionX = 92,
    kConstantNamePositionY = 93,
    kConstantNamePositionZ = 94,
    kConstantNameQuaternionX = 95,
    kConstantNameQuaternionY = 96,
    kConstantNameQuaternionZ = 97,
    kConstantNameQuaternionW = 98,
    kConstantNameScaleX = 99,
    kConstantNameScaleY = 100,
    kConstantNameScaleZ = 101,
    kConstantNameDynamicCurve = 102
};

// Fills every entry (its name and the name's CRC-32) and returns the table.
const ConstantNameEntry* BuildConstantNameTable();
// The identifier of entry `index` (0 to 102); the first call builds the table, a caller that
// arrives during the build waits for it.
uint32_t GetConstantNameID(uint32_t index);
// How many times the table has been built (once per process).
uint32_t GetConstantNameTableBuildCount();
