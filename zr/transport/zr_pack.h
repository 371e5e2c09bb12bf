#pragma once
// ZrPack: the base of every farm record (type code 71, type word "pack") and
// its binary encoding.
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
// replaced by one of 4 x the needed size + 16 bytes.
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

    // Reads the next field header; false, and nothing changed, when fewer
    // than 4 bytes are left. Lists and hashes walk their own fields with it.
    bool nextField();
    // After a field was offered: passes over it by kind unless it was taken.
    void skipField();

    int32_t fieldTag() const { return fieldTag_; }
    int32_t fieldKind() const { return fieldKind_; }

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

    char *reserve(int32_t extra); // room for extra bytes at the end; returns where
    void putU16(uint16_t value);
    void putU32(uint32_t value);
    void putBytes(const void *bytes, int32_t count);

    char *buffer_ = nullptr; // owned; the encoded bytes
    int32_t length_ = 0;     // bytes written
    int32_t capacity_ = 0;
    [[maybe_unused]] ZrPackObj *textNode_ = nullptr; // set only while reading text
    int32_t fieldTag_ = 0;
    int32_t fieldKind_ = 0;
    int32_t consumed_ = 0;
    [[maybe_unused]] int32_t textDepth_ = 0;
    // Read cursor over borrowed input; empty outside a read.
    const uint8_t *cursor_ = nullptr;
    int32_t remaining_ = 0;
    int readDepth_ = 0; // records above this one in the current read
};
