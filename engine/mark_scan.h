// A pass without branches marks, a chunk at a time, the few of many items worth a closer
// look (boxes a ray may meet, sprites the view may show); this visits the marked ones in
// order, stepping over eight unmarked at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine {

// Calls visit(k) for each k < len with marks[k] set. The marks past len, up to the next
// multiple of eight, are cleared first (the array must hold them).
template <std::size_t N, class Visit>
void forEachMarked(unsigned char (&marks)[N], std::size_t len, Visit&& visit) {
    static_assert(N % 8 == 0);
    for (std::size_t k = len; k % 8; ++k) marks[k] = 0;
    for (std::size_t k = 0; k < len; ++k) {
        if (k % 8 == 0) {
            std::uint64_t eight;
            std::memcpy(&eight, marks + k, 8);
            if (!eight) {
                k += 7;
                continue;
            }
        }
        if (marks[k]) visit(k);
    }
}

}  // namespace engine
