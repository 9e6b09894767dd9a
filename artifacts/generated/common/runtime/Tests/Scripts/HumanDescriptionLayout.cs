using System;
using System.Runtime.InteropServices;
using QorvaEngine;

// The byte layout of the human description's structures as the runtime lays them out.
public static class HumanDescriptionLayout
{
    static string Offsets(Type type, params string[] fields)
    {
        string text = type.Name + " " + Marshal.SizeOf(type);
        foreach (string field in fields)
            text += " " + field + "@" + Marshal.OffsetOf(type, field).ToInt32();
        return text;
    }

    public static string Describe()
    {
        return Offsets(typeof(HumanBone), "m_BoneName", "m_HumanName", "limit") + "; " +
               Offsets(typeof(HumanLimit), "m_Min", "m_Max", "m_Center", "m_AxisLength", "m_UseDefaultValues") + "; " +
               Offsets(typeof(SkeletonBone), "name", "position", "rotation", "scale", "transformModified") + "; " +
               Offsets(typeof(HumanDescription), "human", "skeleton", "m_ArmTwist", "m_FeetSpacing", "m_HasTranslationDoF");
    }
}
