#pragma once
// ZrList<T>: the owning list of ZrBaseList<T> (zr_base_list.h) as a farm
// record, so that a whole list travels as one field of another record.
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
// Text form, inside the list's own object block: every item, first to last,
// as an element "item" - a scalar element for ZrString items, otherwise a
// nested object block. Reading takes "item", then "item1", "item2", ... until
// a name the node holds neither as a value nor as a child; each name of the
// item's shape (a value for strings, a child for records) becomes a new item
// that reads itself from it, others are passed over. Reading appends.
//
// Each named list class supplies typeCode() and typeName().

#include "foundation/zr_base.h"
#include "foundation/zr_base_list.h"
#include "foundation/zr_string.h"
#include "transport/zr_pack.h"

#include <cstdint>
#include <type_traits>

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

    void writeText() override
    {
        for (int32_t i = 0; i < this->count(); ++i) {
            if constexpr (kStringItems)
                writeTextString(kItemName, *this->get(i));
            else
                writeTextObject(kItemName, *this->get(i));
        }
    }

    int32_t readText() override
    {
        for (int32_t i = 0;; ++i) {
            const ZrString name = numberedName(kItemName, i);
            const bool value = hasTextValue(name);
            const bool child = hasTextChild(name);
            if (!value && !child)
                break;
            // A record item's element also leaves its blank text as a value,
            // so the shape test decides, not mere presence.
            if (kStringItems ? !value : !child)
                continue;
            T *item = new T;
            this->append(item);
            if constexpr (kStringItems)
                readTextString(name, *item);
            else
                readTextObject(name, *item);
        }
        return 0;
    }

private:
    static constexpr bool kStringItems = std::is_same_v<T, ZrString>;
    static constexpr int32_t kItemKind = kStringItems ? KindString : KindObject;
    static constexpr const char *kItemName = "item";

    void appendCopies(const ZrList &other)
    {
        for (int32_t i = 0; i < other.count(); ++i) {
            T *copy = new T;
            *copy = *other.get(i);
            this->append(copy);
        }
    }
};
