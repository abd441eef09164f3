#pragma once
// A string hash keyed once per process, for tables filled from outside input: names chosen to collide
// under a fixed hash cannot be chosen against a key nobody knows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

uint64_t KeyedHash(std::string_view text) noexcept;

struct KeyedStringHash
{
    size_t operator()(const std::string& text) const noexcept { return size_t(KeyedHash(text)); }
};
