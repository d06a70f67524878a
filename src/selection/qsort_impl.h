// The program's index sort as a template: the 16-bit entry sort with its
// comparison functions and the prepared-key sort of the selection both run
// this one algorithm, so both give the same order for the same comparisons
// (equal entries included, the sort not being stable).
#pragma once
#include <cstdint>
#include <utility>

namespace sort_detail {

// Pending ranges. The smaller part is always taken first, so about log2 of
// the count are ever pending; 48 covers any 32-bit count.
enum { QSORT_STACK = 48 };

// A non-recursive quicksort with the middle entry as pivot that leaves
// ranges of at most 6 entries alone, then one straight insertion pass over
// the whole array. cmp(a, b) < 0, 0, > 0 as for the C library's qsort.
// False when the range stack ran out (cannot happen; the list is sorted
// by the insertion pass all the same).
template <typename T, typename Cmp>
bool quicksort(T* list, uint32_t count, Cmp cmp) {
    if (count < 2) return true;
    struct range { uint32_t low, high; };
    range stack[QSORT_STACK];
    int top = 0;
    bool ok = true;
    stack[top++] = {0, count - 1};
    while (top > 0) {
        range r = stack[--top];
        uint32_t lo = r.low, hi = r.high;
        if (hi - lo < 6) continue;  // small ranges are left to the insertion pass
        std::swap(list[lo + (hi - lo) / 2], list[lo]);
        uint32_t i = lo + 1, j = hi;
        while (i <= j) {
            while (i < j && cmp(list[i], list[lo]) < 0) ++i;
            while (i <= j && cmp(list[lo], list[j]) < 0) --j;
            if (i >= j) break;
            std::swap(list[i], list[j]);
            ++i;
            --j;
        }
        std::swap(list[lo], list[j]);
        range left = {lo, j - 1}, right = {j + 1, hi};
        bool left_ok = lo + 1 < j, right_ok = j + 1 < hi;
        range first = left, second = right;
        bool first_ok = left_ok, second_ok = right_ok;
        if (j - lo <= hi - j) {
            first = right, second = left;
            first_ok = right_ok, second_ok = left_ok;
        }
        if (top + int(first_ok) + int(second_ok) > QSORT_STACK) {
            ok = false;
            top = 0;
            break;
        }
        if (first_ok) stack[top++] = first;
        if (second_ok) stack[top++] = second;
    }
    for (uint32_t k = 1; k < count; ++k)
        for (uint32_t m = k; m > 0 && cmp(list[m - 1], list[m]) > 0; --m) std::swap(list[m - 1], list[m]);
    return ok;
}

}  // namespace sort_detail
