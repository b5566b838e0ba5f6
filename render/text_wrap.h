// How a UI text is laid out in its rectangle: a greedy word wrap at spaces within the
// rectangle's width, the lines 1.15 font heights apart. The renderer draws by it; the tests
// that a text fits its rectangle measure by it.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace render {

// Line height over the font's height (ascent to descent) at the size drawn.
inline constexpr float kLineSpacing = 1.15f;

// The lines of `str` as ranges [from, to); `width(from, to)` measures a range in the units
// of `maxWidth`. A word wider than the line stands on a line of its own.
template <class Width>
void wrapLines(std::string_view str, float maxWidth, Width width, std::vector<std::pair<std::size_t, std::size_t>>& lines) {
    lines.clear();
    std::size_t lineStart = std::string_view::npos, lineEnd = 0, i = 0;
    while (i < str.size()) {
        while (i < str.size() && str[i] == ' ') ++i;
        if (i >= str.size()) break;
        std::size_t wordEnd = str.find(' ', i);
        if (wordEnd == std::string_view::npos) wordEnd = str.size();
        if (lineStart == std::string_view::npos) {
            lineStart = i;
        } else if (width(lineStart, wordEnd) > maxWidth) {
            lines.emplace_back(lineStart, lineEnd);
            lineStart = i;
        }
        lineEnd = wordEnd;
        i = wordEnd;
    }
    if (lineStart != std::string_view::npos) lines.emplace_back(lineStart, lineEnd);
}

}  // namespace render
