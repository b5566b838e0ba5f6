/*
 * Reads just the head of an SVG text by hand, without an XML parser, to learn the pixel size and
 * optional viewBox of its root element. readSvgRoot moves one index forward through the prolog,
 * collects the start tag's attributes in a map, and then interprets width, height and viewBox with
 * the small parsers above it. Each failure returns at once with an error text and ok still false.
 * Nothing after the start tag is looked at.
 */
#include "tools/artpack/svg.h"

#include <cctype>
#include <charconv>
#include <map>

namespace artpack {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipSpace(std::string_view t, std::size_t& i) {
    while (i < t.size() && isSpace(t[i])) ++i;
}

// An i equal to t.size() simply gives no match, but a larger one makes substr throw, so callers
// keep i within the text.
bool startsAt(std::string_view t, std::size_t i, std::string_view what) { return t.substr(i, what.size()) == what; }

// A number with an optional "px" and surrounding spaces; false for other units.
bool parseLength(std::string_view v, double& out) {
    std::size_t i = 0;
    skipSpace(v, i);
    const char* first = v.data() + i;
    // from_chars skips no leading blanks, hence the skipSpace before it. For "64px" it stops at
    // the 'p'.
    auto [end, ec] = std::from_chars(first, v.data() + v.size(), out);
    if (ec != std::errc()) return false;
    std::size_t j = end - v.data();
    if (startsAt(v, j, "px")) j += 2;
    skipSpace(v, j);
    // Leftover characters mean another unit: "64px " passes, "64pt" and "50%" do not.
    return j == v.size();
}

bool parseViewBox(std::string_view v, double out[4]) {
    std::size_t i = 0;
    for (int k = 0; k < 4; ++k) {
        while (i < v.size() && (isSpace(v[i]) || (k > 0 && v[i] == ','))) ++i;
        // On failure the earlier entries of out are already written; hasViewBox tells whether they
        // count.
        auto [end, ec] = std::from_chars(v.data() + i, v.data() + v.size(), out[k]);
        if (ec != std::errc()) return false;
        i = end - v.data();
    }
    skipSpace(v, i);
    return i == v.size();
}

}  // namespace

SvgRoot readSvgRoot(std::string_view t) {
    SvgRoot r;
    std::size_t i = 0;
    if (startsAt(t, 0, "\xEF\xBB\xBF")) i = 3;
    // Prolog: declaration, processing instructions, comments, doctype.
    for (;;) {
        skipSpace(t, i);
        std::size_t end;
        if (startsAt(t, i, "<?")) {
            end = t.find("?>", i);
            if (end == std::string_view::npos) break;
            i = end + 2;
        } else if (startsAt(t, i, "<!--")) {
            // Tested before the plain "<!" branch, which would end a comment at its first '>'. An
            // unclosed construct leaves i on it, so the <svg> check below reports the error.
            end = t.find("-->", i + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
        } else if (startsAt(t, i, "<!")) {
            int depth = 0;  // a doctype's internal subset [...] may hold '>'
            for (end = i + 2; end < t.size(); ++end) {
                if (t[end] == '[') ++depth;
                else if (t[end] == ']') --depth;
                else if (t[end] == '>' && depth <= 0) break;
            }
            if (end >= t.size()) break;
            i = end + 1;
        } else {
            break;
        }
    }
    // The character after the name is checked too, so that "<svgfoo" is not taken for the root.
    if (!startsAt(t, i, "<svg") || i + 4 >= t.size() || !(isSpace(t[i + 4]) || t[i + 4] == '>' || t[i + 4] == '/')) {
        r.error = "the root element is not <svg>";
        return r;
    }
    i += 4;
    std::map<std::string, std::string, std::less<>> attrs;
    for (;;) {
        skipSpace(t, i);
        if (i >= t.size()) {
            r.error = "the <svg> start tag is not closed";
            return r;
        }
        if (t[i] == '>' || startsAt(t, i, "/>")) break;
        std::size_t nameStart = i;
        while (i < t.size() && !isSpace(t[i]) && t[i] != '=' && t[i] != '>' && t[i] != '/') ++i;
        std::string name(t.substr(nameStart, i - nameStart));
        skipSpace(t, i);
        if (name.empty() || i >= t.size() || t[i] != '=') {
            r.error = "malformed attribute in the <svg> start tag";
            return r;
        }
        ++i;
        skipSpace(t, i);
        if (i >= t.size() || (t[i] != '"' && t[i] != '\'')) {
            r.error = "attribute " + name + " of <svg> has no quoted value";
            return r;
        }
        char quote = t[i++];
        // Only the matching quote ends a value, so '>' and the other quote may stand inside it.
        // Entities stay undecoded.
        std::size_t close = t.find(quote, i);
        if (close == std::string_view::npos) {
            r.error = "attribute " + name + " of <svg> is not closed";
            return r;
        }
        // emplace keeps the first value if a name occurs twice.
        attrs.emplace(std::move(name), std::string(t.substr(i, close - i)));
        i = close + 1;
    }
    // Each pair points at the field of r that its parsed number goes to.
    for (auto [key, out] : {std::pair{"width", &r.width}, std::pair{"height", &r.height}}) {
        auto it = attrs.find(key);
        if (it == attrs.end()) {
            r.error = std::string("the root <svg> has no ") + key + " attribute";
            return r;
        }
        if (!parseLength(it->second, *out) || *out <= 0) {
            r.error = std::string("the root <svg> ") + key + " \"" + it->second + "\" is not a size in pixels";
            return r;
        }
    }
    if (auto it = attrs.find("viewBox"); it != attrs.end()) {
        if (!parseViewBox(it->second, r.viewBox)) {
            r.error = "the root <svg> viewBox \"" + it->second + "\" is not four numbers";
            return r;
        }
        r.hasViewBox = true;
    }
    r.ok = true;
    return r;
}

}  // namespace artpack
