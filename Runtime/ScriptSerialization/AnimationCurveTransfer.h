#pragma once
// The key-array routines behind the float curve's transfers (the transfers themselves are members
// of AnimationCurveTpl<float>, declared with the curve). The JSON reader shares the resize.

#include "Foundation/Memory/MemoryManager.h"
#include "Math/AnimationCurve.h"

#include <cstdint>

typedef AnimationCurveTpl<float>::KeyframeContainer FloatKeyframeArray;

// Sets the key count: an array without storage takes `label`; growing past the capacity reserves
// exactly `count`; keys added are all zeros; shrinking keeps the capacity. A negative count is 0.
void ResizeKeyframeArray(FloatKeyframeArray& keys, int32_t count, MemLabelIdentifier label);

// Key array through the streamed readers and the tolerant reader. A stored count that cannot fit
// in the data left is refused (the pass fails with the corrupted-file message) and reads as 0.
class SafeBinaryRead;
template<bool kSwap> class StreamedBinaryRead;
void TransferKeyframeArray(FloatKeyframeArray& keys, StreamedBinaryRead<false>& transfer);
void TransferKeyframeArray(FloatKeyframeArray& keys, StreamedBinaryRead<true>& transfer);
void TransferKeyframeArray(FloatKeyframeArray& keys, SafeBinaryRead& transfer);
