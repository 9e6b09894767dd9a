/*
 * Formats printf-style text into a caller's fixed buffer without allocating memory or calling the
 * C library's formatter. CrashLogFormatV walks the format once and sends all output through a
 * Sink, with converted arguments padded by PutPadded on the way. Text that does not fit is dropped
 * while parsing goes on, so the returned length counts only the characters stored.
 */
#include "WindowsPlayer/CrashLogFormat.h"

#include <cstdint>

namespace
{
struct Sink
{
    char* out;
    size_t size;
    size_t length;
    // Keeps one byte free for the terminator: with size 4, three characters are stored.
    void Put(char c)
    {
        if (length + 1 < size)
            out[length++] = c;
    }
};

// The width is a minimum, so longer text is written whole. Padding on the right is spaces whatever
// pad says, since zeros there would change a number.
void PutPadded(Sink& sink, const char* text, size_t length, int width, bool left, char pad)
{
    const int padding = width > static_cast<int>(length) ? width - static_cast<int>(length) : 0;
    if (!left)
        for (int i = 0; i < padding; ++i)
            sink.Put(pad);
    for (size_t i = 0; i < length; ++i)
        sink.Put(text[i]);
    if (left)
        for (int i = 0; i < padding; ++i)
            sink.Put(' ');
}
} // namespace

size_t CrashLogFormatV(char* out, size_t size, const char* format, va_list arguments)
{
    Sink sink = {out, size, 0};
    // Without room for even the terminator, out is left untouched.
    if (size == 0)
        return 0;
    for (const char* p = format; *p != 0; ++p)
    {
        if (*p != '%')
        {
            sink.Put(*p);
            continue;
        }
        ++p;
        bool left = false;
        char pad = ' ';
        for (; *p == '-' || *p == '0'; ++p)
        {
            if (*p == '-')
                left = true;
            else
                pad = '0';
        }
        int width = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            width = width * 10 + (*p - '0');
        // Left alignment wins over zero padding in either order of the flags.
        if (left)
            pad = ' ';
        // "ll" takes a 64-bit number: the crash log's addresses and registers.
        bool wide = false;
        if (p[0] == 'l' && p[1] == 'l')
        {
            wide = true;
            p += 2;
        }
        // A 64-bit value has at most 20 decimal digits; text below adds room for a sign.
        char digits[24];
        size_t count = 0;
        switch (*p)
        {
            case 0:
                // The format ended inside a conversion: stepping back lets the loop's increment
                // land on the terminator, not past it.
                --p;
                break;
            case '%':
                sink.Put('%');
                break;
            case 'c':
            {
                const char c = static_cast<char>(va_arg(arguments, int));
                PutPadded(sink, &c, 1, width, left, ' ');
                break;
            }
            case 's':
            {
                const char* text = va_arg(arguments, const char*);
                if (text == nullptr)
                    text = "(null)";
                size_t length = 0;
                while (text[length] != 0)
                    ++length;
                PutPadded(sink, text, length, width, left, ' ');
                break;
            }
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
            {
                const bool isSigned = *p == 'd' || *p == 'i';
                const unsigned base = (*p == 'x' || *p == 'X') ? 16 : 10;
                const char* alphabet = *p == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
                uint64_t value = wide ? va_arg(arguments, uint64_t) : va_arg(arguments, uint32_t);
                bool negative = false;
                if (isSigned && (wide ? static_cast<int64_t>(value) < 0 : static_cast<int32_t>(static_cast<uint32_t>(value)) < 0))
                {
                    negative = true;
                    // Negating as unsigned also works for the lowest value: -2147483648 becomes
                    // 2147483648.
                    value = wide ? 0u - value : static_cast<uint32_t>(0u - static_cast<uint32_t>(value));
                }
                do
                {
                    digits[count++] = alphabet[value % base];
                    value /= base;
                } while (value != 0);
                char text[26];
                size_t length = 0;
                if (negative && pad == '0')
                {
                    // The sign goes before the zeros and uses one column: -42 with "%05d" gives
                    // "-0042".
                    sink.Put('-');
                    if (width > 0)
                        --width;
                }
                else if (negative)
                    text[length++] = '-';
                // The digits were produced lowest first, so they are copied in reverse.
                while (count > 0)
                    text[length++] = digits[--count];
                PutPadded(sink, text, length, width, left, pad);
                break;
            }
            default:
                // An unknown conversion is echoed and consumes no argument.
                sink.Put('%');
                sink.Put(*p);
                break;
        }
    }
    // In bounds, because Put stops length at size - 1.
    out[sink.length] = 0;
    return sink.length;
}

size_t CrashLogFormat(char* out, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const size_t length = CrashLogFormatV(out, size, format, arguments);
    va_end(arguments);
    return length;
}
