/*
 * Tests ZrIntHash, a table from ZrString keys to int32 values, through direct lookups and through
 * its binary and text encodings. Local helpers render a record's text form into a std::string,
 * wrap a text fragment in a pack element before parsing, and find the slot that holds a key by
 * scanning every slot. The tests fix the initial 17-slot table, the probe order and the rehash
 * range, and a fallback used when many keys share one hash. They also check exact golden bytes and
 * how partial or malformed input is read. Each read test decodes into a fresh or pre-filled table
 * and compares the result through entriesOf.
 */
#include "foundation/zr_int_hash.h"
#include "zr_sample_records.h"
#include "zr_test_bytes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// toText builds the encoding in the record's own buffer; the copy takes exactly length() bytes, so
// it assumes no terminator and keeps embedded zeros.
std::string toTextString(ZrPack &record)
{
    record.toText();
    return std::string(record.data(), size_t(record.length()));
}

// Wraps text in a pack element and parses it with fromText, returning fromText's status code.
int32_t readWrapped(ZrPack &record, const std::string &text)
{
    const std::string document = "<pack>\n" + text + "\n</pack>";
    return record.fromText(document.data(), int32_t(document.size()));
}

// Checks every slot up to capacity() rather than following the probe chain, so tests can assert
// the exact slot that hashing and probing chose; returns -1 when no slot holds the key.
int32_t slotHolding(const ZrIntHash &hash, const char *key)
{
    for (int32_t slot = 0; slot < hash.capacity(); ++slot) {
        const ZrString *k = hash.keyAt(slot);
        if (k && *k == ZrString(key))
            return slot;
    }
    return -1;
}

// A default table has 17 slots and no entries; value() on a missing key returns 0 rather than
// failing.
TEST(ZrIntHashTest, NewTable)
{
    ZrIntHash hash;
    EXPECT_EQ(hash.typeCode(), 176);
    EXPECT_STREQ(hash.typeName().c_str(), "int_hash");
    EXPECT_EQ(hash.capacity(), 17);
    EXPECT_EQ(hash.count(), 0);
    EXPECT_EQ(hash.value(ZrString("a")), 0);
    EXPECT_FALSE(hash.contains(ZrString("a")));
}

TEST(ZrIntHashTest, InsertReplaceAndLookUp)
{
    ZrIntHash hash;
    EXPECT_TRUE(hash.insert(5, new ZrString("ab")));
    EXPECT_EQ(slotHolding(hash, "ab"), 1); // 783 mod 17
    // A second insert with an equal key replaces the value instead of adding an entry, so count
    // stays 1.
    EXPECT_TRUE(hash.insert(6, new ZrString("ab")));
    EXPECT_EQ(hash.count(), 1);
    EXPECT_EQ(hash.value(ZrString("ab")), 6);

    // set takes the key by reference, while insert takes a pointer to a heap key.
    EXPECT_TRUE(hash.set(0, ZrString("\xFF")));
    EXPECT_EQ(slotHolding(hash, "\xFF"), 0); // 4294967295 mod 17
    EXPECT_EQ(hash.value(ZrString("\xFF")), 0);
    EXPECT_TRUE(hash.contains(ZrString("\xFF"))); // a stored 0 ...
    EXPECT_EQ(hash.value(ZrString("zz")), 0);     // ... looks like an absent key
    EXPECT_FALSE(hash.contains(ZrString("zz")));
}

// Single letters whose hash leaves 14 in 17 slots follow 14, 1, 5, 13, 12,
// 10, 6, 15; a ninth such key needs a rehash to 69..168 slots.
TEST(ZrIntHashTest, ProbeSequenceAndGrowth)
{
    ZrIntHash hash;
    const char *keys[] = {"A", "R", "c", "t", "0", "ap", "aN", "bk"};
    const int32_t slots[] = {14, 1, 5, 13, 12, 10, 6, 15};
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(hash.insert(i, new ZrString(keys[i])));
        EXPECT_EQ(slotHolding(hash, keys[i]), slots[i]) << keys[i];
    }
    // The ninth key lands on the same probe chain as the eight before it.
    auto *ninth = new ZrString("bI");
    // insert reports failure and leaves the table unchanged once the chain is exhausted; store
    // then grows the table before placing the key.
    EXPECT_FALSE(hash.insert(8, ninth));
    EXPECT_EQ(hash.count(), 8);
    EXPECT_TRUE(hash.store(8, ninth)); // these nine fit at every capacity of 69..168
    EXPECT_GE(hash.capacity(), 69);
    EXPECT_LE(hash.capacity(), 168);
    EXPECT_EQ(hash.count(), 9);
    // Every earlier entry must keep its value through the rehash.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(hash.value(ZrString(keys[i])), i);
    EXPECT_EQ(hash.value(ZrString("bI")), 8);
}

// Six pieces, each "ha" or "ab", give 64 distinct keys; the test name says they share one hash
// value, so probing cannot separate them and the table must switch to the linear fallback and
// still find each key.
TEST(ZrIntHashTest, KeysSharingOneHashValueAllFit)
{
    ZrIntHash hash;
    std::vector<std::string> keys;
    for (int bits = 0; bits < 64; ++bits) {
        std::string key;
        for (int i = 0; i < 6; ++i)
            key += (bits >> i & 1) ? "ha" : "ab";
        keys.push_back(key);
        ASSERT_TRUE(hash.set(bits, ZrString(key.c_str())));
    }
    EXPECT_EQ(hash.count(), 64);
    EXPECT_TRUE(hash.usesLinearFallback());
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(hash.value(ZrString(keys[size_t(i)].c_str())), i) << keys[size_t(i)];
}

TEST(ZrIntHashTest, BinaryGoldenBytes)
{
    ZrIntHash empty;
    empty.toBinary();
    // An empty table encodes to 12 bytes; one entry with a one-byte key and an int value takes 29.
    EXPECT_EQ(toHex(empty.data(), empty.length()), "000000010001000100000000");

    ZrIntHash one;
    one.set(5, ZrString("a"));
    one.toBinary();
    ASSERT_EQ(one.length(), 29);
    EXPECT_EQ(toHex(one.data(), one.length()),
              normalizeHex("00 00 00 01 00 01 00 01 00 00 00 01 00 0A 00 03 00 00 00 01 61 00 1E 00 01 00 00 00 05"));
}

// Values run from -300 to 393 in steps of 7, so negative values are covered.
TEST(ZrIntHashTest, BinaryRoundTrip)
{
    ZrIntHash source;
    for (int i = 0; i < 100; ++i)
        source.set(i * 7 - 300, ZrString(("k" + std::to_string(i)).c_str()));
    source.toBinary();
    ZrIntHash back;
    back.set(1, ZrString("other"));
    // fromBinary merges into the existing contents, so the earlier "other" entry survives beside
    // the 100 decoded ones.
    EXPECT_EQ(back.fromBinary(source.data(), source.length()), 0);
    std::map<std::string, int32_t> expected = entriesOf(source);
    expected["other"] = 1;
    EXPECT_EQ(entriesOf(back), expected);

    // Decoding an encoded empty table returns 0 and adds nothing.
    ZrIntHash emptyBack;
    ZrIntHash empty;
    empty.toBinary();
    EXPECT_EQ(emptyBack.fromBinary(empty.data(), empty.length()), 0);
    EXPECT_EQ(emptyBack.count(), 0);
}

TEST(ZrIntHashTest, ReadingABody)
{
    struct Case {
        const char *name;
        const char *hex;
        std::map<std::string, int32_t> entries;
    } cases[] = {
        {"count 0", "0001 0001 00000000 000A 0003 00000001 61 001E 0001 00000005", {}},
        {"count 1, two pairs", "0001 0001 00000001 000A 0003 00000001 61 001E 0001 00000005"
                               " 000A 0003 00000001 62 001E 0001 FFFFFFFF",
         {{"a", 5}, {"b", -1}}},
        {"key field missing", "0001 0001 00000001 0063 0001 00000001 001E 0001 00000005", {{"", 5}}},
        {"value of another kind", "0001 0001 00000001 000A 0003 00000001 61 001E 0003 00000001 35", {{"a", 0}}},
        {"key at the end", "0001 0001 00000001 000A 0003 00000001 61", {{"a", 0}}},
        {"value cut short", "0001 0001 00000001 000A 0003 00000001 61 001E 0001 0000", {{"a", 0}}},
    };
    // unpackBuffer reads a body without the version word and returns 0 in each case. A zero count
    // yields nothing, yet a count of 1 still reads both following pairs. A missing key field
    // stores the empty key, and a value of another kind or one cut short leaves 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<char> body = fromHex(c.hex);
        ZrIntHash hash;
        EXPECT_EQ(hash.unpackBuffer(body.data(), int32_t(body.size())), 0);
        EXPECT_EQ(entriesOf(hash), c.entries);
    }
}

TEST(ZrIntHashTest, TruncatedEncodingsReadAPrefix)
{
    ZrIntHash full;
    for (int i = 0; i < 4; ++i)
        full.set(1000 + i, ZrString(("key" + std::to_string(i)).c_str()));
    full.toBinary();
    const std::vector<char> encoded(full.data(), full.data() + full.length());
    // Every proper prefix of a valid encoding: under 4 bytes returns 1, exactly 4 returns 2, and
    // anything longer returns 0 with whatever entries were read.
    for (size_t size = 0; size < encoded.size(); ++size) {
        SCOPED_TRACE(size);
        const std::vector<char> prefix(encoded.begin(), encoded.begin() + long(size));
        ZrIntHash hash;
        EXPECT_EQ(hash.fromBinary(prefix.data(), int32_t(size)), size < 4 ? 1 : size == 4 ? 2 : 0);
        for (const auto &[key, value] : entriesOf(hash)) {
            // A key cut off during reading can arrive as the empty key, and it then carries 0.
            if (key.empty()) {
                EXPECT_EQ(value, 0);
                continue;
            }
            ASSERT_TRUE(full.contains(ZrString(key.c_str()))) << key;
            // A value cut off during reading comes out as 0; otherwise it must match the original.
            EXPECT_TRUE(value == 0 || value == full.value(ZrString(key.c_str()))) << key;
        }
    }
}

TEST(ZrIntHashTest, TextDocument)
{
    ZrIntHash one;
    one.set(5, ZrString("a"));
    // The text form is a version element, then an object typed int_hash with alternating key and
    // element children one tab deep.
    EXPECT_EQ(toTextString(one), "<version>1</version>\n"
                                 "<object type = 'int_hash'>\n"
                                 "\t<key>a</key>\n"
                                 "\t<element>5</element>\n"
                                 "</object>");

    ZrIntHash many;
    // Keys holding angle brackets check escaping across the round trip, and values 0 to -49 check
    // signed text.
    for (int i = 0; i < 50; ++i)
        many.set(-i, ZrString(("<" + std::to_string(i) + ">").c_str()));
    ZrIntHash back;
    EXPECT_EQ(readWrapped(back, toTextString(many)), 0);
    EXPECT_EQ(entriesOf(back), entriesOf(many));
}

TEST(ZrIntHashTest, ReadingText)
{
    struct Case {
        const char *name;
        const char *body;
        std::map<std::string, int32_t> entries;
    } cases[] = {
        {"pairs", "<key>a</key><element>5</element><key>b</key><element>-2</element>", {{"a", 5}, {"b", -2}}},
        {"first key missing", "<key1>a</key1><element1>5</element1><key2>b</key2><element2>6</element2>", {}},
        {"element missing or empty", "<key>a</key><key>b</key><element1></element1>", {{"a", 0}, {"b", 0}}},
        {"value read as atoi", "<key>a</key><element>12abc</element>", {{"a", 12}}},
    };
    // Reading stops at the first child not named key, so "first key missing" stores nothing. A key
    // without a usable element gets 0, and element text is read like atoi, keeping only the
    // leading digits, so "12abc" gives 12.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZrIntHash hash;
        EXPECT_EQ(readWrapped(hash, std::string("<version>1</version><object type = 'int_hash'>") + c.body
                                        + "</object>"),
                  0);
        EXPECT_EQ(entriesOf(hash), c.entries);
    }
}

} // namespace
