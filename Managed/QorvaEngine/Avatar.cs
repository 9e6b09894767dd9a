namespace QorvaEngine
{
    // A rig: the skeleton of a model and, for a humanoid, its human bones.
    public partial class Avatar : Object
    {
        private Avatar() {}

        internal Quaternion GetPreRotation(int humanId) { Quaternion q; INTERNAL_CALL_GetPreRotation(this, humanId, out q); return q; }
        internal Quaternion GetPostRotation(int humanId) { Quaternion q; INTERNAL_CALL_GetPostRotation(this, humanId, out q); return q; }
        internal Quaternion GetZYPostQ(int humanId, Quaternion parentQ, Quaternion q)
        {
            Quaternion value;
            INTERNAL_CALL_GetZYPostQ(this, humanId, ref parentQ, ref q, out value);
            return value;
        }
        internal Quaternion GetZYRoll(int humanId, Vector3 uvw)
        {
            Quaternion value;
            INTERNAL_CALL_GetZYRoll(this, humanId, ref uvw, out value);
            return value;
        }
        internal Vector3 GetLimitSign(int humanId) { Vector3 v; INTERNAL_CALL_GetLimitSign(this, humanId, out v); return v; }
    }

    // The fixed human vocabulary: 54 bones and 92 muscles.
    public static partial class HumanTrait
    {
    }

    // Builds avatars from game object hierarchies at run time.
    public static partial class AvatarBuilder
    {
        public static Avatar BuildHumanAvatar(GameObject go, HumanDescription monoHumanDescription)
        {
            return INTERNAL_CALL_BuildHumanAvatarMono(go, ref monoHumanDescription);
        }
    }
}

namespace QorvaEngine
{
    // A humanoid pose: the body's position and rotation and one value per muscle.
    public struct HumanPose
    {
        public Vector3 bodyPosition;
        public Quaternion bodyRotation;
        public float[] muscles;
    }

    // Reads and writes human poses on the hierarchy under a root, through a human avatar.
    public partial class HumanPoseHandler : System.IDisposable
    {
        // The muscles a pose carries: the 52 body muscles, then each hand's first four.
        internal const int kPoseMuscleCount = 60;
        private System.IntPtr m_Ptr;

        public HumanPoseHandler(Avatar avatar, Transform root)
        {
            if (avatar == null)
                throw new System.ArgumentNullException("avatar");
            if (root == null)
                throw new System.ArgumentNullException("root");
            if (!avatar.isValid)
                throw new System.ArgumentException("HumanPoseHandler avatar is invalid");
            if (!avatar.isHuman)
                throw new System.ArgumentException("HumanPoseHandler avatar is not human");
            m_Ptr = Internal_HumanPoseHandler(avatar, root);
        }

        public void Dispose()
        {
            Internal_Dispose(m_Ptr);
            m_Ptr = System.IntPtr.Zero;
        }

        public void GetHumanPose(ref HumanPose humanPose)
        {
            if (humanPose.muscles == null || humanPose.muscles.Length < kPoseMuscleCount)
                humanPose.muscles = new float[HumanTrait.MuscleCount];
            INTERNAL_CALL_Internal_GetHumanPose(m_Ptr, out humanPose.bodyPosition, out humanPose.bodyRotation, humanPose.muscles);
        }

        public void SetHumanPose(ref HumanPose humanPose)
        {
            if (humanPose.muscles == null || humanPose.muscles.Length < kPoseMuscleCount)
                throw new System.ArgumentException("HumanPose.muscles must hold at least 60 values");
            INTERNAL_CALL_Internal_SetHumanPose(m_Ptr, ref humanPose.bodyPosition, ref humanPose.bodyRotation, humanPose.muscles);
        }
    }
}
