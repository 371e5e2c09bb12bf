/*
 * Joins, sorts and searches a list of owned strings with ZrString's own comparisons, so an empty
 * string sorts first and equality stops at the first zero byte.
 */
#include "foundation/zr_string_list.h"

ZrString ZrStringList::join(const ZrString &separator) const
{
    ZrString joined;
    for (int32_t i = 0; i < count(); ++i) {
        if (i > 0)
            joined.appendString(separator);
        joined.appendString(*get(i));
    }
    return joined;
}

void ZrStringList::sort(Compare compare)
{
    // With fewer than two items there is nothing to order, and quickSort is not called.
    if (count() >= 2)
        quickSort(first_, last_, compare);
}

void ZrStringList::sort()
{
    sort(&ZrStringList::compareItems);
}

int ZrStringList::compareItems(const ZrString *a, const ZrString *b)
{
    if (*a > *b)
        return 1;
    if (*a < *b)
        return -1;
    return 0;
}

int32_t ZrStringList::indexOf(const ZrString &text) const
{
    for (int32_t i = 0; i < count(); ++i) {
        if (*get(i) == text)
            return i;
    }
    return -1;
}
