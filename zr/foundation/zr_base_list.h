#pragma once
// ZrBaseList<T>: ordered list of owned items, without record behaviour (the
// text reader's node stack is one). ZrList<T> in zr_list.h adds the record.
//
// Ownership: append() hands the item to the list; clear() and destruction
// delete every item through its virtual destructor; takeLast() hands the last
// item back; forget() drops the items without deleting them (for a list that
// only borrowed them, such as the keys a hash lends). T derives from ZrBase.
//
// Storage: items[first..last] are live, count = last - first + 1, first is 0.
// A full array grows to 2 x capacity + 1 slots (1, 3, 7, 15, ...) and never
// shrinks. Indexes are 0-based.
//
// Header-only, so that the record base below the record containers can use it.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <utility>

template <class T>
class ZrBaseList {
public:
    // Negative, 0 or positive as a sorts before, with or after b.
    using Compare = int (*)(const T *a, const T *b);

    ZrBaseList() = default;
    ZrBaseList(const ZrBaseList &) = delete;
    ZrBaseList &operator=(const ZrBaseList &) = delete;
    virtual ~ZrBaseList()
    {
        clear();
        delete[] items_;
    }

    int32_t count() const { return last_ - first_ + 1; }
    int32_t capacity() const { return capacity_; }

    // Null when the index is outside the list.
    T *get(int32_t index) const
    {
        if (index < 0 || int64_t(first_) + index > last_)
            return nullptr;
        return items_[first_ + index];
    }

    // The list owns the item from here on.
    void append(T *item)
    {
        if (last_ + 1 >= capacity_) {
            const int64_t grown = std::min<int64_t>(2 * int64_t(capacity_) + 1, INT32_MAX);
            if (grown <= capacity_)
                throw std::bad_alloc();
            T **fresh = new T *[size_t(grown)]();
            for (int32_t i = first_; i <= last_; ++i)
                fresh[i] = items_[i];
            delete[] items_;
            items_ = fresh;
            capacity_ = int32_t(grown);
        }
        items_[++last_] = item;
    }

    // The caller owns the returned item; null when the list is empty.
    T *takeLast()
    {
        if (count() < 1 || capacity_ < 1)
            return nullptr;
        T *item = items_[last_];
        items_[last_--] = nullptr;
        return item;
    }

    // Deletes every item; the array and its capacity stay.
    void clear()
    {
        for (int32_t i = first_; i <= last_; ++i) {
            delete items_[i];
            items_[i] = nullptr;
        }
        forget();
    }

    // Empties the list without deleting the items (their owner is elsewhere).
    void forget()
    {
        last_ = -1;
        first_ = 0;
    }

protected:
    // Sorts items[lo..hi] in place: middle element as pivot, hole-moving
    // partition; not stable. Recurses into the smaller side only, so the
    // stack stays logarithmic whatever the order of the input.
    void quickSort(int32_t lo, int32_t hi, Compare compare)
    {
        while (lo < hi) {
            const int32_t middle = lo + (hi - lo) / 2;
            std::swap(items_[lo], items_[middle]);
            T *pivot = items_[lo];
            int32_t i = lo;
            int32_t j = hi;
            while (i < j) {
                while (j > i && compare(items_[j], pivot) >= 0)
                    --j;
                if (i != j) {
                    items_[i++] = items_[j];
                    while (i < j && compare(items_[i], pivot) <= 0)
                        ++i;
                    if (i != j)
                        items_[j--] = items_[i];
                }
            }
            items_[i] = pivot;
            if (i - lo < hi - i) {
                quickSort(lo, i - 1, compare);
                lo = i + 1;
            } else {
                quickSort(i + 1, hi, compare);
                hi = i - 1;
            }
        }
    }

    T **items_ = nullptr; // owned, with the items it points to
    int32_t capacity_ = 0;
    int32_t last_ = -1;
    int32_t first_ = 0;
};

