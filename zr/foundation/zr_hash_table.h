#pragma once
// ZrHashTable<V, kOwnsValues>: the open-addressing table under every text-keyed
// hash of the farm library (ZrBaseHash, ZrSimpleHash and the records built on
// them). Use it through those.
//
// Contract:
// - Two parallel slot arrays: owned ZrString keys and values V. A slot is empty
//   (null key), deleted (its key is the table's own marker) or occupied. A new
//   table has 17 empty slots; count() is the number of occupied slots.
// - Ownership: insert() and store() take the key object (and, when
//   kOwnsValues, the value object, which derives from ZrBase) on success; on
//   failure the caller keeps them. Replacing an entry under an equal key,
//   remove() and destruction delete the key and the owned value.
// - Keys are equal when they have the same length and the same bytes, zeros
//   included.
// - Hash h: the sum of c[i] * 7^i over the key's bytes taken as signed 8-bit
//   numbers, wrapping in 32 bits, used unsigned ("" hashes to 0).
// - Probe sequence: slot h mod capacity, then (h + (4 << ((j - 1) mod 32))) mod
//   capacity for j = 1, 2, ... (the sum wraps at 32 bits); at most capacity / 2
//   slots are examined. Those offsets reach at most 31 distinct slots, so 32
//   keys with one hash value ("ha" and "ab" both hash to 783) never all fit on
//   their probe sequences, whatever the capacity.
// - insert(): the first empty or deleted slot of the sequence takes the entry
//   unless the key is already stored, in which case that entry is replaced.
//   False when the capacity is below 2 or the sequence has no free slot.
// - rehash(): new capacity 4 x capacity + 1 + rand() mod 100, computed in 64
//   bits and capped at INT32_MAX; every entry is re-inserted in old slot order.
//   A capacity at which some entry does not fit is given up for a larger one,
//   at most kMaxGrowthAttempts times; the last attempt places what does not fit
//   with the linear fallback. Entry objects are never copied or deleted by it.
// - store(): insert(); when that fails, rehash and retry, at most
//   kMaxStoreRehashes times, then the linear fallback. False only when every
//   slot is taken at the largest capacity.
// - Neither grows the table for a key whose probe sequence is already at its
//   longest and holds only keys of its own hash value (no capacity can help);
//   such a key takes the linear fallback at once.
// - Linear fallback: walk from (a second hash of the key) mod capacity to the
//   next empty or deleted slot. Once anything was placed so, lookups that miss
//   on the probe sequence walk the same way up to the first empty slot. Slots
//   never become empty again except by a rehash, so the walk finds them.
// - remove(): deletes the entry and marks its slot deleted; probe sequences
//   and walks pass over deleted slots, insertion reuses them.
// - Iteration: keyAt() and valueAt() by slot index, 0 to capacity() - 1.
// - Not thread-safe; copying is the business of the classes built on it.
//
// Header-only, so that the record base and the records both can use it.

#include "foundation/zr_base_list.h"
#include "foundation/zr_string.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

template <class V, bool kOwnsValues>
class ZrHashTable {
public:
    static constexpr int32_t kInitialCapacity = 17;
    static constexpr int64_t kMaxCapacity = INT32_MAX;
    // Capacities one rehash tries before it falls back to the linear walk.
    static constexpr int kMaxGrowthAttempts = 3;
    // Rehashes store() tries before it falls back to the linear walk.
    static constexpr int kMaxStoreRehashes = 2;
    // Probes past the 33rd only revisit slots already examined.
    static constexpr int32_t kMaxDistinctProbes = 33;

    ZrHashTable() { allocate(kInitialCapacity); }
    ZrHashTable(const ZrHashTable &) = delete;
    ZrHashTable &operator=(const ZrHashTable &) = delete;
    virtual ~ZrHashTable()
    {
        destroyEntries();
        freeArrays();
    }

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    // True once some entry had to be placed off its probe sequence.
    bool usesLinearFallback() const { return linear_; }

    static uint32_t hashOf(const ZrString &key)
    {
        uint32_t h = 0;
        uint32_t weight = 1;
        const char *bytes = key.c_str();
        for (int32_t i = 0; i < key.length(); ++i) {
            h += uint32_t(int32_t(static_cast<signed char>(bytes[i]))) * weight;
            weight *= 7u;
        }
        return h;
    }

    // The slot holding an equal key, or -1.
    int32_t slotOf(const ZrString &key) const
    {
        if (count_ < 1 || capacity_ < 2)
            return -1;
        const uint32_t h = hashOf(key);
        const int32_t limit = probeLimit();
        for (int32_t j = 0; j < limit; ++j) {
            const int32_t slot = probeSlot(h, j);
            const ZrString *stored = keys_[slot];
            if (!stored)
                break;
            if (stored != &deleted_ && sameKey(*stored, key))
                return slot;
        }
        return linear_ ? walkFind(key) : -1;
    }

    bool contains(const ZrString &key) const { return slotOf(key) >= 0; }

    bool insert(V value, ZrString *key)
    {
        if (!key || capacity_ < 2)
            return false;
        const uint32_t h = hashOf(*key);
        const int32_t limit = probeLimit();
        int32_t freeSlot = -1;
        for (int32_t j = 0; j < limit; ++j) {
            const int32_t slot = probeSlot(h, j);
            const ZrString *stored = keys_[slot];
            if (!stored || stored == &deleted_) {
                if (freeSlot < 0)
                    freeSlot = slot;
                if (!stored)
                    break; // the key cannot sit further along
                continue;   // a deleted slot: the key may still follow
            }
            if (sameKey(*stored, *key)) {
                replace(slot, value, key);
                return true;
            }
        }
        if (linear_) {
            const int32_t slot = walkFind(*key);
            if (slot >= 0) {
                replace(slot, value, key);
                return true;
            }
        }
        if (freeSlot < 0)
            return false;
        place(freeSlot, value, key);
        return true;
    }

    void rehash() { grow(); }

    bool store(V value, ZrString *key)
    {
        if (!key || capacity_ < 2)
            return false;
        for (int round = 0;; ++round) {
            if (insert(value, key))
                return true;
            if (linear_ || round == kMaxStoreRehashes || onlyTwinsAhead(*key) || !grow())
                break;
        }
        // Too many keys share hash values for their probe sequences; keep the
        // table at most half full so that the walks stay short.
        if (2 * (int64_t(count_) + 1) > capacity_)
            grow();
        return placeByWalk(value, key);
    }

    // store() under a new copy of the key; on failure the copy is deleted and
    // the caller keeps the value.
    bool set(V value, const ZrString &key)
    {
        auto *copy = new ZrString(key);
        if (store(value, copy))
            return true;
        delete copy;
        return false;
    }

    // Deletes the entry's key and owned value and marks the slot deleted.
    bool remove(const ZrString &key)
    {
        const int32_t slot = slotOf(key);
        if (slot < 0)
            return false;
        delete keys_[slot];
        if constexpr (kOwnsValues)
            delete values_[slot];
        keys_[slot] = &deleted_;
        values_[slot] = V();
        --count_;
        return true;
    }

    // Null for an empty or deleted slot and outside the table.
    const ZrString *keyAt(int32_t slot) const { return occupied(slot) ? keys_[slot] : nullptr; }
    V valueAt(int32_t slot) const { return occupied(slot) ? values_[slot] : V(); }

    // Clears the list (deleting its items), then appends this table's own key
    // objects in slot order. The list only borrows them: empty it with
    // forget() before it is destroyed or cleared.
    void keys(ZrBaseList<ZrString> &list)
    {
        list.clear();
        for (int32_t slot = 0; slot < capacity_; ++slot) {
            if (occupied(slot))
                list.append(keys_[slot]);
        }
    }

protected:
    // Deep copy: this table's entries are deleted; entries, deleted slots and
    // the capacity of the other table are copied slot for slot.
    void copyFrom(const ZrHashTable &other)
    {
        if (&other == this)
            return;
        destroyEntries();
        freeArrays();
        allocate(other.capacity_);
        for (int32_t slot = 0; slot < capacity_; ++slot) {
            const ZrString *key = other.keys_[slot];
            if (!key)
                continue;
            if (key == &other.deleted_) {
                // Kept deleted, not emptied: an empty slot would end the
                // probe sequences and walks that pass over it.
                keys_[slot] = &deleted_;
                continue;
            }
            if constexpr (kOwnsValues) {
                using T = std::remove_pointer_t<V>;
                if (const T *value = other.values_[slot]) {
                    T *copy = new T;
                    *copy = *value;
                    values_[slot] = copy;
                }
            } else {
                values_[slot] = other.values_[slot];
            }
            keys_[slot] = new ZrString(*key);
            ++count_;
        }
        linear_ = other.linear_;
    }

private:
    static bool sameKey(const ZrString &a, const ZrString &b)
    {
        return a.length() == b.length()
            && (a.length() == 0 || std::memcmp(a.c_str(), b.c_str(), size_t(a.length())) == 0);
    }

    // FNV-1a: independent of the probe hash, so keys that share h spread out.
    static uint32_t walkHashOf(const ZrString &key)
    {
        uint32_t h = 2166136261u;
        const char *bytes = key.c_str();
        for (int32_t i = 0; i < key.length(); ++i) {
            h ^= uint8_t(bytes[i]);
            h *= 16777619u;
        }
        return h;
    }

    bool occupied(int32_t slot) const
    {
        return slot >= 0 && slot < capacity_ && keys_[slot] && keys_[slot] != &deleted_;
    }

    int32_t probeLimit() const { return std::min(capacity_ / 2, kMaxDistinctProbes); }

    int32_t probeSlot(uint32_t h, int32_t j) const
    {
        const uint32_t offset = j == 0 ? 0u : 4u << ((j - 1) % 32);
        return int32_t((h + offset) % uint32_t(capacity_));
    }

    // Whether the key's probe sequence is as long as it gets and every slot
    // on it holds a key of the same hash value: no capacity can help then.
    bool onlyTwinsAhead(const ZrString &key) const
    {
        if (probeLimit() < kMaxDistinctProbes)
            return false;
        const uint32_t h = hashOf(key);
        for (int32_t j = 0; j < kMaxDistinctProbes; ++j) {
            const ZrString *stored = keys_[probeSlot(h, j)];
            if (!stored || stored == &deleted_ || hashOf(*stored) != h)
                return false;
        }
        return true;
    }

    int32_t walkFind(const ZrString &key) const
    {
        const uint32_t start = walkHashOf(key) % uint32_t(capacity_);
        for (int64_t i = 0; i < capacity_; ++i) {
            const int32_t slot = int32_t((start + i) % uint32_t(capacity_));
            const ZrString *stored = keys_[slot];
            if (!stored)
                return -1;
            if (stored != &deleted_ && sameKey(*stored, key))
                return slot;
        }
        return -1;
    }

    // REQUIRES: the key is not stored.
    bool placeByWalk(V value, ZrString *key)
    {
        const uint32_t start = walkHashOf(*key) % uint32_t(capacity_);
        for (int64_t i = 0; i < capacity_; ++i) {
            const int32_t slot = int32_t((start + i) % uint32_t(capacity_));
            if (!keys_[slot] || keys_[slot] == &deleted_) {
                place(slot, value, key);
                linear_ = true;
                return true;
            }
        }
        return false;
    }

    void place(int32_t slot, V value, ZrString *key)
    {
        keys_[slot] = key;
        values_[slot] = value;
        ++count_;
    }

    void replace(int32_t slot, V value, ZrString *key)
    {
        if constexpr (kOwnsValues) {
            if (values_[slot] != value)
                delete values_[slot];
        }
        values_[slot] = value;
        if (keys_[slot] != key)
            delete keys_[slot];
        keys_[slot] = key;
    }

    // True when the table moved to a larger capacity.
    bool grow()
    {
        ZrString **oldKeys = keys_;
        V *oldValues = values_;
        const int32_t oldCapacity = capacity_;
        const int32_t oldCount = count_;
        const bool oldLinear = linear_;
        int64_t tried = capacity_;
        for (int attempt = 1;; ++attempt) {
            const int64_t next = std::min<int64_t>(4 * tried + 1 + std::rand() % 100, kMaxCapacity);
            if (next <= tried)
                return false; // already as large as it can be
            // A table that already walks would only grow in vain.
            const bool last = attempt >= kMaxGrowthAttempts || oldLinear || next == kMaxCapacity;
            allocate(int32_t(next));
            bool fitted = true;
            for (int32_t slot = 0; slot < oldCapacity && fitted; ++slot) {
                ZrString *key = oldKeys[slot];
                if (!key || key == &deleted_)
                    continue;
                if (!insert(oldValues[slot], key)
                    && !((last || onlyTwinsAhead(*key)) && placeByWalk(oldValues[slot], key)))
                    fitted = false;
            }
            if (fitted) {
                delete[] oldKeys;
                delete[] oldValues;
                return true;
            }
            // The entries still belong to the old arrays.
            freeArrays();
            keys_ = oldKeys;
            values_ = oldValues;
            capacity_ = oldCapacity;
            count_ = oldCount;
            linear_ = oldLinear;
            tried = next;
        }
    }

    // Fresh empty arrays of the given size; the old ones must be freed or kept
    // elsewhere by the caller.
    void allocate(int32_t size)
    {
        std::unique_ptr<ZrString *[]> keys(new ZrString *[size_t(size)]());
        values_ = new V[size_t(size)]();
        keys_ = keys.release();
        capacity_ = size;
        count_ = 0;
        linear_ = false;
    }

    void freeArrays()
    {
        delete[] keys_;
        delete[] values_;
        keys_ = nullptr;
        values_ = nullptr;
        capacity_ = 0;
    }

    void destroyEntries()
    {
        for (int32_t slot = 0; slot < capacity_; ++slot) {
            if (occupied(slot)) {
                delete keys_[slot];
                if constexpr (kOwnsValues)
                    delete values_[slot];
            }
            keys_[slot] = nullptr;
            values_[slot] = V();
        }
        count_ = 0;
        linear_ = false;
    }

    ZrString **keys_ = nullptr; // owned, with every key it points to but the marker
    ZrString deleted_;          // a key slot pointing here is a deleted slot
    V *values_ = nullptr;       // owned; with kOwnsValues also the objects
    int32_t capacity_ = 0;
    int32_t count_ = 0;
    bool linear_ = false;
};
