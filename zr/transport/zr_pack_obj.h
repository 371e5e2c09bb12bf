#pragma once
// ZrPackObj: one element of a parsed text document (a pack document), as
// ZrPack::fromText builds it (class code 156).
//
// - children(): the record elements ("object") found directly inside this
//   one, keyed by the name of the field element that enclosed each - or
//   "undef_obj" when the last element closed here was a scalar one, as for a
//   top-level record that follows the version element.
// - values(): the text of every other element closed directly inside this
//   one, keyed by its name. A field element that holds a record also leaves
//   its (blank) text here under its name.
// - Repeated names: the first element of a name is stored under the name, the
//   next ones under the name followed by 1, 2, 3, ... in order of appearance
//   (the first of these not yet taken); children and values count separately.
// - text(): character data since the last element start; name(): the element
//   most recently opened or closed inside this node, "undef_obj" after a
//   scalar element ended.
//
// Ownership: a node owns its values and its whole subtree. Nodes are never
// copied. values() is a bare string table rather than the string-hash record:
// the record base cannot stand on records (see zr/CMakeLists.txt).

#include "foundation/zr_base.h"
#include "foundation/zr_base_hash.h"
#include "foundation/zr_base_list.h"
#include "foundation/zr_string.h"

#include <cstdint>

class ZrPackObj;

// A parse node's children by key; owns them.
class ZrPackObjHash : public ZrBaseHash<ZrPackObj> {
};

// The reader's stack of open elements; owns the nodes still on it.
class ZrPackObjList : public ZrBaseList<ZrPackObj> {
};

class ZrPackObj : public ZrBase {
public:
    static constexpr int32_t kTypeCode = 156;

    ZrPackObj();
    ZrPackObj(const ZrPackObj &) = delete;
    ZrPackObj &operator=(const ZrPackObj &) = delete;
    ~ZrPackObj() override;

    int32_t typeCode() const override { return kTypeCode; }

    ZrPackObjHash &children() { return children_; }
    const ZrPackObjHash &children() const { return children_; }
    ZrBaseHash<ZrString> &values() { return values_; }
    const ZrBaseHash<ZrString> &values() const { return values_; }
    ZrString &text() { return text_; }
    ZrString &name() { return name_; }

private:
    ZrPackObjHash children_;
    ZrBaseHash<ZrString> values_;
    ZrString text_;
    ZrString name_;
};
