using QorvaEngine;

// The movie game's script (on the 2D source): finds the movie on the quad in front of the camera,
// makes it loop and plays it at the first frame, and logs what the MovieTexture bindings answer then
// and at the third frame.
public class DemoMovieScript : MonoBehaviour
{
    int frame;
    MovieTexture movie;

    void Log(string when)
    {
        AudioClip clip = movie.audioClip;
        Debug.Log("DemoMovieScript: " + when + " " + movie.name + " " + movie.width + "x" + movie.height + " ready " + movie.isReadyToPlay +
                  " playing " + movie.isPlaying + " loop " + movie.loop + " duration " + movie.duration.ToString("F2") + " clip " +
                  (clip != null ? clip.name + " " + clip.channels + " " + clip.frequency : "none"));
    }

    void Update()
    {
        ++frame;
        if (frame == 1)
        {
            movie = GameObject.Find("Movie Quad").GetComponent<Renderer>().sharedMaterial.mainTexture as MovieTexture;
            Log("before");
            movie.loop = true;
            movie.Play();
            Log("started");
        }
        else if (frame == 3)
            Log("frame 3");
    }
}
