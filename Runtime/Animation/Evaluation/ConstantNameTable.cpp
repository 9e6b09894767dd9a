/*
 * Turns a fixed list of names into CRC-32 identifiers that callers fetch by position. The first
 * lookup runs the build under a once flag and publishes the table through a pointer; later lookups
 * only read it. A relaxed counter records how often the build ran.
 */
#include "Animation/Evaluation/ConstantNameTable.h"

#include "Foundation/Hashes/CRC32.h"

#include <atomic>
#include <mutex>

namespace
{
// Position is the contract: entry 43 must stay "GravityWeight" and 92 to 102 the transform
// components and "DynamicCurve", since ConstantNameIndex hard-codes those numbers. A name inserted
// in the middle shifts every index after it.
const char* const kConstantNames[kConstantNameCount] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value", "MinMin", "MinMax", "MaxMin", "MaxMax",
    "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA", "WeightB", "WeightC", "WeightD", "WeightE", "OutA", "OutB",
    "OutC", "OutD", "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime", "PreviousValue", "GravityWeight", "SrcRefX", "DstRefX",
    "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI", "XO", "Condition", "StateTime", "StateSpeed", "StateExitTime",
    "DoTransition", "NextStateStartTime", "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight",
    "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet", "RootX", "LeftFoot.WeightT", "LeftFoot.WeightR",
    "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource", "LookAt", "LeftFootX", "RightFootX", "LeftFootSpeedT", "LeftFootSpeedQ",
    "RightFootSpeedT", "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ", "RootSpeedT",
    "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX", "PlantFeet", "LeftFootSafeX", "RightFootSafeX",
    "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ", "QuaternionW", "ScaleX", "ScaleY", "ScaleZ",
    "DynamicCurve"};

ConstantNameEntry gConstantNameTable[kConstantNameCount];
std::once_flag gConstantNameTableOnce;
const ConstantNameEntry* gBuiltConstantNameTable = nullptr;
std::atomic<uint32_t> gConstantNameTableBuilds{0};
}  // namespace

// Takes no lock itself; the once flag in GetConstantNameID is what keeps concurrent first lookups
// from writing the entries together.
const ConstantNameEntry* BuildConstantNameTable()
{
    for (uint32_t i = 0; i < kConstantNameCount; ++i)
        gConstantNameTable[i] = ConstantNameEntry{ComputeStringCRC32(kConstantNames[i]), kConstantNames[i]};
    gConstantNameTableBuilds.fetch_add(1, std::memory_order_relaxed);
    return gConstantNameTable;
}

uint32_t GetConstantNameID(uint32_t index)
{
    // One-time initialisation: a second caller waits for the first build instead of reading a
    // table that a set flag only promises.
    std::call_once(gConstantNameTableOnce, [] { gBuiltConstantNameTable = BuildConstantNameTable(); });
    // Returning from call_once makes the finished entries visible to this thread, so the read
    // needs no lock. An index of 103 or more gives 0.
    return index < kConstantNameCount ? gBuiltConstantNameTable[index].id : 0;
}

uint32_t GetConstantNameTableBuildCount() { return gConstantNameTableBuilds.load(std::memory_order_relaxed); }
