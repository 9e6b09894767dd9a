using System;
using System.Reflection;
using QorvaEngine;

// With "-human-trait": logs every answer of the humanoid vocabulary (counts, names, the muscle of
// each bone and degree of freedom, the bone of each muscle, parents, required flags, default
// limits), for every id and a few outside, one "HumanTrait: " line each. Without the option it
// does nothing.
public static class DemoHumanTrait
{
    public static void LogIfAsked()
    {
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-human-trait") < 0)
            return;
        // The parent query is internal to the engine's assembly.
        MethodInfo parentOf = typeof(HumanTrait).GetMethod("GetParentBone", BindingFlags.NonPublic | BindingFlags.Static);
        Func<int, int> parent = b => (int)parentOf.Invoke(null, new object[] { b });
        string[] bones = HumanTrait.BoneName;
        string[] muscles = HumanTrait.MuscleName;
        Log("counts muscles " + HumanTrait.MuscleCount + " bones " + HumanTrait.BoneCount + " required " + HumanTrait.RequiredBoneCount);
        for (int b = 0; b < HumanTrait.BoneCount; ++b)
            Log("bone " + b + " '" + bones[b] + "' parent " + parent(b) + " required " + HumanTrait.RequiredBone(b) +
                " muscles " + HumanTrait.MuscleFromBone(b, 0) + " " + HumanTrait.MuscleFromBone(b, 1) + " " + HumanTrait.MuscleFromBone(b, 2));
        for (int m = 0; m < HumanTrait.MuscleCount; ++m)
            Log("muscle " + m + " '" + muscles[m] + "' bone " + HumanTrait.BoneFromMuscle(m) + " min " + HumanTrait.GetMuscleDefaultMin(m) +
                " max " + HumanTrait.GetMuscleDefaultMax(m));
        foreach (int b in new int[] { -1, 54 })
            Log("bone " + b + " parent " + parent(b) + " required " + HumanTrait.RequiredBone(b) + " muscles " + HumanTrait.MuscleFromBone(b, 0) +
                " " + HumanTrait.MuscleFromBone(b, 1) + " " + HumanTrait.MuscleFromBone(b, 2));
        foreach (int m in new int[] { -1, 92 })
            Log("muscle " + m + " bone " + HumanTrait.BoneFromMuscle(m) + " min " + HumanTrait.GetMuscleDefaultMin(m) + " max " +
                HumanTrait.GetMuscleDefaultMax(m));
        Log("muscle of bone 0 dof 3: " + HumanTrait.MuscleFromBone(0, 3));
        Log("muscle of bone 1 dof -1: " + HumanTrait.MuscleFromBone(1, -1));
    }

    static void Log(string line)
    {
        Debug.Log("HumanTrait: " + line);
    }
}
