#pragma once
// ZrStringList: list of owned strings, itself a record (class id 55, type
// word "string_list").
//
// Unlike every other record list, each item travels as a string field
// (field 10, kind 3), not as a nested record; see ZrList for the body layout.

#include "foundation/zr_list.h"
#include "foundation/zr_string.h"

class ZrStringList : public ZrList<ZrString> {
public:
    static constexpr int32_t kTypeCode = 55;

    int32_t typeCode() const override { return kTypeCode; }
    ZrString typeName() const override { return ZrString("string_list"); }

    // The items joined by the separator; empty for an empty list.
    ZrString join(const ZrString &separator) const;
    // In place, when there are at least two items; not stable.
    void sort(Compare compare);
    // Ascending byte order, empty strings first.
    void sort();
    // 1 when a > b, -1 when a < b, else 0.
    static int compareItems(const ZrString *a, const ZrString *b);
    // Position of the first item equal to the text, or -1.
    int32_t indexOf(const ZrString &text) const;
};
