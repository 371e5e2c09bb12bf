// Feeds arbitrary bytes to the binary record reader: a record with a field of
// every kind, a nested record, a string list and a record list, and a node
// type that nests itself. Besides the sanitizers it checks that whatever was
// read survives its own encoding unchanged.

#include "zr_sample_records.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// ratio is read from an int32 field but never written, so it cannot survive.
std::string describeWritten(SampleRecord &r)
{
    r.ratio = 0;
    return describe(r);
}

void roundTrip(SampleRecord &decoded)
{
    decoded.toBinary();
    const std::vector<char> first(decoded.data(), decoded.data() + decoded.length());
    SampleRecord again;
    check(again.fromBinary(first.data(), int32_t(first.size())) == ZrPack::Parsed);
    check(describeWritten(again) == describeWritten(decoded));
    again.toBinary();
    check(again.length() == int32_t(first.size()));
    check(std::memcmp(again.data(), first.data(), first.size()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(INT32_MAX))
        return 0;
    const int32_t length = int32_t(size);

    SampleRecord whole;
    const int32_t result = whole.fromBinary(data, length);
    check(result >= 0 && result <= 3);
    if (result == ZrPack::Parsed)
        roundTrip(whole);

    SampleRecord content;
    check(content.unpackBuffer(data, length) == 0);
    roundTrip(content);

    Node node;
    node.fromBinary(data, length);
    check(node.depth() <= ZrPack::kMaxNestingDepth / 2 + 1);

    ZrStringList strings;
    strings.unpackBuffer(data, length);
    return 0;
}
