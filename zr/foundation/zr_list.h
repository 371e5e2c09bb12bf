#pragma once
// ZrBaseList<T>: ordered list of owned items. ZrList<T>: the same list as a
// farm record, so that a whole list travels as one field of another record.
//
// Ownership: append() hands the item to the list; clear() and destruction
// delete every item through its virtual destructor; takeLast() hands the last
// item back; forget() drops the items without deleting them (for a list that
// only borrowed them). T derives from ZrBase.
//
// Storage: items[first..last] are live, count = last - first + 1, first is 0.
// A full array grows to 2 x capacity + 1 slots (1, 3, 7, 15, ...) and never
// shrinks. Indexes are 0-based.
//
// Binary body of a ZrList (no version word when nested):
//   field 1, int32: the count
//   per item, first to last: field 10, the item - a string field (kind 3) for
//   ZrString items, otherwise a nested record (kind 4) with the item's class id.
// Reading: a count below 1 (or a first field other than field 1) reads
// nothing more. Otherwise every further field 10 of the item kind becomes a
// new default item that reads it and is appended - also when that field turns
// out to be malformed; every other field is skipped. Reading appends to what
// the list already holds.
//
// Each named list class supplies typeCode() and typeName().

#include "foundation/zr_base.h"
#include "foundation/zr_string.h"
#include "transport/zr_pack.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <type_traits>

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

template <class T>
class ZrList : public ZrBaseList<T>, public ZrPack {
public:
    static constexpr int32_t kCountTag = 1;
    static constexpr int32_t kItemTag = 10;

    ZrList() = default;
    // Deep copies: the copy owns new items.
    ZrList(const ZrList &other)
        : ZrBaseList<T>()
        , ZrPack(other)
    {
        appendCopies(other);
    }
    ZrList &operator=(const ZrList &other)
    {
        if (&other != this) {
            this->clear();
            appendCopies(other);
        }
        return *this;
    }
    ~ZrList() override = default;

    // Deletes this list's items and takes over the other's, leaving it empty.
    void takeFrom(ZrList &other)
    {
        if (&other == this)
            return;
        this->clear();
        for (int32_t i = 0; i < other.count(); ++i)
            this->append(other.get(i));
        other.forget();
    }

    int32_t typeCode() const override = 0;
    ZrString typeName() const override = 0;

    void packBinary() override
    {
        packInt(kCountTag, this->count());
        for (int32_t i = 0; i < this->count(); ++i) {
            if constexpr (kStringItems)
                packString(kItemTag, *this->get(i));
            else
                packObject(kItemTag, *this->get(i));
        }
    }

    void unpackBinary() override
    {
        int32_t announced = 0;
        unpackInt(kCountTag, announced);
        if (announced < 1)
            return;
        while (nextField()) {
            if (fieldTag() == kItemTag && fieldKind() == kItemKind) {
                T *item = new T;
                this->append(item);
                if constexpr (kStringItems)
                    unpackString(kItemTag, *item);
                else
                    unpackObject(kItemTag, *item);
            }
            skipField();
        }
    }

    // The text encoding of lists is not in place yet: nothing is written and
    // nothing read.
    void writeText() override {}
    int32_t readText() override { return 0; }

private:
    static constexpr bool kStringItems = std::is_same_v<T, ZrString>;
    static constexpr int32_t kItemKind = kStringItems ? KindString : KindObject;

    void appendCopies(const ZrList &other)
    {
        for (int32_t i = 0; i < other.count(); ++i) {
            T *copy = new T;
            *copy = *other.get(i);
            this->append(copy);
        }
    }
};
