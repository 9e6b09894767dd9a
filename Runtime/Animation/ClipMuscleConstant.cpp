/*
 * Checks a clip's streamed frames, then its dense samples, then the index array against the curve
 * total those parts give; the first failure ends the check.
 */
#include "Animation/ClipMuscleConstant.h"

bool ValidateClipMuscleConstant(const ClipMuscleConstant& constant, const char** reason)
{
    const char* unused = nullptr;
    // `reason` may be null, and it is left untouched on success.
    const char*& why = reason ? *reason : unused;
    const Clip* clip = constant.m_Clip.Get();
    uint64_t curveCount = 0;
    if (clip != nullptr)
    {
        const StreamedClip& streamed = clip->m_StreamedClip;
        const uint32_t words = streamed.data.size();
        uint64_t position = 0;
        while (position < words)
        {
            if (position + 2 > words)
            {
                why = "a streamed frame ends inside its header";
                return false;
            }
            const uint64_t keys = streamed.data[position + 1];
            // Each key takes 5 words after the 2-word header, so 12 remaining words allow (12 - 2)
            // / 5 = 2 keys.
            if (keys > (words - position - 2) / 5)
            {
                why = "a streamed frame holds more keys than its words";
                return false;
            }
            for (uint64_t k = 0; k < keys; ++k)
                if (streamed.data[position + 2 + 5 * k] >= streamed.curveCount)
                {
                    why = "a streamed key names a curve beyond the streamed curves";
                    return false;
                }
            position += 2 + 5 * keys;
        }
        const DenseClip& dense = clip->m_DenseClip;
        // A negative frame count is rejected before the unsigned cast, which would turn it into a
        // huge value.
        if (dense.m_FrameCount < 0 || (dense.m_CurveCount != 0 && dense.m_FrameCount == 0) ||
            uint64_t(uint32_t(dense.m_FrameCount)) * dense.m_CurveCount != dense.m_SampleArray.size())
        {
            why = "the dense samples do not hold frames × curves values";
            return false;
        }
        curveCount = uint64_t(streamed.curveCount) + dense.m_CurveCount + clip->m_ConstantClip.data.size();
        // Index entries are int32_t, so a larger total could not be fully addressed.
        if (curveCount > 0x7FFFFFFFu)
        {
            why = "the curve count does not fit";
            return false;
        }
    }
    // An entry of -1 means no curve. Without a clip the total is 0 and only -1 passes.
    for (int32_t index : constant.m_IndexArray.data)
        if (index < -1 || (index >= 0 && uint64_t(index) >= curveCount))
        {
            why = "an index array entry names no curve";
            return false;
        }
    return true;
}
