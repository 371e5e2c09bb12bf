#pragma once
// ZrPack: the base of every farm record (type code 71, type word "pack") and
// its binary and text encodings.
//
// Binary layout, every number big-endian:
//   whole record  version word 00 00 00 01, then the fields
//   nested body   the fields alone, no version word (also a message's content)
//   field         tag (16 bits), kind (16 bits), payload; both header halves
//                 are compared as signed 16-bit values
//   kind 1 int32   4 bytes, two's complement
//   kind 2 byte    1 byte
//   kind 3 string  uint32 count n, then n bytes (no terminator)
//   kind 4 record  uint32 class id, uint32 body length n, then n bytes of fields
//   kind 5 float   4 bytes, IEEE-754 single precision
//   kind 6 flag    1 byte
//   kind 7 int64   8 bytes, two's complement
// Fields come in the order the class's packBinary() writes them; tags need
// not ascend.
//
// Writing: packBinary() appends the record's fields to the record's own buffer
// with the pack* writers. toBinary() gives the whole record in data() and
// length() until releaseBuffer() or the next encoding. A full buffer is
// replaced by one of 4 x the needed size + 16 bytes (text: + 20, and the text
// stays zero-terminated).
//
// Reading: the field loop reads each header, offers the field to
// unpackBinary(), whose unpack* readers take it only when both tag and kind
// match, then skipField() passes over it if nobody took it. Every read is
// bounded by the input: short data, a count or length past the end or of
// 2^31 and more, a nested class id other than the child's, a kind that cannot
// be skipped (5, 7 or unknown, when no reader took it) or nesting deeper than
// kMaxNestingDepth records drops the rest of the enclosing record; the fields
// read before stay. Fields the input does not carry keep their values.
//
// Ownership: a record owns its write buffer. While reading, the cursor only
// borrows the caller's bytes for the duration of the call; nothing but string
// payloads is copied. Copying a record copies none of this state: a copy
// starts with an empty buffer.
//
// Text layout (toText), one element per line, one tab (shown as four blanks)
// per nesting level:
//   <version>1</version>
//   <object type = '<type word>'>
//       <name>value</name>                 scalar field
//       <child>                            nested record field
//           <object type = '<child's type word>'>
//               ...                        the child's fields
//           </object>
//       </child>
//   </object>                              no line end after it
// Values: int32 and int64 decimal, float "%f", flags "1" or "0", strings as
// their bytes with & < > " and CR written as &amp; &lt; &gt; &quot; &#13;
// (the reader restores them; a literal CR would come back as LF). A string
// that XML 1.0 cannot carry at all (control bytes other than tab, LF and CR,
// invalid UTF-8, U+FFFE, U+FFFF) is written as it is, but toText() then
// returns false and writeTextFile() refuses to write: the reader would reject
// the document.
//
// Text reading: fromText() parses the whole document (expat) into a tree of
// ZrPackObj nodes (zr_pack_obj.h), takes "version" from the root's values and
// lets the record read itself from the root's child "undef_obj", the record
// element that follows the version element. Such a document has two top-level
// elements, so files are read wrapped in "<pack>\n" and "\n</pack>". The
// readTextX() readers look their name up in the current node and leave the
// target as it was when it is absent. Records nested deeper than
// kMaxNestingDepth below the top record are passed over with all they hold,
// as in the binary reader. Documents with a type declaration are refused as
// malformed: ours never carry one, and entities would only bring expansion.
//
// One thread at a time per record, even for encoding: it writes the buffer.

#include "foundation/zr_base.h"
#include "foundation/zr_string.h"

#include <cstdint>

class ZrPackObj;

class ZrPack : public ZrBase {
public:
    static constexpr int32_t kTypeCode = 71;
    // Records nested below the top record that a reader will follow; a job's
    // children nest jobs, so hostile input could otherwise exhaust the stack.
    static constexpr int kMaxNestingDepth = 256;

    enum Kind : int32_t {
        KindInt = 1,
        KindByte = 2,
        KindString = 3,
        KindObject = 4,
        KindFloat = 5,
        KindChar = 6,
        KindInt64 = 7,
    };

    // Results of fromBinary().
    enum Result : int32_t {
        Parsed = 0,      // possibly partly: malformed data drops the rest
        TooShort = 1,    // fewer than 4 bytes; the record is untouched
        VersionOnly = 2, // just the version word
        BadVersion = 3,  // first word is not 00 00 00 01; nothing read
    };

    // Results of fromText().
    enum TextResult : int32_t {
        TextRead = 0,       // also when no record element follows the version
        TextNoVersion = 1,  // no "version" value at the root
        TextBadVersion = 3, // the version is not 1; nothing read
        TextMalformed = 4,  // not well-formed, or with a type declaration
        TextNoRoot = 5,     // no parser, or no root node left
    };

    ZrPack();
    ZrPack(const ZrPack &other);
    ZrPack &operator=(const ZrPack &other);
    ~ZrPack() override;

    // The record's class id, written with every nested record.
    int32_t typeCode() const override;
    // Appends the record's fields to its own buffer, in the class's order.
    virtual void packBinary() = 0;
    // Offered the field under the cursor, once per incoming field; offers it
    // to each field reader of the record in the emission order.
    virtual void unpackBinary() = 0;
    // The type word of the text encoding.
    virtual ZrString typeName() const;
    // Text encoding of the fields, and reading them back.
    virtual void writeText() = 0;
    virtual int32_t readText() = 0;

    // Whole record: version word, then the fields.
    void toBinary();
    // Bare field sequence, no version word.
    void packFields();
    // REQUIRES: data points to size readable bytes (or size < 4).
    // Returns a Result.
    int32_t fromBinary(const void *data, int32_t size);
    // A bare field sequence (no version word); always 0. The record's buffer
    // is released afterwards.
    int32_t unpackBuffer(const void *data, int32_t size);
    // The whole record in one write. Returns the byte count, or 0 unless every
    // byte was written and the file closed.
    int32_t writeBinaryFile(const ZrString &path);
    // Returns the file's byte count, or 0 when it is not a regular file,
    // cannot be read, or does not parse as a record with fields.
    int32_t readBinaryFile(const ZrString &path);

    // The whole text document in data() and length(), zero-terminated. False
    // when a string value cannot be carried by XML 1.0 (see above).
    bool toText();
    // REQUIRES: text points to size readable bytes. Returns a TextResult.
    int32_t fromText(const char *text, int32_t size);
    // The toText() document. Returns its byte count, or 0 when it cannot be
    // carried (the file is then not touched), the file cannot be opened, or
    // not every byte was written and the file closed.
    int32_t writeTextFile(const ZrString &path);
    // Reads a regular file whole, wrapped in "<pack>\n" and "\n</pack>".
    // Returns the wrapped length, or 0 when the file cannot be read or
    // fromText() does not return TextRead.
    int32_t readTextFile(const ZrString &path);
    // toText(), then the text and a line end on standard output.
    void print();
    // Reads the record's fields from a parse node (null: nothing); always 0.
    int32_t readTextFrom(ZrPackObj *node);
    // The key the reader gives the index-th element of a repeated name:
    // "item", "item1", "item2", ...
    static ZrString numberedName(const char *base, int32_t index);

    const char *data() const { return buffer_; }
    int32_t length() const { return length_; }
    void releaseBuffer();
    // Every byte of the buffer as a signed decimal and a blank (debugging aid).
    void printBuffer() const;

protected:
    // Writers. REQUIRES for packObject: child is not this record.
    void packHeader(int32_t tag, int32_t kind);
    void packInt(int32_t tag, int32_t value);
    void packByte(int32_t tag, uint8_t value);
    void packString(int32_t tag, const ZrString &value); // empty: count 0, no bytes
    void packObject(int32_t tag, ZrPack &child);         // the child's buffer is released
    void packFloat(int32_t tag, float value);
    void packChar(int32_t tag, char value);
    void packInt64(int32_t tag, int64_t value);

    // Readers: act only when the current field has this tag and their kind.
    void unpackInt(int32_t tag, int32_t &out);
    void unpackByte(int32_t tag, uint8_t &out);
    // A count of 0 leaves out as it was.
    void unpackString(int32_t tag, ZrString &out);
    // REQUIRES: child is not this record. A class id other than the child's
    // leaves the child as it was and drops the rest; a child body that ends
    // mid-field loses only the rest of its own body.
    void unpackObject(int32_t tag, ZrPack &child);
    // Takes an int32 field (kind 1, not kind 5) and converts it.
    void unpackFloat(int32_t tag, float &out);
    void unpackChar(int32_t tag, char &out);
    void unpackInt64(int32_t tag, int64_t &out);
    // Consumes a nested-record field without decoding it.
    void skipObject(int32_t tag);

    // Text writers: one element at the record's current depth.
    void writeTextString(const ZrString &name, const ZrString &value);
    void writeTextInt(const ZrString &name, int32_t value);
    void writeTextInt64(const ZrString &name, int64_t value);
    void writeTextBool(const ZrString &name, char value);
    void writeTextFloat(const ZrString &name, float value);
    // REQUIRES: child is not this record. The child's buffer is released.
    void writeTextObject(const ZrString &name, ZrPack &child);

    // Text readers: the value of that name in the current node, converted as
    // ZrString::toInt, toInt64 and toFloat do (a flag is 1 when toInt is not 0).
    void readTextString(const ZrString &name, ZrString &out);
    void readTextInt(const ZrString &name, int32_t &out);
    void readTextInt64(const ZrString &name, int64_t &out);
    void readTextBool(const ZrString &name, char &out);
    void readTextFloat(const ZrString &name, float &out);
    // Lets the child read itself from the child node of that name; returns
    // what the child's readText() returns, 0 when there is no such node.
    int32_t readTextObject(const ZrString &name, ZrPack &child);
    // Whether the current node holds a value, or a child node, of that name.
    bool hasTextValue(const ZrString &name) const;
    bool hasTextChild(const ZrString &name) const;

    // Reads the next field header; false, and nothing changed, when fewer
    // than 4 bytes are left. Lists and hashes walk their own fields with it.
    bool nextField();
    // After a field was offered: passes over it by kind unless it was taken.
    void skipField();

    int32_t fieldTag() const { return fieldTag_; }
    int32_t fieldKind() const { return fieldKind_; }

    // The body of a keyed table after its count: the remaining fields read as
    // pairs. A new key reads the first field of a pair when it is a string
    // field `keyTag`; then, with the second field current (or, when none is
    // left, the first still current and taken), `readValue(key)` reads the
    // value and stores the pair, taking or deleting the key.
    template <class ReadValue>
    void unpackKeyedPairs(int32_t keyTag, ReadValue readValue)
    {
        while (nextField()) {
            auto *key = new ZrString;
            unpackString(keyTag, *key);
            skipField();
            nextField(); // when none is left, nothing the value reads matches
            readValue(key);
            skipField();
        }
    }

private:
    void fieldLoop(const uint8_t *bytes, int32_t size, int depth);
    void clearCursor();
    // Cursor to the end: the rest of the enclosing record is dropped.
    void dropRest();
    // Hands out the next count bytes, or drops the rest when there are fewer.
    const uint8_t *take(int32_t count);
    bool takeU32(uint32_t &value);
    // The count or body length of a kind 3 or 4 payload, checked against what
    // is left; drops the rest when it is too large.
    const uint8_t *takeCounted(uint32_t &count);
    bool matches(int32_t tag, int32_t kind) const { return fieldTag_ == tag && fieldKind_ == kind; }

    // Grows the buffer to 4 x needed + slack bytes when it holds fewer than
    // `needed`; throws std::bad_alloc past INT32_MAX.
    void ensureCapacity(int64_t needed, int32_t slack);
    char *reserve(int32_t extra); // room for extra bytes at the end; returns where
    // Writes the buffer whole to `path` (fopen mode `mode`) and releases it;
    // the byte count, or 0 unless every byte was written and the file closed.
    int32_t writeBufferToFile(const ZrString &path, const char *mode);
    // Text appends keep the buffer zero-terminated.
    void appendText(const char *text, int32_t count);
    void appendText(const char *text);
    void appendText(const ZrString &text) { appendText(text.c_str(), text.length()); }
    void appendTabs(int32_t depth);
    // False when the value holds bytes XML 1.0 cannot carry.
    bool appendEscaped(const ZrString &value);
    void putU16(uint16_t value);
    void putU32(uint32_t value);
    void putBytes(const void *bytes, int32_t count);

    char *buffer_ = nullptr; // owned; the encoded bytes
    int32_t length_ = 0;     // bytes written
    int32_t capacity_ = 0;
    ZrPackObj *textNode_ = nullptr; // borrowed; set only while reading text
    int32_t fieldTag_ = 0;
    int32_t fieldKind_ = 0;
    int32_t consumed_ = 0;
    int32_t textDepth_ = 0;
    bool textUncarried_ = false; // the last text written holds a string XML cannot carry
    // Read cursor over borrowed input; empty outside a read.
    const uint8_t *cursor_ = nullptr;
    int32_t remaining_ = 0;
    int readDepth_ = 0; // records above this one in the current read (binary or text)
};
