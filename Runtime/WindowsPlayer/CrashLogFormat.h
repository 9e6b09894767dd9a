#pragma once
// A printf subset that allocates nothing and takes no locks, for text written from a crash
// handler: %s, %c, %d, %i, %u, %x, %X and %% with the flags "-" and "0" and a width. Numbers are
// 32-bit, as in the Windows formatter whose output the crash log follows, unless the length "ll"
// makes them 64-bit: the whole addresses and registers of the crash log.

#include <cstdarg>
#include <cstddef>

// Writes at most size - 1 characters and a terminating zero; returns the length written.
size_t CrashLogFormatV(char* out, size_t size, const char* format, va_list arguments);
size_t CrashLogFormat(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
