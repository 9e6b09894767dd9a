using QorvaEngine;

// The movie game's script (on the 2D source): finds the movie on the quad in front of the camera,
// makes it loop and plays it at the first frame, and logs what the MovieTexture bindings answer then
// and at the third frame.
//
// When the game's streaming assets hold "movie.ogv" and "tone.wav", it also fetches both through the
// legacy download object and logs the movie texture and the audio clip made from the downloads.
public class DemoMovieScript : MonoBehaviour
{
    int frame;
    MovieTexture movie;
    WWW movieDownload, toneDownload;
    MovieTexture downloadedMovie;
    AudioClip downloadedClip;

    // Fetches both files and waits for them here, so that what frame 3 logs does not depend on when
    // the transfers end (a bounded wait against a hung one).
    void FetchStreamingAssets()
    {
        string folder = Application.streamingAssetsPath;
        if (!System.IO.File.Exists(folder + "/movie.ogv") || !System.IO.File.Exists(folder + "/tone.wav"))
            return;
        movieDownload = new WWW("file://" + folder + "/movie.ogv");
        toneDownload = new WWW("file://" + folder + "/tone.wav");
        for (int i = 0; i < 4000 && !(movieDownload.isDone && toneDownload.isDone); ++i)
            System.Threading.Thread.Sleep(5);
        downloadedMovie = movieDownload.movie as MovieTexture;
        downloadedClip = toneDownload.GetAudioClip(false);
        // A tracker kind cannot stream: the clip's message, and no clip.
        AudioClip refused = toneDownload.GetAudioClip(false, true, AudioType.IT);
        Debug.Log("DemoMovieScript: WWW downloads done " + movieDownload.isDone + " " + toneDownload.isDone + " movie " +
                  (downloadedMovie != null) + " clip " + (downloadedClip != null) + " streamed tracker " + (refused != null));
    }

    void LogDownloads()
    {
        if (downloadedMovie != null)
        {
            // Asking whether it is ready loads it from the download's bytes.
            bool ready = downloadedMovie.isReadyToPlay;
            Debug.Log("DemoMovieScript: WWW movie " + downloadedMovie.width + "x" + downloadedMovie.height + " ready " +
                      ready + " duration " + downloadedMovie.duration.ToString("F2") + " clip " +
                      (downloadedMovie.audioClip != null ? downloadedMovie.audioClip.channels + " " + downloadedMovie.audioClip.frequency : "none"));
        }
        if (downloadedClip != null)
            Debug.Log("DemoMovieScript: WWW clip " + downloadedClip.channels + " " + downloadedClip.frequency + " samples " +
                      downloadedClip.samples + " length " + downloadedClip.length.ToString("F2"));
    }

    void Log(string when)
    {
        AudioClip clip = movie.audioClip;
        Debug.Log("DemoMovieScript: " + when + " " + movie.name + " " + movie.width + "x" + movie.height + " ready " + movie.isReadyToPlay +
                  " playing " + movie.isPlaying + " loop " + movie.loop + " duration " + movie.duration.ToString("F2") + " clip " +
                  (clip != null ? clip.name + " " + clip.channels + " " + clip.frequency : "none"));
    }

    // With "capture.txt" among the streaming assets (a frame rate): the movie plays once under
    // that capture frame rate, each frame logs the game time and whether the movie still plays, and
    // the game quits by itself five frames after the movie ended.
    int captureFramerate;
    int endedFrame;

    void CaptureUpdate()
    {
        if (frame == 1)
        {
            Time.captureFramerate = captureFramerate;
            movie.loop = false;
            movie.Play();
            Debug.Log("DemoMovieScript: capture " + Time.captureFramerate + " duration " + movie.duration.ToString("F2"));
            return;
        }
        Debug.Log("DemoMovieScript: capture frame " + Time.frameCount + " time " + Time.time.ToString("F4") + " playing " + movie.isPlaying);
        if (endedFrame == 0 && !movie.isPlaying)
        {
            endedFrame = frame;
            Debug.Log("DemoMovieScript: movie ended at time " + Time.time.ToString("F4"));
        }
        else if (endedFrame != 0 && frame == endedFrame + 5)
        {
            Debug.Log("DemoMovieScript: the game went on after the movie");
            Application.Quit();
        }
    }

    void Update()
    {
        ++frame;
        if (frame == 1)
        {
            string capture = Application.streamingAssetsPath + "/capture.txt";
            if (System.IO.File.Exists(capture))
                captureFramerate = int.Parse(System.IO.File.ReadAllText(capture).Trim());
        }
        if (captureFramerate > 0)
        {
            if (frame == 1)
                movie = GameObject.Find("Movie Quad").GetComponent<Renderer>().sharedMaterial.mainTexture as MovieTexture;
            CaptureUpdate();
            return;
        }
        if (frame == 1)
        {
            movie = GameObject.Find("Movie Quad").GetComponent<Renderer>().sharedMaterial.mainTexture as MovieTexture;
            Log("before");
            movie.loop = true;
            movie.Play();
            Log("started");
            FetchStreamingAssets();
        }
        else if (frame == 3)
        {
            Log("frame 3");
            LogDownloads();
        }
    }
}
