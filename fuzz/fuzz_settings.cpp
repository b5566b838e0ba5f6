// Settings files: the bytes as a settings file's text. Bad text throws std::runtime_error
// naming the line; what loads holds exactly the known keys, and a value that passes as a
// web address is one that is safe to open.
#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/services.h"
#include "engine/settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    static const engine::Settings defaults;
    engine::Settings s;
    try {
        s = engine::Settings::fromText(text, "fuzz.txt");
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).find("fuzz.txt:") != 0) fuzz::broken(std::string("message without the file: ") + e.what());
        return 0;
    }
    if (s.values().size() != defaults.values().size()) fuzz::broken("a settings file added or removed a key");
    for (const auto& [key, value] : s.values()) {
        if (!defaults.values().contains(key)) fuzz::broken("unknown key \"" + key + "\" was kept");
        // Every value may reach the URL opener; what passes must be http(s) without
        // anything a shell or a quoted command line would treat specially.
        if (engine::isWebAddress(value)) {
            if (!value.starts_with("http://") && !value.starts_with("https://"))
                fuzz::broken("accepted as a web address without http(s): \"" + value + "\"");
            for (unsigned char c : value)
                if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '`')
                    fuzz::broken("accepted as a web address with byte " + std::to_string(c) + ": \"" + value + "\"");
        }
    }
    return 0;
}
