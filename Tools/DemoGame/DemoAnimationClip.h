#pragma once
// The demo's legacy animation clip, stored with compressed rotation curves: a quarter turn about y
// over one second in three keys, a rise of one unit, and an event half way.
class AnimationClip;

// Made in code; its name is "DemoClip".
AnimationClip* MakeDemoClip();
