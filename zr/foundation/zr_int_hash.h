#pragma once
// ZrDataHash<V>: text keys to int32 values held in the table (ZrSimpleHash),
// as a record. ZrIntHash: the named one (class id 176, type word "int_hash").
//
// Binary body (no version word when nested):
//   field 1, int32: the count
//   per occupied slot in slot order, until count entries are written:
//   field 10, the key as a string field; field 30, the value as an int32.
// Reading: a count below 1 (or a first field other than field 1) reads
// nothing more. Otherwise the rest is read as pairs of fields: a new key reads
// the first of a pair if it is field 10, the value (0 otherwise) the second if
// it is field 30 of kind int32, and the pair is stored, replacing an equal
// key's entry. Reading adds to what the table holds.
//
// Text form: per entry in slot order, an element "key" with the key, then an
// element "element" with the value in decimal. Reading takes "key"/"element",
// "key1"/"element1", ... until a key name the node holds neither as a value
// nor as a child; an absent element gives the value 0.

#include "foundation/zr_simple_hash.h"
#include "foundation/zr_string.h"
#include "transport/zr_pack.h"

#include <cstdint>
#include <type_traits>

template <class V>
class ZrDataHash : public ZrSimpleHash<V>, public ZrPack {
    static_assert(std::is_same_v<V, int32_t>, "the encodings carry int32 values only");

public:
    static constexpr int32_t kCountTag = 1;
    static constexpr int32_t kKeyTag = 10;
    static constexpr int32_t kValueTag = 30;

    ZrDataHash() = default;
    ~ZrDataHash() override = default;

    int32_t typeCode() const override = 0;
    ZrString typeName() const override = 0;

    void packBinary() override
    {
        packInt(kCountTag, this->count());
        int32_t written = 0;
        for (int32_t slot = 0; slot < this->capacity() && written < this->count(); ++slot) {
            if (const ZrString *key = this->keyAt(slot)) {
                packString(kKeyTag, *key);
                packInt(kValueTag, this->valueAt(slot));
                ++written;
            }
        }
    }

    void unpackBinary() override
    {
        int32_t announced = 0;
        unpackInt(kCountTag, announced);
        if (announced < 1)
            return;
        unpackKeyedPairs(kKeyTag, [this](ZrString *key) {
            V value = 0;
            unpackInt(kValueTag, value);
            if (!this->store(value, key))
                delete key;
        });
    }

    void writeText() override
    {
        for (int32_t slot = 0; slot < this->capacity(); ++slot) {
            if (const ZrString *key = this->keyAt(slot)) {
                writeTextString(kKeyName, *key);
                writeTextInt(kElementName, this->valueAt(slot));
            }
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
            V value = 0;
            readTextInt(numberedName(kElementName, i), value);
            if (!this->store(value, key))
                delete key;
        }
        return 0;
    }

private:
    static constexpr const char *kKeyName = "key";
    static constexpr const char *kElementName = "element";
};

class ZrIntHash : public ZrDataHash<int32_t> {
public:
    static constexpr int32_t kTypeCode = 176;

    int32_t typeCode() const override { return kTypeCode; }
    ZrString typeName() const override { return ZrString("int_hash"); }
};
