/*
 * Implements ZrString, a growable byte string kept in a heap buffer of capacity_ bytes, with a
 * zero byte written after the length_ bytes of text and an optional wipe of the whole buffer
 * before it is freed. Whole-value assignment goes through setBytes or setChars, and appending goes
 * through appendRaw or appendFormat. All of them size the buffer with growFor and grownSize, so
 * that once a buffer exists its capacity is larger than the length and leaves room for the
 * terminator. Input longer than kMaxLength is refused and the string is left unchanged.
 * Comparison, search, case and line-ending conversion, number parsing and formatting, and the +
 * operators are built on these primitives; each + operator copies its left side and appends its
 * right side.
 */
#include "foundation/zr_string.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

// A plain memset before delete[] may be dropped by the optimiser as a dead store.
void secureZero(char *bytes, int32_t count)
{
    volatile char *p = bytes;
    for (int32_t i = 0; i < count; ++i)
        p[i] = 0;
}

// Room for the text plus slack, at least 16 bytes and at most INT32_MAX: for n = 10 it gives
// max(16, 44) = 44, and for n = 2 it gives 16.
int64_t grownSize(int64_t n)
{
    return std::min<int64_t>(std::max<int64_t>(16, 4 * n + 4), INT32_MAX);
}

// Folds only ASCII letters, so equals() mode 1 does not depend on the C locale, unlike the
// std::tolower used by replace() and toLower().
char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

ZrString::ZrString() = default;

ZrString::ZrString(const char *text)
{
    if (text)
        setChars(text);
}

ZrString::ZrString(const char *bytes, int32_t count)
{
    setBytes(bytes, count);
}

ZrString::ZrString(const ZrString &other)
    : ZrBase(other)
    , wipe_(other.wipe_)
{
    if (other.length_ > 0)
        setBytes(other.data_, other.length_);
}

ZrString::ZrString(int value)
{
    appendInt(value);
}

ZrString::ZrString(int64_t value)
{
    appendFormat("%lld", static_cast<long long>(value));
}

ZrString::ZrString(float value)
{
    appendFloat(value);
}

ZrString::ZrString(const std::string &text)
{
    setChars(text.c_str());
}

ZrString ZrString::ZrStringPadded(int32_t value, int width)
{
    ZrString text;
    text.appendPadded(value, width);
    return text;
}

ZrString::~ZrString()
{
    release();
}

void ZrString::release()
{
    if (!data_)
        return;
    // The whole capacity is wiped, not just the first length_ bytes, so leftovers from earlier and
    // longer contents are cleared too.
    if (wipe_)
        secureZero(data_, capacity_);
    delete[] data_;
    data_ = nullptr;
    capacity_ = 0;
}

bool ZrString::growFor(int64_t n)
{
    // A capacity equal to n is not enough, because byte n must hold the terminator. When the
    // buffer grows, the old text is copied before release() so the contents survive.
    if (n > kMaxLength)
        return false;
    if (capacity_ > n)
        return true;
    const int64_t size = grownSize(n);
    char *fresh = new char[size];
    if (length_ > 0)
        std::memcpy(fresh, data_, size_t(length_));
    fresh[length_] = 0;
    release();
    data_ = fresh;
    capacity_ = int32_t(size);
    return true;
}

void ZrString::appendRaw(const char *bytes, int32_t count)
{
    if (!bytes || count < 1)
        return;
    const int64_t n = int64_t(length_) + count;
    if (n > kMaxLength)
        return;
    // A slice of our own buffer would be freed by the growth below.
    std::vector<char> copy;
    // A copy is needed only when the source lies inside our buffer and growFor will actually
    // reallocate, which happens when capacity_ <= n. Otherwise the memmove below handles the
    // overlap in place.
    if (data_ && bytes >= data_ && bytes < data_ + capacity_ && capacity_ <= n) {
        copy.assign(bytes, bytes + count);
        bytes = copy.data();
    }
    growFor(n);
    std::memmove(data_ + length_, bytes, size_t(count));
    length_ = int32_t(n);
    data_[length_] = 0;
}

template <class... Args>
void ZrString::appendFormat(const char *format, Args... args)
{
    // The first call only measures the output. growFor then guarantees capacity > length_ + need,
    // so the second call can write need characters plus its terminator. A result of need <= 0
    // appends nothing.
    const int need = std::snprintf(nullptr, 0, format, args...);
    if (need <= 0 || !growFor(int64_t(length_) + need))
        return;
    std::snprintf(data_ + length_, size_t(need) + 1, format, args...);
    length_ += need;
}

void ZrString::assign(const ZrString &other)
{
    if (&other == this)
        return;
    // Bytes first: a buffer given up here is wiped under this string's own flag.
    if (other.length_ < 1)
        clear();
    else
        setBytes(other.data_, other.length_);
    wipe_ = other.wipe_;
}

// Text longer than kMaxLength leaves the current contents as they are; it does not clear them.
void ZrString::assignStd(const std::string &text)
{
    if (text.empty()) {
        clear();
        return;
    }
    if (text.size() > size_t(kMaxLength))
        return;
    setBytes(text.data(), int32_t(text.size()));
}

ZrString &ZrString::operator=(const ZrString &other)
{
    assign(other);
    return *this;
}

ZrString &ZrString::operator=(const ZrString *other)
{
    if (other)
        assign(*other);
    return *this;
}

ZrString &ZrString::operator=(const std::string &text)
{
    assignStd(text);
    return *this;
}

ZrString &ZrString::operator=(const char *text)
{
    return assignChars(text);
}

// A source equal to data_ is a self-assignment and is skipped. A count below 1 empties the string
// but keeps its buffer.
void ZrString::setBytes(const char *bytes, int32_t count)
{
    if (!bytes || (data_ && bytes == data_))
        return;
    if (count < 1) {
        clear();
        return;
    }
    if (count > kMaxLength)
        return;
    if (capacity_ > count) {
        std::memmove(data_, bytes, size_t(count)); // may be a slice of our own buffer
    } else {
        const int64_t size = grownSize(count);
        char *fresh = new char[size];
        std::memcpy(fresh, bytes, size_t(count));
        release();
        data_ = fresh;
        capacity_ = int32_t(size);
    }
    length_ = count;
    data_[length_] = 0;
}

void ZrString::setChars(const char *text)
{
    if (!text)
        text = "";
    if (data_ && text == data_)
        return;
    const size_t n = std::strlen(text);
    if (n > size_t(kMaxLength))
        return;
    const int32_t count = int32_t(n);
    if (capacity_ > count) {
        std::memmove(data_, text, n);
    } else {
        const int64_t size = grownSize(count);
        char *fresh = new char[size];
        std::memcpy(fresh, text, n);
        release();
        data_ = fresh;
        capacity_ = int32_t(size);
    }
    // Unlike setBytes, this zeroes everything after the text up to the capacity, not only the
    // terminator byte.
    std::memset(data_ + count, 0, size_t(capacity_ - count));
    length_ = count;
}

ZrString &ZrString::assignChars(const char *text)
{
    setChars(text);
    return *this;
}

ZrString &ZrString::assignInt(int value)
{
    clear();
    return appendInt(value);
}

ZrString &ZrString::assignFloat(float value)
{
    clear();
    return appendFloat(value);
}

ZrString &ZrString::assignChar(char c)
{
    clear();
    return appendChar(c);
}

// Keeps the buffer allocated for reuse. A string that has no buffer is left untouched.
void ZrString::clear()
{
    if (!data_)
        return;
    length_ = 0;
    data_[0] = 0;
}

ZrString &ZrString::appendChar(char c)
{
    appendRaw(&c, 1);
    return *this;
}

void ZrString::pushChar(char c)
{
    appendRaw(&c, 1);
}

ZrString &ZrString::appendByte(uint8_t byte)
{
    const char c = char(byte);
    appendRaw(&c, 1);
    return *this;
}

void ZrString::appendChars(const char *text)
{
    if (!text)
        return;
    const size_t n = std::strlen(text);
    if (n > size_t(kMaxLength))
        return;
    appendRaw(text, int32_t(n));
}

ZrString &ZrString::append(const char *text)
{
    appendChars(text);
    return *this;
}

void ZrString::appendBytes(const char *bytes, int32_t count)
{
    appendRaw(bytes, count);
}

ZrString &ZrString::appendString(const ZrString &other)
{
    appendRaw(other.data_, other.length_);
    return *this;
}

void ZrString::appendPtr(const ZrString *other)
{
    if (other)
        appendString(*other);
}

ZrString &ZrString::appendInt(int value)
{
    appendFormat("%d", value);
    return *this;
}

ZrString &ZrString::appendFloat(float value)
{
    appendFormat("%f", double(value));
    return *this;
}

// Trace: value -42 with width 6 gives "-" then "000" then "42", which is "-00042"; with width -6
// it gives "-42   ". A width smaller than the digit count, such as 2, adds no padding and gives
// "-42".
void ZrString::appendPadded(int32_t value, int width)
{
    // "%0<width>d" by hand: snprintf would first walk a huge width only for
    // the length to be refused.
    char digits[16];
    const int64_t count = std::snprintf(digits, sizeof digits, "%d", int(value));
    const int64_t field = width < 0 ? -int64_t(width) : int64_t(width);
    const int64_t total = std::max(field, count);
    if (!growFor(int64_t(length_) + total))
        return;
    char *out = data_ + length_;
    if (width < 0) { // printf reads a negative width as '-': blanks on the right
        std::memcpy(out, digits, size_t(count));
        std::memset(out + count, ' ', size_t(total - count));
    } else {
        // The minus sign is copied first so that the zeros go between the sign and the digits, as
        // %0Nd does.
        const int64_t sign = value < 0 ? 1 : 0;
        std::memcpy(out, digits, size_t(sign));
        std::memset(out + sign, '0', size_t(total - count));
        std::memcpy(out + sign + (total - count), digits + sign, size_t(count - sign));
    }
    length_ += int32_t(total);
    data_[length_] = 0;
}

// The pad characters go before the whole decimal text, sign included: value -5 with width 4 and
// pad '0' gives "00-5".
void ZrString::appendPaddedWith(int32_t value, int width, char pad)
{
    const ZrString digits{int(value)};
    const int64_t missing = int64_t(width) - digits.length();
    if (missing > 0) {
        if (!growFor(int64_t(length_) + missing + digits.length()))
            return;
        std::memset(data_ + length_, pad, size_t(missing));
        length_ += int32_t(missing);
        data_[length_] = 0;
    }
    appendString(digits);
}

// Only the low 8 bits are used: 0x1AB appends "AB", and 7 appends "07".
void ZrString::appendHexByte(int value)
{
    static const char digits[] = "0123456789ABCDEF";
    const char pair[2] = {digits[(value >> 4) & 0xF], digits[value & 0xF]};
    appendRaw(pair, 2);
}

// Returns the byte as a signed value, so bytes from 0x80 upward come back negative. An index
// outside the text gives 0.
int ZrString::at(int32_t index) const
{
    if (index < 0 || index >= length_)
        return 0;
    return static_cast<signed char>(data_[index]);
}

void ZrString::setAt(int32_t index, char c)
{
    if (index >= 0 && index < length_)
        data_[index] = c;
}

char *ZrString::newCString() const
{
    char *copy = new char[size_t(length_) + 1];
    if (length_ > 0)
        std::memcpy(copy, data_, size_t(length_));
    copy[length_] = 0;
    return copy;
}

bool ZrString::contains(const ZrString &needle) const
{
    // An empty needle is found in every string, including an empty one.
    if (needle.length_ == 0)
        return true;
    if (length_ < needle.length_)
        return false;
    for (int32_t i = 0; i + needle.length_ <= length_; ++i) {
        if (data_[i] == needle.data_[0]
            && std::memcmp(data_ + i, needle.data_, size_t(needle.length_)) == 0)
            return true;
    }
    return false;
}

bool ZrString::containsChar(char c) const
{
    return length_ > 0 && std::memchr(data_, c, size_t(length_)) != nullptr;
}

bool ZrString::hasLineBreak() const
{
    return containsChar('\r') || containsChar('\n');
}

bool ZrString::hasWhitespace() const
{
    return containsChar(' ') || containsChar('\t') || hasLineBreak();
}

bool ZrString::isInteger() const
{
    if (length_ < 1 || !(data_[0] == '-' || isDigit(data_[0])))
        return false;
    for (int32_t i = 1; i < length_; ++i) {
        if (!isDigit(data_[i]))
            return false;
    }
    return true;
}

// Accepts a sign only in the first position, at most one '.' anywhere, and digits otherwise. No
// exponent or spaces are allowed.
bool ZrString::isNumber() const
{
    if (length_ < 1)
        return false;
    const char first = data_[0];
    if (!(isDigit(first) || first == '+' || first == '-' || first == '.'))
        return false;
    int dots = first == '.' ? 1 : 0;
    for (int32_t i = 1; i < length_; ++i) {
        if (data_[i] == '.') {
            if (++dots > 1)
                return false;
        } else if (!isDigit(data_[i])) {
            return false;
        }
    }
    return true;
}

bool ZrString::operator==(const ZrString &other) const
{
    if (length_ != other.length_)
        return false;
    return length_ == 0 || std::strcmp(data_, other.data_) == 0;
}

bool ZrString::operator<(const ZrString &other) const
{
    // An empty string sorts before any non-empty one. Two empty strings are not less than each
    // other.
    if (other.length_ == 0)
        return false;
    if (length_ == 0)
        return true;
    return std::strcmp(data_, other.data_) < 0;
}

int ZrString::compare(const ZrString &other) const
{
    if (length_ == 0)
        return other.length_ == 0 ? 0 : -1;
    if (other.length_ == 0)
        return 1;
    return std::strcmp(data_, other.data_);
}

// Mode 0 compares exactly and mode 1 ignores ASCII case. With any other mode, two strings of equal
// non-zero length compare unequal.
bool ZrString::equals(const ZrString &other, int mode) const
{
    if (length_ != other.length_)
        return false;
    if (length_ == 0)
        return true;
    if (mode == 0)
        return std::strcmp(data_, other.data_) == 0;
    if (mode != 1)
        return false;
    // The loop stops at the terminator that both strings keep at their equal length.
    for (const char *a = data_, *b = other.data_;; ++a, ++b) {
        if (asciiLower(*a) != asciiLower(*b))
            return false;
        if (*a == 0)
            return true;
    }
}

// Matches are found left to right and do not overlap: "aaa" with find "aa" and with "b" gives
// "ba". When exact is false, characters are compared through std::tolower.
ZrString ZrString::replace(const ZrString &find, const ZrString &with, bool exact) const
{
    if (find.length_ == 0)
        return *this;
    auto same = [exact](char a, char b) {
        return exact ? a == b
                     : std::tolower(static_cast<unsigned char>(a))
                           == std::tolower(static_cast<unsigned char>(b));
    };
    ZrString result;
    int32_t i = 0;
    while (i < length_) {
        bool match = false;
        if (same(data_[i], find.data_[0]) && length_ - i >= find.length_) {
            match = true;
            for (int32_t k = 1; k < find.length_ && match; ++k)
                match = same(data_[i + k], find.data_[k]);
        }
        if (match) {
            result.appendString(with);
            i += find.length_;
        } else {
            result.appendRaw(data_ + i, 1);
            ++i;
        }
    }
    return result;
}

ZrString ZrString::toLower() const
{
    ZrString result(*this);
    for (int32_t i = 0; i < result.length_; ++i)
        result.data_[i] = char(std::tolower(static_cast<unsigned char>(result.data_[i])));
    return result;
}

ZrString ZrString::toUpper() const
{
    ZrString result(*this);
    for (int32_t i = 0; i < result.length_; ++i)
        result.data_[i] = char(std::toupper(static_cast<unsigned char>(result.data_[i])));
    return result;
}

ZrString ZrString::printable() const
{
    ZrString result;
    for (int32_t i = 0; i < length_; ++i) {
        const unsigned char c = static_cast<unsigned char>(data_[i]);
        if ((c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r')
            result.appendRaw(data_ + i, 1);
    }
    return result;
}

// Adds '\r' only before a '\n' that lacks one: "a\nb\r\n" becomes "a\r\nb\r\n".
ZrString ZrString::toCrLf() const
{
    ZrString result;
    for (int32_t i = 0; i < length_; ++i) {
        if (data_[i] == '\n' && (i == 0 || data_[i - 1] != '\r'))
            result.appendRaw("\r", 1);
        result.appendRaw(data_ + i, 1);
    }
    return result;
}

ZrString ZrString::substring(int32_t start, int32_t count) const
{
    ZrString result;
    if (start < 0 || start >= length_ || count < 1)
        return result;
    // The count is clamped to the end of the text: substring(3, 10) of "hello" gives "lo". A start
    // outside the text, or a count below 1, gives an empty string.
    const int64_t end = std::min<int64_t>(int64_t(start) + count, length_);
    result.appendRaw(data_ + start, int32_t(end - start));
    return result;
}

int ZrString::toInt() const
{
    // strtol parses a leading number and ignores the rest; the result is then clamped to the int
    // range for platforms where long is wider than int.
    const long value = std::strtol(c_str(), nullptr, 10);
    return int(std::clamp<long>(value, INT_MIN, INT_MAX));
}

int64_t ZrString::toInt64() const
{
    return std::strtoll(c_str(), nullptr, 10);
}

float ZrString::toFloat() const
{
    // Values beyond the float range become plus or minus infinity rather than being converted out
    // of range.
    const double value = std::atof(c_str());
    if (value > FLT_MAX)
        return INFINITY;
    if (value < -FLT_MAX)
        return -INFINITY;
    return float(value);
}

// Reads at most the first two characters. Any character that is not a hex digit counts as 0, so
// "G5" gives 5.
int ZrString::hexByte() const
{
    if (length_ == 0)
        return 0;
    if (length_ == 1)
        return hexDigit(data_[0]);
    return hexDigit(data_[0]) * 16 + hexDigit(data_[1]);
}

uint32_t ZrString::hexValue() const
{
    uint32_t value = 0;
    // Each digit shifts the value by 4 bits in unsigned arithmetic, so with more than 8 digits
    // only the last 8 count.
    for (int32_t i = 0; i < length_; ++i)
        value = value * 16u + uint32_t(hexDigit(data_[i]));
    return value;
}

void ZrString::wipe()
{
    if (data_)
        secureZero(data_, capacity_);
}

// Discards the contents and hands out a zeroed buffer of at least 16 bytes for the caller to fill.
// length_ is kept but clamped to capacity - 1, so the terminator position stays inside the buffer.
char *ZrString::buffer(int32_t size)
{
    release();
    const int32_t bytes = std::max<int32_t>(16, size);
    data_ = new char[size_t(bytes)](); // zeroed: the length may already cover it
    capacity_ = bytes;
    if (length_ >= capacity_)
        length_ = capacity_ - 1;
    return data_;
}

void ZrString::dump() const
{
    // The value printed as "size" is the buffer capacity, not the text length.
    std::printf("ZrString:\n\tsize: %d\n\tlength: %d\n\tdata: '%s'\n", capacity_, length_, c_str());
}

std::ostream &operator<<(std::ostream &out, const ZrString &text)
{
    return out << text.c_str();
}

ZrString operator+(const ZrString &left, const ZrString &right)
{
    ZrString result(left);
    return result.appendString(right);
}

ZrString operator+(const ZrString &left, const char *right)
{
    ZrString result(left);
    return result.append(right);
}

ZrString operator+(const char *left, const ZrString &right)
{
    ZrString result(left);
    return result.appendString(right);
}

ZrString operator+(const ZrString &left, int right)
{
    ZrString result(left);
    return result.appendInt(right);
}

// The left-hand int becomes its decimal text, so 3 + "x" gives "3x".
ZrString operator+(int left, const ZrString &right)
{
    ZrString result(left);
    return result.appendString(right);
}

ZrString operator+(const ZrString &left, float right)
{
    ZrString result(left);
    return result.appendFloat(right);
}

ZrString operator+(float left, const ZrString &right)
{
    ZrString result(left);
    return result.appendString(right);
}

// An int8_t is appended as a decimal number, not as a character: a value of 65 appends "65".
ZrString operator+(const ZrString &left, int8_t right)
{
    ZrString result(left);
    return result.appendInt(right);
}
