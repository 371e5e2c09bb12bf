/*
 * Tests the list container through ZrStringList, which holds ZrString pointers, and
 * SampleChildList, which holds SampleChild records. The cases cover growth, ownership hand-off,
 * copying, sorting, joining, and the binary and text encodings. makeList builds a list from
 * literals, and items copies each element's bytes out so whole lists compare as vectors. The
 * encoding tests compare against golden forms, then decode into lists that already hold items to
 * show that reading appends. Malformed bodies show which items survive and where reading stops.
 * toTextString and readWrapped drive the text-form cases.
 */
#include "foundation/zr_string_list.h"
#include "zr_sample_records.h"
#include "zr_test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Each literal becomes a new heap ZrString that is handed to append.
ZrStringList makeList(std::initializer_list<const char *> items)
{
    ZrStringList list;
    for (const char *item : items)
        list.append(new ZrString(item));
    return list;
}

// Copies each item by its length(), so empty items and embedded zeros come out exactly.
std::vector<std::string> items(const ZrStringList &list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count(); ++i)
        out.emplace_back(list.get(i)->c_str(), size_t(list.get(i)->length()));
    return out;
}

// Each growth sets capacity to twice the old capacity plus one: with 3 slots full, the fourth
// append gives 2*3+1 = 7, and the eighth gives 15.
TEST(ZrListTest, AppendGrowsTheArrayToTwiceItsSizePlusOne)
{
    ZrStringList list;
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
    const int32_t expected[] = {1, 3, 3, 7, 7, 7, 7, 15, 15};
    for (int32_t capacity : expected) {
        list.append(new ZrString("x"));
        EXPECT_EQ(list.capacity(), capacity) << "after " << list.count() << " items";
    }
    // clear drops the items but keeps the allocated array.
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 15); // the array never shrinks
}

TEST(ZrListTest, AccessOutsideTheListGivesNull)
{
    ZrStringList list = makeList({"a", "b"});
    // get returns nullptr for any index outside 0..count-1, including negative and INT32_MAX.
    EXPECT_EQ(list.get(-1), nullptr);
    EXPECT_EQ(list.get(2), nullptr);
    EXPECT_EQ(list.get(INT32_MAX), nullptr);
    EXPECT_STREQ(list.get(1)->c_str(), "b");

    ZrStringList empty;
    EXPECT_EQ(empty.get(0), nullptr);
    // takeLast on an empty list returns nullptr and leaves count at 0.
    EXPECT_EQ(empty.takeLast(), nullptr);
    EXPECT_EQ(empty.count(), 0);
}

TEST(ZrListTest, TakeLastAndForgetHandOwnershipBack)
{
    ZrStringList list = makeList({"a", "b"});
    // takeLast removes the last item and hands it to the caller, who must delete it.
    ZrString *last = list.takeLast();
    EXPECT_STREQ(last->c_str(), "b");
    EXPECT_EQ(list.count(), 1);
    delete last;

    ZrString borrowed("kept");
    {
        ZrStringList borrower;
        borrower.append(&borrowed);
        // forget empties the list without deleting its items, which lets a list hold a pointer to
        // a stack object.
        borrower.forget();
        EXPECT_EQ(borrower.count(), 0);
    } // must not delete the borrowed string
    EXPECT_STREQ(borrowed.c_str(), "kept");
}

TEST(ZrListTest, CopiesOwnNewItems)
{
    // Copy construction and assignment allocate new items rather than sharing pointers, so both
    // copies outlive the deleted source.
    auto *source = new ZrStringList(makeList({"a", "b"}));
    ZrStringList copy(*source);
    ZrStringList assigned = makeList({"old"});
    assigned = *source;
    EXPECT_NE(copy.get(0), source->get(0));
    delete source;
    EXPECT_EQ(items(copy), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(items(assigned), (std::vector<std::string>{"a", "b"}));

    const ZrStringList &same = assigned;
    // Self-assignment must keep the items intact, not free them before copying.
    assigned = same;
    EXPECT_EQ(items(assigned), (std::vector<std::string>{"a", "b"}));

    // Record lists copy deeply too: changing the source record's label leaves the copy's label as
    // it was.
    SampleChildList records;
    records.append(new SampleChild(1, "one"));
    SampleChildList recordCopy(records);
    records.get(0)->label = "changed";
    EXPECT_STREQ(recordCopy.get(0)->label.c_str(), "one");
}

TEST(ZrListTest, TakeFromMovesTheItems)
{
    ZrStringList from = makeList({"a", "b"});
    ZrStringList to = makeList({"gone"});
    // takeFrom replaces the target's items with the source's, dropping "gone", and leaves the
    // source empty.
    to.takeFrom(from);
    EXPECT_EQ(items(to), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(from.count(), 0);
}

TEST(ZrListTest, SortOrdersByBytesWithEmptyFirst)
{
    struct Case {
        std::vector<const char *> input;
        std::vector<std::string> sorted;
    } cases[] = {
        {{}, {}},
        {{"only"}, {"only"}},
        {{"a", ""}, {"", "a"}},
        {{"a", "B"}, {"B", "a"}},
        {{"c", "a", "b", "a", "", "c"}, {"", "a", "a", "b", "c", "c"}},
        {{"b", "b", "b"}, {"b", "b", "b"}},
    };
    // The default sort compares bytes, so the empty string comes first, "B" precedes "a", and
    // duplicates sit side by side.
    for (const Case &c : cases) {
        ZrStringList list;
        for (const char *item : c.input)
            list.append(new ZrString(item));
        list.sort();
        EXPECT_EQ(items(list), c.sorted);
    }

    ZrStringList descending = makeList({"a", "c", "b"});
    // A comparator with its arguments swapped gives descending order.
    descending.sort([](const ZrString *a, const ZrString *b) { return b->compare(*a); });
    EXPECT_EQ(items(descending), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(ZrListTest, SortHandlesLargeOrderedAndShuffledInput)
{
    // 20000 values repeat 5000 distinct strings four times each.
    std::vector<std::string> values;
    for (int i = 0; i < 20000; ++i)
        values.push_back(std::to_string(i % 5000 * 7919 % 10007));
    // Presorted, reverse-sorted and shuffled copies test the sort on common worst-case orders with
    // many duplicates; the fixed seed 7 keeps the shuffle repeatable.
    std::vector<std::vector<std::string>> inputs = {values, values, values, values};
    std::sort(inputs[1].begin(), inputs[1].end());
    std::sort(inputs[2].rbegin(), inputs[2].rend());
    std::shuffle(inputs[3].begin(), inputs[3].end(), std::mt19937(7));
    std::vector<std::string> expected = values;
    std::sort(expected.begin(), expected.end());
    for (const auto &input : inputs) {
        ZrStringList list;
        for (const std::string &v : input)
            list.append(new ZrString(v.c_str()));
        list.sort();
        EXPECT_EQ(items(list), expected);
    }
}

TEST(ZrListTest, JoinAndIndexOf)
{
    // join puts the separator only between items, so an empty item is still flanked by separators,
    // and an empty list joins to an empty string.
    EXPECT_STREQ(makeList({}).join(ZrString(", ")).c_str(), "");
    EXPECT_STREQ(makeList({"a"}).join(ZrString(", ")).c_str(), "a");
    EXPECT_STREQ(makeList({"a", "", "c"}).join(ZrString(", ")).c_str(), "a, , c");
    EXPECT_STREQ(makeList({"a", "b"}).join(ZrString()).c_str(), "ab");

    // indexOf returns the first matching position, and -1 when there is none.
    ZrStringList list = makeList({"x", "y", "x"});
    EXPECT_EQ(list.indexOf(ZrString("x")), 0);
    EXPECT_EQ(list.indexOf(ZrString("y")), 1);
    EXPECT_EQ(list.indexOf(ZrString("z")), -1);
}

TEST(ZrListTest, NamedListIdentity)
{
    ZrStringList list;
    EXPECT_EQ(list.typeCode(), 55);
    EXPECT_STREQ(list.typeName().c_str(), "string_list");
    // The same type code comes back through a ZrPack reference.
    ZrPack &asRecord = list;
    EXPECT_EQ(asRecord.typeCode(), 55);
}

TEST(ZrListTest, BinaryGoldenBytes)
{
    struct Case {
        const char *name;
        std::function<ZrPack *()> make;
        const char *hex;
    } cases[] = {
        {"empty string list", [] { return new ZrStringList; }, "00000001 0001 0001 00000000"},
        {"empty record list", [] { return new SampleChildList; }, "00000001 0001 0001 00000000"},
        {"string items", [] { return new ZrStringList(makeList({"ab", ""})); },
         "00000001 0001 0001 00000002 000A 0003 00000002 6162 000A 0003 00000000"},
        {"record items",
         [] {
             auto *list = new SampleChildList;
             list->append(new SampleChild(5, "x"));
             return list;
         },
         "00000001 0001 0001 00000001"
         " 000A 0004 00001B5A 00000011 0001 0001 00000005 0002 0003 00000001 78"},
    };
    // An empty string list and an empty record list encode to the same bytes; items follow the
    // count in list order.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZrPack *list = c.make();
        list->toBinary();
        EXPECT_EQ(toHex(list->data(), list->length()), normalizeHex(c.hex));
        delete list;
    }
}

TEST(ZrListTest, BinaryRoundTripAppendsToWhatIsThere)
{
    ZrStringList source = makeList({"one", "", "three"});
    source.toBinary();
    const std::vector<char> encoded(source.data(), source.data() + source.length());

    ZrStringList target = makeList({"kept"});
    // fromBinary appends decoded items after existing ones instead of replacing them.
    EXPECT_EQ(target.fromBinary(encoded.data(), int32_t(encoded.size())), 0);
    EXPECT_EQ(items(target), (std::vector<std::string>{"kept", "one", "", "three"}));

    // Record items decode equal to the originals, including a negative value and an empty label.
    SampleChildList records;
    records.append(new SampleChild(1, "a"));
    records.append(new SampleChild(-2, ""));
    records.toBinary();
    SampleChildList back;
    EXPECT_EQ(back.fromBinary(records.data(), records.length()), 0);
    ASSERT_EQ(back.count(), 2);
    EXPECT_TRUE(*back.get(0) == *records.get(0));
    EXPECT_TRUE(*back.get(1) == *records.get(1));
}

// Bodies read with unpackBuffer (no version word).
TEST(ZrListTest, ReadingABody)
{
    // A count of zero or less, or no count field at all, yields no items. Any positive count reads
    // every matching item up to the end, whatever its value. An item running past the end enters
    // empty and stops reading, and an unreadable kind ends the list.
    struct Case {
        const char *name;
        const char *hex;
        std::vector<std::string> items;
    } cases[] = {
        {"count 0 ignores items", "0001 0001 00000000 000A 0003 00000001 61", {}},
        {"negative count ignores items", "0001 0001 FFFFFFFF 000A 0003 00000001 61", {}},
        {"no count field", "000A 0003 00000001 61", {}},
        {"count 1, three items", "0001 0001 00000001 000A 0003 00000001 61 000A 0003 00000001 62 000A 0003 00000000",
         {"a", "b", ""}},
        // Only field 10 of the item kind makes an item; anything else is passed over.
        {"other tags are not items",
         "0001 0001 00000002 0014 0003 00000001 7A 000A 0003 00000001 61 001E 0001 00000009 000A 0003 00000001 62",
         {"a", "b"}},
        {"field 10 of another kind is not an item", "0001 0001 00000001 000A 0001 00000007 000A 0003 00000001 61",
         {"a"}},
        {"hash body gives its keys only", "0001 0001 00000001 000A 0003 00000001 6B 001E 0003 00000001 76", {"k"}},
        {"item past the end enters empty, rest dropped", "0001 0001 00000002 000A 0003 00000001 61 000A 0003 00000009 62",
         {"a", ""}},
        {"header only at the end", "0001 0001 00000001 000A 0003", {""}},
        {"unreadable kind ends the list", "0001 0001 00000002 000A 0003 00000001 61 0005 0005 00000000 000A 0003 00000001 62",
         {"a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<char> body = fromHex(c.hex);
        ZrStringList list;
        // Status is 0 even when items are dropped, so only the resulting items show what was read.
        EXPECT_EQ(list.unpackBuffer(body.data(), int32_t(body.size())), 0);
        EXPECT_EQ(items(list), c.items);
    }
}

TEST(ZrListTest, AHashBodyMakesNoRecordItems)
{
    // Two entries of a record hash: string keys (10) and nested values (30).
    const std::vector<char> body = fromHex("0001 0001 00000002"
                                           " 000A 0003 00000001 61 001E 0004 00001B5A 00000008 0001 0001 00000001"
                                           " 000A 0003 00000001 62 001E 0004 00001B5A 00000008 0001 0001 00000002");
    // The keys are strings, not the record kind, and the nested values sit under another field, so
    // neither makes a record item.
    SampleChildList list;
    list.unpackBuffer(body.data(), int32_t(body.size()));
    EXPECT_EQ(list.count(), 0);
}

// The mismatched item is still appended, as a default record whose value is 0, and nothing after
// it is read.
TEST(ZrListTest, RecordItemsWithAnotherClassIdEnterEmptyAndEndTheList)
{
    // Item 1 is fine, item 2 carries class id 7003 instead of 7002, item 3 is lost.
    const std::vector<char> body = fromHex("0001 0001 00000003"
                                           " 000A 0004 00001B5A 00000008 0001 0001 00000001"
                                           " 000A 0004 00001B5B 00000008 0001 0001 00000002"
                                           " 000A 0004 00001B5A 00000008 0001 0001 00000003");
    SampleChildList list;
    list.unpackBuffer(body.data(), int32_t(body.size()));
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.get(0)->value, 1);
    EXPECT_EQ(list.get(1)->value, 0);
}

TEST(ZrListTest, TruncatedEncodingsReadAPrefix)
{
    SampleChildList full;
    full.append(new SampleChild(1, "alpha"));
    full.append(new SampleChild(2, "beta"));
    full.toBinary();
    const std::vector<char> encoded(full.data(), full.data() + full.length());
    // Uses the same prefix rule as the hash: 1 under four bytes, 2 at exactly four, 0 beyond.
    for (size_t size = 0; size < encoded.size(); ++size) {
        SCOPED_TRACE(size);
        SampleChildList list;
        const int32_t result = list.fromBinary(encoded.data(), int32_t(size));
        EXPECT_EQ(result, size < 4 ? 1 : size == 4 ? 2 : 0);
        // A prefix can never produce more records than the original had.
        ASSERT_LE(list.count(), 2);
        // Record i of the prefix must match record i of the original field by field, each field
        // either default or equal.
        for (int32_t i = 0; i < list.count(); ++i) {
            const SampleChild &got = *list.get(i);
            const SampleChild &want = *full.get(i);
            EXPECT_TRUE(got.value == 0 || got.value == want.value);
            EXPECT_TRUE(got.label.length() == 0 || got.label == want.label);
        }
    }
}

// --- text form ---------------------------------------------------------------

std::string toTextString(ZrPack &record)
{
    // Text is built in the record's buffer and copied out by length.
    record.toText();
    return std::string(record.data(), size_t(record.length()));
}

int32_t readWrapped(ZrPack &record, const std::string &text)
{
    // Wraps text in a pack element before handing it to fromText.
    const std::string document = "<pack>\n" + text + "\n</pack>";
    return record.fromText(document.data(), int32_t(document.size()));
}

TEST(ZrListTest, TextGoldenDocuments)
{
    struct Case {
        const char *name;
        std::function<ZrPack *()> make;
        const char *text;
    } cases[] = {
        {"empty string list", [] { return new ZrStringList; },
         "<version>1</version>\n<object type = 'string_list'>\n</object>"},
        {"empty record list", [] { return new SampleChildList; },
         "<version>1</version>\n<object type = 'sample_child_list'>\n</object>"},
        {"string items", [] { return new ZrStringList(makeList({"a<b", ""})); },
         "<version>1</version>\n<object type = 'string_list'>\n"
         "\t<item>a&lt;b</item>\n\t<item></item>\n</object>"},
        {"record items",
         [] {
             auto *list = new SampleChildList;
             list->append(new SampleChild(5, "x"));
             return list;
         },
         "<version>1</version>\n<object type = 'sample_child_list'>\n"
         "\t<item>\n\t\t<object type = 'sample_child'>\n\t\t\t<value>5</value>\n\t\t\t<label>x</label>\n"
         "\t\t</object>\n\t</item>\n</object>"},
    };
    // Each item gets an item element one tab deeper than the object, and '<' is escaped as &lt;.
    // Record items nest their own typed object element, indented a further level.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZrPack *list = c.make();
        EXPECT_EQ(toTextString(*list), c.text);
        delete list;
    }
}

TEST(ZrListTest, TextRoundTripAppendsToWhatIsThere)
{
    ZrStringList source = makeList({"one", "", "three & <four>"});
    ZrStringList target = makeList({"kept"});
    // Text reading appends like binary reading, and '&', '<' and '>' survive the escape round
    // trip.
    EXPECT_EQ(readWrapped(target, toTextString(source)), 0);
    EXPECT_EQ(items(target), (std::vector<std::string>{"kept", "one", "", "three & <four>"}));

    SampleChildList records;
    records.append(new SampleChild(1, "a"));
    records.append(new SampleChild(-2, ""));
    records.append(new SampleChild(3, "c"));
    SampleChildList back;
    EXPECT_EQ(readWrapped(back, toTextString(records)), 0);
    ASSERT_EQ(back.count(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(*back.get(i) == *records.get(i)) << i;
}

// An item element of the wrong shape makes no item: a scalar in a record list
// would otherwise turn a few bytes into a whole default record.
TEST(ZrListTest, TextItemsOfTheWrongShapeArePassedOver)
{
    // The object has no type attribute, and its items mix scalars with a nested object, so what is
    // kept depends on the list's element type.
    const std::string body = "<version>1</version><object>"
                             "<item>scalar</item>"
                             "<item><object><value>7</value></object></item>"
                             "<item>tail</item>"
                             "</object>";
    SampleChildList records;
    EXPECT_EQ(readWrapped(records, body), 0);
    // Only the nested object becomes a record; the fields it omits keep their defaults.
    ASSERT_EQ(records.count(), 1);
    EXPECT_EQ(records.get(0)->value, 7);

    ZrStringList strings;
    EXPECT_EQ(readWrapped(strings, body), 0);
    // A string list keeps the scalars and turns the nested-object item into an empty string
    // instead of skipping it.
    EXPECT_EQ(items(strings), (std::vector<std::string>{"scalar", "", "tail"}));
}

} // namespace
