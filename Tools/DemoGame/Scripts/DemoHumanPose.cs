using System;
using System.Globalization;
using System.Reflection;
using QorvaEngine;

// The human pose test game's script, on the root of a T-pose humanoid of plain game objects named
// as their human bones: builds a human avatar of the hierarchy at run time, logs whether it is
// human and the axis lengths of both lower legs, sets a pose through a pose handler (Left Arm
// Down-Up at 1, a body position), reads it back, logs both and quits.
public class DemoHumanPose : MonoBehaviour
{
    void Start()
    {
        var all = new System.Collections.Generic.List<Transform>();
        Collect(transform, all);
        string[] boneNames = HumanTrait.BoneName;
        var human = new System.Collections.Generic.List<HumanBone>();
        var skeleton = new SkeletonBone[all.Count];
        for (int i = 0; i < all.Count; ++i)
        {
            Transform t = all[i];
            skeleton[i].name = t.name;
            skeleton[i].position = t.localPosition;
            skeleton[i].rotation = t.localRotation;
            skeleton[i].scale = t.localScale;
            if (Array.IndexOf(boneNames, t.name) >= 0)
            {
                var bone = new HumanBone();
                bone.humanName = t.name;
                bone.boneName = t.name;
                bone.limit.useDefaultValues = true;
                human.Add(bone);
            }
        }
        var description = new HumanDescription();
        description.human = human.ToArray();
        description.skeleton = skeleton;
        Avatar avatar = AvatarBuilder.BuildHumanAvatar(gameObject, description);
        Debug.Log("DemoHumanPose: avatar valid " + avatar.isValid + " isHuman " + avatar.isHuman + " bones " + human.Count);

        // The axis length is an internal query of the engine's assembly.
        MethodInfo axisLength = typeof(Avatar).GetMethod("GetAxisLength", BindingFlags.NonPublic | BindingFlags.Instance);
        int leftLowerLeg = Array.IndexOf(boneNames, "LeftLowerLeg"), rightLowerLeg = Array.IndexOf(boneNames, "RightLowerLeg");
        Debug.Log("DemoHumanPose: axis length LeftLowerLeg " + F((float)axisLength.Invoke(avatar, new object[] { leftLowerLeg })) +
                  " RightLowerLeg " + F((float)axisLength.Invoke(avatar, new object[] { rightLowerLeg })));

        var handler = new HumanPoseHandler(avatar, transform);
        var pose = new HumanPose();
        handler.GetHumanPose(ref pose);
        int armDownUp = Array.IndexOf(HumanTrait.MuscleName, "Left Arm Down-Up");
        pose.muscles[armDownUp] = 1.0f;
        pose.bodyPosition = new Vector3(0.1f, 1.02f, 0.05f);
        handler.SetHumanPose(ref pose);
        var back = new HumanPose();
        handler.GetHumanPose(ref back);
        Debug.Log("DemoHumanPose: set muscle " + armDownUp + " " + F(pose.muscles[armDownUp]) + " body " + V(pose.bodyPosition) +
                  " got muscle " + F(back.muscles[armDownUp]) + " body " + V(back.bodyPosition));
        handler.Dispose();
        Application.Quit();
    }

    // The root first, every parent before its children.
    static void Collect(Transform t, System.Collections.Generic.List<Transform> all)
    {
        all.Add(t);
        for (int i = 0; i < t.childCount; ++i)
            Collect(t.GetChild(i), all);
    }

    static string F(float v) { return v.ToString("F5", CultureInfo.InvariantCulture); }
    static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
}
