#pragma once
// ZrStringHash: text keys to owned text values, itself a record (class id 56,
// type word "string_hash").
//
// Unlike every other record hash, each value travels as a string field
// (field 30, kind 3) and as a scalar text element "element", not as a nested
// record; see ZrHash for the body layout and zr_hash_table.h for the table.

#include "foundation/zr_hash.h"
#include "foundation/zr_string.h"

class ZrStringHash : public ZrHash<ZrString> {
public:
    static constexpr int32_t kTypeCode = 56;

    int32_t typeCode() const override { return kTypeCode; }
    ZrString typeName() const override { return ZrString("string_hash"); }

    // Deep copy, slot for slot.
    void assign(const ZrStringHash &other) { copyFrom(other); }
};
