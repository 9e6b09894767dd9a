using System;

namespace QorvaEngine
{
    public partial class Texture : Object
    {
    }

    public partial class Texture2D : Texture
    {
    }

    public sealed partial class Cubemap : Texture
    {
    }
}
