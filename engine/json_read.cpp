#include "engine/json_read.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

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

// One pass over the text before it is parsed: where nesting first goes past kMaxDepth, and
// the first key given twice in one object, comparing keys as written. A key with an escape
// in it may equal another written differently: then `escapedKey` is set and the caller
// compares decoded keys as it parses.
struct Scan {
    std::size_t tooDeep = std::string::npos;
    std::size_t tooMany = std::string::npos;  // where the value past kMaxValues begins
    std::string duplicate;
    bool escapedKey = false;
};

Scan scan(const std::string& text) {
    Scan out;
    // The keys of each open object, innermost last (an array's level holds none). Objects
    // are small; one with very many keys is looked up through a set.
    struct Level {
        bool object = false;
        std::vector<std::string_view> keys;
        std::unordered_set<std::string_view> many;
    };
    std::vector<Level> levels;
    std::size_t depth = 0;
    const std::size_t n = text.size();
    // Values are counted where they begin: a bracket, a string that is no key, or the first
    // character of a number, true, false or null after what may stand before a value.
    std::size_t values = 0;
    char before = ',';  // the last character outside strings and spaces: the text's start takes a value
    auto counted = [&](std::size_t at) {
        if (++values > kMaxValues) out.tooMany = at;
        return values <= kMaxValues;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        const char prev = before;
        before = c;
        if (c != '"' && c != '[' && c != '{' && (prev == ':' || prev == ',' || prev == '[') &&
            (c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n') && !counted(i))
            return out;
        if (c == '"') {
            const std::size_t start = i + 1;
            bool escaped = false;
            for (++i; i < n && text[i] != '"'; ++i)
                if (text[i] == '\\') {
                    escaped = true;
                    ++i;
                }
            if (i >= n) break;  // unterminated: the parser says where
            std::size_t j = i + 1;
            while (j < n && (text[j] == ' ' || text[j] == '\n' || text[j] == '\r' || text[j] == '\t')) ++j;
            const bool isKey = j < n && text[j] == ':';
            if (!isKey && !counted(start - 1)) return out;
            if (depth == 0 || !levels[depth - 1].object) continue;
            if (!isKey) continue;  // a value, not a key
            if (escaped) {
                out.escapedKey = true;
                continue;
            }
            if (!out.duplicate.empty()) continue;
            const std::string_view key(text.data() + start, i - start);
            Level& level = levels[depth - 1];
            bool seen = false;
            if (level.keys.size() < 32) {
                seen = std::find(level.keys.begin(), level.keys.end(), key) != level.keys.end();
                level.keys.push_back(key);
            } else {
                if (level.many.empty()) level.many.insert(level.keys.begin(), level.keys.end());
                seen = !level.many.insert(key).second;
            }
            if (seen) out.duplicate = std::string(key);
        } else if (c == '[' || c == '{') {
            if (!counted(i)) return out;
            if (++depth > kMaxDepth) {
                out.tooDeep = i;
                return out;
            }
            if (levels.size() < depth) levels.emplace_back();
            Level& level = levels[depth - 1];
            level.object = c == '{';
            level.keys.clear();
            level.many.clear();
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    return out;
}

}  // namespace

template <class J>
std::string parse(const std::string& text, J& out) {
    const Scan found = scan(text);
    if (found.tooDeep != std::string::npos)
        return lineAndColumn(text, found.tooDeep) + ": nested deeper than " + std::to_string(kMaxDepth) + " levels";
    if (found.tooMany != std::string::npos)
        return lineAndColumn(text, found.tooMany) + ": more than " + std::to_string(kMaxValues) +
               " values (objects, arrays, strings, numbers, true, false and null together)";
    // Each object's decoded keys so far, innermost last, for texts whose keys have escapes.
    std::vector<std::set<std::string>> keys;
    std::string duplicate = found.duplicate;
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
        // The plain parser is the faster; the watching one is needed only where the scan
        // could not compare keys as written.
        if (found.escapedKey)
            out = J::parse(text, watch);
        else
            out = J::parse(text);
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
