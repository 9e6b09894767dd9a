using QorvaEngine;

// SystemInfo's motion-vector answer as a script reads it.
public static partial class BindingChecks
{
    public static string SupportsMotionVectorsAnswer() { return SystemInfo.supportsMotionVectors.ToString(); }
}
