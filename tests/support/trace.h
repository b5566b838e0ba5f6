// The tests' trace recorder: every line the engine traces ("F kind rest", as
// engine::TraceSink receives it) kept in order, with queries by kind and by frame range.
// Also built from the lines the replay runner prints with --trace -.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene.h"

namespace testsupport {

using Lines = std::vector<std::string>;

inline constexpr std::uint64_t kLastFrame = std::numeric_limits<std::uint64_t>::max();

class Trace : public engine::TraceSink {
public:
    // The trace lines of the replay runner's output; the state dumps among them ("{...}")
    // are left out.
    static Trace fromOutput(std::string_view out) {
        Trace t;
        while (!out.empty()) {
            std::size_t end = out.find('\n');
            std::string_view l = out.substr(0, end);
            if (!l.empty() && !l.starts_with("{")) t.lines_.emplace_back(l);
            out = end == std::string_view::npos ? std::string_view() : out.substr(end + 1);
        }
        return t;
    }

    void line(const std::string& text) override { lines_.push_back(text); }

    // Every line, in order.
    const Lines& lines() const { return lines_; }
    // Whole lines of one kind ("sound", "message", ...; every kind when empty) traced in
    // frames from..to.
    Lines lines(std::string_view kind, std::uint64_t from = 0, std::uint64_t to = kLastFrame) const {
        Lines out;
        for (const std::string& l : lines_)
            if (inRange(l, from, to) && (kind.empty() || kindOf(l) == kind)) out.push_back(l);
        return out;
    }
    // Whole lines of any of the kinds, in trace order.
    Lines linesOf(std::initializer_list<std::string_view> kinds) const {
        Lines out;
        for (const std::string& l : lines_)
            if (std::find(kinds.begin(), kinds.end(), kindOf(l)) != kinds.end()) out.push_back(l);
        return out;
    }
    // What follows the kind in the lines of one kind traced in frames from..to:
    // rests("sound", f) gives {"getitem", ...} for the sounds from frame f on.
    Lines rests(std::string_view kind, std::uint64_t from = 0, std::uint64_t to = kLastFrame) const {
        Lines out;
        for (const std::string& l : lines(kind, from, to)) out.emplace_back(restOf(l));
        return out;
    }
    // rests(kind, frame, frame): in(2, "message") gives {"/A OnTouchDown"}.
    Lines in(std::uint64_t frame, std::string_view kind) const { return rests(kind, frame, frame); }
    std::size_t count(std::string_view kind = "", std::uint64_t from = 0, std::uint64_t to = kLastFrame) const {
        return lines(kind, from, to).size();
    }
    bool contains(std::string_view line) const { return indexOf(line) >= 0; }
    // Position of a whole line among all lines, or -1.
    long indexOf(std::string_view line) const {
        auto it = std::find(lines_.begin(), lines_.end(), line);
        return it == lines_.end() ? -1 : static_cast<long>(it - lines_.begin());
    }

    // The frame, kind and rest of one line "F kind rest".
    static std::uint64_t frameOf(std::string_view l) {
        std::uint64_t f = 0;
        for (char c : l.substr(0, l.find(' '))) f = f * 10 + static_cast<std::uint64_t>(c - '0');
        return f;
    }
    static std::string_view kindOf(std::string_view l) {
        std::size_t a = l.find(' ');
        if (a == std::string_view::npos) return {};
        std::size_t b = l.find(' ', a + 1);
        return l.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1);
    }
    static std::string_view restOf(std::string_view l) {
        std::size_t a = l.find(' ');
        std::size_t b = a == std::string_view::npos ? a : l.find(' ', a + 1);
        return b == std::string_view::npos ? std::string_view() : l.substr(b + 1);
    }

private:
    static bool inRange(std::string_view l, std::uint64_t from, std::uint64_t to) {
        if (from == 0 && to == kLastFrame) return true;
        std::uint64_t f = frameOf(l);
        return f >= from && f <= to;
    }

    Lines lines_;
};

}  // namespace testsupport
