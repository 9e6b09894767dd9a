using QorvaEngine;

// The audio output game's probe on the 2D source: at its third frame it logs the loudest of the
// latest samples its source mixed on each side and the loudest bin of their spectrum, the same of
// everything the listener hears, and what a channel past the output's gives.
public class DemoOutputProbe : MonoBehaviour
{
    int frame;

    static float Peak(float[] values)
    {
        float peak = 0f;
        foreach (float v in values)
            peak = Mathf.Max(peak, Mathf.Abs(v));
        return peak;
    }

    static int Loudest(float[] values)
    {
        int best = 0;
        for (int i = 1; i < values.Length; ++i)
            if (values[i] > values[best])
                best = i;
        return best;
    }

    void Update()
    {
        if (++frame != 3)
            return;
        AudioSource source = GetComponent<AudioSource>();
        float[] left = new float[1024], right = new float[1024], spectrum = new float[512];
        source.GetOutputData(left, 0);
        source.GetOutputData(right, 1);
        source.GetSpectrumData(spectrum, 1, FFTWindow.Hanning);
        Debug.Log("DemoOutputProbe: source left " + Peak(left).ToString("F3") + " right " + Peak(right).ToString("F3") + " bin " + Loudest(spectrum));
        float[] heard = new float[1024], heardSpectrum = new float[512];
        AudioListener.GetOutputData(heard, 0);
        AudioListener.GetSpectrumData(heardSpectrum, 0, FFTWindow.BlackmanHarris);
        Debug.Log("DemoOutputProbe: listener left " + Peak(heard).ToString("F3") + " bin " + Loudest(heardSpectrum));
        try
        {
            AudioListener.GetOutputData(heard, 2);
        }
        catch (System.ArgumentException e)
        {
            Debug.Log("DemoOutputProbe: " + e.Message);
        }
    }
}
