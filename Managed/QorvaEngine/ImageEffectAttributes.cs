using System;

namespace QorvaEngine
{
    // On a script's OnRenderImage: the effect runs right after the opaque objects, before the
    // transparent ones.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectOpaque : Attribute
    {
    }

    // On a script's OnRenderImage: the effect turns an HDR image into an LDR one, so the effects
    // after it get LDR textures.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectTransformsToLDR : Attribute
    {
    }
}
