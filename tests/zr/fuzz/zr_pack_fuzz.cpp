// Feeds arbitrary bytes to the record readers, binary and text: a record with
// a field of every kind, a nested record, a string list and a record list, a
// node type that nests itself, and the string, int and record hashes. Besides
// the sanitizers it checks that whatever was read survives its own encodings
// unchanged.

#include "zr_sample_records.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// ratio is read from an int32 field but never written, so it cannot survive;
// a flag travels in text as "1" or "0".
std::string describeWritten(SampleRecord &r, bool asText = false)
{
    r.ratio = 0;
    if (asText)
        r.flag = r.flag ? 1 : 0;
    return describe(r);
}

std::vector<char> binaryOf(ZrPack &record)
{
    record.toBinary();
    return std::vector<char>(record.data(), record.data() + record.length());
}

// The text form, or "" when it holds a string XML cannot carry.
std::string textOfRecord(ZrPack &record)
{
    const bool carried = record.toText();
    return carried ? std::string(record.data(), size_t(record.length())) : std::string();
}

int32_t readText(ZrPack &record, const std::string &text)
{
    const std::string document = "<pack>\n" + text + "\n</pack>";
    return record.fromText(document.data(), int32_t(document.size()));
}

void roundTrip(SampleRecord &decoded)
{
    const std::vector<char> first = binaryOf(decoded);
    SampleRecord again;
    check(again.fromBinary(first.data(), int32_t(first.size())) == ZrPack::Parsed);
    check(describeWritten(again) == describeWritten(decoded));
    check(binaryOf(again) == first);
}

// Text written from a record reads back to the same record and the same text.
void textRoundTrip(SampleRecord &decoded)
{
    const std::string first = textOfRecord(decoded);
    if (first.empty())
        return;
    SampleRecord again;
    check(readText(again, first) == ZrPack::TextRead);
    check(describeWritten(again, true) == describeWritten(decoded, true));
    check(textOfRecord(again) == first);
}

template <class Hash>
void hashRoundTrips(Hash &decoded)
{
    const auto entries = entriesOf(decoded);
    const std::vector<char> bytes = binaryOf(decoded);
    Hash fromBytes;
    check(fromBytes.fromBinary(bytes.data(), int32_t(bytes.size())) == ZrPack::Parsed);
    check(entriesOf(fromBytes) == entries);

    const std::string text = textOfRecord(decoded);
    if (text.empty())
        return;
    Hash fromText;
    check(readText(fromText, text) == ZrPack::TextRead);
    check(entriesOf(fromText) == entries);
}

template <class Hash>
void readHash(const uint8_t *data, int32_t length, const std::string &document)
{
    Hash binary;
    binary.unpackBuffer(data, length);
    hashRoundTrips(binary);

    Hash text;
    if (text.fromText(document.data(), int32_t(document.size())) == ZrPack::TextRead) {
        check(text.toText()); // what the parser gives can always be written
        hashRoundTrips(text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(INT32_MAX) - 64)
        return 0;
    const int32_t length = int32_t(size);

    SampleRecord whole;
    const int32_t result = whole.fromBinary(data, length);
    check(result >= 0 && result <= 3);
    if (result == ZrPack::Parsed) {
        roundTrip(whole);
        textRoundTrip(whole);
    }

    SampleRecord content;
    check(content.unpackBuffer(data, length) == 0);
    roundTrip(content);
    textRoundTrip(content);

    Node node;
    node.fromBinary(data, length);
    check(node.depth() <= ZrPack::kMaxNestingDepth / 2 + 1);

    ZrStringList strings;
    strings.unpackBuffer(data, length);

    // The bytes as a document, and wrapped as a text file is read.
    const std::string raw(reinterpret_cast<const char *>(data), size);
    const std::string wrapped = "<pack>\n" + raw + "\n</pack>";
    for (const std::string *document : {&raw, &wrapped}) {
        SampleRecord record;
        const int32_t textResult = record.fromText(document->data(), int32_t(document->size()));
        check(textResult == 0 || textResult == 1 || textResult == 3 || textResult == 4 || textResult == 5);
        if (textResult == ZrPack::TextRead) {
            check(record.toText());
            textRoundTrip(record);
        }

        Node textNode;
        textNode.fromText(document->data(), int32_t(document->size()));
        check(textNode.depth() <= ZrPack::kMaxNestingDepth / 2 + 1);
    }

    readHash<ZrStringHash>(data, length, wrapped);
    readHash<ZrIntHash>(data, length, wrapped);
    readHash<SampleChildHash>(data, length, wrapped);
    return 0;
}
