#pragma once
#include "Math/AnimationCurve.h"

// Key i gets the slope of its neighbours' chords, blended by weight (−1..1).
template<class T> void SmoothTangents(AnimationCurveTpl<T>& curve, int index, float weight);
// The same with the neighbours taken around the loop (the last key's next is key 1).
template<class T> void SmoothTangentsLooped(AnimationCurveTpl<T>& curve, int index, float weight);
// Moves key `index` to key.time unless that collides with another key; returns its new index.
int MoveKey(AnimationCurve& curve, int index, const Keyframe& key);
// Adds (time, value) and smooths it and its neighbours; −1 for a duplicate time.
int AddSmoothedKey(AnimationCurve& curve, float time, float value);
// Closes a loop with a copy of the first key at `time`.
template<class T> void AddLoopKey(AnimationCurveTpl<T>& curve, float time);
// Keeps neighbouring quaternion keys on one hemisphere.
void MakeQuaternionsContinuous(AnimationCurveQuat& curve);
void AlignLoopKeyQuaternion(AnimationCurveQuat& curve);
// Copies a float curve into component `component` of a vector or quaternion curve, merging key times.
template<class T> void CombineIntoComponentCurve(const AnimationCurve& source, int component, AnimationCurveTpl<T>& destination, const T& defaultValue);
template<class T> int FindClosestKeyIndex(const AnimationCurveTpl<T>& curve, float time);
// Copies [start, end] of the curve into destination, shifted to start at 0.
template<class T> bool ExtractRange(const AnimationCurveTpl<T>& curve, AnimationCurveTpl<T>& destination, float start, float end);
// A key at `time` that reproduces the segment from lhs to rhs there.
template<class T> KeyframeTpl<T> InterpolateKeyframe(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float time);
