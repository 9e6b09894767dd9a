// The Animator's parameters: every access forwarded to the controller playables of its graph
// (sets to all of them, gets and triggers to the first), with the damped float set.
#include "Animation/Animator.h"
#include "Animation/AnimatorParameters.h"

#include "Foundation/Hashes/CRC32.h"

#include <cmath>

// The CRC is taken over the UTF-8 form of the name, so the ASCII branch and the general branch
// follow one rule: a unit below 128 encodes to itself as a single byte. Both branches start from
// the same seed and end in FinishCRC32. Changing either part changes the ids that names map to.
uint32_t AnimatorParameterHash(const uint16_t* text, size_t length)
{
    if (text == nullptr)
        return 0;
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i)
        ascii = text[i] < 128;
    uint32_t crc = 0xFFFFFFFFu;
    if (ascii)
    {
        // The low byte of each unit is the character's UTF-8 byte.
        for (size_t i = 0; i < length; ++i)
        {
            const uint8_t byte = uint8_t(text[i]);
            crc = UpdateCRC32(crc, &byte, 1);
        }
        return FinishCRC32(crc);
    }
    for (size_t i = 0; i < length; ++i)
    {
        // Decodes one code point per round. A high surrogate followed by a low one is a pair: D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra increment skips the
        // second unit so that it is not hashed again.
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;  // a lone surrogate
        // One to four bytes depending on the size of the code point. For example 0xE9 is below
        // 0x800 and becomes C3 A9, while 0x1F600 becomes F0 9F 98 80.
        uint8_t bytes[4];
        size_t n;
        if (c < 0x80)
            bytes[0] = uint8_t(c), n = 1;
        else if (c < 0x800)
            bytes[0] = uint8_t(0xC0 | (c >> 6)), bytes[1] = uint8_t(0x80 | (c & 0x3F)), n = 2;
        else if (c < 0x10000)
            bytes[0] = uint8_t(0xE0 | (c >> 12)), bytes[1] = uint8_t(0x80 | ((c >> 6) & 0x3F)), bytes[2] = uint8_t(0x80 | (c & 0x3F)), n = 3;
        else
            bytes[0] = uint8_t(0xF0 | (c >> 18)), bytes[1] = uint8_t(0x80 | ((c >> 12) & 0x3F)), bytes[2] = uint8_t(0x80 | ((c >> 6) & 0x3F)),
            bytes[3] = uint8_t(0x80 | (c & 0x3F)), n = 4;
        crc = UpdateCRC32(crc, bytes, n);
    }
    return FinishCRC32(crc);
}

float DampTowards(float current, float target, float dampTime, float deltaTime)
{
    // The sign of the step is dropped, so a negative delta time also moves towards the target.
    // From 0 to 10 with a damp time of 0.1 and a step of 0.1, the result is 10 × 0.1 / 0.2 = 5.
    // The sum of both times must not be zero.
    const float dt = std::fabs(deltaTime);
    return current + (target - current) * dt / (dt + dampTime);
}

namespace
{
template<class Set>
int SetAll(Animator& animator, Set set)
{
    animator.EnsureInitialized();
    if (animator.GetRootPlayable() == nullptr)
        return kParameterNoControllerPlayable;
    // The status values are combined with OR, so a failure in one playable shows in the result
    // while the others are still set. With a root but an empty playable list the result stays 0,
    // where AskFirst reports kParameterNoControllerPlayable.
    int status = 0;
    for (AnimatorControllerPlayable* playable : animator.GetControllerPlayables())
        status |= set(*playable);
    return status;
}

template<class Ask>
int AskFirst(Animator& animator, Ask ask)
{
    animator.EnsureInitialized();
    if (animator.GetRootPlayable() == nullptr)
        return kParameterNoControllerPlayable;
    const dynamic_array<AnimatorControllerPlayable*>& playables = animator.GetControllerPlayables();
    if (playables.empty())
        return kParameterNoControllerPlayable;
    return ask(*playables[0]);
}
}  // namespace

int Animator::SetFloat(uint32_t id, float value)
{
    return SetAll(*this, [&](AnimatorControllerPlayable& p) { return p.SetFloat(id, value); });
}

int Animator::SetFloatDamped(uint32_t id, float value, float dampTime, float deltaTime)
{
    EnsureInitialized();
    if (GetRootPlayable() == nullptr)
        return kParameterNoControllerPlayable;
    if (dampTime > 0.0f)
    {
        // The last playable that can read the parameter supplies the starting value, or 0 when
        // none can. One damped value is then computed and sent to every playable, so they end the
        // call in step. A damp time of zero or less skips this and sets the target directly.
        float current = 0.0f;
        for (AnimatorControllerPlayable* playable : GetControllerPlayables())
        {
            float read = 0.0f;
            if (playable->GetFloat(id, read) == kParameterOk)
                current = read;
        }
        value = DampTowards(current, value, dampTime, deltaTime);
    }
    return SetFloat(id, value);
}

int Animator::SetInteger(uint32_t id, int32_t value)
{
    return SetAll(*this, [&](AnimatorControllerPlayable& p) { return p.SetInteger(id, value); });
}

int Animator::SetBool(uint32_t id, bool value)
{
    return SetAll(*this, [&](AnimatorControllerPlayable& p) { return p.SetBool(id, value); });
}

int Animator::SetTrigger(uint32_t id)
{
    return AskFirst(*this, [&](AnimatorControllerPlayable& p) { return p.SetTrigger(id); });
}

int Animator::ResetTrigger(uint32_t id)
{
    return AskFirst(*this, [&](AnimatorControllerPlayable& p) { return p.ResetTrigger(id); });
}

int Animator::GetFloat(uint32_t id, float& value)
{
    // The output is cleared first and filled only on success, so a caller that ignores the status
    // sees 0 and not a stale value. GetInteger and GetBool do the same.
    value = 0.0f;
    float read = 0.0f;
    const int status = AskFirst(*this, [&](AnimatorControllerPlayable& p) { return p.GetFloat(id, read); });
    if (status == kParameterOk)
        value = read;
    return status;
}

int Animator::GetInteger(uint32_t id, int32_t& value)
{
    value = 0;
    int32_t read = 0;
    const int status = AskFirst(*this, [&](AnimatorControllerPlayable& p) { return p.GetInteger(id, read); });
    if (status == kParameterOk)
        value = read;
    return status;
}

int Animator::GetBool(uint32_t id, bool& value)
{
    value = false;
    bool read = false;
    const int status = AskFirst(*this, [&](AnimatorControllerPlayable& p) { return p.GetBool(id, read); });
    if (status == kParameterOk)
        value = read;
    return status;
}

int Animator::IsParameterControlledByCurve(uint32_t id)
{
    return AskFirst(*this, [&](AnimatorControllerPlayable& p) { return p.IsParameterControlledByCurve(id); });
}

void Animator::GetParameters(dynamic_array<AnimatorControllerParameterRecord>& out)
{
    out.clear();
    // The status is discarded; without a playable the list simply stays empty.
    AskFirst(*this, [&](AnimatorControllerPlayable& p) {
        p.GetParameters(out);
        return int(kParameterOk);
    });
}

int Animator::GetParameterCount()
{
    int count = 0;
    AskFirst(*this, [&](AnimatorControllerPlayable& p) {
        count = p.GetParameterCount();
        return int(kParameterOk);
    });
    return count;
}
