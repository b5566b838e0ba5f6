#include "engine/json_read.h"

#include <set>

namespace engine::jsonread {

std::string lineAndColumn(const std::string& text, std::size_t offset) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

namespace {

// The offset where nesting first goes past kMaxDepth, or npos.
std::size_t tooDeep(const std::string& text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string::npos;
}

}  // namespace

template <class J>
std::string parse(const std::string& text, J& out) {
    if (std::size_t at = tooDeep(text); at != std::string::npos)
        return lineAndColumn(text, at) + ": nested deeper than " + std::to_string(kMaxDepth) + " levels";
    // Each object's keys so far, innermost last: a key given twice would silently keep the last.
    std::vector<std::set<std::string>> keys;
    std::string duplicate;
    auto watch = [&](int, nlohmann::detail::parse_event_t event, J& value) {
        using E = nlohmann::detail::parse_event_t;
        if (event == E::object_start) {
            keys.emplace_back();
        } else if (event == E::object_end) {
            if (!keys.empty()) keys.pop_back();
        } else if (event == E::key && !keys.empty()) {
            const std::string& k = value.template get_ref<const std::string&>();
            if (!keys.back().insert(k).second && duplicate.empty()) duplicate = k;
        }
        return true;
    };
    try {
        out = J::parse(text, watch);
    } catch (const nlohmann::detail::parse_error& e) {
        // The parser's byte is one past the offending character.
        std::size_t at = e.byte > 0 ? e.byte - 1 : 0;
        std::string what = e.what();
        std::size_t cut = what.find("syntax error");
        return lineAndColumn(text, at) + ": malformed JSON: " + (cut == std::string::npos ? what : what.substr(cut));
    } catch (const nlohmann::detail::exception& e) {
        // A number past what a double holds, and the like.
        std::string what = e.what();
        std::size_t cut = what.find("] ");
        return "malformed JSON: " + (cut == std::string::npos ? what : what.substr(cut + 2));
    }
    if (!duplicate.empty()) return "the key \"" + duplicate + "\" is given twice in one object";
    return "";
}

template std::string parse<nlohmann::json>(const std::string&, nlohmann::json&);
template std::string parse<nlohmann::ordered_json>(const std::string&, nlohmann::ordered_json&);

}  // namespace engine::jsonread
