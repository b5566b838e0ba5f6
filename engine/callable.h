// A copyable callable of one signature, like std::function but without run-time type
// information: the class descriptions hold one for every field, lookup and check of every
// class (hundreds of lambdas), and std::function names each lambda's type for its
// target_type(), some 180 KB of type names in the web program that nothing reads.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace engine {

template <class Signature>
class Callable;

template <class R, class... Args>
class Callable<R(Args...)> {
public:
    Callable() = default;
    Callable(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Callable>>>
    Callable(F&& f) : ops_(&kOps<std::decay_t<F>>), target_(new std::decay_t<F>(std::forward<F>(f))) {}
    Callable(const Callable& other) : ops_(other.ops_), target_(other.ops_ ? other.ops_->copy(other.target_) : nullptr) {}
    Callable(Callable&& other) noexcept : ops_(std::exchange(other.ops_, nullptr)), target_(std::exchange(other.target_, nullptr)) {}
    Callable& operator=(Callable other) noexcept {
        std::swap(ops_, other.ops_);
        std::swap(target_, other.target_);
        return *this;
    }
    ~Callable() {
        if (ops_) ops_->destroy(target_);
    }

    explicit operator bool() const { return ops_ != nullptr; }
    R operator()(Args... args) const { return ops_->call(target_, std::forward<Args>(args)...); }

private:
    struct Ops {
        R (*call)(const void*, Args&&...);
        void* (*copy)(const void*);
        void (*destroy)(void*);
    };
    template <class F>
    static R callAs(const void* f, Args&&... args) {
        return (*static_cast<const F*>(f))(std::forward<Args>(args)...);
    }
    template <class F>
    static void* copyAs(const void* f) {
        return new F(*static_cast<const F*>(f));
    }
    template <class F>
    static void destroyAs(void* f) {
        delete static_cast<F*>(f);
    }
    template <class F>
    static constexpr Ops kOps{&callAs<F>, &copyAs<F>, &destroyAs<F>};

    const Ops* ops_ = nullptr;
    void* target_ = nullptr;
};

}  // namespace engine
