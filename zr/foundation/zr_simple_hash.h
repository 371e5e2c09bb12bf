#pragma once
// ZrSimpleHash<V>: text-keyed table of plain values held in the table itself
// (ZrIntHash stores int32 numbers in one).
//
// The table owns its keys; values are copied in and nothing is deleted with
// them. See zr_hash_table.h for hashing, probing, growth and the fallback.
//
// Header-only, like the other bare containers.

#include "foundation/zr_hash_table.h"

template <class V>
class ZrSimpleHash : public ZrHashTable<V, false> {
public:
    ZrSimpleHash() = default;
    ~ZrSimpleHash() override = default;

    // The value stored under the key; V() (0) when there is none, so a stored
    // 0 and an absent key look alike: ask contains() to tell them apart.
    V value(const ZrString &key) const
    {
        const int32_t slot = this->slotOf(key);
        return slot < 0 ? V() : this->valueAt(slot);
    }
};
