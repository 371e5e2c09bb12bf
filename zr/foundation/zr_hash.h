#pragma once
// ZrHash<T>: the owning text-keyed table of ZrBaseHash<T> (zr_base_hash.h) as
// a farm record, so that a whole table travels as one field of another record.
//
// Binary body (no version word when nested):
//   field 1, int32: the count
//   per occupied slot in slot order (null values left out), until count
//   entries are written: field 10, the key as a string field; field 30, the
//   value - a string field for ZrString values, otherwise a nested record.
// Reading: a count below 1 (or a first field other than field 1) reads
// nothing more. Otherwise the rest of the body is read as pairs of fields:
// a new key reads the first of a pair if it is field 10, a new default value
// reads the second if it is field 30 of the value kind, and the pair is
// stored (an equal key's entry is replaced). So a pair of other fields gives
// an entry under the empty key. Reading adds to what the table holds.
//
// Text form, inside the table's own object block: per occupied slot in slot
// order an element "key" holding the key, then an element "element" holding
// the value (scalar for ZrString values, otherwise a nested object block).
// Reading takes the pairs "key"/"element", "key1"/"element1", ... until a key
// name the node holds neither as a value nor as a child; an absent element
// leaves the value in its default state.
//
// Copies are deep and keep the capacity and the slot of every entry. Each
// named hash class supplies typeCode() and typeName().

#include "foundation/zr_base_hash.h"
#include "foundation/zr_string.h"
#include "transport/zr_pack.h"

#include <cstdint>
#include <type_traits>

template <class T>
class ZrHash : public ZrBaseHash<T>, public ZrPack {
public:
    static constexpr int32_t kCountTag = 1;
    static constexpr int32_t kKeyTag = 10;
    static constexpr int32_t kValueTag = 30;

    ZrHash() = default;
    ZrHash(const ZrHash &other)
        : ZrBaseHash<T>()
        , ZrPack(other)
    {
        this->copyFrom(other);
    }
    ZrHash &operator=(const ZrHash &other)
    {
        this->copyFrom(other); // a no-op for itself
        return *this;
    }
    ~ZrHash() override = default;

    int32_t typeCode() const override = 0;
    ZrString typeName() const override = 0;

    void packBinary() override
    {
        packInt(kCountTag, this->count());
        int32_t written = 0;
        for (int32_t slot = 0; slot < this->capacity() && written < this->count(); ++slot) {
            const ZrString *key = this->keyAt(slot);
            T *value = this->valueAt(slot);
            if (!key || !value)
                continue;
            packString(kKeyTag, *key);
            if constexpr (kStringValues)
                packString(kValueTag, *value);
            else
                packObject(kValueTag, *value);
            ++written;
        }
    }

    void unpackBinary() override
    {
        int32_t announced = 0;
        unpackInt(kCountTag, announced);
        if (announced < 1)
            return;
        unpackKeyedPairs(kKeyTag, [this](ZrString *key) {
            T *value = new T;
            if constexpr (kStringValues)
                unpackString(kValueTag, *value);
            else
                unpackObject(kValueTag, *value);
            if (!this->store(value, key)) {
                delete key;
                delete value;
            }
        });
    }

    void writeText() override
    {
        for (int32_t slot = 0; slot < this->capacity(); ++slot) {
            const ZrString *key = this->keyAt(slot);
            T *value = this->valueAt(slot);
            if (!key || !value)
                continue;
            writeTextString(kKeyName, *key);
            if constexpr (kStringValues)
                writeTextString(kElementName, *value);
            else
                writeTextObject(kElementName, *value);
        }
    }

    int32_t readText() override
    {
        for (int32_t i = 0;; ++i) {
            const ZrString keyName = numberedName(kKeyName, i);
            if (!hasTextValue(keyName) && !hasTextChild(keyName))
                break;
            auto *key = new ZrString;
            readTextString(keyName, *key);
            const ZrString elementName = numberedName(kElementName, i);
            T *value = new T;
            if constexpr (kStringValues)
                readTextString(elementName, *value);
            else
                readTextObject(elementName, *value);
            if (!this->store(value, key)) {
                delete key;
                delete value;
            }
        }
        return 0;
    }

private:
    static constexpr bool kStringValues = std::is_same_v<T, ZrString>;
    static constexpr const char *kKeyName = "key";
    static constexpr const char *kElementName = "element";
};
