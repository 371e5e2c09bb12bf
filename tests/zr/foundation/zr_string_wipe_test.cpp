// Whether a string with the wipe flag zeroes every buffer it gives up can only
// be seen at the moment the buffer is freed, so this test binary replaces the
// global array new/delete and looks at one watched block on its way out.

#include "foundation/zr_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

namespace {

// The block whose release is checked. It is cleared after one inspection, so a later reuse of the
// same address is not judged again.
const void *g_watched = nullptr;
size_t g_watchedSize = 0;
enum class Freed { No, Zeroed, NotZeroed } g_freed = Freed::No;

// Runs before free, while the block is still readable. It reports Zeroed only if all g_watchedSize
// bytes are zero.
void inspect(void *block)
{
    if (!block || block != g_watched)
        return;
    const unsigned char *p = static_cast<const unsigned char *>(block);
    g_freed = Freed::Zeroed;
    for (size_t i = 0; i < g_watchedSize; ++i) {
        if (p[i] != 0)
            g_freed = Freed::NotZeroed;
    }
    g_watched = nullptr;
}

// Must be called after the string owns a buffer, since it records that buffer's address and
// capacity.
void watch(const ZrString &s)
{
    g_watched = s.c_str();
    g_watchedSize = size_t(s.capacity());
    g_freed = Freed::No;
}

} // namespace

// Allocation uses malloc so the replaced deletes can pair with free. A zero-byte request is raised
// to 1 byte so a usable, non-null pointer is still returned.
void *operator new[](size_t size)
{
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete[](void *block) noexcept
{
    inspect(block);
    std::free(block);
}

// The sized form is routed through inspect too, so neither delete path bypasses the check.
void operator delete[](void *block, size_t) noexcept
{
    inspect(block);
    std::free(block);
}

namespace {

// The callback takes the pointer by reference so it can delete the string and null the pointer.
struct ReleaseCase {
    const char *name;
    std::function<void(ZrString *&)> giveUpBuffer; // may delete the string
};

const std::string kLong(200, 'L');

const ReleaseCase kReleasePaths[] = {
    {"growth by appendChars", [](ZrString *&s) { s->appendChars(kLong.c_str()); }},
    {"growth by appendChar",
     [](ZrString *&s) {
         // Fills the buffer to its last free slot, so the final append must grow it.
         while (s->length() + 1 < s->capacity())
             s->appendChar('x');
         s->appendChar('y');
     }},
    {"growth by appendInt", [](ZrString *&s) {
         for (int i = 0; i < 10; ++i)
             s->appendInt(123456789);
     }},
    {"replacement by setBytes", [](ZrString *&s) { s->setBytes(kLong.c_str(), int32_t(kLong.size())); }},
    {"replacement by setChars", [](ZrString *&s) { s->setChars(kLong.c_str()); }},
    {"assignment of a plain longer string", [](ZrString *&s) { *s = ZrString(kLong.c_str()); }},
    {"buffer()", [](ZrString *&s) { s->buffer(16); }},
    {"destruction",
     [](ZrString *&s) {
         // Nulling the pointer makes the later delete s in the test a no-op.
         delete s;
         s = nullptr;
     }},
};

TEST(ZrStringWipeTest, EveryGivenUpBufferIsZeroedWhenTheFlagIsSet)
{
    // "secret" fills a 16-byte buffer, and each path must give up exactly that watched block.
    for (const ReleaseCase &c : kReleasePaths) {
        SCOPED_TRACE(c.name);
        ZrString *s = new ZrString;
        s->setWipe(true);
        s->setChars("secret");
        watch(*s);
        c.giveUpBuffer(s);
        EXPECT_EQ(g_freed, Freed::Zeroed);
        delete s;
    }
}

TEST(ZrStringWipeTest, WithoutTheFlagTheBytesAreLeftAsTheyWere)
{
    for (const ReleaseCase &c : kReleasePaths) {
        SCOPED_TRACE(c.name);
        ZrString *s = new ZrString;
        s->setChars("secret");
        watch(*s);
        c.giveUpBuffer(s);
        // Without the flag, the "secret" bytes are still present when the block is freed.
        EXPECT_EQ(g_freed, Freed::NotZeroed);
        delete s;
    }
}

} // namespace
