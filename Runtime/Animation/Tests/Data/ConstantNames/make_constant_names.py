#!/usr/bin/env python3
"""Independent reference of the 103 constant names and their CRC-32 (zlib), one "index crc name"
line each, in table order (run from this folder)."""
import zlib

names = ("T Q S A B C D E X Y Z W Result Min Max Value MinMin MinMax MaxMin MaxMax In Out "
         "RangeA RangeB RangeC RangeD RangeE WeightA WeightB WeightC WeightD WeightE OutA OutB OutC OutD OutE "
         "Num Den Rem DampTime DeltaTime PreviousValue GravityWeight SrcRefX DstRefX SrcPivotX DstPivotX "
         "RefWeight PivotWeight XI XO Condition StateTime StateSpeed StateExitTime DoTransition "
         "NextStateStartTime TransitionDuration TransitionOffset TransitionStartTime StateMachineWeight "
         "TransitionTime BlendWeight StateWeight StabilizeFeet RootX LeftFoot.WeightT LeftFoot.WeightR "
         "RightFoot.WeightT RightFoot.WeightR ComputeSource LookAt LeftFootX RightFootX LeftFootSpeedT "
         "LeftFootSpeedQ RightFootSpeedT RightFootSpeedQ LeftFootStableT LeftFootStableQ RightFootStableT "
         "RightFootStableQ RootSpeedT RootSpeedQ RootStableT RootStableQ LeftFootProjX RightFootProjX "
         "PlantFeet LeftFootSafeX RightFootSafeX PositionX PositionY PositionZ QuaternionX QuaternionY "
         "QuaternionZ QuaternionW ScaleX ScaleY ScaleZ DynamicCurve").split()
assert len(names) == 103
assert names[43] == "GravityWeight" and names[92] == "PositionX" and names[102] == "DynamicCurve"
with open("names.txt", "w") as out:
    for i, n in enumerate(names):
        out.write("%d %08x %s\n" % (i, zlib.crc32(n.encode()) & 0xFFFFFFFF, n))
