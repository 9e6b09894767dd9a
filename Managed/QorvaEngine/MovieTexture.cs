using System;

namespace QorvaEngine
{
    // A texture that shows an Ogg Theora movie, with its sound in audioClip.
    public sealed partial class MovieTexture : Texture
    {
        public void Play() { INTERNAL_CALL_Play(this); }
        public void Stop() { INTERNAL_CALL_Stop(this); }
        public void Pause() { INTERNAL_CALL_Pause(this); }
    }
}
