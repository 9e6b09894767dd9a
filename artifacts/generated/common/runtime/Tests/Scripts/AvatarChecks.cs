using System;
using System.Reflection;
using QorvaEngine;

// Avatars built and queried from scripts.
public static class AvatarChecks
{
    static GameObject Node(string name, GameObject parent)
    {
        var go = new GameObject(name);
        if (parent != null)
            go.transform.parent = parent.transform;
        return go;
    }

    public static string Generic()
    {
        var crate = Node("Crate", null);
        Node("Pelvis", Node("Body", crate));
        Avatar avatar = AvatarBuilder.BuildGenericAvatar(crate, "Pelvis");
        string text = "valid " + avatar.isValid + " human " + avatar.isHuman;
        UnityObjectDestroy(crate);
        return text;
    }

    static void UnityObjectDestroy(GameObject go) { QorvaEngine.Object.DestroyImmediate(go); }

    public static string NullGameObject()
    {
        try
        {
            AvatarBuilder.BuildGenericAvatar(null, "Pelvis");
            return "no exception";
        }
        catch (NullReferenceException e)
        {
            return "NullReferenceException " + e.Message;
        }
    }

    public static string Traits()
    {
        return HumanTrait.MuscleCount + " " + HumanTrait.BoneCount + " " + HumanTrait.RequiredBoneCount + " " +
               HumanTrait.MuscleName[53] + "|" + HumanTrait.BoneName[38] + "|" + HumanTrait.MuscleFromBone(27, 2) + " " +
               HumanTrait.BoneFromMuscle(92) + " " + HumanTrait.RequiredBone(24) + " " + HumanTrait.GetMuscleDefaultMin(53);
    }

    static readonly string[][] s_Bones = {
        new[] {"Hips", "Hips", "Armature"}, new[] {"Spine", "Spine", "Hips"}, new[] {"Head", "Head", "Spine"},
        new[] {"LeftUpperArm", "LUpperArm", "Spine"}, new[] {"LeftLowerArm", "LLowerArm", "LUpperArm"}, new[] {"LeftHand", "LHand", "LLowerArm"},
        new[] {"RightUpperArm", "RUpperArm", "Spine"}, new[] {"RightLowerArm", "RLowerArm", "RUpperArm"}, new[] {"RightHand", "RHand", "RLowerArm"},
        new[] {"LeftUpperLeg", "LUpLeg", "Hips"}, new[] {"LeftLowerLeg", "LLeg", "LUpLeg"}, new[] {"LeftFoot", "LFoot", "LLeg"},
        new[] {"RightUpperLeg", "RUpLeg", "Hips"}, new[] {"RightLowerLeg", "RLeg", "RUpLeg"}, new[] {"RightFoot", "RFoot", "RLeg"},
    };
    // The bones' local positions: a T-pose facing +Z, its left side towards -X.
    static readonly Vector3[] s_Positions = {
        new Vector3(0, 1, 0), new Vector3(0, 0.3f, 0), new Vector3(0, 0.5f, 0),
        new Vector3(-0.2f, 0.4f, 0), new Vector3(-0.3f, 0, 0), new Vector3(-0.25f, 0, 0),
        new Vector3(0.2f, 0.4f, 0), new Vector3(0.3f, 0, 0), new Vector3(0.25f, 0, 0),
        new Vector3(-0.1f, -0.05f, 0), new Vector3(0, -0.45f, 0.01f), new Vector3(0, -0.42f, -0.01f),
        new Vector3(0.1f, -0.05f, 0), new Vector3(0, -0.45f, 0.01f), new Vector3(0, -0.42f, -0.01f),
    };

    // A human avatar; then SetMuscleMinMax(19, -30, 60) and SetParameter(6, 0.2) and (7, 9) through
    // the internal members.
    public static Avatar Human()
    {
        GameObject root;
        Avatar avatar = BuildHuman(out root);
        MethodInfo limits = typeof(Avatar).GetMethod("SetMuscleMinMax", BindingFlags.NonPublic | BindingFlags.Instance);
        limits.Invoke(avatar, new object[] {19, -30.0f, 60.0f});
        MethodInfo parameter = typeof(Avatar).GetMethod("SetParameter", BindingFlags.NonPublic | BindingFlags.Instance);
        parameter.Invoke(avatar, new object[] {6, 0.2f});
        parameter.Invoke(avatar, new object[] {7, 9.0f});
        QorvaEngine.Object.DestroyImmediate(root);
        return avatar;
    }

    // A pose set through a handler reads back; the handler refuses a generic avatar and a short array.
    public static string Pose()
    {
        GameObject root;
        Avatar avatar = BuildHuman(out root);
        var handler = new HumanPoseHandler(avatar, root.transform);
        var pose = new HumanPose();
        pose.muscles = new float[HumanTrait.MuscleCount];
        pose.muscles[19] = 0.5f;
        pose.muscles[36] = -0.25f;
        pose.bodyPosition = new Vector3(0.0f, 0.9f, 0.1f);
        pose.bodyRotation = Quaternion.identity;
        handler.SetHumanPose(ref pose);
        var back = new HumanPose();
        handler.GetHumanPose(ref back);
        string text = "muscle19 " + back.muscles[19].ToString("F2", System.Globalization.CultureInfo.InvariantCulture) + " muscle36 " + back.muscles[36].ToString("F2", System.Globalization.CultureInfo.InvariantCulture) +
                      " y " + back.bodyPosition.y.ToString("F2", System.Globalization.CultureInfo.InvariantCulture);
        try
        {
            var shortPose = new HumanPose();
            shortPose.muscles = new float[10];
            handler.SetHumanPose(ref shortPose);
        }
        catch (ArgumentException e)
        {
            text += "; " + e.Message;
        }
        handler.Dispose();
        var crate = Node("Crate", null);
        try
        {
            new HumanPoseHandler(AvatarBuilder.BuildGenericAvatar(crate, ""), crate.transform);
        }
        catch (ArgumentException e)
        {
            text += "; " + e.Message;
        }
        QorvaEngine.Object.DestroyImmediate(crate);
        QorvaEngine.Object.DestroyImmediate(root);
        return text;
    }

    static Avatar BuildHuman(out GameObject root)
    {
        root = Node("Root", null);
        var nodes = new System.Collections.Generic.Dictionary<string, GameObject>();
        nodes["Armature"] = Node("Armature", root);
        var description = new HumanDescription();
        description.human = new HumanBone[s_Bones.Length];
        description.skeleton = new SkeletonBone[s_Bones.Length + 2];
        description.skeleton[0].name = "Root";
        description.skeleton[0].rotation = Quaternion.identity;
        description.skeleton[0].scale = Vector3.one;
        description.skeleton[1].name = "Armature";
        description.skeleton[1].rotation = Quaternion.identity;
        description.skeleton[1].scale = Vector3.one;
        for (int i = 0; i < s_Bones.Length; ++i)
        {
            nodes[s_Bones[i][1]] = Node(s_Bones[i][1], nodes[s_Bones[i][2]]);
            description.human[i].humanName = s_Bones[i][0];
            description.human[i].boneName = s_Bones[i][1];
            description.human[i].limit.useDefaultValues = true;
            description.skeleton[i + 2].name = s_Bones[i][1];
            description.skeleton[i + 2].position = s_Positions[i];
            description.skeleton[i + 2].rotation = Quaternion.identity;
            description.skeleton[i + 2].scale = Vector3.one;
        }
        return AvatarBuilder.BuildHumanAvatar(root, description);
    }
}
