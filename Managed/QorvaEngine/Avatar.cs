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
