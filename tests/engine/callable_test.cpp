// The class descriptions' callables: each copy owns a target of its own, a moved-from one
// is empty, and every target made is destroyed once.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/callable.h"

namespace {

struct Counted {
    static inline int alive = 0;
    std::string tag;
    explicit Counted(std::string t) : tag(std::move(t)) { ++alive; }
    Counted(const Counted& o) : tag(o.tag + "'") { ++alive; }
    Counted(Counted&& o) noexcept : tag(std::move(o.tag)) { ++alive; }
    ~Counted() { --alive; }
    std::string operator()(const std::string& s) const { return tag + s; }
};

TEST(Callable, CopiesOwnTheirTargetsAndEveryTargetIsDestroyedOnce) {
    {
        engine::Callable<std::string(const std::string&)> empty;
        EXPECT_FALSE(empty);
        engine::Callable<std::string(const std::string&)> a = Counted("a");
        ASSERT_TRUE(a);
        EXPECT_EQ(a("!"), "a!");
        auto b = a;  // a copy of the target
        EXPECT_EQ(b("!"), "a'!");
        EXPECT_EQ(Counted::alive, 2);
        auto c = std::move(a);  // the same target, moved over
        EXPECT_FALSE(a);
        EXPECT_EQ(c("!"), "a!");
        EXPECT_EQ(Counted::alive, 2);
        b = c;  // b's old target goes
        EXPECT_EQ(b("!"), "a'!");
        EXPECT_EQ(Counted::alive, 2);
        std::vector<engine::Callable<std::string(const std::string&)>> many(40, c);
        EXPECT_EQ(Counted::alive, 42);
        b = nullptr;
        EXPECT_FALSE(b);
        EXPECT_EQ(Counted::alive, 41);
    }
    EXPECT_EQ(Counted::alive, 0);
    // A capturing lambda, arguments by reference passed through.
    int calls = 0;
    engine::Callable<void(int&)> bump = [&calls](int& v) { ++v, ++calls; };
    int v = 1;
    bump(v);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(calls, 1);
}

}  // namespace
