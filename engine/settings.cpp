/*
 * Keeps settings as a map from key to text, seeded with defaults, and lays a parsed file over
 * them. fromFile passes the bytes from readTextFile to fromText, which starts from a default-built
 * object and changes only keys already in it. Problems are gathered over the whole text and thrown
 * together, so a caller gets a complete object or one exception.
 */
#include "engine/settings.h"

#include "engine/text_file.h"

#include <sstream>
#include <stdexcept>

namespace engine {

namespace {
std::string trim(std::string_view s) {
    // The \r matters for files with CRLF line ends, since getline splits at \n alone.
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}
}  // namespace

Settings::Settings() {
    // A new setting needs an entry here, or fromText refuses its key as unknown.
    values_ = {
        {"store_url", "https://games.example.com/escape-room"},
        {"privacy_url", "https://games.example.com/privacy"},
        {"other_games_url", "https://games.example.com/"},
        {"ad_app_id", "house-app-0001"},
        {"ad_banner_unit", "house-banner-top"},
    };
}

const std::string& Settings::get(std::string_view key) const {
    // Static, so that the reference returned for an unknown key outlives the call.
    static const std::string none;
    auto it = values_.find(key);
    return it == values_.end() ? none : it->second;
}

void Settings::set(const std::string& key, std::string value) { values_[key] = std::move(value); }

Settings Settings::fromText(std::string_view text, const std::string& sourceName) {
    Settings s;
    // A byte order mark is no part of the first key.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::istringstream in{std::string(text)};
    std::string line, problems;
    int number = 0;
    // The first problems are said, the rest only counted.
    std::size_t said = 0;
    std::uint64_t more = 0;
    auto problem = [&](const std::string& message) {
        // With 103 problems, 100 are written out and `more` ends at 3.
        if (said++ >= kMaxProblemsSaid) ++more;
        else problems += (problems.empty() ? "" : "\n") + sourceName + ":" + std::to_string(number) + ": " + message;
    };
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        // The first `=` splits the line, so a value such as an address with `?a=1` keeps its own.
        std::size_t eq = t.find('=');
        if (eq == std::string::npos) {
            problem("expected `key = value`, got \"" + t + "\"");
            continue;
        }
        std::string key = trim(std::string_view(t).substr(0, eq));
        std::string value = trim(std::string_view(t).substr(eq + 1));
        if (!s.values_.contains(key)) {
            std::string known;
            for (auto& [k, v] : s.values_) known += (known.empty() ? "" : ", ") + k;
            problem("unknown setting \"" + key + "\" (known: " + known + ")");
            continue;
        }
        // The last of several lines for one key wins, and an empty value replaces the default.
        s.values_[key] = value;
    }
    if (more > 0) problems += "\n" + moreProblemsLine(more);
    if (!problems.empty()) throw std::runtime_error(problems);
    return s;
}

Settings Settings::fromFile(const std::string& path) {
    return fromText(readTextFile(path, kMaxSmallFileBytes, "settings file"), path);
}

}  // namespace engine
