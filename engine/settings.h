// The game's settings: the web addresses it opens and the advertising identifiers.
// A settings file holds one `key = value` per line; `#` starts a comment line. Keys not
// in the file keep their built-in defaults; an unknown key or a line without `=` is an
// error naming the line.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace engine {

class Settings {
public:
    // The built-in defaults.
    Settings();
    // Reads a settings file over the defaults; throws std::runtime_error naming the file
    // and line of every malformed line and unknown key, one a line.
    static Settings fromFile(const std::string& path);
    static Settings fromText(std::string_view text, const std::string& sourceName);

    // The value of a known key ("" for an unknown one).
    const std::string& get(std::string_view key) const;
    void set(const std::string& key, std::string value);
    const std::map<std::string, std::string, std::less<>>& values() const { return values_; }

private:
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace engine
