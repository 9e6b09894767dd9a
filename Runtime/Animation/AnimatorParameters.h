#pragma once
// Parameter ids of names as scripts give them (UTF-16), and the damper of the damped float set.
#include <cstddef>
#include <cstdint>

// CRC-32 of the name's UTF-8 bytes; an ASCII name hashes the low byte of each unit directly. Null: 0.
uint32_t AnimatorParameterHash(const uint16_t* text, size_t length);
// current + (target − current) × |dt| / (|dt| + dampTime).
float DampTowards(float current, float target, float dampTime, float deltaTime);
