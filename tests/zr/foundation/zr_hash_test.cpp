/*
 * Tests a hash table keyed by byte strings, in its string-valued form ZrStringHash and its
 * templated form ZrBaseHash, together with its binary and text encodings. A local model of the
 * hash and probe sequence predicts where keys land, so slot positions, a full probe sequence,
 * deleted slots and growth can be checked from outside through keyAt and capacity. Tracked counts
 * its live instances, and the ownership fixture's TearDown turns any leak or double deletion into
 * a failure. The encoding tests pin the exact bytes and text, then feed the readers cut, odd or
 * foreign input and check what they keep.
 */
#include "foundation/zr_base_hash.h"
#include "foundation/zr_string_hash.h"
#include "foundation/zr_string_list.h"
#include "zr_sample_records.h"
#include "zr_test_bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The hash and probe sequence as the table's contract states them, to check
// slot positions against.
uint32_t modelHash(const std::string &key)
{
    // Each byte is read as a signed char and widened, then weighted by 7 to the power of its
    // position, all wrapping at 2^32; "ab" gives 97 + 98 * 7 = 783, the same as "ha" = 104 + 97 *
    // 7.
    uint32_t h = 0;
    uint32_t weight = 1;
    for (char c : key) {
        h += uint32_t(int32_t(static_cast<signed char>(c))) * weight;
        weight *= 7u;
    }
    return h;
}

// capacity / 2 probes: the first at h mod capacity, then h plus 4, 8, 16 and so on, mod capacity.
// For "a" (h = 97) in 17 slots that is 97, 101, 105, 113, 129, 161, 225, 353, i.e. slots 12, 16,
// 3, 11, 10, 8, 4, 13.
std::vector<int32_t> modelProbes(uint32_t h, int32_t capacity)
{
    std::vector<int32_t> slots;
    for (int32_t j = 0; j < capacity / 2; ++j) {
        // Taking (j - 1) % 32 keeps the shift count below the width of uint32_t, so the shift
        // stays defined for large capacities.
        const uint32_t offset = j == 0 ? 0u : 4u << ((j - 1) % 32);
        slots.push_back(int32_t((h + offset) % uint32_t(capacity)));
    }
    return slots;
}

// Whether the keys, inserted in order, all find a slot on their sequences.
bool modelFits(const std::vector<std::string> &keys, int32_t capacity)
{
    std::vector<bool> taken(size_t(capacity), false);
    for (const std::string &key : keys) {
        bool placed = false;
        // Each key takes the first free slot on its own sequence, and the model fails as soon as
        // one key finds all capacity / 2 of its probes taken.
        for (int32_t slot : modelProbes(modelHash(key), capacity)) {
            if (!taken[size_t(slot)]) {
                taken[size_t(slot)] = placed = true;
                break;
            }
        }
        if (!placed)
            return false;
    }
    return true;
}

template <class Table>
int32_t slotHolding(const Table &table, const std::string &key)
{
    // Scans every slot for a key with this text, independent of the hash, so tests can locate an
    // entry without relying on find; -1 when absent.
    for (int32_t slot = 0; slot < table.capacity(); ++slot) {
        const ZrString *k = table.keyAt(slot);
        if (k && textOf(*k) == key)
            return slot;
    }
    return -1;
}

// 2^pairs distinct keys that all hash alike: "ha" and "ab" both hash to 783,
// and a pair at the same position contributes the same amount.
std::vector<std::string> collidingKeys(int pairs)
{
    std::vector<std::string> keys;
    for (int bits = 0; bits < (1 << pairs); ++bits) {
        std::string key;
        for (int i = 0; i < pairs; ++i)
            key += (bits >> i & 1) ? "ha" : "ab";
        keys.push_back(key);
    }
    return keys;
}

// A value that counts its live instances, to see the table delete what it owns.
struct Tracked : ZrBase {
    // Counts constructions, copies included, minus destructions.
    static int live;
    explicit Tracked(int v = 0)
        : value(v)
    {
        ++live;
    }
    Tracked(const Tracked &other)
        : ZrBase(other)
        , value(other.value)
    {
        ++live;
    }
    Tracked &operator=(const Tracked &) = default;
    ~Tracked() override { --live; }
    int32_t typeCode() const override { return 9999; }
    int value;
};
int Tracked::live = 0;

// SetUp zeroes the counter because it is static and shared by every test; TearDown runs after the
// test body's objects are gone, so a positive count means a leak and a negative one a double
// delete.
class ZrHashOwnershipTest : public testing::Test {
protected:
    void SetUp() override { Tracked::live = 0; }
    void TearDown() override { EXPECT_EQ(Tracked::live, 0) << "values leaked or deleted twice"; }
};

TEST(ZrHashTest, HashValues)
{
    struct Case {
        std::string key;
        uint32_t hash;
    } cases[] = {
        {"", 0},
        {"a", 97},
        {"ab", 97 + 98 * 7},
        {"ha", 783},
        {"\xE9", uint32_t(-23)},       // a byte above 127 counts negative
        {"\xFF", 4294967295u},
        {std::string("a\0b", 3), 97 + 98 * 49}, // zeros count as bytes
        {"abcdefghijklmnopqrstuvwxyz", modelHash("abcdefghijklmnopqrstuvwxyz")}, // wraps
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // The length is passed explicitly so embedded zeros reach the hash instead of ending the
        // string.
        EXPECT_EQ(ZrStringHash::hashOf(ZrString(c.key.data(), int32_t(c.key.size()))), c.hash);
    }
}

TEST(ZrHashTest, NewTableIsEmpty)
{
    ZrStringHash hash;
    // A default table starts with 17 slots; keyAt accepts out-of-range slots such as -1 and 17 and
    // returns null for them.
    EXPECT_EQ(hash.capacity(), 17);
    EXPECT_EQ(hash.count(), 0);
    EXPECT_EQ(hash.find(ZrString("a")), nullptr);
    EXPECT_EQ(hash.find(ZrString()), nullptr);
    EXPECT_EQ(hash.keyAt(0), nullptr);
    EXPECT_EQ(hash.keyAt(-1), nullptr);
    EXPECT_EQ(hash.keyAt(17), nullptr);
    EXPECT_FALSE(hash.remove(ZrString("a")));
    EXPECT_EQ(hash.typeCode(), 56);
    EXPECT_STREQ(hash.typeName().c_str(), "string_hash");
}

// Keys that share a remainder follow one probe sequence; the ninth of them
// finds no free slot in 17.
TEST(ZrHashTest, ProbeSequencesInSeventeenSlots)
{
    // Every key of the first case hashes to 12 mod 17, e.g. "." = 46 = 2 * 17 + 12 and "af" = 97 +
    // 102 * 7 = 811 = 47 * 17 + 12, so all follow the sequence of "a"; the second case does the
    // same for remainder 14 ("A" = 65).
    struct Case {
        std::vector<std::string> keys; // eight on one sequence, then a ninth
        std::vector<int32_t> slots;
    } cases[] = {
        {{"a", ".", "?", "P", "r", "af", "aw", "aD", "aU"}, {12, 16, 3, 11, 10, 8, 4, 13}},
        {{"A", "R", "c", "t", "0", "ap", "aN", "bk", "bI"}, {14, 1, 5, 13, 12, 10, 6, 15}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys[0]);
        ZrStringHash hash;
        for (size_t i = 0; i < 8; ++i) {
            auto *key = new ZrString(c.keys[i].c_str());
            // Each key must land on the next slot of the shared sequence, in the order the model
            // lists.
            ASSERT_TRUE(hash.insert(new ZrString("v"), key));
            EXPECT_EQ(hash.keyAt(c.slots[i]), key) << c.keys[i];
        }
        auto *ninthKey = new ZrString(c.keys[8].c_str());
        auto *ninthValue = new ZrString("v");
        EXPECT_FALSE(hash.insert(ninthValue, ninthKey)); // still ours
        // A full sequence makes insert fail without growing: count and capacity stay as they were.
        EXPECT_EQ(hash.count(), 8);
        EXPECT_EQ(hash.capacity(), 17);
        EXPECT_EQ(hash.find(*ninthKey), nullptr);

        // store() rehashes; these nine keys fit at every capacity one draw can give.
        for (int32_t capacity = 69; capacity <= 168; ++capacity)
            ASSERT_TRUE(modelFits(c.keys, capacity)) << capacity;
        // store succeeds where insert failed, and the capacity checks below cover the same range
        // the model was verified at.
        EXPECT_TRUE(hash.store(ninthValue, ninthKey));
        EXPECT_GE(hash.capacity(), 69);
        EXPECT_LE(hash.capacity(), 168);
        EXPECT_EQ(hash.count(), 9);
        // All nine keys fit their own sequences after the rehash, so no fallback is in use.
        EXPECT_FALSE(hash.usesLinearFallback());
        for (const std::string &key : c.keys)
            EXPECT_NE(hash.find(ZrString(key.c_str())), nullptr) << key;
    }
}

// 300 keys force growth; in whatever capacity results, each key must sit on one of its model
// probes, unless the table has switched to its fallback, where the model does not apply.
TEST(ZrHashTest, SlotsFollowTheHashInAnyTable)
{
    ZrStringHash hash;
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(hash.set(new ZrString("v"), ZrString(("key" + std::to_string(i)).c_str())));
    EXPECT_EQ(hash.count(), 300);
    EXPECT_GT(hash.capacity(), 17);
    for (int i = 0; i < 300; ++i) {
        const std::string key = "key" + std::to_string(i);
        const int32_t slot = slotHolding(hash, key);
        ASSERT_GE(slot, 0) << key;
        if (!hash.usesLinearFallback()) {
            const std::vector<int32_t> probes = modelProbes(modelHash(key), hash.capacity());
            EXPECT_NE(std::find(probes.begin(), probes.end(), slot), probes.end()) << key;
        }
    }
}

TEST_F(ZrHashOwnershipTest, ReplaceRemoveAndDestroyDeleteWhatTheTableOwns)
{
    {
        ZrBaseHash<Tracked> hash;
        EXPECT_TRUE(hash.set(new Tracked(1), ZrString("a")));
        EXPECT_TRUE(hash.set(new Tracked(2), ZrString("b")));
        EXPECT_EQ(Tracked::live, 2);

        // An equal key replaces the entry and deletes the old value and key.
        EXPECT_TRUE(hash.set(new Tracked(3), ZrString("a")));
        EXPECT_EQ(hash.count(), 2);
        // Still two live values: the replaced value 1 was deleted when 3 took its place.
        EXPECT_EQ(Tracked::live, 2);
        EXPECT_EQ(hash.find(ZrString("a"))->value, 3);

        EXPECT_TRUE(hash.remove(ZrString("a")));
        EXPECT_FALSE(hash.remove(ZrString("a")));
        EXPECT_EQ(hash.count(), 1);
        // Removing deleted the value too, leaving only value 2.
        EXPECT_EQ(Tracked::live, 1);
        EXPECT_EQ(hash.find(ZrString("a")), nullptr);
        EXPECT_EQ(hash.find(ZrString("b"))->value, 2);

        // A failed insertion leaves both objects with the caller.
        Tracked kept(9);
        ZrString key("x");
        ZrBaseHash<Tracked> full;
        // The same eight keys as the probe test fill every probe of remainder 12's sequence in 17
        // slots, so "aU" below cannot be placed.
        for (const char *k : {"a", ".", "?", "P", "r", "af", "aw", "aD"})
            ASSERT_TRUE(full.insert(new Tracked, new ZrString(k)));
        ZrString ninth("aU");
        // Both arguments live on the stack, so a table that kept or deleted them would upset the
        // live count or delete them twice.
        EXPECT_FALSE(full.insert(&kept, &ninth));
        EXPECT_EQ(kept.value, 9);
    }
    // Destruction deleted the rest (checked in TearDown).
}

// Keys on one probe sequence, the first removed: the others stay reachable
// across the deleted slot, it is reused, and a key stored past it is replaced
// rather than stored twice.
TEST_F(ZrHashOwnershipTest, DeletedSlotsArePassedOverAndReused)
{
    ZrBaseHash<Tracked> hash;
    const char *keys[] = {"a", ".", "?"}; // slots 12, 16, 3
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(hash.insert(new Tracked(i), new ZrString(keys[i])));
    ASSERT_TRUE(hash.remove(ZrString("a")));
    // The removed key's slot reads as empty, yet "?", two steps further along the same sequence,
    // is still found.
    EXPECT_EQ(hash.keyAt(12), nullptr);
    EXPECT_EQ(hash.find(ZrString("?"))->value, 2);

    // Inserting an existing key replaces it where it is (slot 3, count stays 2) rather than
    // storing a second copy in the freed slot 12.
    EXPECT_TRUE(hash.insert(new Tracked(7), new ZrString("?")));
    EXPECT_EQ(hash.count(), 2);
    EXPECT_EQ(hash.find(ZrString("?"))->value, 7);
    EXPECT_EQ(slotHolding(hash, "?"), 3);

    EXPECT_TRUE(hash.insert(new Tracked(8), new ZrString("P"))); // takes the deleted slot
    EXPECT_EQ(slotHolding(hash, "P"), 12);
    EXPECT_EQ(hash.count(), 3);
    // The replaced value for "?" was deleted, so three values remain.
    EXPECT_EQ(Tracked::live, 3);
}

TEST(ZrHashTest, KeysCompareAllTheirBytes)
{
    ZrStringHash hash;
    const ZrString first("a\0b", 3);
    const ZrString second("a\0c", 3);
    hash.set(new ZrString("1"), first);
    hash.set(new ZrString("2"), second);
    hash.set(new ZrString("3"), ZrString("a"));
    EXPECT_EQ(hash.count(), 3);
    EXPECT_STREQ(hash.find(first)->c_str(), "1");
    EXPECT_STREQ(hash.find(second)->c_str(), "2");
    EXPECT_STREQ(hash.find(ZrString("a"))->c_str(), "3");
    // "a\0" differs from "a" only by its length, so neither lookup may match the other.
    EXPECT_EQ(hash.find(ZrString("a\0", 2)), nullptr);
}

// More keys with one hash value than any probe sequence can hold used to make
// insertion, rehash and growth repeat until the capacity overflowed.
TEST(ZrHashTest, KeysSharingOneHashValueAllFit)
{
    // 5 pairs give 32 keys and 11 give 2048, all sharing one hash and so one probe sequence; the
    // table has to leave plain probing, as usesLinearFallback then confirms.
    for (int pairs : {5, 11}) {
        SCOPED_TRACE(pairs);
        const std::vector<std::string> keys = collidingKeys(pairs);
        ZrStringHash hash;
        for (const std::string &key : keys) {
            ASSERT_EQ(modelHash(key), modelHash(keys[0]));
            ASSERT_TRUE(hash.set(new ZrString(key.c_str()), ZrString(key.c_str())));
        }
        EXPECT_EQ(hash.count(), int32_t(keys.size()));
        EXPECT_TRUE(hash.usesLinearFallback());
        // For 2048 keys the bound is 16 * 2048 + 1000 = 33768 slots.
        EXPECT_LT(hash.capacity(), 16 * int32_t(keys.size()) + 1000); // grew, but not without bound
        for (const std::string &key : keys) {
            const ZrString *value = hash.find(ZrString(key.c_str()));
            ASSERT_NE(value, nullptr) << key;
            EXPECT_EQ(textOf(*value), key);
        }

        // Replacing, removing, rehashing and copying keep every key reachable.
        ASSERT_TRUE(hash.set(new ZrString("again"), ZrString(keys[0].c_str())));
        EXPECT_EQ(hash.count(), int32_t(keys.size()));
        ASSERT_TRUE(hash.remove(ZrString(keys[1].c_str())));
        hash.rehash();
        const ZrStringHash copy(hash);
        const ZrStringHash &original = hash;
        for (const ZrStringHash *table : {&original, &copy}) {
            EXPECT_EQ(table->count(), int32_t(keys.size()) - 1);
            EXPECT_EQ(table->find(ZrString(keys[1].c_str())), nullptr);
            EXPECT_STREQ(table->find(ZrString(keys[0].c_str()))->c_str(), "again");
            for (size_t i = 2; i < keys.size(); ++i)
                ASSERT_NE(table->find(ZrString(keys[i].c_str())), nullptr) << keys[i];
        }
    }
}

TEST(ZrHashTest, RehashKeepsEveryEntry)
{
    // Fixed seed, so anything the table draws from std::rand while growing repeats on every run.
    std::srand(11);
    ZrStringHash hash;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(hash.set(new ZrString(std::to_string(i).c_str()), ZrString(("k" + std::to_string(i)).c_str())));
    const std::map<std::string, std::string> before = entriesOf(hash);
    const int32_t capacity = hash.capacity();
    hash.rehash();
    // rehash grows the table even when nothing forces it.
    EXPECT_GT(hash.capacity(), capacity);
    EXPECT_EQ(hash.count(), 1000);
    EXPECT_EQ(entriesOf(hash), before);
    for (int i = 0; i < 1000; ++i)
        ASSERT_NE(hash.find(ZrString(("k" + std::to_string(i)).c_str())), nullptr);
}

TEST(ZrHashTest, CopiesAreDeepAndKeepSlots)
{
    // The source is on the heap so it can be deleted below, showing that the copies own separate
    // objects.
    auto *source = new ZrStringHash;
    for (const char *key : {"a", ".", "?", "one", "two"})
        source->set(new ZrString(key), ZrString(key));
    source->remove(ZrString("a")); // "." and "?" sit past its slot

    ZrStringHash copied(*source);
    ZrStringHash assigned;
    assigned.set(new ZrString("old"), ZrString("old"));
    // Assignment must drop the old entry: the count check below expects only the source's 4.
    assigned = *source;
    ZrStringHash viaAssign;
    viaAssign.assign(*source);

    for (ZrStringHash *copy : {&copied, &assigned, &viaAssign}) {
        // Copies keep the source's capacity and slot layout, not just its entries.
        EXPECT_EQ(copy->capacity(), source->capacity());
        EXPECT_EQ(copy->count(), 4);
        for (int32_t slot = 0; slot < source->capacity(); ++slot) {
            const ZrString *key = source->keyAt(slot);
            if (!key) {
                EXPECT_EQ(copy->keyAt(slot), nullptr);
                continue;
            }
            ASSERT_NE(copy->keyAt(slot), nullptr);
            EXPECT_NE(copy->keyAt(slot), key); // its own objects
            EXPECT_EQ(*copy->keyAt(slot), *key);
            EXPECT_EQ(*copy->valueAt(slot), *source->valueAt(slot));
        }
    }
    const std::map<std::string, std::string> expected = entriesOf(*source);
    delete source;
    for (ZrStringHash *copy : {&copied, &assigned, &viaAssign}) {
        EXPECT_EQ(entriesOf(*copy), expected);
        EXPECT_NE(copy->find(ZrString("?")), nullptr); // reached across the deleted slot
    }

    // Self-assignment through a reference must leave the entries unchanged.
    const ZrStringHash &same = assigned;
    assigned = same;
    EXPECT_EQ(entriesOf(assigned), expected);

    SampleChildHash records;
    records.set(new SampleChild(1, "one"), ZrString("k"));
    SampleChildHash recordCopy(records);
    // Changing the original's record after copying leaves the copy's record as it was, so record
    // values are duplicated, not shared.
    records.find(ZrString("k"))->label = "changed";
    EXPECT_STREQ(recordCopy.find(ZrString("k"))->label.c_str(), "one");
}

TEST(ZrHashTest, KeysAreLentInSlotOrder)
{
    ZrStringHash hash;
    for (const char *key : {"a", ".", "?", "zz"})
        hash.set(new ZrString("v"), ZrString(key));
    // "." is removed, leaving "a", "?" and "zz".
    hash.remove(ZrString("."));

    ZrStringList keys;
    keys.append(new ZrString("dropped")); // cleared first
    // keys clears the list first, then appends the table's key pointers in slot order.
    hash.keys(keys);
    std::vector<const ZrString *> expected;
    for (int32_t slot = 0; slot < hash.capacity(); ++slot) {
        if (hash.keyAt(slot))
            expected.push_back(hash.keyAt(slot));
    }
    ASSERT_EQ(keys.count(), 3);
    for (int32_t i = 0; i < keys.count(); ++i)
        EXPECT_EQ(keys.get(i), expected[size_t(i)]); // the table's own objects
    keys.forget(); // they stay with the table
}

// --- binary form -------------------------------------------------------------

TEST(ZrHashTest, BinaryGoldenBytes)
{
    struct Case {
        const char *name;
        std::function<ZrPack *()> make;
        const char *hex;
    } cases[] = {
        {"empty string hash", [] { return new ZrStringHash; }, "00000001 0001 0001 00000000"},
        {"empty record hash", [] { return new SampleChildHash; }, "00000001 0001 0001 00000000"},
        {"string value",
         [] {
             auto *hash = new ZrStringHash;
             hash->set(new ZrString("b"), ZrString("a"));
             return hash;
         },
         "00000001 0001 0001 00000001 000A 0003 00000001 61 001E 0003 00000001 62"},
        {"record value",
         [] {
             auto *hash = new SampleChildHash;
             hash->set(new SampleChild(5, "x"), ZrString("k"));
             return hash;
         },
         "00000001 0001 0001 00000001 000A 0003 00000001 6B"
         " 001E 0004 00001B5A 00000011 0001 0001 00000005 0002 0003 00000001 78"},
        // Slot order: "b" (13) follows "a" (12), whatever the insertion order.
        {"slot order",
         [] {
             auto *hash = new ZrStringHash;
             // "b" is set before "a", yet the bytes list "a" first: "a" hashes to 97 and "b" to
             // 98, slots 12 and 13 of 17.
             hash->set(new ZrString("2"), ZrString("b"));
             hash->set(new ZrString("1"), ZrString("a"));
             return hash;
         },
         "00000001 0001 0001 00000002 000A 0003 00000001 61 001E 0003 00000001 31"
         " 000A 0003 00000001 62 001E 0003 00000001 32"},
    };
    // Each case builds a table, encodes it with toBinary and compares data() and length() with the
    // golden; the two empty tables give the same bytes, so the header does not depend on the value
    // type.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZrPack *hash = c.make();
        hash->toBinary();
        EXPECT_EQ(toHex(hash->data(), hash->length()), normalizeHex(c.hex));
        delete hash;
    }
}

TEST(ZrHashTest, BinaryRoundTripAddsToWhatIsThere)
{
    ZrStringHash source;
    for (int i = 0; i < 100; ++i)
        source.set(new ZrString(("v" + std::to_string(i)).c_str()), ZrString(("k" + std::to_string(i)).c_str()));
    // The empty key and empty value are encoded and read back like any other pair.
    source.set(new ZrString(""), ZrString(""));
    source.toBinary();

    ZrStringHash target;
    target.set(new ZrString("kept"), ZrString("other"));
    target.set(new ZrString("replaced"), ZrString("k7"));
    // fromBinary adds to what the target holds: "other" survives, and the decoded "k7" replaces
    // its earlier value.
    EXPECT_EQ(target.fromBinary(source.data(), source.length()), 0);
    std::map<std::string, std::string> expected = entriesOf(source);
    expected["other"] = "kept";
    EXPECT_EQ(entriesOf(target), expected);

    SampleChildHash records;
    records.set(new SampleChild(1, "a"), ZrString("one"));
    // A negative number and an empty label also survive the record form.
    records.set(new SampleChild(-2, ""), ZrString("two"));
    records.toBinary();
    SampleChildHash back;
    EXPECT_EQ(back.fromBinary(records.data(), records.length()), 0);
    EXPECT_EQ(entriesOf(back), entriesOf(records));
}

// Bodies read with unpackBuffer (no version word).
TEST(ZrHashTest, ReadingABody)
{
    struct Case {
        const char *name;
        const char *hex;
        std::map<std::string, std::string> entries;
    } cases[] = {
        {"count 0 ignores pairs", "0001 0001 00000000 000A 0003 00000001 61 001E 0003 00000001 62", {}},
        {"no count field", "000A 0003 00000001 61 001E 0003 00000001 62", {}},
        {"count 1, two pairs", "0001 0001 00000001 000A 0003 00000001 61 001E 0003 00000001 62"
                               " 000A 0003 00000001 63 001E 0003 00000001 64",
         {{"a", "b"}, {"c", "d"}}},
        {"equal keys: the last wins", "0001 0001 00000002 000A 0003 00000001 61 001E 0003 00000001 62"
                                      " 000A 0003 00000001 61 001E 0003 00000001 63",
         {{"a", "c"}}},
        {"pair of other fields: empty key and value", "0001 0001 00000001 0063 0001 00000005 0064 0001 00000006",
         {{"", ""}}},
        {"value of another kind", "0001 0001 00000001 000A 0003 00000001 61 001E 0001 00000007", {{"a", ""}}},
        {"key without value at the end", "0001 0001 00000001 000A 0003 00000001 61", {{"a", ""}}},
        {"value cut short", "0001 0001 00000001 000A 0003 00000001 61 001E 0003 00000009 62", {{"a", ""}}},
        {"key cut short", "0001 0001 00000001 000A 0003 00000009 61", {{"", ""}}},
        {"unreadable kind ends the table",
         "0001 0001 00000002 000A 0003 00000001 61 001E 0003 00000001 62 0005 0005 00000000"
         " 000A 0003 00000001 63 001E 0003 00000001 64",
         {{"a", "b"}, {"", ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<char> body = fromHex(c.hex);
        ZrStringHash hash;
        // unpackBuffer returns 0 for every case, well-formed or not; only the entries it manages
        // to read differ.
        EXPECT_EQ(hash.unpackBuffer(body.data(), int32_t(body.size())), 0);
        EXPECT_EQ(entriesOf(hash), c.entries);
    }
}

TEST(ZrHashTest, TruncatedEncodingsReadAPrefix)
{
    SampleChildHash full;
    for (int i = 0; i < 5; ++i)
        full.set(new SampleChild(i + 1, "label"), ZrString(("key" + std::to_string(i)).c_str()));
    full.toBinary();
    const std::vector<char> encoded(full.data(), full.data() + full.length());
    // size runs over every strict prefix of the encoding.
    for (size_t size = 0; size < encoded.size(); ++size) {
        SCOPED_TRACE(size);
        const std::vector<char> prefix(encoded.begin(), encoded.begin() + long(size));
        SampleChildHash hash;
        // Expected result by prefix length: 1 below 4 bytes, 2 at exactly 4, and 0 from 5 on,
        // where the pairs read so far are kept.
        EXPECT_EQ(hash.fromBinary(prefix.data(), int32_t(size)), size < 4 ? 1 : size == 4 ? 2 : 0);
        ASSERT_LE(hash.count(), 5);
        // A cut pair keeps what it got: the key or the empty key, each field
        // of the value or its default.
        for (int32_t slot = 0; slot < hash.capacity(); ++slot) {
            const ZrString *key = hash.keyAt(slot);
            if (!key)
                continue;
            const SampleChild &got = *hash.valueAt(slot);
            // An empty key means the key itself was cut, so no entry of the full table is expected
            // and the value must be all defaults.
            const SampleChild *want = key->length() > 0 ? full.find(*key) : nullptr;
            ASSERT_TRUE(key->length() == 0 || want) << textOf(*key);
            EXPECT_TRUE(got.value == 0 || (want && got.value == want->value));
            EXPECT_TRUE(got.label.length() == 0 || (want && got.label == want->label));
        }
    }
}

// --- text form ---------------------------------------------------------------

std::string toTextString(ZrPack &record)
{
    // Encodes the record as text and copies exactly length() bytes, so the comparison does not
    // depend on a terminating zero.
    record.toText();
    return std::string(record.data(), size_t(record.length()));
}

int32_t readWrapped(ZrPack &record, const std::string &text)
{
    // Each text-reading test feeds fromText the document inside a <pack> element, with the
    // writer's output or a hand-written body inside it.
    const std::string document = "<pack>\n" + text + "\n</pack>";
    return record.fromText(document.data(), int32_t(document.size()));
}

TEST(ZrHashTest, TextGoldenDocuments)
{
    ZrStringHash empty;
    EXPECT_EQ(toTextString(empty), "<version>1</version>\n<object type = 'string_hash'>\n</object>");

    ZrStringHash strings;
    strings.set(new ZrString("x<y"), ZrString("b"));
    strings.set(new ZrString("1"), ZrString("a"));
    // Pairs come out in slot order, "a" (12) before "b" (13), though "b" was set first; the < in a
    // value is written as &lt;.
    EXPECT_EQ(toTextString(strings), "<version>1</version>\n"
                                     "<object type = 'string_hash'>\n"
                                     "\t<key>a</key>\n"
                                     "\t<element>1</element>\n"
                                     "\t<key>b</key>\n"
                                     "\t<element>x&lt;y</element>\n"
                                     "</object>");

    SampleChildHash records;
    records.set(new SampleChild(5, "x"), ZrString("k"));
    // A record value nests its own object element, one tab deeper per level.
    EXPECT_EQ(toTextString(records), "<version>1</version>\n"
                                     "<object type = 'sample_child_hash'>\n"
                                     "\t<key>k</key>\n"
                                     "\t<element>\n"
                                     "\t\t<object type = 'sample_child'>\n"
                                     "\t\t\t<value>5</value>\n"
                                     "\t\t\t<label>x</label>\n"
                                     "\t\t</object>\n"
                                     "\t</element>\n"
                                     "</object>");
}

TEST(ZrHashTest, TextRoundTrip)
{
    ZrStringHash strings;
    // Keys and values carry <, & and ", so the writer's escaping and the reader's unescaping are
    // both exercised.
    for (int i = 0; i < 200; ++i)
        strings.set(new ZrString(("v&\"" + std::to_string(i)).c_str()), ZrString(("k<" + std::to_string(i)).c_str()));
    strings.set(new ZrString(""), ZrString("empty"));
    ZrStringHash stringsBack;
    stringsBack.set(new ZrString("kept"), ZrString("other"));
    // Like fromBinary, fromText adds to the target, so the entry "other" is kept alongside the
    // decoded ones.
    EXPECT_EQ(readWrapped(stringsBack, toTextString(strings)), 0);
    std::map<std::string, std::string> expected = entriesOf(strings);
    expected["other"] = "kept";
    EXPECT_EQ(entriesOf(stringsBack), expected);

    SampleChildHash records;
    records.set(new SampleChild(1, "a"), ZrString("one"));
    records.set(new SampleChild(-2, ""), ZrString("two"));
    SampleChildHash recordsBack;
    EXPECT_EQ(readWrapped(recordsBack, toTextString(records)), 0);
    EXPECT_EQ(entriesOf(recordsBack), entriesOf(records));
}

TEST(ZrHashTest, ReadingText)
{
    struct Case {
        const char *name;
        const char *body; // inside the hash's object element
        std::map<std::string, std::string> entries;
    } cases[] = {
        {"no pairs", "", {}},
        {"pairs by number", "<key>a</key><element>1</element><key>b</key><element>2</element>",
         {{"a", "1"}, {"b", "2"}}},
        {"element missing", "<key>a</key>", {{"a", ""}}},
        {"numbered names without the first read nothing", "<key1>a</key1><element1>1</element1>", {}},
        {"a gap ends the reading", "<key>a</key><element>1</element><key2>b</key2><element2>2</element2>",
         {{"a", "1"}}},
        {"key as a record gives the empty key", "<key><object type = 'x'/></key><element>1</element>", {{"", "1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each body goes inside a version element and the hash's object element; readWrapped then
        // adds the <pack> around that.
        const std::string text =
            std::string("<version>1</version><object type = 'string_hash'>") + c.body + "</object>";
        ZrStringHash hash;
        // fromText returns 0 for all these cases, including the ones where it stops reading early.
        EXPECT_EQ(readWrapped(hash, text), 0);
        EXPECT_EQ(entriesOf(hash), c.entries);
    }
}

} // namespace
