// A structure-aware mutator for JSON inputs. Byte mutations of a scene file mostly break
// its syntax and stop at the parser; these edit the parsed tree instead (drop a key or an
// element, give a value another type or an edge number, copy a subtree elsewhere, rename a
// key, duplicate an array element) so that inputs reach the loader's checks and the scripts
// behind them. A quarter of the mutations, and every input that does not parse, still go
// through libFuzzer's own byte mutations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace fuzz::jsonmut {

using J = nlohmann::ordered_json;
using Rng = std::minstd_rand;

// Deeper trees are left to the byte mutations (and the loader's own nesting limit).
inline constexpr int kMaxWalkDepth = 300;

struct Node {
    J* value;
    J* parent;        // null for the root
    std::string key;  // in an object parent
    std::size_t index = 0;  // in an array parent
};

// Every node in pre-order; false when the tree is deeper than kMaxWalkDepth.
inline bool collect(J& j, J* parent, const std::string& key, std::size_t index, int depth, std::vector<Node>& out) {
    if (depth > kMaxWalkDepth) return false;
    out.push_back({&j, parent, key, index});
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!collect(it.value(), &j, it.key(), 0, depth + 1, out)) return false;
    } else if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i)
            if (!collect(j[i], &j, "", i, depth + 1, out)) return false;
    }
    return true;
}

inline std::size_t pick(Rng& rng, std::size_t n) { return n == 0 ? 0 : rng() % n; }

// Values at the edges of what the loader converts to (float, int, uint32, uint64) and of
// its ranges, and every JSON type.
inline J edgeValue(Rng& rng) {
    switch (pick(rng, 30)) {
    case 0: return nullptr;
    case 1: return true;
    case 2: return false;
    case 3: return 0;
    case 4: return -1;
    case 5: return 1;
    case 6: return 0.5;
    case 7: return 31;
    case 8: return 32;
    case 9: return 1e9;
    case 10: return 1e10;
    case 11: return 3.4028234663852886e38;
    case 12: return -3.5e38;
    case 13: return 1e300;
    case 14: return 2147483647;
    case 15: return 2147483648LL;
    case 16: return -2147483649LL;
    case 17: return 4294967296LL;
    case 18: return INT64_MAX;
    case 19: return UINT64_MAX;
    case 20: return 1e-45;
    case 21: return -0.0;
    case 22: return "";
    case 23: return "x";
    case 24: return J::object();
    case 25: return J::array();
    case 26: return J::array({0, 0, 0});
    case 27: return J::array({1, 1});
    case 28: return 100000001;
    default: return 65537;
    }
}

inline std::vector<std::string> strings(const std::vector<Node>& nodes) {
    std::vector<std::string> s;
    for (const Node& n : nodes) {
        if (!n.key.empty()) s.push_back(n.key);
        if (n.value->is_string()) s.push_back(n.value->get<std::string>());
    }
    return s;
}

// One edit of the tree; false when it found nothing to do.
inline bool mutateOnce(J& root, Rng& rng) {
    std::vector<Node> nodes;
    if (!collect(root, nullptr, "", 0, 0, nodes)) return false;
    Node& n = nodes[pick(rng, nodes.size())];
    const Node& other = nodes[pick(rng, nodes.size())];
    // Dropping and retyping values find the most (a lookup the loader does not check, a
    // value of the wrong kind); the other edits build the shapes they need.
    static const int weights[] = {25, 20, 10, 15, 5, 5, 5, 10, 5};
    int roll = static_cast<int>(pick(rng, 100)), op = 0;
    while (roll >= weights[op]) roll -= weights[op++];
    switch (op) {
    case 0:  // drop it
        if (!n.parent) return false;
        if (n.parent->is_object()) n.parent->erase(n.key);
        else n.parent->erase(n.index);
        return true;
    case 1:  // another type, or an edge number
        *n.value = edgeValue(rng);
        return true;
    case 2: {  // a copy of another subtree (taken first, so it may hold this node or lie in it)
        J copy = *other.value;
        *n.value = std::move(copy);
        return true;
    }
    case 3: {  // a string from elsewhere in the document (names, paths, tags, sprites, classes)
        std::vector<std::string> s = strings(nodes);
        if (s.empty()) return false;
        *n.value = s[pick(rng, s.size())];
        return true;
    }
    case 4: {  // a key of an object renamed to another word of the document
        if (!n.parent || !n.parent->is_object()) return false;
        std::vector<std::string> s = strings(nodes);
        if (s.empty()) return false;
        std::string to = s[pick(rng, s.size())];
        if (n.parent->contains(to)) return false;
        J moved = std::move(*n.value);
        J* parent = n.parent;
        std::string from = n.key;
        parent->erase(from);
        (*parent)[to] = std::move(moved);
        return true;
    }
    case 5: {  // an array element twice (two objects of one name, two tags, ...)
        if (!n.value->is_array() || n.value->empty()) return false;
        J copy = (*n.value)[pick(rng, n.value->size())];
        n.value->push_back(std::move(copy));
        return true;
    }
    case 6: {  // a key of another object added here
        if (!n.value->is_object() || !other.parent || !other.parent->is_object()) return false;
        J copy = *other.value;
        (*n.value)[other.key] = std::move(copy);
        return true;
    }
    case 7:  // a number nudged
        if (n.value->is_number_integer()) {
            std::int64_t v = n.value->get<std::int64_t>(), r;
            static const std::int64_t steps[] = {1, -1, 2, -2, 10};
            bool overflow = (rng() % 2) ? __builtin_add_overflow(v, steps[pick(rng, 5)], &r)
                                        : __builtin_sub_overflow(std::int64_t{0}, v, &r);
            if (overflow) return false;
            *n.value = r;
            return true;
        }
        if (n.value->is_number_float()) {
            double v = n.value->get<double>();
            static const double factors[] = {-1, 2, 0.5, 1e10, 1e-10, 0};
            *n.value = v * factors[pick(rng, 6)];
            return true;
        }
        return false;
    default: {  // a string's bytes mutated
        if (!n.value->is_string()) return false;
        std::string s = n.value->get<std::string>();
        if (s.empty()) s = "x";
        std::size_t used = s.size();
        std::size_t max = s.size() + 16;
        s.resize(max);
        std::size_t len = LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(s.data()), used, max);
        s.resize(len);
        // Only valid UTF-8 survives the dump; anything else is the byte mutations' business.
        try {
            J probe = s;
            (void)probe.dump();
        } catch (const J::exception&) {
            return false;
        }
        *n.value = std::move(s);
        return true;
    }
    }
}

inline std::size_t write(const J& j, std::uint8_t* data, std::size_t maxSize) {
    std::string out = j.dump();
    if (out.size() > maxSize) return 0;
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

inline bool parse(const std::uint8_t* data, std::size_t size, J& out) {
    out = J::parse(data, data + size, nullptr, false);
    return !out.is_discarded();
}

inline std::size_t mutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed) {
    Rng rng(seed);
    J j;
    if (pick(rng, 4) == 0 || !parse(data, size, j)) return LLVMFuzzerMutate(data, size, maxSize);
    int edits = 1 + static_cast<int>(pick(rng, 3));
    bool changed = false;
    for (int i = 0; i < edits; ++i) changed = mutateOnce(j, rng) || changed;
    std::size_t written = changed ? write(j, data, maxSize) : 0;
    return written ? written : LLVMFuzzerMutate(data, size, maxSize);
}

// A subtree of one input put in the place of a subtree of the other.
inline std::size_t crossOver(const std::uint8_t* a, std::size_t aSize, const std::uint8_t* b, std::size_t bSize,
                             std::uint8_t* out, std::size_t maxSize, unsigned seed) {
    Rng rng(seed);
    J ja, jb;
    if (!parse(a, aSize, ja) || !parse(b, bSize, jb)) return 0;
    std::vector<Node> na, nb;
    if (!collect(ja, nullptr, "", 0, 0, na) || !collect(jb, nullptr, "", 0, 0, nb)) return 0;
    J copy = *nb[pick(rng, nb.size())].value;
    *na[pick(rng, na.size())].value = std::move(copy);
    return write(ja, out, maxSize);
}

}  // namespace fuzz::jsonmut
