/*
 * Tests ZrPack's XML text form. toText writes a version element and a nested object element for
 * each record, indented with tabs. fromText reads a document whose single root wraps those two,
 * the way a file is read. TextProbe checks each element writer alone. An escaping table checks
 * that values round-trip and that strings XML 1.0 cannot hold are refused without writing a file.
 * A document table pins fromText's result and the fields it fills, and further tests cover cut
 * documents, numbered repeats, the nesting cap, the wipe flag, print and the text-file calls.
 */
#include "transport/zr_pack.h"
#include "transport/zr_pack_obj.h"
#include "zr_sample_records.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace {

// A bare record whose text writers the tests call directly.
class TextProbe : public ZrPack {
public:
    using ZrPack::writeTextBool;
    using ZrPack::writeTextFloat;
    using ZrPack::writeTextInt;
    using ZrPack::writeTextInt64;
    using ZrPack::writeTextObject;
    using ZrPack::writeTextString;

    // Empty overrides, so a TextProbe's buffer holds only the elements a test writes.
    void packBinary() override {}
    void unpackBinary() override {}
    void writeText() override {}
    int32_t readText() override { return 0; }

    // Copies exactly length() bytes of the written text.
    std::string text() const { return std::string(data(), size_t(length())); }
};

// Golden text of makeFullSample: fields appear in writeText order, one tab deeper per nesting
// level, and list entries are item elements. ratio is absent, and no newline follows the final
// closing tag.
const char *const kFullSampleText = "<version>1</version>\n"
                                    "<object type = 'sample'>\n"
                                    "\t<number>5</number>\n"
                                    "\t<octet>127</octet>\n"
                                    "\t<name>ab</name>\n"
                                    "\t<child>\n"
                                    "\t\t<object type = 'sample_child'>\n"
                                    "\t\t\t<value>1</value>\n"
                                    "\t\t\t<label>x</label>\n"
                                    "\t\t</object>\n"
                                    "\t</child>\n"
                                    "\t<flag>1</flag>\n"
                                    "\t<big>-2</big>\n"
                                    "\t<words>\n"
                                    "\t\t<object type = 'string_list'>\n"
                                    "\t\t\t<item>a</item>\n"
                                    "\t\t\t<item>bc</item>\n"
                                    "\t\t</object>\n"
                                    "\t</words>\n"
                                    "\t<children>\n"
                                    "\t\t<object type = 'sample_child_list'>\n"
                                    "\t\t\t<item>\n"
                                    "\t\t\t\t<object type = 'sample_child'>\n"
                                    "\t\t\t\t\t<value>3</value>\n"
                                    "\t\t\t\t\t<label>y</label>\n"
                                    "\t\t\t\t</object>\n"
                                    "\t\t\t</item>\n"
                                    "\t\t\t<item>\n"
                                    "\t\t\t\t<object type = 'sample_child'>\n"
                                    "\t\t\t\t\t<value>4</value>\n"
                                    "\t\t\t\t\t<label></label>\n"
                                    "\t\t\t\t</object>\n"
                                    "\t\t\t</item>\n"
                                    "\t\t</object>\n"
                                    "\t</children>\n"
                                    "</object>";

// Returns whatever the buffer holds after toText, even when toText refused. The refusal test
// relies on this to feed that text to the reader.
std::string textOfRecord(ZrPack &record)
{
    record.toText();
    return std::string(record.data(), size_t(record.length()));
}

// fromText needs a single root element. The written text has two top-level elements (version and
// object) and reads as 4 on its own.
std::string wrap(const std::string &text)
{
    return "<pack>\n" + text + "\n</pack>";
}

int32_t readDocument(ZrPack &record, const std::string &document)
{
    return record.fromText(document.data(), int32_t(document.size()));
}

TEST(ZrPackTextTest, LayoutOfAWholeRecord)
{
    SampleRecord *full = makeFullSample();
    EXPECT_TRUE(full->toText());
    EXPECT_EQ(std::string(full->data(), size_t(full->length())), kFullSampleText);
    EXPECT_EQ(full->data()[full->length()], 0); // zero-terminated
    EXPECT_EQ(textOfRecord(*full), kFullSampleText); // the buffer starts afresh

    SampleRecord empty;
    // 46 characters cover the version line (21) and the opening object line (25); for an empty
    // record only this start is checked.
    EXPECT_EQ(textOfRecord(empty).substr(0, 46), "<version>1</version>\n<object type = 'sample'>\n");
    delete full;
}

TEST(ZrPackTextTest, Writers)
{
    struct Case {
        const char *name;
        std::function<void(TextProbe &)> write;
        const char *text;
    } cases[] = {
        {"int32", [](TextProbe &p) { p.writeTextInt("n", -5); }, "<n>-5</n>\n"},
        {"int64", [](TextProbe &p) { p.writeTextInt64("n", INT64_MIN); }, "<n>-9223372036854775808</n>\n"},
        {"flag set", [](TextProbe &p) { p.writeTextBool("f", 7); }, "<f>1</f>\n"},
        {"flag clear", [](TextProbe &p) { p.writeTextBool("f", 0); }, "<f>0</f>\n"},
        {"float", [](TextProbe &p) { p.writeTextFloat("x", 1.5f); }, "<x>1.500000</x>\n"},
        {"empty string", [](TextProbe &p) { p.writeTextString("s", ZrString()); }, "<s></s>\n"},
        {"string from a C text", [](TextProbe &p) { p.writeTextString("s", "ab"); }, "<s>ab</s>\n"},
        {"nested record",
         [](TextProbe &p) {
             SampleChild child(2, "z");
             p.writeTextObject("c", child);
             EXPECT_EQ(child.data(), nullptr); // the child's buffer is released
         },
         "<c>\n\t<object type = 'sample_child'>\n\t\t<value>2</value>\n\t\t<label>z</label>\n\t</object>\n</c>\n"},
    };
    // Each case writes into a fresh TextProbe, so the text is exactly one element and its newline.
    // Floats print with six decimals (1.5 as 1.500000), and a nested record sits one tab deeper
    // inside its element.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextProbe probe;
        c.write(probe);
        EXPECT_EQ(probe.text(), c.text);
    }
}

// Each value is written escaped and reads back unchanged.
TEST(ZrPackTextTest, EscapingRoundTrip)
{
    struct Case {
        std::string value;
        std::string written;
    } cases[] = {
        {"<a & \"b\">", "&lt;a &amp; &quot;b&quot;&gt;"},
        {"&amp;", "&amp;amp;"}, // each ampersand once, the references' own not again
        {"it's", "it's"},
        {"]]>", "]]&gt;"},
        {"tab\tline\nend", "tab\tline\nend"},
        {"cr\r\nlf\r", "cr&#13;\nlf&#13;"}, // a literal CR would come back as LF
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\x7F\xC2\x80\xF4\x8F\xBF\xBF", "\x7F\xC2\x80\xF4\x8F\xBF\xBF"}, // DEL, U+0080, U+10FFFF
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // Built with an explicit length so the empty and multibyte values are taken byte for byte.
        const ZrString value(c.value.data(), int32_t(c.value.size()));
        TextProbe probe;
        probe.writeTextString("s", value);
        EXPECT_EQ(probe.text(), "<s>" + c.written + "</s>\n");

        SampleRecord record;
        record.name = value;
        EXPECT_TRUE(record.toText());
        SampleRecord back;
        // back.name starts non-empty so the empty case shows the reader overwrote it rather than
        // reading nothing.
        back.name = "before";
        // Reads through wrap because the written text has two top-level elements.
        EXPECT_EQ(readDocument(back, wrap(textOfRecord(record))), 0);
        EXPECT_EQ(textOf(back.name), c.value);
    }
}

class ZrPackTextFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString filePath(const char *name) const { return QDir(dir.path()).filePath(name); }
    ZrString path(const char *name) const { return ZrString(filePath(name).toUtf8().constData()); }
    void writeRaw(const char *name, const std::string &bytes) const
    {
        QFile file(filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
    }
    // Returns "<missing>" when the file cannot be opened, so a test can tell an absent file from
    // an empty one.
    std::string readRaw(const char *name) const
    {
        QFile file(filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        const QByteArray bytes = file.readAll();
        return std::string(bytes.constData(), size_t(bytes.size()));
    }

    QTemporaryDir dir;
};

// Strings XML 1.0 has no way to carry: the text says so, and no file is
// written that the reader would then reject.
TEST_F(ZrPackTextFileTest, StringsXmlCannotCarryAreRefused)
{
    const std::string values[] = {
        "\x01",           std::string("a\0b", 3), "\x1F",         "\x0B",
        "\xFF",           "\x80",                 "\xC0\x80",     // overlong
        "\xE2\x82",       // cut short
        "\xED\xA0\x80",   // surrogate
        "\xEF\xBF\xBE",   "\xEF\xBF\xBF",         "\xF4\x90\x80\x80", // U+FFFE, U+FFFF, past U+10FFFF
    };
    for (const std::string &value : values) {
        SCOPED_TRACE(testing::PrintToString(value));
        SampleRecord record;
        record.name = ZrString(value.data(), int32_t(value.size()));
        // toText reports false when a value cannot be written as XML 1.0 text.
        EXPECT_FALSE(record.toText());
        SampleRecord back;
        // Whatever text was left behind must also fail to parse, so a refused value never reads
        // back as something else.
        EXPECT_EQ(readDocument(back, wrap(textOfRecord(record))), ZrPack::TextMalformed);

        // Writing "old" first shows that a refused write leaves an existing file's contents
        // unchanged, while a new path is not created at all.
        writeRaw("kept.txt", "old");
        EXPECT_EQ(record.writeTextFile(path("kept.txt")), 0);
        EXPECT_EQ(readRaw("kept.txt"), "old");
        EXPECT_EQ(record.writeTextFile(path("new.txt")), 0);
        EXPECT_EQ(readRaw("new.txt"), "<missing>");
        // The refused writes leave no buffer behind.
        EXPECT_EQ(record.data(), nullptr);
    }

    // Also from deep inside, and the next text starts clean.
    SampleRecord nested;
    nested.children.append(new SampleChild(1, "\x02"));
    EXPECT_FALSE(nested.toText());
    nested.children.get(0)->label = "fine";
    EXPECT_TRUE(nested.toText());
}

struct DocumentCase {
    const char *name;
    std::string document;
    // fromText's return as the table uses it: 0 once a version 1 element is read, 1 without a
    // version element, 3 for another version, and 4 when the text is not one well-formed element.
    int32_t result;
    const char *state; // describe() of the record afterwards
    void (*prepare)(SampleRecord &) = nullptr;
};

// Unlike binary, where an empty string payload keeps the old text, an empty text element clears
// name. Numbers go through atoi, so <number>12abc</number> gives 12, while <big>-x</big> gives 0
// and leaves big at its default.
std::vector<DocumentCase> documentCases()
{
    const std::string version = "<version>1</version>\n";
    const std::string record = "<object type = 'sample'>\n\t<number>5</number>\n\t<name>ab</name>\n</object>";
    return {
        {"the written text wrapped", wrap(kFullSampleText), 0,
         "number=5 octet=127 name='ab' child=(1,'x') flag=1 big=-2 words=['a','bc'] children=[(3,'y'),(4,'')]"},
        {"the written text as it is: two top-level elements", kFullSampleText, 4, ""},
        {"version 2", wrap("<version>2</version>\n" + record), 3, ""},
        {"no version", wrap(record), 1, ""},
        {"record before the version: stored under 'pack', nothing read", wrap(record + "\n" + version), 0, ""},
        {"version only", wrap(version), 0, ""},
        {"a bare version element", "<version>1</version>", 0, ""},
        {"version read as atoi", wrap("<version> 1x</version>" + record), 0, "number=5 name='ab'"},
        {"empty", "", 4, ""},
        {"not XML", "version 1", 4, ""},
        {"unclosed", "<pack>" + version + record, 4, ""},
        {"mismatched tags", "<pack>" + version + "<object><number>5</name></object></pack>", 4, ""},
        {"undefined entity", wrap(version + "<object><name>&nope;</name></object>"), 4, ""},
        {"type declaration", "<!DOCTYPE pack [<!ENTITY e 'x'>]>" + wrap(version + "<object><name>&e;</name></object>"),
         4, ""},
        {"references and CDATA", wrap(version + "<object><name>&#60;&#x41;<![CDATA[<&>]]></name></object>"), 0,
         "name='<A<&>'"},
        {"the value is the whole text", wrap(version + "<object><name> a\tb </name></object>"), 0, "name=' a\tb '"},
        {"literal CR LF reads as LF", wrap(version + "<object><name>a\r\nb\rc</name></object>"), 0,
         "name='a\nb\nc'"},
        {"absent fields keep their values", wrap(version + "<object><name>a</name></object>"), 0,
         "number=9 name='a'", [](SampleRecord &r) { r.number = 9; }},
        {"empty element gives an empty string", wrap(version + "<object><name></name></object>"), 0, "",
         [](SampleRecord &r) { r.name = "gone"; }},
        {"the type word is not checked", wrap(version + "<object type = 'job'><number>3</number></object>"), 0,
         "number=3"},
        {"a second record element is not read",
         wrap(version + "<object><number>1</number></object><object><number>2</number></object>"), 0, "number=1"},
        {"unknown elements are ignored", wrap(version + "<object><x>1</x><number>4</number><y><z/></y></object>"), 0,
         "number=4"},
        {"a field holding a scalar where a record belongs", wrap(version + "<object><child>7</child></object>"), 0,
         ""},
        {"numbers as atoi reads them", wrap(version + "<object><number>12abc</number><big>-x</big></object>"), 0,
         "number=12"},
        {"ratio read as a float", wrap(version + "<object><ratio>2.5</ratio></object>"), 0, "ratio=2"},
    };
}

TEST(ZrPackTextTest, FromTextTable)
{
    for (const DocumentCase &c : documentCases()) {
        SCOPED_TRACE(c.name);
        // Each case reads into a fresh record so no case can see fields left by another.
        SampleRecord record;
        if (c.prepare)
            c.prepare(record);
        EXPECT_EQ(readDocument(record, c.document), c.result);
        EXPECT_EQ(describe(record), c.state);
    }
}

TEST(ZrPackTextTest, NullOrNegativeInputIsMalformed)
{
    SampleRecord record;
    EXPECT_EQ(record.fromText(nullptr, 10), ZrPack::TextMalformed);
    EXPECT_EQ(record.fromText("<a/>", -1), ZrPack::TextMalformed);
    // readTextFrom returns 0 for null and reads nothing.
    EXPECT_EQ(record.readTextFrom(nullptr), 0);
    EXPECT_EQ(describe(record), "");
}

TEST(ZrPackTextTest, EveryPrefixOfADocumentReadsCleanly)
{
    const std::string text = kFullSampleText;
    SampleRecord *full = makeFullSample();
    // Runs through size == text.size() inclusive, so the whole text is the last and only
    // successful case.
    for (size_t size = 0; size <= text.size(); ++size) {
        SCOPED_TRACE(size);
        // A prefix of the file text, wrapped as a file is read ...
        SampleRecord fromFile;
        const int32_t result = readDocument(fromFile, wrap(text.substr(0, size)));
        if (size == text.size()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(describe(fromFile), describe(*full));
            continue;
        }
        // A wrapped cut can still be well-formed: at size 0 it has no version (1), and right after
        // the version line it gives 0. Any cut inside the object leaves it unclosed and malformed,
        // so no field is ever filled.
        EXPECT_TRUE(result == 0 || result == 1 || result == 4) << result;
        EXPECT_EQ(describe(fromFile), "");

        // ... and a prefix of the whole document, in a buffer of exactly its size.
        const std::string document = wrap(text);
        // A prefix of the wrapped document of at most text.size() bytes never reaches the closing
        // root tag, so every such cut must be malformed.
        const std::vector<char> prefix(document.begin(), document.begin() + long(size));
        SampleRecord cut;
        EXPECT_EQ(cut.fromText(prefix.data(), int32_t(prefix.size())), ZrPack::TextMalformed);
        EXPECT_EQ(describe(cut), "");
    }
    delete full;
}

std::vector<std::string> itemsOf(const ZrStringList &list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count(); ++i)
        out.push_back(textOf(*list.get(i)));
    return out;
}

// Repeated names are keyed name, name1, name2, ...: the first of these not yet taken.
TEST(ZrPackTextTest, RepeatedNamesAreNumbered)
{
    struct Case {
        const char *name;
        const char *body;
        std::vector<std::string> items;
    } cases[] = {
        {"in order", "<item>a</item><item>b</item><item>c</item>", {"a", "b", "c"}},
        {"a literal numbered name takes its key",
         "<item>a</item><item1>b</item1><item>c</item><item>d</item>", {"a", "b", "c", "d"}},
        {"values and records count apart", "<item><object/></item><item>z</item>", {"", "z"}},
        {"a gap ends the list", "<item>a</item><item2>c</item2>", {"a"}},
    };
    // Keys are looked up as item, item1, item2, ... and reading stops at the first absent key. In
    // the gap case item1 is missing, so item2 is never reached and only 'a' is read.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZrStringList list;
        EXPECT_EQ(readDocument(list, wrap(std::string("<version>1</version><object>") + c.body + "</object>")), 0);
        EXPECT_EQ(itemsOf(list), c.items);
    }

    // Many repeats read back in order (and numbering them stays cheap).
    ZrStringList many;
    for (int i = 0; i < 20000; ++i)
        many.append(new ZrString(std::to_string(i).c_str()));
    ZrStringList back;
    EXPECT_EQ(readDocument(back, wrap(textOfRecord(many))), 0);
    EXPECT_EQ(itemsOf(back), itemsOf(many));
}

// A node chain in text, each node the only child of the one above; built
// without recursion.
std::string nodeChainText(int nodes)
{
    std::string text = "<version>1</version>";
    for (int k = 0; k < nodes; ++k) {
        text += "<object type = 'node'><value>" + std::to_string(k)
            + "</value><children><object type = 'node_list'>";
        // Every node but the last opens an item inside its list; the leaf's list is left empty.
        if (k + 1 < nodes)
            text += "<item>";
    }
    // Closes in reverse: each node's list, children and object, then the item holding it, except
    // around the top node.
    for (int k = nodes - 1; k >= 0; --k) {
        text += "</object></children></object>";
        if (k > 0)
            text += "</item>";
    }
    return wrap(text);
}

TEST(ZrPackTextTest, NestingIsCappedSoHostileDepthCannotExhaustTheStack)
{
    // Node and list alternate, so 129 nodes reach the deepest level kept; the
    // last one's (empty) list lies deeper and is passed over, as in binary.
    const int deepestNodes = ZrPack::kMaxNestingDepth / 2 + 1;
    struct Case {
        int nodes;
        int depth;
    } cases[] = {{1, 1}, {deepestNodes, deepestNodes}, {deepestNodes + 1, deepestNodes}, {100000, deepestNodes}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nodes);
        Node top;
        EXPECT_EQ(readDocument(top, nodeChainText(c.nodes)), 0);
        EXPECT_EQ(top.depth(), c.depth);
        Node again;
        EXPECT_EQ(readDocument(again, wrap(textOfRecord(top))), 0);
        EXPECT_EQ(again.depth(), c.depth);
    }

    // Nothing inside a record passed over reaches the levels kept.
    const std::string inner = "<value>7</value><children><object><item><object><value>8</value></object></item>"
                              "</object></children>";
    std::string deep = nodeChainText(deepestNodes);
    const std::string lastList = "<object type = 'node_list'>";
    deep.insert(deep.rfind(lastList) + lastList.size(), "<item><object>" + inner + "</object></item>");
    Node top;
    EXPECT_EQ(readDocument(top, deep), 0);
    EXPECT_EQ(top.depth(), deepestNodes);
    // Walks to the deepest node kept. Its value must be the chain's last index, deepestNodes - 1,
    // not 7 or 8 from the spliced record.
    const Node *deepest = &top;
    while (deepest->children.count() > 0)
        deepest = deepest->children.get(0);
    EXPECT_EQ(deepest->value, deepestNodes - 1);
}

TEST(ZrPackTextTest, ReadingKeepsTheTargetsWipeFlag)
{
    SampleRecord record;
    record.name.setWipe(true);
    // A wipe flag set before reading must still be set after the read text is assigned.
    EXPECT_EQ(readDocument(record, wrap("<version>1</version><object><name>secret</name></object>")), 0);
    EXPECT_STREQ(record.name.c_str(), "secret");
    EXPECT_TRUE(record.name.isWiped());
}

TEST(ZrPackTextTest, Print)
{
    SampleChild child(1, "a&b");
    testing::internal::CaptureStdout();
    child.print();
    // print writes the whole document, escapes the ampersand in the label, and, unlike toText's
    // buffer, ends with a newline.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<version>1</version>\n"
                                                      "<object type = 'sample_child'>\n"
                                                      "\t<value>1</value>\n"
                                                      "\t<label>a&amp;b</label>\n"
                                                      "</object>\n");
}

TEST_F(ZrPackTextFileTest, RoundTrip)
{
    SampleRecord *full = makeFullSample();
    const std::string text = kFullSampleText;
    // writeTextFile returns the length of the unwrapped text. readTextFile returns the length of
    // the wrapped document it parsed, which is 15 bytes more (7 for the opening root line, 8 for
    // the closing one).
    EXPECT_EQ(full->writeTextFile(path("record.txt")), int32_t(text.size()));
    EXPECT_EQ(full->data(), nullptr);
    EXPECT_EQ(readRaw("record.txt"), text);

    SampleRecord back;
    EXPECT_EQ(back.readTextFile(path("record.txt")), int32_t(wrap(text).size()));
    EXPECT_EQ(describe(back), describe(*full));
    delete full;
}

TEST_F(ZrPackTextFileTest, FailuresGiveZero)
{
    writeRaw("version-2.txt", "<version>2</version>\n<object type = 'sample'>\n\t<number>5</number>\n</object>");
    writeRaw("no-version.txt", "<object type = 'sample'>\n\t<number>5</number>\n</object>");
    writeRaw("malformed.txt", "<version>1</version>\n<object type = 'sample'>\n\t<number>5</number>\n");
    writeRaw("empty.txt", "");
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));

    // Missing, directory, wrong or absent version, unclosed and empty files each return 0 and
    // leave the record fresh.
    for (const char *name : {"missing.txt", "sub", "version-2.txt", "no-version.txt", "malformed.txt", "empty.txt"}) {
        SCOPED_TRACE(name);
        SampleRecord record;
        EXPECT_EQ(record.readTextFile(path(name)), 0);
        EXPECT_EQ(describe(record), "");
    }

    SampleRecord record;
    EXPECT_EQ(record.writeTextFile(path("no-such-dir/record.txt")), 0);
    EXPECT_EQ(record.writeTextFile(path("sub")), 0);
}

// On /dev/full the buffered write succeeds and the close fails.
TEST_F(ZrPackTextFileTest, FailedCloseIsNoSuccess)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    SampleRecord *full = makeFullSample();
    EXPECT_EQ(full->writeTextFile(ZrString("/dev/full")), 0);
    delete full;
}

} // namespace
