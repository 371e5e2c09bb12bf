/*
 * Encodes records into the big-endian field format and decodes them with a bounded cursor. Writers
 * append through reserve(), which grows the owned buffer by way of ensureCapacity(). packObject()
 * has the child encode into its own buffer first and then copies that body in. Reading runs
 * fieldLoop(): each header from nextField() is offered to the class's unpackBinary(), whose
 * readers set consumed_ when tag and kind match, and skipField() passes over what nobody took.
 * Every read goes through take() or takeCounted(), which drop the rest of the record on a short or
 * oversized payload.
 */
#include "transport/zr_pack.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The first four bytes of every whole record; fromBinary compares them byte for byte.
const uint8_t kVersionWord[4] = {0, 0, 0, 1};
constexpr uint32_t kMaxCount = 0x7FFFFFFFu; // counts of 2^31 and more are malformed

uint32_t readU32(const uint8_t *p)
{
    // Big-endian: the bytes 12 34 56 78 give 0x12345678.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

int32_t readS16(const uint8_t *p)
{
    // The cast through int16_t sign-extends, so the bytes FF FE read as -2 rather than 65534.
    return int16_t(uint16_t(p[0] << 8 | p[1]));
}

// Appends a regular file's bytes to out. False when it is not a regular file,
// cannot be read, or would make out, with room bytes more, longer than an
// int32 count.
bool readRegularFile(const ZrString &path, size_t room, std::vector<char> &out)
{
    struct stat info;
    // Only regular files pass, so a directory or device never reaches fopen.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char chunk[65536];
    bool failed = false;
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        // The sum is checked before each chunk is inserted, so out never grows past INT32_MAX
        // minus room; readTextFile passes room 15 so that its wrapped text still fits.
        if (out.size() + got + room > size_t(INT32_MAX)) {
            failed = true; // the readers take an int32 size
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
        // A short read ends the loop; it is a failure only when ferror says so, otherwise it is
        // the end of the file.
        if (got < sizeof chunk) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    return !failed;
}

} // namespace

ZrPack::ZrPack() = default;

// Copies only the base part; the buffer, cursor and text state start empty, since sharing buffer_
// would have it freed twice.
ZrPack::ZrPack(const ZrPack &other)
    : ZrBase(other)
{
}

// Assignment leaves this record's own buffer and state as they are.
ZrPack &ZrPack::operator=(const ZrPack &)
{
    return *this;
}

ZrPack::~ZrPack()
{
    delete[] buffer_;
}

int32_t ZrPack::typeCode() const
{
    return kTypeCode;
}

ZrString ZrPack::typeName() const
{
    return ZrString("pack");
}

// Called after nested packing and reading and after file writes, so data() is null and length() is
// 0 afterwards.
void ZrPack::releaseBuffer()
{
    delete[] buffer_;
    buffer_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

// --- writing ---------------------------------------------------------------

void ZrPack::ensureCapacity(int64_t needed, int32_t slack)
{
    if (needed > INT32_MAX)
        throw std::bad_alloc(); // a record the int32 length cannot describe
    if (needed <= capacity_)
        return;
    // For example, needed 10 with slack 16 gives a 56-byte buffer; the min keeps the size within
    // int32 once needed passes about INT32_MAX / 4.
    const int64_t size = std::min<int64_t>(4 * needed + slack, INT32_MAX);
    char *fresh = new char[size_t(size)];
    // Only the written bytes are carried over; the new buffer's tail is left uninitialised.
    if (length_ > 0)
        std::memcpy(fresh, buffer_, size_t(length_));
    delete[] buffer_;
    buffer_ = fresh;
    capacity_ = int32_t(size);
}

char *ZrPack::reserve(int32_t extra)
{
    // Summed in 64 bits, so length_ plus extra cannot overflow before ensureCapacity checks it
    // against INT32_MAX.
    const int64_t needed = int64_t(length_) + extra;
    ensureCapacity(needed, 16);
    char *at = buffer_ + length_;
    // The length moves forward before the caller writes, so the returned position must be filled
    // at once with extra bytes.
    length_ = int32_t(needed);
    return at;
}

void ZrPack::putU16(uint16_t value)
{
    char *p = reserve(2);
    p[0] = char(value >> 8);
    p[1] = char(value);
}

void ZrPack::putU32(uint32_t value)
{
    char *p = reserve(4);
    p[0] = char(value >> 24);
    p[1] = char(value >> 16);
    p[2] = char(value >> 8);
    p[3] = char(value);
}

void ZrPack::putBytes(const void *bytes, int32_t count)
{
    if (count > 0)
        std::memcpy(reserve(count), bytes, size_t(count));
}

void ZrPack::packHeader(int32_t tag, int32_t kind)
{
    // The casts keep only the low 16 bits; tag 70000, for instance, goes out as 4464.
    putU16(uint16_t(tag));
    putU16(uint16_t(kind));
}

void ZrPack::packInt(int32_t tag, int32_t value)
{
    packHeader(tag, KindInt);
    putU32(uint32_t(value));
}

void ZrPack::packByte(int32_t tag, uint8_t value)
{
    packHeader(tag, KindByte);
    putBytes(&value, 1);
}

void ZrPack::packString(int32_t tag, const ZrString &value)
{
    packHeader(tag, KindString);
    // An empty string writes count 0, and putBytes then writes nothing.
    putU32(uint32_t(value.length()));
    putBytes(value.c_str(), value.length());
}

void ZrPack::packObject(int32_t tag, ZrPack &child)
{
    // Packing a record into itself would reset the very buffer being written; no header is written
    // then.
    if (&child == this)
        return;
    packHeader(tag, KindObject);
    // The child's length is reset, so its buffer holds only its fields, without a version word
    // left from an earlier toBinary().
    child.length_ = 0;
    child.packBinary();
    // After the header come the class id, the body length and the body; a child whose body is one
    // int field (8 bytes) adds 4 + 4 + 4 + 8 = 20 bytes.
    putU32(uint32_t(child.typeCode()));
    putU32(uint32_t(child.length_));
    putBytes(child.buffer_, child.length_);
    child.releaseBuffer();
}

void ZrPack::packFloat(int32_t tag, float value)
{
    uint32_t bits;
    static_assert(sizeof bits == sizeof value);
    // memcpy takes the IEEE bit pattern without a type pun; 1.0f goes out as 3F 80 00 00.
    std::memcpy(&bits, &value, sizeof bits);
    packHeader(tag, KindFloat);
    putU32(bits);
}

void ZrPack::packChar(int32_t tag, char value)
{
    packHeader(tag, KindChar);
    putBytes(&value, 1);
}

void ZrPack::packInt64(int32_t tag, int64_t value)
{
    packHeader(tag, KindInt64);
    // High word first: -2 goes out as FF FF FF FF FF FF FF FE.
    putU32(uint32_t(uint64_t(value) >> 32));
    putU32(uint32_t(value));
}

void ZrPack::toBinary()
{
    length_ = 0;
    // A buffer too small for the version word is replaced by a fresh 32-byte one; otherwise the
    // existing buffer is rewritten from the start.
    if (capacity_ < 4) {
        releaseBuffer();
        buffer_ = new char[32];
        capacity_ = 32;
    }
    putBytes(kVersionWord, 4);
    packBinary();
}

void ZrPack::packFields()
{
    length_ = 0;
    packBinary();
}

// --- reading ---------------------------------------------------------------

void ZrPack::clearCursor()
{
    cursor_ = nullptr;
    remaining_ = 0;
}

void ZrPack::dropRest()
{
    // Moves to the end of the input and sets remaining_ to 0, so this record's field loop ends.
    if (remaining_ > 0)
        cursor_ += remaining_;
    remaining_ = 0;
}

const uint8_t *ZrPack::take(int32_t count)
{
    // A negative count is refused as well as one past the end; both drop the rest of the input and
    // return null.
    if (count < 0 || remaining_ < count) {
        dropRest();
        return nullptr;
    }
    const uint8_t *at = cursor_;
    cursor_ += count;
    remaining_ -= count;
    return at;
}

bool ZrPack::takeU32(uint32_t &value)
{
    const uint8_t *p = take(4);
    if (!p)
        return false;
    value = readU32(p);
    return true;
}

const uint8_t *ZrPack::takeCounted(uint32_t &count)
{
    if (!takeU32(count))
        return nullptr;
    // kMaxCount is tested first, so the later cast to int32 cannot turn a huge count negative.
    if (count > kMaxCount || count > uint32_t(remaining_)) {
        dropRest();
        return nullptr;
    }
    // A zero count gives a valid (empty) position, not null.
    const uint8_t *at = cursor_;
    cursor_ += count;
    remaining_ -= int32_t(count);
    return at;
}

bool ZrPack::nextField()
{
    if (remaining_ < 4)
        return false;
    fieldTag_ = readS16(cursor_);
    fieldKind_ = readS16(cursor_ + 2);
    // A new field starts untaken; readers set consumed_ to 1, and skipField checks it.
    consumed_ = 0;
    cursor_ += 4;
    remaining_ -= 4;
    return true;
}

void ZrPack::fieldLoop(const uint8_t *bytes, int32_t size, int depth)
{
    cursor_ = bytes;
    remaining_ = size;
    readDepth_ = depth;
    // The test ensures that nextField() finds a full header, so its result need not be checked;
    // one to three trailing bytes are ignored.
    while (remaining_ > 3) {
        nextField();
        unpackBinary();
        skipField();
    }
    // The cursor borrows the caller's bytes, so it is cleared before returning.
    clearCursor();
}

void ZrPack::skipField()
{
    // A taken field has already been read past; skipping it again would eat the next field.
    if (consumed_)
        return;
    uint32_t count;
    switch (fieldKind_) {
    case KindObject:
        // The class id lands in count and is then overwritten by the body length.
        if (takeU32(count)) // class id
            takeCounted(count);
        break;
    case KindInt:
        take(4);
        break;
    case KindString:
        takeCounted(count);
        break;
    case KindByte:
    case KindChar:
        take(1);
        break;
    default: // no length to skip by: the rest cannot be read
        dropRest();
        break;
    }
    // Marked taken even when skipping dropped the rest, so a second call does nothing.
    consumed_ = 1;
}

void ZrPack::unpackInt(int32_t tag, int32_t &out)
{
    if (!matches(tag, KindInt))
        return;
    // When fewer than 4 bytes remain, take() has dropped the rest and out keeps its value.
    if (const uint8_t *p = take(4)) {
        out = int32_t(readU32(p));
        consumed_ = 1;
    }
}

void ZrPack::unpackByte(int32_t tag, uint8_t &out)
{
    if (!matches(tag, KindByte))
        return;
    if (const uint8_t *p = take(1)) {
        out = p[0];
        consumed_ = 1;
    }
}

void ZrPack::unpackString(int32_t tag, ZrString &out)
{
    if (!matches(tag, KindString))
        return;
    uint32_t count;
    const uint8_t *p = takeCounted(count);
    if (!p)
        return;
    if (count > 0)
        out.setBytes(reinterpret_cast<const char *>(p), int32_t(count));
    // A zero count is still marked taken, since its header and count were consumed.
    consumed_ = 1;
}

void ZrPack::unpackObject(int32_t tag, ZrPack &child)
{
    if (!matches(tag, KindObject) || &child == this)
        return;
    uint32_t classId;
    if (!takeU32(classId))
        return;
    // A foreign class id and nesting past kMaxNestingDepth both drop the rest of this record, not
    // just this field; at readDepth_ 256 the child would be level 257.
    if (int32_t(classId) != child.typeCode() || readDepth_ >= kMaxNestingDepth) {
        dropRest();
        return;
    }
    uint32_t count;
    const uint8_t *body = takeCounted(count);
    if (!body)
        return;
    // The child runs its own cursor over the body one level deeper, so a fault inside the body
    // ends only the child's loop and this record goes on after the body.
    child.fieldLoop(body, int32_t(count), readDepth_ + 1);
    child.releaseBuffer();
    consumed_ = 1;
}

void ZrPack::unpackFloat(int32_t tag, float &out)
{
    if (!matches(tag, KindInt))
        return;
    if (const uint8_t *p = take(4)) {
        // The payload is an int32 converted by value: the bytes 00 00 00 03 give 3.0f; a kind 5
        // field is not taken here, and skipField then drops the rest.
        out = float(int32_t(readU32(p)));
        consumed_ = 1;
    }
}

void ZrPack::unpackChar(int32_t tag, char &out)
{
    if (!matches(tag, KindChar))
        return;
    if (const uint8_t *p = take(1)) {
        out = char(p[0]);
        consumed_ = 1;
    }
}

void ZrPack::unpackInt64(int32_t tag, int64_t &out)
{
    if (!matches(tag, KindInt64))
        return;
    if (const uint8_t *p = take(8)) {
        // The two words are joined as unsigned before the cast, so the sign comes only from the
        // top bit of the high word.
        out = int64_t(uint64_t(readU32(p)) << 32 | readU32(p + 4));
        consumed_ = 1;
    }
}

void ZrPack::skipObject(int32_t tag)
{
    if (!matches(tag, KindObject))
        return;
    uint32_t count;
    // Both the class id and the body length must be present; the id is not compared with anything.
    if (takeU32(count) && takeCounted(count))
        consumed_ = 1;
}

int32_t ZrPack::fromBinary(const void *data, int32_t size)
{
    // A null or short input returns before releaseBuffer(), leaving the record untouched.
    if (!data || size < 4)
        return TooShort;
    // From here on, the write buffer is released whatever the outcome.
    releaseBuffer();
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    if (std::memcmp(bytes, kVersionWord, 4) != 0)
        return BadVersion;
    if (size == 4)
        return VersionOnly;
    // Depth 0: this is the top record.
    fieldLoop(bytes + 4, size - 4, 0);
    return Parsed;
}

int32_t ZrPack::unpackBuffer(const void *data, int32_t size)
{
    // The buffer is released even when there is nothing to read.
    if (data && size > 0)
        fieldLoop(static_cast<const uint8_t *>(data), size, 0);
    releaseBuffer();
    return 0;
}

// --- files -----------------------------------------------------------------

int32_t ZrPack::writeBufferToFile(const ZrString &path, const char *mode)
{
    std::FILE *file = std::fopen(path.c_str(), mode);
    if (!file) {
        releaseBuffer();
        return 0;
    }
    const int32_t size = length_;
    // An empty buffer writes nothing and reports 0 bytes.
    bool complete = std::fwrite(buffer_, 1, size_t(size), file) == size_t(size);
    // A failed close can mean the last bytes never reached the disk.
    if (std::fclose(file) != 0)
        complete = false;
    releaseBuffer();
    return complete ? size : 0;
}

int32_t ZrPack::writeBinaryFile(const ZrString &path)
{
    // The record is encoded just before the write, and writeBufferToFile releases the buffer
    // afterwards.
    toBinary();
    return writeBufferToFile(path, "wb");
}

int32_t ZrPack::readBinaryFile(const ZrString &path)
{
    std::vector<char> bytes;
    // Room 0: the file alone must fit an int32 size.
    if (!readRegularFile(path, 0, bytes))
        return 0;
    const int32_t size = int32_t(bytes.size());
    // VersionOnly counts as failure too, so a file holding just the version word reports 0.
    if (fromBinary(bytes.data(), size) != Parsed)
        return 0;
    return size;
}

int32_t ZrPack::writeTextFile(const ZrString &path)
{
    // Checked before the file is opened: a document the reader would reject
    // must not replace the one there.
    if (!toText()) {
        releaseBuffer();
        return 0;
    }
    return writeBufferToFile(path, "w");
}

int32_t ZrPack::readTextFile(const ZrString &path)
{
    static const char kOpen[] = "<pack>\n";
    static const char kClose[] = "\n</pack>";
    // The opening wrapper goes in first and the file's bytes follow; the room of 7 + 8 bytes keeps
    // the closed text within int32.
    std::vector<char> text(kOpen, kOpen + sizeof kOpen - 1);
    if (!readRegularFile(path, sizeof kOpen - 1 + sizeof kClose - 1, text))
        return 0;
    text.insert(text.end(), kClose, kClose + sizeof kClose - 1);
    const int32_t size = int32_t(text.size());
    if (fromText(text.data(), size) != TextRead)
        return 0;
    // The wrapped length: 15 bytes more than the file.
    return size;
}

void ZrPack::printBuffer() const
{
    for (int32_t i = 0; i < length_; ++i)
        std::printf("%d ", int(static_cast<signed char>(buffer_[i])));
    std::printf("\n");
}
