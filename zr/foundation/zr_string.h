#pragma once
// ZrString: the farm library's own byte string (type code 72).
//
// Contract:
// - An owned, growable byte buffer with a length and a terminating zero.
//   The buffer is null until the first allocation; c_str() is never null.
//   While a buffer exists, data[length] == 0 and capacity > length.
// - Bytes may contain zeros. The byte-counted operations (setBytes,
//   appendBytes, copying) keep them; everything that takes or compares
//   zero-terminated texts (setChars, append, ==, <, compare, equals) stops at
//   the first zero.
// - Growth: an operation that makes the text n bytes long, when capacity <= n,
//   moves to a buffer of max(16, 4n + 4) bytes (at most INT32_MAX). A length
//   the type cannot hold with its terminator (n > INT32_MAX - 1) is refused:
//   the string stays as it was. Only buffer() installs a smaller buffer.
// - Wipe flag (passwords): when set, every buffer the string gives up
//   (growth, replacement, buffer(), destruction) is zero-filled over its whole
//   capacity before it is freed. The flag never changes the content.
// - Null text pointers count as empty; indexes out of range read 0 and are
//   ignored on write; conversions of an empty string give 0. Nothing reports
//   an error.
// - Not thread-safe; one thread at a time.

#include "foundation/zr_base.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class ZrString : public ZrBase {
public:
    static constexpr int32_t kTypeCode = 72;
    // Longest text: the terminator must still fit in an int32 capacity.
    static constexpr int32_t kMaxLength = INT32_MAX - 1;

    ZrString();
    ZrString(const char *text); // NOLINT: texts convert freely, as in the field writers
    ZrString(const char *bytes, int32_t count);
    ZrString(const ZrString &other);
    explicit ZrString(int value);         // "%d"
    explicit ZrString(int64_t value);     // decimal
    explicit ZrString(float value);       // "%f"
    explicit ZrString(const std::string &text); // up to the first zero byte
    // The text of "%0<width>d"; the whole text for any width.
    static ZrString ZrStringPadded(int32_t value, int width);
    ~ZrString() override;

    int32_t typeCode() const override { return kTypeCode; }

    // Copies the bytes, then the other string's wipe flag; an empty source
    // empties this string and keeps its buffer.
    virtual void assign(const ZrString &other);
    // Copies the whole std::string, zeros included; an empty one empties this.
    virtual void assignStd(const std::string &text);

    ZrString &operator=(const ZrString &other); // through assign()
    ZrString &operator=(const ZrString *other); // null leaves this unchanged
    ZrString &operator=(const std::string &text); // through assignStd()
    ZrString &operator=(const char *text);      // as assignChars()

    // Replace the content. setBytes with a null source or this string's own
    // buffer changes nothing; a count below 1 empties the string.
    void setBytes(const char *bytes, int32_t count);
    // strlen(text) bytes; the rest of the buffer is zeroed. Allocates even for
    // an empty text when there is no buffer yet.
    void setChars(const char *text);
    ZrString &assignChars(const char *text);
    ZrString &assignInt(int value);
    ZrString &assignFloat(float value);
    ZrString &assignChar(char c);
    // Length 0; the buffer and its capacity stay.
    void clear();

    ZrString &appendChar(char c);
    void pushChar(char c);
    ZrString &appendByte(uint8_t byte);
    void appendChars(const char *text);
    ZrString &append(const char *text);
    void appendBytes(const char *bytes, int32_t count); // count < 1: nothing
    ZrString &appendString(const ZrString &other);
    void appendPtr(const ZrString *other);
    ZrString &appendInt(int value);
    ZrString &appendFloat(float value);
    void appendPadded(int32_t value, int width);             // "%0<width>d"
    void appendPaddedWith(int32_t value, int width, char pad); // pad chars, then "%d"
    void appendHexByte(int value); // low 8 bits, two upper-case digits

    const char *c_str() const { return data_ ? data_ : empty_; }
    int32_t length() const { return length_; }
    int32_t capacity() const { return capacity_; }
    bool isNull() const { return data_ == nullptr; }
    // The byte as a signed char widened to int; 0 out of range.
    int at(int32_t index) const;
    void setAt(int32_t index, char c);
    // New zero-terminated copy of length + 1 bytes; release with delete[].
    char *newCString() const;

    bool contains(const ZrString &needle) const;
    bool containsChar(char c) const;
    bool hasLineBreak() const;
    bool hasWhitespace() const;
    // Optional '-' then digits; a lone '-' or digit passes.
    bool isInteger() const;
    // Digit, '+', '-' or '.' first, then digits and at most one '.' overall.
    bool isNumber() const;

    // An empty string (length 0) sorts before every non-empty one.
    bool operator==(const ZrString &other) const;
    bool operator!=(const ZrString &other) const { return !(*this == other); }
    bool operator<(const ZrString &other) const;
    bool operator>(const ZrString &other) const { return other < *this; }
    bool operator<=(const ZrString &other) const { return !(other < *this); }
    bool operator>=(const ZrString &other) const { return !(*this < other); }
    // 0 both empty, -1 only this empty, 1 only the other empty, else strcmp.
    int compare(const ZrString &other) const;
    // mode 0 exact, mode 1 ignoring ASCII case, any other mode false.
    bool equals(const ZrString &other, int mode) const;

    // New strings; this one is unchanged.
    // Every non-overlapping occurrence, left to right; exact false ignores case.
    ZrString replace(const ZrString &find, const ZrString &with, bool exact) const;
    ZrString toLower() const;
    ZrString toUpper() const;
    ZrString printable() const; // bytes 32..126, tab, LF, CR
    ZrString toCrLf() const;    // lone LF -> CR LF
    // Up to count bytes from start; empty when start is outside the text or
    // count < 1.
    ZrString substring(int32_t start, int32_t count) const;

    int toInt() const;         // atoi, out-of-range values clamped to int
    int64_t toInt64() const;   // strtoll base 10
    float toFloat() const;     // atof, out-of-range values become +-infinity
    int hexByte() const;       // first two bytes as hex digits
    uint32_t hexValue() const; // all bytes as hex digits, wrapping
    // In both: 0-9, A-F, a-f count; any other byte counts as the digit 0.

    void setWipe(bool wipe) { wipe_ = wipe; }
    bool isWiped() const { return wipe_; }
    // Zeroes the whole buffer, whatever the flag; the length stays.
    void wipe();
    // Gives up the buffer and installs a new zero-filled one of max(16, size)
    // bytes for the caller to fill. The length stays unless it no longer fits,
    // in which case it is cut to capacity - 1.
    char *buffer(int32_t size);

    // Four lines on standard output: capacity, length and text.
    void dump() const;

private:
    // Room for a text of n bytes plus terminator, keeping the current bytes.
    bool growFor(int64_t n);
    void appendRaw(const char *bytes, int32_t count);
    template <class... Args>
    void appendFormat(const char *format, Args... args);
    // Zero-fills (when the flag is set) and frees the buffer; leaves no buffer.
    void release();

    char *data_ = nullptr; // owned
    int32_t length_ = 0;
    char empty_[1] = {0}; // c_str() while there is no buffer
    int32_t capacity_ = 0;
    bool wipe_ = false;
};

std::ostream &operator<<(std::ostream &out, const ZrString &text);

// A result whose left operand is a ZrString takes its wipe flag; any other
// result has it clear. Numbers are appended as "%d" or "%f"; a signed 8-bit
// value is appended as its decimal text, not as a character.
ZrString operator+(const ZrString &left, const ZrString &right);
ZrString operator+(const ZrString &left, const char *right);
ZrString operator+(const char *left, const ZrString &right);
ZrString operator+(const ZrString &left, int right);
ZrString operator+(int left, const ZrString &right);
ZrString operator+(const ZrString &left, float right);
ZrString operator+(float left, const ZrString &right);
ZrString operator+(const ZrString &left, int8_t right);
