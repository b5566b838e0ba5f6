// The JSON reader counts a file's values before it parses them: exactly the limit is read,
// one more is refused at the value that passes it, whatever kind the values are and however
// they are spaced; keys are no values.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/json_read.h"

namespace {

using engine::jsonread::kMaxValues;

TEST(JsonRead, AFileOfExactlyTheMostValuesIsReadAndOneMoreIsRefused) {
    struct Shape {
        const char* what;
        // The text of n values in all (n >= 3), and where the n-th value begins.
        std::function<std::string(std::size_t n, std::size_t& last)> text;
    };
    // An array of `item` repeated: the array is one value, each item `per` more.
    auto repeated = [](const std::string& open, const std::string& item, const std::string& sep, std::size_t per,
                       const std::string& close) {
        return [=](std::size_t n, std::size_t& last) {
            std::string s = open;
            std::size_t values = 1;
            while (values + per <= n) {
                if (values > 1) s += sep;
                last = s.size() + (per == 2 ? item.find("null") : 0);  // an object's last value
                s += item;
                values += per;
            }
            while (values < n) {  // fill up with numbers
                s += sep;
                last = s.size();
                s += "7";
                ++values;
            }
            return s + close;
        };
    };
    const Shape shapes[] = {
        {"numbers", repeated("[", "-1.5e3", ",", 1, "]")},
        {"strings with escapes", repeated("[", "\"a\\\"b,[{\"", ", ", 1, "]")},
        {"literals, spaced", repeated("[\n", "true", " ,\n\t", 1, "\n]")},
        {"empty objects and arrays", repeated("[", "{}", ",", 1, "]")},
        {"objects with keys", repeated("[", "{\"k\": null}", ",", 2, "]")},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        std::size_t last = 0;
        nlohmann::json j;
        EXPECT_EQ(engine::jsonread::parse(shape.text(kMaxValues, last), j), "");
        const std::string over = shape.text(kMaxValues + 1, last);
        const std::string problem = engine::jsonread::parse(over, j);
        EXPECT_EQ(problem.find(engine::jsonread::lineAndColumn(over, last) + ": more than " + std::to_string(kMaxValues) + " values"), 0u)
            << problem;
    }
}

}  // namespace
