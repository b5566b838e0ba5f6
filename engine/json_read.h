// Reading the JSON files the engine loads (scene file, atlas) without trusting them:
// bounded size and nesting before parsing, every key once per object, and numbers taken
// only when the engine's own types hold them (finite floats, whole numbers in range).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine::jsonread {

// The deepest nesting of arrays and objects a file may have; the game's own files stay
// below 20, and parsing or copying deeper values would risk the stack.
inline constexpr int kMaxDepth = 256;

// The most values (objects, arrays, strings, numbers, true, false, null) a file may hold:
// the bundled room has under 4,000. Counted before parsing, so that what the parsed tree
// takes (tens of bytes a value, whatever the value's size in the text) stays bounded: 40 MB
// of "{}," would otherwise become more than a GB of tree; at the limit it is some 40 MB.
inline constexpr std::size_t kMaxValues = 500000;

// Parses `text` into `out`; returns "" or the problem ("line L, column C: malformed JSON:
// ...", a number out of range, nesting too deep, more than kMaxValues values, a key given
// twice in one object).
template <class J>
std::string parse(const std::string& text, J& out);

// A number that a float holds: finite and within float's range.
template <class J>
bool toFloat(const J& j, float& out) {
    if (!j.is_number()) return false;
    double d = j.template get<double>();
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

// A whole number from lo to hi (a number written with a fraction is not whole).
template <class J, class I>
bool toInt(const J& j, I lo, I hi, I& out) {
    if (!j.is_number_integer()) return false;
    // Compared in the representation the parser kept, never narrowed first.
    if (j.is_number_unsigned()) {
        std::uint64_t u = j.template get<std::uint64_t>();
        if (std::cmp_less(u, lo) || std::cmp_greater(u, hi)) return false;
        out = static_cast<I>(u);
        return true;
    }
    std::int64_t v = j.template get<std::int64_t>();
    if (std::cmp_less(v, lo) || std::cmp_greater(v, hi)) return false;
    out = static_cast<I>(v);
    return true;
}

// "line L, column C" of a byte offset in text.
std::string lineAndColumn(const std::string& text, std::size_t offset);

}  // namespace engine::jsonread
