#pragma once
// ZrBaseHash<T>: text-keyed table of owned items, without record behaviour
// (the text reader keeps a parse node's children and values in such tables).
// ZrHash<T> in zr_hash.h adds the record.
//
// T derives from ZrBase. The table owns its keys and values: insert() and
// store() hand both over on success, set() takes the value and copies the
// key; replacing an entry under an equal key, remove() and destruction delete
// them. See zr_hash_table.h for hashing, probing, growth and the fallback.
//
// Header-only, so that the record base below the record containers can use it.

#include "foundation/zr_hash_table.h"

template <class T>
class ZrBaseHash : public ZrHashTable<T *, true> {
public:
    ZrBaseHash() = default;
    ~ZrBaseHash() override = default;

    // The value stored under the key, or null.
    T *find(const ZrString &key) const
    {
        const int32_t slot = this->slotOf(key);
        return slot < 0 ? nullptr : this->valueAt(slot);
    }
};
