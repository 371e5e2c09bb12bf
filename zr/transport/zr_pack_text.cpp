// The text encoding of ZrPack: writers, readers and the document parser.

#include "transport/zr_pack.h"
#include "transport/zr_pack_obj.h"

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Key for records that close with no field element around them; fromText looks for the top-level
// record under this key.
constexpr char kUndefinedName[] = "undef_obj";
constexpr char kObjectElement[] = "object";

// Length of the UTF-8 sequence at p when it encodes a character XML 1.0 can
// carry (a literal CR counts: the writer replaces it), else 0.
int32_t xmlCharLength(const unsigned char *p, int32_t left)
{
    // ASCII control bytes other than tab, LF and CR return 0. For example, 0x07 gives 0 and 'A'
    // gives 1.
    const unsigned c = p[0];
    if (c < 0x80)
        return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') ? 1 : 0;
    int32_t length;
    uint32_t code;
    uint32_t smallest;
    // Lead bytes 0xC0 and 0xC1 fall through to 0 because they can only start overlong forms. For
    // example, "é" is C3 A9, which gives code 0x03<<6 | 0x29 = 0xE9 and length 2.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
        smallest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
        smallest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the value yields 0 instead of reading past the end.
    if (left < length)
        return 0;
    for (int32_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (p[i] & 0x3F);
    }
    // This rejects overlong forms (E0 80 80 decodes to 0, which is below 0x800), values past
    // 0x10FFFF (F4 90 80 80 gives 0x110000), UTF-16 surrogates, and U+FFFE and U+FFFF.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE
        || code == 0xFFFF)
        return 0;
    return length;
}

// Values are written only as element content, so the apostrophe needs no reference.
const char *referenceFor(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\r':
        return "&#13;"; // a literal CR would be read back as LF
    default:
        return nullptr;
    }
}

// --- parsing -----------------------------------------------------------------

// Per open node: the next number to try for each repeated name, so that
// numbering a name costs no scan over the ones already taken.
struct NameCounters {
    std::unordered_map<std::string, int32_t> children;
    std::unordered_map<std::string, int32_t> values;
};

// Shared state for the expat callbacks, which reach it through the parser's user data.
struct DocumentParser {
    XML_Parser parser = nullptr;
    // The bottom node is the synthetic root added by fromText, so stack.count() - 1 counts the
    // object elements now open.
    ZrPackObjList stack;                // owns the nodes still open, root first
    std::vector<NameCounters> counters; // one per node on the stack
    // Counts the object element that triggered skipping plus any nested inside it. At 0, handling
    // resumes.
    int64_t skipping = 0; // objects open inside one that was too deep to keep
    bool failed = false;

    // The stack is never empty during parsing, because the end handler refuses to pop the root.
    ZrPackObj *top() const { return stack.get(stack.count() - 1); }
    int32_t openObjects() const { return stack.count() - 1; }

    // Stops only once. With XML_FALSE the stop is not resumable, so XML_Parse returns an error
    // status and fromText reports TextMalformed.
    void fail()
    {
        if (!failed) {
            failed = true;
            XML_StopParser(parser, XML_FALSE);
        }
    }
};

// The first of base, base1, base2, ... that the table does not hold yet.
template <class Table>
ZrString uniqueKey(const Table &table, std::unordered_map<std::string, int32_t> &next, const ZrString &base)
{
    // A reference into the map, so the count persists between calls for the same base. For
    // example, the first "item" tries 0 → "item" and leaves 1; the next tries "item1". If "item1"
    // was already stored, the loop moves on to "item2".
    int32_t &number = next[std::string(base.c_str(), size_t(base.length()))];
    for (;; ++number) {
        const ZrString key = ZrPack::numberedName(base.c_str(), number);
        if (!table.contains(key)) {
            // Starts the next call after the key just handed out.
            ++number;
            return key;
        }
    }
}

void XMLCALL onElementStart(void *data, const XML_Char *name, const XML_Char **)
{
    auto *p = static_cast<DocumentParser *>(data);
    if (p->failed)
        return;
    const bool object = std::strcmp(name, kObjectElement) == 0;
    // While skipping, only object elements matter, so nested starts and ends balance the counter
    // back to zero.
    if (p->skipping > 0) {
        p->skipping += object ? 1 : 0;
        return;
    }
    try {
        if (object) {
            // Reading follows nodes recursively: as the binary reader does,
            // records deeper than that are passed over with all they hold.
            if (p->openObjects() > ZrPack::kMaxNestingDepth) {
                // Counts this element, so its own end tag brings skipping back to 0.
                p->skipping = 1;
                return;
            }
            p->counters.emplace_back();
            // The unique_ptr holds the node until append has returned, so a throw from append
            // cannot leak it.
            std::unique_ptr<ZrPackObj> node(new ZrPackObj);
            p->stack.append(node.get());
            node.release();
        } else {
            // A field element start records its name in the enclosing record and discards text
            // gathered so far, such as whitespace between elements.
            ZrPackObj *top = p->top();
            top->name().setChars(name);
            top->text().clear();
        }
    } catch (...) { // nothing may unwind through the parser
        p->fail();
    }
}

void XMLCALL onElementEnd(void *data, const XML_Char *name)
{
    auto *p = static_cast<DocumentParser *>(data);
    if (p->failed)
        return;
    const bool object = std::strcmp(name, kObjectElement) == 0;
    if (p->skipping > 0) {
        p->skipping -= object ? 1 : 0;
        return;
    }
    try {
        if (object) {
            if (p->stack.count() < 2) { // cannot happen for a well-formed document
                p->fail();
                return;
            }
            // The record leaves the stack here. If the parent's table refuses it below, the
            // unique_ptr deletes it.
            std::unique_ptr<ZrPackObj> node(p->stack.takeLast());
            p->counters.pop_back();
            ZrPackObj *parent = p->top();
            // The parent's name is the field element that enclosed this record, or undef_obj. For
            // example, "<version>1</version><object>" keys that object as "undef_obj", because the
            // version end reset the name.
            const ZrString key = uniqueKey(parent->children(), p->counters.back().children, parent->name());
            if (parent->children().set(node.get(), key))
                node.release();
        } else {
            ZrPackObj *top = p->top();
            const ZrString key = uniqueKey(top->values(), p->counters.back().values, top->name());
            // Copies the collected text into a string the table will own. If set refuses it, the
            // copy is freed here.
            std::unique_ptr<ZrString> value(new ZrString(top->text()));
            if (top->values().set(value.get(), key))
                value.release();
            top->text().clear();
            // Resets the name so that a record that follows without an enclosing field element is
            // keyed "undef_obj".
            top->name().setChars(kUndefinedName);
        }
    } catch (...) {
        p->fail();
    }
}

void XMLCALL onCharacters(void *data, const XML_Char *text, int length)
{
    auto *p = static_cast<DocumentParser *>(data);
    if (p->failed || p->skipping > 0)
        return;
    try {
        // Appends rather than replaces, because expat may deliver one run of text in several
        // calls.
        p->top()->text().appendBytes(text, length);
    } catch (...) {
        p->fail();
    }
}

// Our documents never carry one; refusing it keeps entity expansion, and the
// recursion and blow-up it can bring, out of the parser.
void XMLCALL onDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    static_cast<DocumentParser *>(data)->fail();
}

} // namespace

// --- writing -----------------------------------------------------------------

void ZrPack::appendText(const char *text, int32_t count)
{
    // A negative count is ignored. Zero still keeps the buffer terminated.
    if (count < 0)
        return;
    // The + 1 reserves room for the terminating NUL written below.
    ensureCapacity(int64_t(length_) + count + 1, 20); // with the terminator
    if (count > 0)
        std::memcpy(buffer_ + length_, text, size_t(count));
    length_ += count;
    buffer_[length_] = 0;
}

void ZrPack::appendText(const char *text)
{
    appendText(text, int32_t(std::strlen(text)));
}

void ZrPack::appendTabs(int32_t depth)
{
    for (int32_t i = 0; i < depth; ++i)
        appendText("\t", 1);
}

// Copies runs of ordinary bytes in one call and inserts a reference for each special character;
// for example, "a<b" becomes "a", "&lt;", "b". The result is false when any byte is not part of an
// XML character.
bool ZrPack::appendEscaped(const ZrString &value)
{
    const char *bytes = value.c_str();
    const int32_t size = value.length();
    bool carried = true;
    int32_t run = 0; // start of the bytes not appended yet
    int32_t i = 0;
    while (i < size) {
        // Checked before decoding. Every referenced character is ASCII, so no multi-byte sequence
        // can be split here.
        if (const char *reference = referenceFor(bytes[i])) {
            appendText(bytes + run, i - run);
            appendText(reference);
            run = ++i;
            continue;
        }
        const int32_t length = xmlCharLength(reinterpret_cast<const unsigned char *>(bytes) + i, size - i);
        if (length == 0) {
            carried = false;
            // Advances one byte so that decoding resynchronises on the next possible lead byte.
            ++i;
        } else {
            i += length;
        }
    }
    appendText(bytes + run, size - run);
    return carried;
}

void ZrPack::writeTextString(const ZrString &name, const ZrString &value)
{
    appendTabs(textDepth_);
    appendText("<", 1);
    appendText(name);
    appendText(">", 1);
    // The flag is sticky: once one value fails, toText reports false for the whole document.
    if (!appendEscaped(value))
        textUncarried_ = true;
    appendText("</", 2);
    appendText(name);
    appendText(">\n", 2);
}

void ZrPack::writeTextInt(const ZrString &name, int32_t value)
{
    writeTextString(name, ZrString(int(value)));
}

void ZrPack::writeTextInt64(const ZrString &name, int64_t value)
{
    writeTextString(name, ZrString(value));
}

void ZrPack::writeTextBool(const ZrString &name, char value)
{
    // Written as "1" or "0". readTextBool treats any nonzero number as true.
    writeTextString(name, ZrString(value ? "1" : "0"));
}

void ZrPack::writeTextFloat(const ZrString &name, float value)
{
    writeTextString(name, ZrString(value));
}

// The child serialises into its own buffer one level deeper, as "<object type = 'T'>" around its
// fields. That text is copied inside "<name>...</name>" and the child's buffer is then released.
// When read back, name keys the record.
void ZrPack::writeTextObject(const ZrString &name, ZrPack &child)
{
    // Without this check, writing into ourselves would reset length_ and lose our own buffer.
    if (&child == this)
        return;
    appendTabs(textDepth_);
    appendText("<", 1);
    appendText(name);
    appendText(">\n", 2);

    // Fresh state for the child, so output from an earlier use of it does not leak in.
    child.length_ = 0;
    child.textUncarried_ = false;
    child.textDepth_ = textDepth_ + 1;
    child.appendTabs(child.textDepth_);
    child.appendText("<object type = '");
    child.appendText(child.typeName());
    child.appendText("'>\n");
    ++child.textDepth_;
    child.writeText();
    --child.textDepth_;
    child.appendTabs(child.textDepth_);
    child.appendText("</object>\n");
    appendText(child.buffer_, child.length_);
    // Carries the child's uncarried-bytes result up to this pack.
    if (child.textUncarried_)
        textUncarried_ = true;
    child.releaseBuffer();

    appendTabs(textDepth_);
    appendText("</", 2);
    appendText(name);
    appendText(">\n", 2);
}

bool ZrPack::toText()
{
    length_ = 0;
    textDepth_ = 0;
    textUncarried_ = false;
    // The version element comes first at depth 0. The parser's root therefore holds "version" as a
    // value and the record under undef_obj.
    writeTextInt("version", 1);
    appendText("<object type = '");
    appendText(typeName());
    appendText("'>\n");
    textDepth_ = 1;
    writeText();
    textDepth_ = 0;
    appendText("</object>");
    return !textUncarried_;
}

void ZrPack::print()
{
    // The result of toText is ignored here; the text is printed even if some bytes were not
    // carried.
    toText();
    std::fwrite(buffer_, 1, size_t(length_), stdout);
    std::fputc('\n', stdout);
}

// --- reading -----------------------------------------------------------------

ZrString ZrPack::numberedName(const char *base, int32_t index)
{
    // Index 0 gives the bare base. For example, ("item", 2) gives "item2".
    ZrString name(base);
    if (index > 0)
        name.appendInt(index);
    return name;
}

bool ZrPack::hasTextValue(const ZrString &name) const
{
    return textNode_ && textNode_->values().contains(name);
}

bool ZrPack::hasTextChild(const ZrString &name) const
{
    return textNode_ && textNode_->children().contains(name);
}

void ZrPack::readTextString(const ZrString &name, ZrString &out)
{
    if (!textNode_)
        return;
    // setBytes, not assign: the target keeps its own wipe flag.
    if (const ZrString *value = textNode_->values().find(name))
        out.setBytes(value->c_str(), value->length());
}

void ZrPack::readTextInt(const ZrString &name, int32_t &out)
{
    // A missing key or missing node leaves out untouched, so a caller's default survives.
    if (const ZrString *value = textNode_ ? textNode_->values().find(name) : nullptr)
        out = value->toInt();
}

void ZrPack::readTextInt64(const ZrString &name, int64_t &out)
{
    if (const ZrString *value = textNode_ ? textNode_->values().find(name) : nullptr)
        out = value->toInt64();
}

void ZrPack::readTextBool(const ZrString &name, char &out)
{
    if (const ZrString *value = textNode_ ? textNode_->values().find(name) : nullptr)
        out = value->toInt() != 0 ? 1 : 0;
}

void ZrPack::readTextFloat(const ZrString &name, float &out)
{
    if (const ZrString *value = textNode_ ? textNode_->values().find(name) : nullptr)
        out = value->toFloat();
}

int32_t ZrPack::readTextObject(const ZrString &name, ZrPack &child)
{
    // Returns 0 for a missing node, self-reference or too-deep nesting. Otherwise it returns the
    // child's readText result.
    if (!textNode_ || &child == this || readDepth_ >= kMaxNestingDepth)
        return 0;
    ZrPackObj *node = textNode_->children().find(name);
    if (!node)
        return 0;
    child.textNode_ = node;
    // Each level adds one, bounding how deep readText can recurse into the tree.
    child.readDepth_ = readDepth_ + 1;
    const int32_t result = child.readText();
    // Cleared after reading, so the child keeps no pointer into a tree that fromText frees.
    child.textNode_ = nullptr;
    return result;
}

int32_t ZrPack::readTextFrom(ZrPackObj *node)
{
    if (!node)
        return 0;
    textNode_ = node;
    // Starts a depth count for a fresh top-level read.
    readDepth_ = 0;
    readText();
    textNode_ = nullptr;
    return 0;
}

int32_t ZrPack::fromText(const char *text, int32_t size)
{
    // A null or negative input is parsed as empty, which expat rejects as having no element, so
    // the result is TextMalformed.
    if (!text || size < 0) {
        text = "";
        size = 0;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return TextNoRoot;
    DocumentParser document;
    document.parser = parser;
    document.counters.emplace_back();
    // A synthetic root that collects the top-level version value and record.
    document.stack.append(new ZrPackObj);
    XML_SetUserData(parser, &document);
    XML_SetElementHandler(parser, onElementStart, onElementEnd);
    XML_SetCharacterDataHandler(parser, onCharacters);
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    const XML_Status status = XML_Parse(parser, text, size, XML_TRUE);
    // Freed before the result is inspected. The collected tree lives in document, not in the
    // parser.
    XML_ParserFree(parser);
    if (status != XML_STATUS_OK || document.failed)
        return TextMalformed;
    if (document.stack.count() < 1)
        return TextNoRoot;

    // The root owns the whole tree. It is freed when fromText returns, after readTextFrom has
    // finished.
    std::unique_ptr<ZrPackObj> root(document.stack.takeLast());
    const ZrString *version = root->values().find(ZrString("version"));
    if (!version)
        return TextNoVersion;
    if (version->toInt() != 1)
        return TextBadVersion;
    // A document without a record is not an error: it returns TextRead having read nothing.
    if (ZrPackObj *record = root->children().find(ZrString(kUndefinedName)))
        readTextFrom(record);
    return TextRead;
}
