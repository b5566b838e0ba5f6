/*
 * Checks which addresses count as web addresses, first by asking isWebAddress directly and then
 * through a running scene. In the second test an address goes from the scene's openUrl to the
 * opener set in the Platform, which records it instead of opening it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/services.h"
#include "tests/engine/scene_fixture.h"

using namespace engine;
using enginetest::TestEngine;

TEST(WebAddress, OnlyHttpAndHttpsAddressesWithAHostAreAccepted) {
    struct Case {
        const char* address;
        bool accepted;
    };
    // A host must follow the two slashes directly, so a query, fragment, port or path in its place
    // is refused, while a single letter will do. A space, quote, backtick, newline or tab spoils
    // an otherwise good address.
    const Case cases[] = {
        {"https://games.example.com/escape-room", true},
        {"http://example.com", true},
        {"https://example.com/path?q=1&r=2#top", true},
        {"https://example.com:8443/", true},
        {"http://a", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"ftp://example.com", false},
        {"example.com", false},
        {"//example.com", false},
        {"https:/example.com", false},
        {"", false},
        {"https://", false},
        {"http://", false},
        {"https:///path", false},
        {"https://?q=1", false},
        {"https://#top", false},
        {"https://:8443/", false},
        {"https://exa mple.com", false},
        {" https://example.com", false},
        {"https://example.com/\"onload", false},
        {"https://example.com/'x'", false},
        {"https://example.com/`id`", false},
        {"https://example.com/\nx", false},
        {"https://example.com/\tx", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isWebAddress(c.address), c.accepted) << '"' << c.address << '"';
}

using enginetest::noScripts;

namespace {
class RecordingOpener : public UrlOpener {
public:
    void open(const std::string& address) override { opened.push_back(address); }
    std::vector<std::string> opened;
};
}  // namespace

TEST(WebAddress, OnlyAcceptedAddressesReachThePlatform) {
    // Declared before the engine, which is given a pointer to it, so that it is destroyed after
    // the engine.
    RecordingOpener opener;
    Platform platform;
    platform.urls = &opener;
    TestEngine t(noScripts(), R"({"name": "t", "objects": [{"name": "A"}]})", 1080, 1920, platform);
    t.run();
    t.scene().openUrl("https://example.com/privacy");
    t.scene().openUrl("file:///etc/passwd");
    t.scene().openUrl("https://example.com/a b");
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.com/privacy"}));
    // The refused addresses leave no line in the trace either.
    EXPECT_EQ(t.trace.lines(), (std::vector<std::string>{"1 url https://example.com/privacy"}));
}
