namespace QorvaEngine
{
    // The base of everything an animator can play (AnimationClip is one).
    public partial class Motion : Object
    {
        public Vector3 averageSpeed
        {
            get
            {
                Vector3 value;
                INTERNAL_get_averageSpeed(out value);
                return value;
            }
        }
    }
}
