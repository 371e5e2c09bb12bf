/*
 * Tests ZrPack's binary form against hand-written hex. Each field is a 16-bit tag, a 16-bit kind
 * and a payload, and a whole record starts with the version word 00000001. Writer cases check each
 * pack call alone through Probe. The full SampleRecord is checked against golden bytes and by
 * round trip. Table-driven cases fix what fromBinary and unpackBuffer return and which fields they
 * fill for cut, unknown or malformed input. Prefix sweeps and a generated node chain check that
 * every cut decodes and that nesting stops at kMaxNestingDepth, and the file calls are checked for
 * byte counts and for 0 on failure.
 */
#include "transport/zr_pack.h"
#include "zr_sample_records.h"
#include "zr_test_bytes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// A bare record whose writers the tests call directly.
class Probe : public ZrPack {
public:
    using ZrPack::packByte;
    using ZrPack::packChar;
    using ZrPack::packFloat;
    using ZrPack::packHeader;
    using ZrPack::packInt;
    using ZrPack::packInt64;
    using ZrPack::packObject;
    using ZrPack::packString;

    // Empty overrides, so a Probe's buffer holds only what a test writes through the exposed pack
    // calls.
    void packBinary() override {}
    void unpackBinary() override {}
    void writeText() override {}
    int32_t readText() override { return 0; }
};

// toBinary leaves the version word plus fields in the record's buffer. Copying it out lets a test
// encode the same record twice and compare.
std::vector<char> encode(ZrPack &record)
{
    record.toBinary();
    return std::vector<char>(record.data(), record.data() + record.length());
}

std::string hexOf(const std::vector<char> &bytes)
{
    return toHex(bytes.data(), int32_t(bytes.size()));
}

// The body lengths follow from their parts. The child's 17 bytes are value 8 plus a one-letter
// label of 2+2+4+1. The children list's 65 (0x41) bytes are an 8-byte count field plus 12+17 for
// the first item and 12+16 for the second. List bodies start with the item count under tag 1, and
// each item carries tag 10.
const char *const kFullSampleHex =
    "00000001"
    " 0001 0001 00000005"
    " 0002 0002 7F"
    " 0003 0003 00000002 6162"
    " 0004 0004 00001B5A 00000011 0001 0001 00000001 0002 0003 00000001 78"
    " 0006 0006 01"
    " 0007 0007 FFFFFFFF FFFFFFFE"
    " 0008 0004 00000037 0000001B 0001 0001 00000002 000A 0003 00000001 61 000A 0003 00000002 6263"
    " 000A 0004 00001B5B 00000041 0001 0001 00000002"
    "   000A 0004 00001B5A 00000011 0001 0001 00000003 0002 0003 00000001 79"
    "   000A 0004 00001B5A 00000010 0001 0001 00000004 0002 0003 00000000";

TEST(ZrPackTest, BareRecordIdentity)
{
    Probe probe;
    // A record with no type overrides reports the base code and name, and holds no buffer until
    // something is encoded.
    EXPECT_EQ(probe.typeCode(), 71);
    EXPECT_STREQ(probe.typeName().c_str(), "pack");
    EXPECT_EQ(probe.data(), nullptr);
    EXPECT_EQ(probe.length(), 0);
    EXPECT_EQ(hexOf(encode(probe)), "00000001"); // a record without fields
}

TEST(ZrPackTest, Writers)
{
    struct Case {
        const char *name;
        std::function<void(Probe &)> write;
        const char *hex;
    } cases[] = {
        {"int32 tag 1 value 5", [](Probe &p) { p.packInt(1, 5); }, "0001 0001 00000005"},
        {"negative int32", [](Probe &p) { p.packInt(1, -2); }, "0001 0001 FFFFFFFE"},
        {"string tag 2 'ab'", [](Probe &p) { p.packString(2, ZrString("ab")); }, "0002 0003 00000002 6162"},
        {"empty string", [](Probe &p) { p.packString(2, ZrString()); }, "0002 0003 00000000"},
        {"string from a C text", [](Probe &p) { p.packString(2, "xy"); }, "0002 0003 00000002 7879"},
        {"string keeps zero bytes", [](Probe &p) { p.packString(2, ZrString("a\0b", 3)); },
         "0002 0003 00000003 610062"},
        {"byte", [](Probe &p) { p.packByte(3, 0xFE); }, "0003 0002 FE"},
        {"flag byte", [](Probe &p) { p.packChar(4, 1); }, "0004 0006 01"},
        {"float", [](Probe &p) { p.packFloat(5, 1.0f); }, "0005 0005 3F800000"},
        {"int64", [](Probe &p) { p.packInt64(6, 0x0102030405060708LL); }, "0006 0007 0102030405060708"},
        {"negative int64", [](Probe &p) { p.packInt64(6, -2); }, "0006 0007 FFFFFFFFFFFFFFFE"},
        {"header of 16 bits each", [](Probe &p) { p.packHeader(0x1234, -1); }, "1234 FFFF"},
        {"nested record",
         [](Probe &p) {
             SampleChild child(5, "x");
             p.packObject(7, child);
             EXPECT_EQ(child.data(), nullptr); // the child's buffer is released
         },
         "0007 0004 00001B5A 00000011 0001 0001 00000005 0002 0003 00000001 78"},
        {"nested empty list",
         [](Probe &p) {
             ZrStringList list;
             // An empty list still writes its 8-byte count field, which is why its header gives a
             // body length of 8.
             p.packObject(14, list);
         },
         "000E 0004 00000037 00000008 0001 0001 00000000"},
        {"fields follow each other",
         [](Probe &p) {
             for (int i = 0; i < 20; ++i)
                 p.packInt(i, i);
         },
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Probe probe;
        c.write(probe);
        if (c.hex) {
            EXPECT_EQ(toHex(probe.data(), probe.length()), normalizeHex(c.hex));
        } else {
            // Twenty 8-byte int fields must lie back to back, so the last one (tag and value 19,
            // 0x13) starts at byte 152.
            ASSERT_EQ(probe.length(), 20 * 8);
            EXPECT_EQ(toHex(probe.data() + 19 * 8, 8), "0013000100000013");
        }
    }
}

TEST(ZrPackTest, WholeRecordGoldenBytes)
{
    SampleRecord *full = makeFullSample();
    EXPECT_EQ(hexOf(encode(*full)), normalizeHex(kFullSampleHex));
    // packFields writes only the fields, so its buffer is the golden hex minus the version word's
    // 8 hex digits.
    full->packFields();
    EXPECT_EQ(toHex(full->data(), full->length()), normalizeHex(kFullSampleHex).substr(8));
    delete full;
}

TEST(ZrPackTest, EncodingTwiceGivesTheSameBytes)
{
    SampleRecord *full = makeFullSample();
    const std::vector<char> first = encode(*full);
    const std::vector<char> second = encode(*full);
    EXPECT_EQ(first, second);
    // The test expects each encode to start a fresh buffer, so an earlier packFields cannot leave
    // bytes that leak into the next toBinary.
    full->packFields();
    EXPECT_EQ(encode(*full), first);
    delete full;

    SampleRecord fresh;
    EXPECT_EQ(encode(fresh), encode(fresh));
}

TEST(ZrPackTest, RoundTrip)
{
    SampleRecord *full = makeFullSample();
    const std::vector<char> bytes = encode(*full);

    SampleRecord back;
    // After a full decode, the working buffer is released, which is why data() is null two lines
    // down.
    EXPECT_EQ(back.fromBinary(bytes.data(), int32_t(bytes.size())), ZrPack::Parsed);
    EXPECT_EQ(describe(back), describe(*full));
    EXPECT_EQ(back.data(), nullptr);
    // Re-encoding the decoded record must reproduce the input exactly, so no field may be lost,
    // reordered or changed.
    EXPECT_EQ(encode(back), bytes);

    full->packFields();
    SampleRecord content;
    // unpackBuffer takes the fields without the version word and returns 0.
    EXPECT_EQ(content.unpackBuffer(full->data(), full->length()), 0);
    EXPECT_EQ(describe(content), describe(*full));
    EXPECT_EQ(content.data(), nullptr);
    delete full;
}

struct DecodeCase {
    const char *name;
    const char *hex; // whole record, version word first
    // fromBinary's return as the table shows it: 0 once past the version word (even if only part
    // is read), 1 for fewer than four bytes, 2 for the version word alone, 3 for another version.
    int32_t result;
    const char *state; // describe() of the record afterwards
    // Sets fields before decoding, to show which ones the input leaves as they were.
    void (*prepare)(SampleRecord &) = nullptr;
};

// A count or length that runs past the input ends the record at that field, so later fields such
// as number=5 stay unread. An empty string payload leaves the previous text in place.
const DecodeCase kDecodeCases[] = {
    {"no bytes", "", 1, ""},
    {"three bytes", "000000", 1, ""},
    {"version only", "00000001", 2, ""},
    {"wrong version", "00000002 0001 0001 00000005", 3, ""},
    {"int32", "00000001 0001 0001 00000005", 0, "number=5"},
    {"byte", "00000001 0002 0002 FF", 0, "octet=255"},
    {"string", "00000001 0003 0003 00000002 6162", 0, "name='ab'"},
    {"flag byte", "00000001 0006 0006 01", 0, "flag=1"},
    {"int64", "00000001 0007 0007 FFFFFFFF FFFFFFFE", 0, "big=-2"},
    {"float from an int32 field", "00000001 0005 0001 00000007", 0, "ratio=7"},
    {"fields in any order", "00000001 0003 0003 00000001 61 0001 0001 00000005", 0, "number=5 name='a'"},
    {"absent fields keep their values", "00000001 0003 0003 00000001 61", 0, "number=9 name='a'",
     [](SampleRecord &r) { r.number = 9; }},
    {"empty string keeps the old text", "00000001 0003 0003 00000000 0001 0001 00000005", 0,
     "number=5 name='keep'", [](SampleRecord &r) { r.name = "keep"; }},
    {"nested child", "00000001 0004 0004 00001B5A 00000011 0001 0001 00000001 0002 0003 00000001 78 0001 0001 00000005",
     0, "number=5 child=(1,'x')"},
    {"nested string list", "00000001 0008 0004 00000037 00000011 0001 0001 00000001 000A 0003 00000001 61", 0,
     "words=['a']"},
    {"skipped nested record", "00000001 0009 0004 00000063 00000004 01020304 0001 0001 00000005", 0, "number=5"},
    // Unknown tags of skippable kinds are passed over.
    {"unknown tags of kinds 1, 2, 3, 4, 6",
     "00000001 0063 0001 00000001 0063 0002 01 0063 0003 00000002 6162"
     " 0063 0004 00000001 00000004 00000000 0063 0006 01 0001 0001 00000005",
     0, "number=5"},
    {"negative tag", "00000001 FFFF 0001 00000001 0001 0001 00000005", 0, "number=5"},
    {"known tags with another kind", "00000001 0001 0003 00000002 6162 0003 0001 00000009 0002 0002 07", 0,
     "octet=7"},
    {"one trailing byte", "00000001 0001 0001 00000005 AA", 0, "number=5"},
    {"three trailing bytes", "00000001 0001 0001 00000005 AABBCC", 0, "number=5"},
    // Kinds that cannot be skipped end the record; earlier fields stay.
    {"float field (kind 5)", "00000001 0001 0001 00000005 0005 0005 40E00000 0003 0003 00000001 61", 0,
     "number=5"},
    {"int64 under another tag (kind 7)",
     "00000001 0001 0001 00000005 0063 0007 00000000 00000001 0003 0003 00000001 61", 0, "number=5"},
    {"unknown kind 9", "00000001 0001 0001 00000005 0001 0009 00000000 0003 0003 00000001 61", 0, "number=5"},
    // Short payloads drop the rest.
    {"short int32", "00000001 0003 0003 00000001 61 0001 0001 000000", 0, "name='a'"},
    {"short byte", "00000001 0003 0003 00000001 61 0002 0002", 0, "name='a'"},
    {"short flag byte", "00000001 0003 0003 00000001 61 0006 0006", 0, "name='a'"},
    {"short int64", "00000001 0003 0003 00000001 61 0007 0007 00000000 000000", 0, "name='a'"},
    {"short string count", "00000001 0001 0001 00000005 0003 0003 0000", 0, "number=5"},
    {"string count past the end", "00000001 0003 0003 0000000B 6162 0001 0001 00000005", 0, ""},
    {"string count 2^31", "00000001 0003 0003 80000000 6162 0001 0001 00000005", 0, ""},
    {"string count 2^32 - 1", "00000001 0003 0003 FFFFFFFF 6162 0001 0001 00000005", 0, ""},
    {"unknown string past the end", "00000001 0063 0003 0000000B 6162 0001 0001 00000005", 0, ""},
    // Nested records.
    {"nested class id mismatch", "00000001 0004 0004 00001B5B 00000008 0001 0001 00000001 0001 0001 00000005", 0,
     ""},
    {"nested length past the end", "00000001 0004 0004 00001B5A 00000020 0001 0001 00000001", 0, ""},
    {"nested length 2^31", "00000001 0004 0004 00001B5A 80000000 0001 0001 00000001", 0, ""},
    {"nested header cut after the class id", "00000001 0004 0004 00001B5A", 0, ""},
    {"nested header cut in the class id", "00000001 0001 0001 00000005 0004 0004 0000", 0, "number=5"},
    {"nested body cut mid-field loses only its own rest",
     "00000001 0004 0004 00001B5A 00000011 0001 0001 00000001 0002 0003 00000009 78 0001 0001 00000005", 0,
     "number=5 child=(1,'')"},
    {"unknown kind in a nested body ends only the body",
     "00000001 0004 0004 00001B5A 00000015 0001 0001 00000001 0009 0009 0002 0003 00000001 78 0001 0001 00000005",
     0, "number=5 child=(1,'')"},
    {"nested list of another class", "00000001 0008 0004 00000038 00000008 0001 0001 00000000 0001 0001 00000005",
     0, ""},
    {"skipped nested record past the end", "00000001 0009 0004 00000063 00000010 0102 0001 0001 00000005", 0, ""},
    {"unknown nested record past the end", "00000001 0063 0004 00000063 00000010 0102 0001 0001 00000005", 0, ""},
    {"unknown nested length 2^31", "00000001 0063 0004 00000063 80000000 0001 0001 00000005", 0, ""},
};

TEST(ZrPackTest, FromBinaryTable)
{
    for (const DecodeCase &c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        // Each case decodes into a fresh record so no case can see fields left by another.
        const std::vector<char> bytes = fromHex(c.hex);
        SampleRecord record;
        if (c.prepare)
            c.prepare(record);
        EXPECT_EQ(record.fromBinary(bytes.data(), int32_t(bytes.size())), c.result);
        EXPECT_EQ(describe(record), c.state);
    }
}

// The same field sequences without the version word, as message content.
TEST(ZrPackTest, UnpackBufferTable)
{
    for (const DecodeCase &c : kDecodeCases) {
        // Only cases that got past the version check have a field sequence to feed unpackBuffer.
        if (c.result != 0)
            continue;
        SCOPED_TRACE(c.name);
        const std::vector<char> bytes = fromHex(c.hex);
        SampleRecord record;
        if (c.prepare)
            c.prepare(record);
        // Skipping 4 bytes drops the version word, leaving the same fields as message content.
        EXPECT_EQ(record.unpackBuffer(bytes.data() + 4, int32_t(bytes.size()) - 4), 0);
        EXPECT_EQ(describe(record), c.state);
    }
}

TEST(ZrPackTest, NullOrNegativeInputReadsNothing)
{
    SampleRecord record;
    EXPECT_EQ(record.fromBinary(nullptr, 100), 1);
    // A negative size is treated like too few bytes and gives 1; unpackBuffer returns 0 for null
    // or negative input and reads nothing.
    EXPECT_EQ(record.fromBinary("\0\0\0\1", -5), 1);
    EXPECT_EQ(record.unpackBuffer(nullptr, 100), 0);
    EXPECT_EQ(record.unpackBuffer("\0\1\0\1\0\0\0\5", -8), 0);
    EXPECT_EQ(describe(record), "");
}

// Each field of a record decoded from a cut encoding is either untouched or
// the full value; a list may end in one default item (the one that was cut).
void expectPrefixOf(const SampleRecord &got, const SampleRecord &full)
{
    EXPECT_TRUE(got.number == 0 || got.number == full.number);
    EXPECT_TRUE(got.octet == 0 || got.octet == full.octet);
    EXPECT_TRUE(got.name.length() == 0 || got.name == full.name);
    EXPECT_TRUE(got.child.value == 0 || got.child.value == full.child.value);
    EXPECT_TRUE(got.child.label.length() == 0 || got.child.label == full.child.label);
    // ratio is never written, so no prefix of the encoding can set it.
    EXPECT_EQ(got.ratio, 0.0f);
    EXPECT_TRUE(got.flag == 0 || got.flag == full.flag);
    EXPECT_TRUE(got.big == 0 || got.big == full.big);
    ASSERT_LE(got.words.count(), full.words.count());
    for (int32_t i = 0; i < got.words.count(); ++i) {
        // A cut inside the last string of a list can leave that item appended but empty; this is
        // accepted only for the final item.
        const bool cutLast = i == got.words.count() - 1 && got.words.get(i)->length() == 0;
        EXPECT_TRUE(cutLast || *got.words.get(i) == *full.words.get(i)) << "word " << i;
    }
    ASSERT_LE(got.children.count(), full.children.count());
    for (int32_t i = 0; i < got.children.count(); ++i) {
        const SampleChild &g = *got.children.get(i);
        const SampleChild &f = *full.children.get(i);
        // A cut child may have only its value or neither field, so each member is checked
        // separately.
        EXPECT_TRUE(g.value == 0 || g.value == f.value) << "child " << i;
        EXPECT_TRUE(g.label.length() == 0 || g.label == f.label) << "child " << i;
    }
}

TEST(ZrPackTest, EveryPrefixOfAnEncodingDecodesCleanly)
{
    SampleRecord *full = makeFullSample();
    const std::vector<char> whole = encode(*full);
    full->packFields();
    const std::vector<char> fields(full->data(), full->data() + full->length());

    // Sizes stop one short of the whole so every case is a real cut. Under 4 bytes must give 1,
    // exactly 4 gives 2, and anything longer gives 0 with a partial record.
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE("fromBinary of " + std::to_string(size) + " bytes");
        // A copy of exactly the prefix, so that ASan sees any read past it.
        const std::vector<char> prefix(whole.begin(), whole.begin() + long(size));
        SampleRecord record;
        EXPECT_EQ(record.fromBinary(prefix.data(), int32_t(size)), size < 4 ? 1 : size == 4 ? 2 : 0);
        expectPrefixOf(record, *full);
    }
    // The field-only buffer has no version word, so every prefix, even the empty one, returns 0.
    for (size_t size = 0; size < fields.size(); ++size) {
        SCOPED_TRACE("unpackBuffer of " + std::to_string(size) + " bytes");
        const std::vector<char> prefix(fields.begin(), fields.begin() + long(size));
        SampleRecord record;
        EXPECT_EQ(record.unpackBuffer(prefix.data(), int32_t(size)), 0);
        expectPrefixOf(record, *full);
    }
    delete full;
}

// A chain of nodes, each the only child of the one above, as a whole record.
// Built iteratively: writing a deep tree recursively is what we guard against.
std::vector<char> nodeChain(int nodes)
{
    // Starts with the version word 00000001 because fromBinary is fed the result as a whole
    // record.
    std::vector<char> out = {0, 0, 0, 1};
    auto u16 = [&](uint16_t v) {
        out.push_back(char(v >> 8));
        out.push_back(char(v));
    };
    auto u32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(char(v >> shift));
    };
    auto intField = [&](uint16_t tag, uint32_t v) {
        u16(tag);
        u16(1);
        u32(v);
    };
    auto objectHeader = [&](uint16_t tag, uint32_t classId, uint32_t length) {
        u16(tag);
        u16(4);
        u32(classId);
        u32(length);
    };
    // Body sizes: a leaf is value (8) + children header (12) + empty list (8).
    auto nodeBodySize = [&](int k) { return uint32_t(28 + 40 * (nodes - 1 - k)); };
    // Each level above the leaf adds value (8), list header (12), count field (8) and node header
    // (12), 40 bytes in all. For 3 nodes the bodies are 108, 68 and 28.
    for (int k = 0; k < nodes; ++k) {
        const bool last = k == nodes - 1;
        // Node k carries value k, so the deepest node kept can be identified by its value.
        intField(1, uint32_t(k));
        // A non-leaf list holds its count field (8) and one item header (12) before the child's
        // body. For 3 nodes the top list length is 20 + 68 = 88.
        objectHeader(2, NodeList::kTypeCode, last ? 8 : 20 + nodeBodySize(k + 1));
        // The list's count field: one item, or none for the leaf's empty list.
        intField(1, last ? 0 : 1);
        if (!last)
            objectHeader(10, Node::kTypeCode, nodeBodySize(k + 1));
    }
    return out;
}

TEST(ZrPackTest, NodeChainHelperMatchesTheEncoder)
{
    Node top;
    top.value = 0;
    top.children.append(new Node);
    top.children.get(0)->value = 1;
    top.children.get(0)->children.append(new Node);
    top.children.get(0)->children.get(0)->value = 2;
    // Confirms that the hand-built bytes are what the encoder itself writes for a three-node
    // chain, so the nesting-cap cases feed well-formed input.
    EXPECT_EQ(encode(top), nodeChain(3));
}

TEST(ZrPackTest, NestingIsCappedSoHostileDepthCannotExhaustTheStack)
{
    // Node and list alternate, so 129 nodes reach the deepest allowed level.
    const int deepestNodes = ZrPack::kMaxNestingDepth / 2 + 1;
    struct Case {
        int nodes;
        int decodedNodes;
    } cases[] = {{1, 1}, {50, 50}, {deepestNodes, deepestNodes}, {deepestNodes + 1, deepestNodes}, {100000, deepestNodes}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nodes);
        const std::vector<char> bytes = nodeChain(c.nodes);
        Node top;
        EXPECT_EQ(top.fromBinary(bytes.data(), int32_t(bytes.size())), 0);
        EXPECT_EQ(top.depth(), c.decodedNodes);
        // A cut decode cannot re-encode to its input, so the byte comparison runs only when the
        // whole chain was kept.
        if (c.nodes == c.decodedNodes) {
            EXPECT_EQ(encode(top), bytes);
        }
    }
}

class ZrPackFileTest : public testing::Test {
protected:
    // Each test gets its own temporary directory, which QTemporaryDir removes when the fixture is
    // destroyed.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Converts the directory path through UTF-8 into the ZrString the file calls take.
    ZrString path(const char *name) const { return ZrString(QDir(dir.path()).filePath(name).toUtf8().constData()); }
    void writeRaw(const char *name, const std::vector<char> &bytes) const
    {
        QFile file(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
    }

    QTemporaryDir dir;
};

TEST_F(ZrPackFileTest, RoundTrip)
{
    SampleRecord *full = makeFullSample();
    const std::vector<char> bytes = encode(*full);
    // writeBinaryFile returns the number of bytes written, equal to the in-memory encoding, and
    // leaves no buffer behind.
    EXPECT_EQ(full->writeBinaryFile(path("record.bin")), int32_t(bytes.size()));
    EXPECT_EQ(full->data(), nullptr);

    QFile written(QDir(dir.path()).filePath("record.bin"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray onDisk = written.readAll();
    EXPECT_EQ(std::vector<char>(onDisk.begin(), onDisk.end()), bytes);

    SampleRecord back;
    // readBinaryFile returns the number of bytes read, which here is the whole file.
    EXPECT_EQ(back.readBinaryFile(path("record.bin")), int32_t(bytes.size()));
    EXPECT_EQ(describe(back), describe(*full));
    delete full;
}

TEST_F(ZrPackFileTest, FailuresGiveZero)
{
    writeRaw("version-only.bin", fromHex("00000001"));
    writeRaw("bad-version.bin", fromHex("00000002 0001 0001 00000005"));
    writeRaw("short.bin", fromHex("0000"));
    writeRaw("empty.bin", {});
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));

    // A missing file, a directory, a version word alone, another version, and short or empty files
    // all return 0 and leave the record fresh.
    const char *unreadable[] = {"missing.bin", "sub", "version-only.bin", "bad-version.bin", "short.bin", "empty.bin"};
    for (const char *name : unreadable) {
        SCOPED_TRACE(name);
        SampleRecord record;
        EXPECT_EQ(record.readBinaryFile(path(name)), 0);
        EXPECT_EQ(describe(record), "");
    }

    SampleRecord record;
    // Writing returns 0 when the parent directory does not exist or the path names a directory.
    EXPECT_EQ(record.writeBinaryFile(path("no-such-dir/record.bin")), 0);
    EXPECT_EQ(record.writeBinaryFile(path("sub")), 0);
}

// A write that cannot complete must not be reported as bytes written. On
// /dev/full the buffered write succeeds and the close fails.
TEST_F(ZrPackFileTest, FailedCloseIsNoSuccess)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    SampleRecord *full = makeFullSample();
    EXPECT_EQ(full->writeBinaryFile(ZrString("/dev/full")), 0);
    delete full;
}

TEST(ZrPackTest, PrintBuffer)
{
    Probe probe;
    probe.packByte(1, 0xFF);
    testing::internal::CaptureStdout();
    probe.printBuffer();
    // printBuffer prints each buffered byte as a signed decimal followed by a blank, so tag 1,
    // kind 2 and 0xFF print as 0 1 0 2 -1.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 1 0 2 -1 \n");
}

} // namespace
