#pragma once
// A string hash keyed once per process, for tables filled from outside input: names chosen to collide
// under a fixed hash cannot be chosen against a key nobody knows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

uint64_t KeyedHash(std::string_view text) noexcept;

// Transparent: a table declared with std::equal_to<> finds a string_view without making a string first.
struct KeyedStringHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return size_t(KeyedHash(text)); }
};

// For numbers from outside input (card ids): an unkeyed hash of an int is the int itself, so ids that are
// multiples of the bucket count would share one chain.
struct KeyedIntHash
{
    size_t operator()(int value) const noexcept
    {
        return size_t(KeyedHash(std::string_view(reinterpret_cast<const char*>(&value), sizeof value)));
    }
};
