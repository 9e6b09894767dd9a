#pragma once
// Clips made from other clips for Animation::AddClip: the clip's settings and curves copied, and
// the part of every curve between two times (optionally closed by a loop key one frame after the end).

class AnimationClip;

// Settings (legacy flag, compression, sample rate, wrap mode, bounds), curves and events.
void CopyClipData(AnimationClip& source, AnimationClip& destination);
// Appends to the destination's lists the parts of the source's rotation, Euler, position, scale
// and float curves between start and stop (swapped when start > stop), shifted to begin at 0.
// Object-reference curves are not copied.
void CopyCurveRange(AnimationClip& source, AnimationClip& destination, float start, float stop, bool addLoopFrame);
