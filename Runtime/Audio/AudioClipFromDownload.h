#pragma once
// Audio clips made from a legacy download (the script's WWW.GetAudioClip).

class AudioClip;
class WWW;

// A new clip that streams its bytes from the download as they arrive: the clip is registered with
// the download as its consumer, and an adapter holding a reference on the download forwards the
// clip's reads to it. Null (with the clip's own message) when the clip cannot play that data.
AudioClip* CreateAudioClipFedFromDownload(WWW& download, bool stream, bool compressed, int audioType);
