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
    // the game quits by itself five frames after the movie ended. With "numbered" after the rate the
    // line also gives the red of the movie texture's centre, read back through a render texture:
    // what the video update of the frame before uploaded (it runs after the scripts' updates).
    //
    // With "restart" too the movie is paused at frame 10, resumed at 13, stopped at 22 and played
    // again at 25; the frame's line then ends with what it did (" after pause" ...), and its red is
    // read after that. Only the second run's end counts as the movie's end.
    int captureFramerate;
    bool captureMode, readBack, loopMovie, restartMovie;
    int endedFrame;
    RenderTexture readTarget;
    Texture2D readPixel;

    int MovieRed()
    {
        if (readTarget == null)
        {
            readTarget = new RenderTexture(8, 8, 0);
            readPixel = new Texture2D(8, 8, TextureFormat.ARGB32, false);
        }
        Graphics.Blit(movie, readTarget);
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = readTarget;
        readPixel.ReadPixels(new Rect(0, 0, 8, 8), 0, 0);
        readPixel.Apply();
        RenderTexture.active = previous;
        return readPixel.GetPixels32()[4 * 8 + 4].r;
    }

    void CaptureUpdate()
    {
        if (frame == 1)
        {
            Time.captureFramerate = captureFramerate;
            movie.loop = loopMovie;
            movie.Play();
            Debug.Log("DemoMovieScript: capture " + Time.captureFramerate + " duration " + movie.duration.ToString("F2"));
            return;
        }
        string done = "";
        if (restartMovie)
        {
            if (frame == 10)
            {
                movie.Pause();
                done = " after pause";
            }
            else if (frame == 13)
            {
                movie.Play();
                done = " after resume";
            }
            else if (frame == 22)
            {
                movie.Stop();
                done = " after stop";
            }
            else if (frame == 25)
            {
                movie.Play();
                done = " after play";
            }
        }
        Debug.Log("DemoMovieScript: capture frame " + Time.frameCount + " time " + Time.time.ToString("F4") + " playing " + movie.isPlaying +
                  (readBack ? " red " + MovieRed() : "") + (captureFramerate == 0 ? " real " + Time.realtimeSinceStartup.ToString("F4") : "") + done);
        if (restartMovie && frame <= 25)
            return;
        // A looping movie plays on: the game ends after five of its lengths.
        if (loopMovie && Time.time > 5.0f * movie.duration && endedFrame == 0)
            endedFrame = frame;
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
            {
                // "<rate> [numbered] [loop] [restart]"; a rate of 0 runs on the real clock, each line with the real time.
                string[] words = System.IO.File.ReadAllText(capture).Trim().Split(' ');
                captureFramerate = int.Parse(words[0]);
                captureMode = true;
                readBack = System.Array.IndexOf(words, "numbered") > 0;
                loopMovie = System.Array.IndexOf(words, "loop") > 0;
                restartMovie = System.Array.IndexOf(words, "restart") > 0;
            }
        }
        if (captureMode)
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
