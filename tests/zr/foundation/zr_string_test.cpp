/*
 * Exercises ZrString through table-driven gtest cases. Each case starts from a fresh string and
 * runs under SCOPED_TRACE, so a failing check names its case. Results are compared as raw bytes
 * through bytes(), which keeps embedded zeros. The tests cover the buffer growth rule, operations
 * that read the string's own buffer, construction and assignment, appending and concatenation with
 * the wipe flag, comparison and replacement, parsing, hex helpers and stream output. No state is
 * shared between tests.
 */
#include "foundation/zr_string.h"
#include "foundation/zr_string_debug.h"

#include <gtest/gtest.h>

#include <QString>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

namespace {

// Copies exactly length() bytes from c_str(), so an embedded zero stays part of the comparison
// instead of ending it as strlen would.
std::string bytes(const ZrString &s)
{
    return std::string(s.c_str(), size_t(s.length()));
}

TEST(ZrStringTest, NewStringHasNoBufferButANonNullText)
{
    ZrString s;
    EXPECT_TRUE(s.isNull());
    // A string with no buffer still hands out a readable empty text, so callers need no null check
    // before using c_str().
    ASSERT_NE(s.c_str(), nullptr);
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.capacity(), 0);
    EXPECT_FALSE(s.isWiped());
    EXPECT_EQ(s.typeCode(), 72);
}

// One growth scenario: act runs on an empty string, then capacity and text are the expected buffer
// size and content.
struct GrowthCase {
    const char *name;
    std::function<void(ZrString &)> act;
    int32_t capacity;
    std::string text;
};

// The cases follow one rule. When n bytes plus a terminator no longer fit, capacity becomes 4*n+4,
// with a minimum of 16. For example, 10 bytes give 44, 100 bytes give 404, and one byte gives 8,
// which is raised to 16.
TEST(ZrStringTest, GrowthFollowsFourTimesLengthPlusFour)
{
    const GrowthCase cases[] = {
        {"first char allocates 16", [](ZrString &s) { s.appendChar('a'); }, 16, "a"},
        {"15 bytes still fit in 16",
         [](ZrString &s) {
             // The first append allocates 16. Fifteen bytes plus the terminator fill it exactly,
             // so no second growth happens.
             for (int i = 0; i < 15; ++i)
                 s.appendChar('x');
         },
         16, std::string(15, 'x')},
        {"16th byte needs the terminator slot: 4*15+8",
         [](ZrString &s) {
             // The 16th byte needs 17 slots, so the buffer grows to 4*16+4 = 68.
             for (int i = 0; i < 16; ++i)
                 s.appendChar('x');
         },
         68, std::string(16, 'x')},
        {"10 bytes on an empty string", [](ZrString &s) { s.setBytes("0123456789", 10); }, 44, "0123456789"},
        {"empty text still allocates", [](ZrString &s) { s.setChars(""); }, 16, ""},
        {"100 appended bytes", [](ZrString &s) { s.appendBytes(std::string(100, 'q').c_str(), 100); }, 404,
         std::string(100, 'q')},
        {"clear keeps the buffer",
         [](ZrString &s) {
             s.setBytes("0123456789", 10);
             // Only the length is reset; capacity stays at the 44 allocated for ten bytes.
             s.clear();
         },
         44, ""},
        {"a shorter text reuses the buffer",
         [](ZrString &s) {
             s.setBytes("0123456789", 10);
             // "ab" needs 3 slots, which fit in 44, so no new buffer is made.
             s.setChars("ab");
         },
         44, "ab"},
        {"buffer() installs a smaller one", [](ZrString &s) { s.buffer(3); }, 16, ""},
        {"buffer() of a given size", [](ZrString &s) { s.buffer(100); }, 100, ""},
        // Lengths the int32 capacity cannot hold are refused, not wrapped.
        {"append past INT32_MAX refused",
         [](ZrString &s) {
             s.setChars("abc");
             // INT32_MAX added to length 3 overflows int32, so the text and the 16-byte buffer
             // stay as they were.
             s.appendBytes(s.c_str(), INT32_MAX);
         },
         16, "abc"},
        {"set of INT32_MAX bytes refused",
         [](ZrString &s) {
             s.setChars("abc");
             // INT32_MAX bytes plus the terminator cannot be counted in int32.
             s.setBytes("x", INT32_MAX);
         },
         16, "abc"},
        {"padding to INT32_MAX refused",
         [](ZrString &s) {
             s.setChars("abc");
             // Both padding forms are refused for a width of INT32_MAX, so "abc" stays unchanged.
             s.appendPaddedWith(5, INT32_MAX, ' ');
             s.appendPadded(5, INT32_MAX);
         },
         16, "abc"},
    };
    // Every case leaves a buffer. Capacity must exceed length, and the byte at length must be the
    // terminator.
    for (const GrowthCase &c : cases) {
        SCOPED_TRACE(c.name);
        ZrString s;
        c.act(s);
        EXPECT_EQ(s.capacity(), c.capacity);
        EXPECT_EQ(bytes(s), c.text);
        ASSERT_GT(s.capacity(), s.length());
        EXPECT_EQ(s.c_str()[s.length()], 0);
    }
}

// buffer(16) on a 40-byte text cuts the length to 15 so the terminator still fits. It returns the
// same pointer that c_str() gives.
TEST(ZrStringTest, BufferCutsALengthThatNoLongerFits)
{
    ZrString s(std::string(40, 'a').c_str());
    char *raw = s.buffer(16);
    EXPECT_EQ(raw, s.c_str());
    EXPECT_EQ(s.capacity(), 16);
    EXPECT_EQ(s.length(), 15);
    // The old text had 'a' here, so a zero shows that the bytes were not carried into the new
    // buffer.
    EXPECT_EQ(s.at(14), 0); // zero-filled, never uninitialised
}

TEST(ZrStringTest, OperationsOnTheirOwnBytes)
{
    ZrString s("abc");
    // Appending itself doubles "abc" to "abcabc".
    s.appendString(s);
    EXPECT_EQ(bytes(s), "abcabc");
    // Each pass appends the whole current text, so the length goes 6, 12, 24, 48 while growth may
    // replace the buffer being read.
    for (int i = 0; i < 3; ++i)
        s.appendChars(s.c_str()); // grows while reading its own buffer
    EXPECT_EQ(bytes(s), std::string("abcabc") + "abcabc" + "abcabcabcabc" + "abcabcabcabcabcabcabcabc");
    // The source starts one byte into its own buffer, giving "bca".
    s.setBytes(s.c_str() + 1, 3);
    EXPECT_EQ(bytes(s), "bca");
    s.setBytes(s.c_str(), 1); // its own buffer: no change
    EXPECT_EQ(bytes(s), "bca");
    const ZrString &same = s;
    // Self-assignment through a reference must leave the content intact.
    s = same;
    EXPECT_EQ(bytes(s), "bca");
}

TEST(ZrStringTest, ConstructionAndAssignment)
{
    // The array has no terminator and holds a zero in the middle, so only length-taking calls see
    // all three bytes.
    const char withZero[] = {'a', 0, 'b'};
    struct Case {
        const char *name;
        ZrString value;
        std::string text;
    } cases[] = {
        {"null text", ZrString(static_cast<const char *>(nullptr)), ""},
        {"bytes keep zeros", ZrString(withZero, 3), std::string(withZero, 3)},
        {"negative byte count", ZrString("abc", -1), ""},
        {"int", ZrString(-42), "-42"},
        {"int64", ZrString(int64_t(-9000000000)), "-9000000000"},
        {"float", ZrString(1.5f), "1.500000"},
        {"std::string stops at zero", ZrString(std::string(withZero, 3)), "a"},
        {"padded", ZrString::ZrStringPadded(7, 3), "007"},
        {"padded negative", ZrString::ZrStringPadded(-7, 4), "-007"},
        {"padded narrower than the text", ZrString::ZrStringPadded(12345, 2), "12345"},
        {"assignInt", ZrString("xyz").assignInt(12), "12"},
        {"assignFloat", ZrString("xyz").assignFloat(0.25f), "0.250000"},
        {"assignChar", ZrString("xyz").assignChar('q'), "q"},
        {"assignChars null", ZrString("xyz").assignChars(nullptr), ""},
    };
    // Across the cases: a negative byte count yields empty, and floats print with six decimals.
    // The std::string constructor stops at the first zero. ZrStringPadded zero-fills to the width,
    // counting the sign, as in -7 at width 4 giving "-007".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytes(c.value), c.text);
    }

    ZrString target("old");
    std::string whole(withZero, 3);
    // Unlike the std::string constructor, assignment keeps the zero and the byte after it.
    target = whole; // assignStd copies the whole length
    EXPECT_EQ(bytes(target), whole);
    target = std::string();
    EXPECT_EQ(target.length(), 0);
    // An empty std::string still leaves a buffer behind, so the string is not null.
    EXPECT_FALSE(target.isNull());
    // Assigning a null pointer empties the text instead of failing.
    target = static_cast<const ZrString *>(nullptr);
    EXPECT_EQ(target.length(), 0);
    ZrString other("new");
    target = &other;
    EXPECT_EQ(bytes(target), "new");
    target = ZrString();
    EXPECT_EQ(target.length(), 0);
    EXPECT_FALSE(target.isNull()); // the buffer stays
}

// appendPadded behaves like printf zero padding. For example, -5 at width 3 gives "-05", and a
// negative width pads with trailing spaces. appendPaddedWith fills with the given character and
// never cuts a wider number. appendHexByte writes two uppercase digits of the low 8 bits, so 0x1F7
// gives "F7".
TEST(ZrStringTest, Appending)
{
    struct Case {
        const char *name;
        std::function<void(ZrString &)> act;
        std::string text;
    } cases[] = {
        {"char and push", [](ZrString &s) { s.appendChar('a').appendChar('b'); s.pushChar('c'); }, "abc"},
        {"byte", [](ZrString &s) { s.appendByte(0xFF); }, "\xFF"},
        {"null and empty texts", [](ZrString &s) { s.append(nullptr).append(""); s.appendChars(nullptr); }, ""},
        {"bytes below 1", [](ZrString &s) { s.appendBytes("abc", 0); s.appendBytes(nullptr, 3); }, ""},
        {"null pointer", [](ZrString &s) { s.appendPtr(nullptr); }, ""},
        {"int and float", [](ZrString &s) { s.appendInt(INT_MIN).appendFloat(-2.0f); }, "-2147483648-2.000000"},
        {"padded", [](ZrString &s) { s.appendPadded(5, 2); s.appendPadded(123, 2); }, "05123"},
        {"padded negative", [](ZrString &s) { s.appendPadded(-5, 3); s.appendPadded(INT_MIN, 12); },
         "-05-02147483648"},
        {"padded, negative width as printf", [](ZrString &s) { s.appendPadded(42, -5); }, "42   "},
        {"padded, width 0", [](ZrString &s) { s.appendPadded(0, 0); }, "0"},
        {"padded with", [](ZrString &s) { s.appendPaddedWith(42, 5, '*'); s.appendPaddedWith(-42, 2, '*'); },
         "***42-42"},
        {"hex byte", [](ZrString &s) { s.appendHexByte(10); s.appendHexByte(255); s.appendHexByte(0x1F7); },
         "0AFFF7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZrString s;
        c.act(s);
        EXPECT_EQ(bytes(s), c.text);
    }
}

// The results show that the wipe flag passes to the result only when the flagged string is the
// left operand.
TEST(ZrStringTest, Concatenation)
{
    ZrString secret("pw");
    secret.setWipe(true);
    struct Case {
        const char *name;
        ZrString result;
        std::string text;
        bool wiped;
    } cases[] = {
        {"string + string", secret + ZrString("x"), "pwx", true},
        {"string + text", secret + "y", "pwy", true},
        {"text + string", "y" + secret, "ypw", false},
        {"string + int", secret + 3, "pw3", true},
        {"int + string", 3 + secret, "3pw", false},
        {"string + float", secret + 0.5f, "pw0.500000", true},
        {"float + string", 0.5f + secret, "0.500000pw", false},
        {"string + int8 is its number", secret + int8_t(65), "pw65", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytes(c.result), c.text);
        EXPECT_EQ(c.result.isWiped(), c.wiped);
    }
}

// Comparison is bytewise and unsigned, so "B" sorts before "a", and a proper prefix sorts first.
TEST(ZrStringTest, Comparisons)
{
    struct Case {
        const char *a, *b;
        bool eq, lt, gt, le, ge;
        int compareSign;
    } cases[] = {
        {"", "", true, false, false, true, true, 0},
        {"", "a", false, true, false, true, false, -1},
        {"a", "", false, false, true, false, true, 1},
        {"a", "a", true, false, false, true, true, 0},
        {"B", "a", false, true, false, true, false, -1},
        {"ab", "a", false, false, true, false, true, 1},
        {"a", "ab", false, true, false, true, false, -1},
        {"\xE9", "z", false, false, true, false, true, 1}, // bytes compare unsigned
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("'") + c.a + "' vs '" + c.b + "'");
        const ZrString a(c.a), b(c.b);
        EXPECT_EQ(a == b, c.eq);
        EXPECT_EQ(a != b, !c.eq);
        EXPECT_EQ(a < b, c.lt);
        EXPECT_EQ(a > b, c.gt);
        EXPECT_EQ(a <= b, c.le);
        EXPECT_EQ(a >= b, c.ge);
        const int r = a.compare(b);
        // This reduces compare() to -1, 0 or 1, so any magnitude of the same sign passes.
        EXPECT_EQ((r > 0) - (r < 0), c.compareSign);
    }
    // An empty string with and without a buffer is the same string.
    ZrString allocated("x");
    // clear() keeps the buffer, yet the string must equal and compare equal to a bufferless one.
    allocated.clear();
    EXPECT_TRUE(allocated == ZrString());
    EXPECT_EQ(ZrString().compare(allocated), 0);
    // Here the exact values -1 and 1 are required, not just their signs.
    EXPECT_EQ(ZrString().compare(ZrString("a")), -1);
    EXPECT_EQ(ZrString("a").compare(ZrString()), 1);
}

// Mode 0 compares exactly and mode 1 ignores case. In mode 2, equal non-empty strings are expected
// to differ while two empty strings match. Strings of different lengths never match.
TEST(ZrStringTest, EqualsByMode)
{
    struct Case {
        const char *a, *b;
        int mode;
        bool equal;
    } cases[] = {
        {"Abc", "Abc", 0, true},  {"Abc", "aBC", 0, false}, {"Abc", "aBC", 1, true},
        {"Abc", "aBd", 1, false}, {"Abc", "Abc", 2, false}, {"", "", 2, true},
        {"ab", "abc", 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b + " mode " + std::to_string(c.mode));
        EXPECT_EQ(ZrString(c.a).equals(ZrString(c.b), c.mode), c.equal);
    }
}

// Matches are found left to right without overlap, so "aaa" with "aa" leaves "ba". A false exact
// flag matches regardless of case. An empty search text returns the input unchanged.
TEST(ZrStringTest, Replace)
{
    struct Case {
        const char *text, *find, *with;
        bool exact;
        const char *result;
    } cases[] = {
        {"aaa", "aa", "b", true, "ba"},
        {"xabyAb", "AB", "-", false, "x-y-"},
        {"xabyAb", "AB", "-", true, "xabyAb"},
        {"abc", "", "z", true, "abc"},
        {"abcabc", "bc", "", true, "aa"},
        {"aaa", "a", "aa", true, "aaaaaa"}, // the replacement is not searched again
        {"ab", "abc", "z", true, "ab"},     // a run cut by the end does not match
        {"", "a", "b", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.find);
        EXPECT_EQ(bytes(ZrString(c.text).replace(ZrString(c.find), ZrString(c.with), c.exact)), c.result);
    }
    ZrString secret("pw");
    secret.setWipe(true);
    // The expected results show that the flag survives when no match is made, but not on a result
    // built from a match.
    EXPECT_TRUE(secret.replace(ZrString(""), ZrString("x"), true).isWiped());
    EXPECT_FALSE(secret.replace(ZrString("p"), ZrString("x"), true).isWiped());
}

// printable keeps tab, LF and CR, and drops the other control bytes, 0x7F and 0xFF. toCrLf turns a
// lone LF into CRLF and leaves an existing CRLF alone. substring takes a start and a count, and
// clamps the count to the end, even INT32_MAX. A start at the end or below zero yields empty.
TEST(ZrStringTest, Transformations)
{
    struct Case {
        const char *name;
        std::function<ZrString()> make;
        std::string text;
    } cases[] = {
        {"toLower", [] { return ZrString("AbC1").toLower(); }, "abc1"},
        {"toUpper", [] { return ZrString("AbC1").toUpper(); }, "ABC1"},
        {"printable", [] { return ZrString("a\x01\tb\x7F\n\r\xFFz").printable(); }, "a\tb\n\rz"},
        {"toCrLf", [] { return ZrString("a\nb\r\nc\n").toCrLf(); }, "a\r\nb\r\nc\r\n"},
        {"toCrLf leading LF", [] { return ZrString("\n").toCrLf(); }, "\r\n"},
        {"substring", [] { return ZrString("hello").substring(1, 3); }, "ell"},
        {"substring to the end", [] { return ZrString("hello").substring(3, 100); }, "lo"},
        {"substring huge count", [] { return ZrString("hello").substring(3, INT32_MAX); }, "lo"},
        {"substring past the end", [] { return ZrString("hello").substring(5, 1); }, ""},
        {"substring count 0", [] { return ZrString("hello").substring(0, 0); }, ""},
        {"substring negative start", [] { return ZrString("hello").substring(-2, 3); }, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytes(c.make()), c.text);
    }
}

// A lone "-" passes as an integer, while a "+", a "." or a trailing dot passes only as a number.
// Exponents and a second dot are rejected, and the empty text is neither. CR and LF count both as
// line breaks and as whitespace.
TEST(ZrStringTest, SearchAndSyntaxTests)
{
    struct Case {
        const char *text;
        bool isInteger, isNumber, hasLineBreak, hasWhitespace;
    } cases[] = {
        {"", false, false, false, false},      {"-", true, true, false, false},
        {"7", true, true, false, false},       {"-x", false, false, false, false},
        {"12a", false, false, false, false},   {"+", false, true, false, false},
        {".", false, true, false, false},      {"-1.5", false, true, false, false},
        {"1.", false, true, false, false},     {"1.2.3", false, false, false, false},
        {"1e5", false, false, false, false},   {"-12", true, true, false, false},
        {"a b", false, false, false, true},    {"a\tb", false, false, false, true},
        {"a\rb", false, false, true, true},    {"a\nb", false, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const ZrString s(c.text);
        EXPECT_EQ(s.isInteger(), c.isInteger);
        EXPECT_EQ(s.isNumber(), c.isNumber);
        EXPECT_EQ(s.hasLineBreak(), c.hasLineBreak);
        EXPECT_EQ(s.hasWhitespace(), c.hasWhitespace);
    }

    const ZrString hay("hello world");
    EXPECT_TRUE(hay.contains(ZrString("")));
    EXPECT_TRUE(hay.contains(ZrString("o w")));
    EXPECT_TRUE(hay.contains(ZrString("world")));
    EXPECT_FALSE(hay.contains(ZrString("worlds"))); // runs into the end
    // A bufferless string contains only the empty text.
    EXPECT_FALSE(ZrString().contains(ZrString("a")));
    EXPECT_TRUE(ZrString().contains(ZrString()));
    EXPECT_TRUE(hay.containsChar('w'));
    EXPECT_FALSE(ZrString().containsChar('w'));
}

TEST(ZrStringTest, IndexedAccess)
{
    ZrString s("a\xFF");
    EXPECT_EQ(s.at(0), 'a');
    EXPECT_EQ(s.at(1), -1); // signed char widened
    // Out-of-range reads return 0, and out-of-range writes below are ignored.
    EXPECT_EQ(s.at(2), 0);
    EXPECT_EQ(s.at(-1), 0);
    s.setAt(0, 'b');
    s.setAt(2, 'x');
    s.setAt(-1, 'x');
    EXPECT_EQ(bytes(s), "b\xFF");

    // newCString returns a fresh new[] array that the caller frees with delete[], even for a
    // bufferless string.
    char *copy = s.newCString();
    EXPECT_STREQ(copy, "b\xFF");
    delete[] copy;
    char *empty = ZrString().newCString();
    EXPECT_STREQ(empty, "");
    delete[] empty;
}

// Leading spaces are skipped and parsing stops at the first byte that does not fit. toInt clamps
// to INT_MAX or INT_MIN where toInt64 keeps 9000000000. In "1e400" the integer readers stop at 'e'
// and give 1, while the float reading is beyond float range and becomes infinity.
TEST(ZrStringTest, NumberConversions)
{
    struct Case {
        const char *text;
        int asInt;
        int64_t asInt64;
        float asFloat;
    } cases[] = {
        {"", 0, 0, 0.0f},
        {"42", 42, 42, 42.0f},
        {"  -17xyz", -17, -17, -17.0f},
        {"abc", 0, 0, 0.0f},
        {"2.75", 2, 2, 2.75f},
        {"9000000000", INT_MAX, 9000000000LL, 9e9f},
        {"-9000000000", INT_MIN, -9000000000LL, -9e9f},
        {"1e400", 1, 1, INFINITY},
        {"-1e300", -1, -1, -INFINITY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const ZrString s(c.text);
        EXPECT_EQ(s.toInt(), c.asInt);
        EXPECT_EQ(s.toInt64(), c.asInt64);
        EXPECT_FLOAT_EQ(s.toFloat(), c.asFloat);
    }
}

// hexByte reads the first two characters, so "123456789" gives 0x12. hexValue shifts four bits per
// character and keeps the low 32 bits, giving 0x23456789. A non-hex character counts as digit 0
// but still takes a place.
TEST(ZrStringTest, HexHelpers)
{
    struct Case {
        const char *text;
        int byte;
        uint32_t value;
    } cases[] = {
        {"", 0, 0},
        {"f", 15, 15},
        {"G1", 1, 1},      // G counts as the digit 0
        {"ff", 255, 255},
        {"aB3", 171, 0xAB3},
        {"1G", 16, 0x10},  // a non-digit still shifts by one digit
        {"123456789", 0x12, 0x23456789}, // wraps at 32 bits
        {"FFFFFFFF", 255, 0xFFFFFFFFu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const ZrString s(c.text);
        EXPECT_EQ(s.hexByte(), c.byte);
        EXPECT_EQ(s.hexValue(), c.value);
    }
}

TEST(ZrStringTest, WipeFlagTravelsWithCopiesAndZeroesOnDemand)
{
    ZrString secret("password");
    EXPECT_FALSE(secret.isWiped());
    secret.setWipe(true);
    EXPECT_TRUE(secret.isWiped());
    // Setting the flag alone leaves the bytes untouched; only wipe() clears them.
    EXPECT_EQ(bytes(secret), "password"); // the flag never changes the content

    ZrString copy(secret);
    EXPECT_TRUE(copy.isWiped());
    ZrString assigned;
    assigned = secret;
    EXPECT_TRUE(assigned.isWiped());
    // Assigning an unflagged string also clears the flag.
    assigned = ZrString("plain");
    EXPECT_FALSE(assigned.isWiped());

    // Capacity is read before wipe() so the loop covers the whole buffer. Afterwards the length
    // stays 8 while every byte up to capacity is zero.
    const int32_t capacity = secret.capacity();
    secret.wipe();
    EXPECT_EQ(secret.length(), 8);
    for (int32_t i = 0; i < capacity; ++i)
        ASSERT_EQ(secret.c_str()[i], 0) << i;
}

TEST(ZrStringTest, Output)
{
    std::ostringstream out;
    // A bufferless string writes nothing to a std::ostream.
    out << ZrString("abc") << ZrString();
    EXPECT_EQ(out.str(), "abc");

    QString text;
    // QDebug decodes the bytes as UTF-8 and prints them without quotes.
    QDebug(&text) << ZrString("h\xC3\xA9") << 1;
    EXPECT_EQ(text, QString::fromUtf8("h\xC3\xA9 1 ")); // the stream spaces after each item

    testing::internal::CaptureStdout();
    ZrString("xy").dump();
    // dump() reports capacity as size, so "xy" shows the 16-byte minimum.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZrString:\n\tsize: 16\n\tlength: 2\n\tdata: 'xy'\n");
}

} // namespace
