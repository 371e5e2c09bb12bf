/*
 * Defines small ZrPack records and helpers that the binary and text serialization tests use as
 * fixtures. Each record class pairs packBinary/unpackBinary with writeText/readText over the same
 * members. A test can therefore encode a record, decode it, and compare the result through
 * describe() or against a golden form. makeFullSample builds a SampleRecord whose written fields
 * are all set away from their defaults. Node and NodeList contain each other, so a chain can be
 * nested to any depth. The entriesOf overloads walk a hash table slot by slot, so their output
 * does not depend on where keys land.
 */
#pragma once
// Small records for the farm-library tests and fuzz targets: one field of
// every kind, a nested record, a string list, a record list, and a node whose
// children nest nodes (the shape of a job and its children), each with its
// binary and text forms.

#include "foundation/zr_hash.h"
#include "foundation/zr_int_hash.h"
#include "foundation/zr_list.h"
#include "foundation/zr_string_hash.h"
#include "foundation/zr_string_list.h"
#include "transport/zr_pack.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Leaf record nested inside SampleRecord and its list: tag 1 carries the int32 value and tag 2 the
// label, and its text elements use the same member names.
class SampleChild : public ZrPack {
public:
    // Written into the nested-object header, where 7002 appears as 00001B5A in the golden bytes.
    static constexpr int32_t kTypeCode = 7002;

    SampleChild() = default;
    // Builds label from the C text; makeFullSample and the tests use this to make list items in
    // one step.
    SampleChild(int32_t v, const char *l)
        : value(v)
        , label(l)
    {
    }

    int32_t typeCode() const override { return kTypeCode; }
    ZrString typeName() const override { return ZrString("sample_child"); }
    void packBinary() override
    {
        packInt(1, value);
        packString(2, label);
    }
    void unpackBinary() override
    {
        unpackInt(1, value);
        unpackString(2, label);
    }
    void writeText() override
    {
        writeTextInt("value", value);
        writeTextString("label", label);
    }
    // Returns 0 unconditionally, so an element that is absent is not reported and simply leaves
    // its member unchanged.
    int32_t readText() override
    {
        readTextInt("value", value);
        readTextString("label", label);
        return 0;
    }

    // Compares only value and label, not any buffer the base class holds from an earlier encode.
    bool operator==(const SampleChild &o) const { return value == o.value && label == o.label; }

    int32_t value = 0;
    ZrString label;
};

// Its own type code puts 7003 (00001B5B) in the nested header of the children list.
class SampleChildList : public ZrList<SampleChild> {
public:
    static constexpr int32_t kTypeCode = 7003;
    int32_t typeCode() const override { return kTypeCode; }
    ZrString typeName() const override { return ZrString("sample_child_list"); }
};

// String-keyed table of SampleChild values; entriesOf below flattens it into a map for comparison.
class SampleChildHash : public ZrHash<SampleChild> {
public:
    static constexpr int32_t kTypeCode = 7004;
    int32_t typeCode() const override { return kTypeCode; }
    ZrString typeName() const override { return ZrString("sample_child_hash"); }
};

// Tags: 1 int32, 2 byte, 3 string, 4 nested child, 5 float (read from an int32
// field, never written), 6 flag, 7 int64, 8 string list, 9 nested record that
// is skipped unread, 10 record list. Written in tag order, 5 and 9 left out.
// Text: the member names as elements, in the same order; "ratio" is read as a
// float but never written, like field 5.
class SampleRecord : public ZrPack {
public:
    // The whole-record golden bytes start with the version word, and no code for this outer record
    // appears in them.
    static constexpr int32_t kTypeCode = 7001;

    int32_t typeCode() const override { return kTypeCode; }
    ZrString typeName() const override { return ZrString("sample"); }
    void packBinary() override
    {
        packInt(1, number);
        packByte(2, octet);
        packString(3, name);
        // packObject writes kind 4, the child's type code and its body length, then the body, e.g.
        // 0004 0004 00001B5A 00000011 before the child's 17 bytes.
        packObject(4, child);
        packChar(6, flag);
        packInt64(7, big);
        packObject(8, words);
        packObject(10, children);
    }
    void unpackBinary() override
    {
        unpackInt(1, number);
        unpackByte(2, octet);
        unpackString(3, name);
        unpackObject(4, child);
        // The decode table expects a tag 5 field of kind 1 (int32) carrying 7 to give ratio=7,
        // while a tag 5 field of kind 5 ends the record instead.
        unpackFloat(5, ratio);
        unpackChar(6, flag);
        unpackInt64(7, big);
        unpackObject(8, words);
        // Passes over tag 9's body by its stated length so that later fields are still read; the
        // table skips a 4-byte body and keeps number=5 after it.
        skipObject(9);
        unpackObject(10, children);
    }
    void writeText() override
    {
        writeTextInt("number", number);
        writeTextInt("octet", octet);
        writeTextString("name", name);
        writeTextObject("child", child);
        writeTextBool("flag", flag);
        writeTextInt64("big", big);
        writeTextObject("words", words);
        writeTextObject("children", children);
    }
    int32_t readText() override
    {
        readTextInt("number", number);
        // Reads octet through an int32 because only readTextInt is used. Seeding it with the
        // current value means an absent element leaves octet unchanged. The cast keeps the low 8
        // bits, so 300 would become 44.
        int32_t byte = octet;
        readTextInt("octet", byte);
        octet = uint8_t(byte);
        readTextString("name", name);
        readTextObject("child", child);
        readTextFloat("ratio", ratio);
        readTextBool("flag", flag);
        readTextInt64("big", big);
        readTextObject("words", words);
        readTextObject("children", children);
        return 0;
    }

    int32_t number = 0;
    uint8_t octet = 0;
    ZrString name;
    SampleChild child;
    float ratio = 0;
    // Packed as one byte of kind 6 and written through writeTextBool, which prints any nonzero
    // value as 1.
    char flag = 0;
    int64_t big = 0;
    ZrStringList words;
    SampleChildList children;
};

// The fields that differ from a fresh SampleRecord, e.g. "number=5 name='ab'".
inline std::string describe(const SampleRecord &r)
{
    // Uses the explicit length so strings with zero bytes print whole, and wraps them in single
    // quotes.
    auto text = [](const ZrString &s) { return "'" + std::string(s.c_str(), size_t(s.length())) + "'"; };
    auto child = [&](const SampleChild &c) { return "(" + std::to_string(c.value) + "," + text(c.label) + ")"; };
    std::vector<std::string> parts;
    if (r.number != 0)
        parts.push_back("number=" + std::to_string(r.number));
    if (r.octet != 0)
        parts.push_back("octet=" + std::to_string(r.octet));
    if (r.name.length() > 0)
        parts.push_back("name=" + text(r.name));
    if (r.child.value != 0 || r.child.label.length() > 0)
        parts.push_back("child=" + child(r.child));
    // Truncates ratio toward zero for printing, so 2.5 shows as ratio=2.
    if (r.ratio != 0)
        parts.push_back("ratio=" + std::to_string(int(r.ratio)));
    if (r.flag != 0)
        parts.push_back("flag=" + std::to_string(int(r.flag)));
    if (r.big != 0)
        parts.push_back("big=" + std::to_string(r.big));
    // Items print comma-separated in list order, e.g. words=['a','bc']. An empty list adds
    // nothing, matching a fresh record.
    if (r.words.count() > 0) {
        std::string s = "words=[";
        for (int32_t i = 0; i < r.words.count(); ++i)
            s += (i ? "," : "") + text(*r.words.get(i));
        parts.push_back(s + "]");
    }
    if (r.children.count() > 0) {
        std::string s = "children=[";
        for (int32_t i = 0; i < r.children.count(); ++i)
            s += (i ? "," : "") + child(*r.children.get(i));
        parts.push_back(s + "]");
    }
    std::string out;
    // Joins the parts with single blanks, so a record equal to a fresh one gives "", which the
    // tables use to mean nothing was read.
    for (const std::string &p : parts)
        out += (out.empty() ? "" : " ") + p;
    return out;
}

// A record with every field set; the caller deletes it.
inline SampleRecord *makeFullSample()
{
    // Every written field differs from its default, so describe lists them all. The second child's
    // empty label exercises an empty string inside a nested list.
    auto *r = new SampleRecord;
    r->number = 5;
    r->octet = 0x7F;
    r->name = "ab";
    r->child.value = 1;
    r->child.label = "x";
    r->flag = 1;
    r->big = -2;
    r->words.append(new ZrString("a"));
    r->words.append(new ZrString("bc"));
    r->children.append(new SampleChild(3, "y"));
    r->children.append(new SampleChild(4, ""));
    return r;
}

// Declared first because NodeList holds Node while Node holds a NodeList.
class Node;

// A node's children field is one of these, so node and list levels alternate in every chain.
class NodeList : public ZrList<Node> {
public:
    static constexpr int32_t kTypeCode = 7011;
    int32_t typeCode() const override { return kTypeCode; }
    ZrString typeName() const override { return ZrString("node_list"); }
};

// Value under tag 1 and child list under tag 2; the nesting-cap tests build chains of these far
// deeper than the decoder keeps.
class Node : public ZrPack {
public:
    static constexpr int32_t kTypeCode = 7010;

    int32_t typeCode() const override { return kTypeCode; }
    ZrString typeName() const override { return ZrString("node"); }
    void packBinary() override
    {
        packInt(1, value);
        packObject(2, children);
    }
    void unpackBinary() override
    {
        unpackInt(1, value);
        unpackObject(2, children);
    }
    void writeText() override
    {
        writeTextInt("value", value);
        writeTextObject("children", children);
    }
    int32_t readText() override
    {
        readTextInt("value", value);
        readTextObject("children", children);
        return 0;
    }

    // Levels of a chain that follows the first child.
    int depth() const
    {
        // Starts at 1 for this node and adds one per step down to the first child until a node has
        // none. A three-node chain gives 3, and siblings after the first are never counted.
        int levels = 1;
        for (const Node *n = this; n->children.count() > 0; n = n->children.get(0))
            ++levels;
        return levels;
    }

    int32_t value = 0;
    NodeList children;
};

// Uses length rather than the terminator so embedded zero bytes are kept.
inline std::string textOf(const ZrString &s)
{
    return std::string(s.c_str(), size_t(s.length()));
}

// A table's entries by key, whatever their slots.
inline std::map<std::string, std::string> entriesOf(const ZrStringHash &hash)
{
    // Visits every slot below capacity and keeps only those with a key, showing a null value as
    // "<null>"; the std::map orders the result by key.
    std::map<std::string, std::string> out;
    for (int32_t slot = 0; slot < hash.capacity(); ++slot) {
        if (const ZrString *key = hash.keyAt(slot))
            out[textOf(*key)] = hash.valueAt(slot) ? textOf(*hash.valueAt(slot)) : "<null>";
    }
    return out;
}

inline std::map<std::string, std::string> entriesOf(const SampleChildHash &hash)
{
    std::map<std::string, std::string> out;
    for (int32_t slot = 0; slot < hash.capacity(); ++slot) {
        if (const ZrString *key = hash.keyAt(slot)) {
            const SampleChild *v = hash.valueAt(slot);
            out[textOf(*key)] = v ? std::to_string(v->value) + ",'" + textOf(v->label) + "'" : "<null>";
        }
    }
    return out;
}

// Int values are returned directly from the slot, so there is no null case to mark.
inline std::map<std::string, int32_t> entriesOf(const ZrIntHash &hash)
{
    std::map<std::string, int32_t> out;
    for (int32_t slot = 0; slot < hash.capacity(); ++slot) {
        if (const ZrString *key = hash.keyAt(slot))
            out[textOf(*key)] = hash.valueAt(slot);
    }
    return out;
}
