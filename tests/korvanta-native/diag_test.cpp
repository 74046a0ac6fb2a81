/*
 * Checks thread naming and the fatal paths of the diagnostics. thread_name_prefix cuts a name to
 * at most 15 bytes without splitting a UTF-8 character, and thread_name keeps the full name per
 * thread. fatal, KORVANTA_CHECK and a failed operator new end the process with the messages
 * matched here.
 */
#include <korvanta/diag.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <thread>

namespace korvanta {
namespace {

TEST(ThreadNames, PrefixFitsTheSystemLimitWithoutSplittingCharacters) {
    const struct {
        std::string_view name, prefix;
    } cases[] = {
        {"main", "main"},
        {"korvanta-video", "korvanta-video"},
        {"korvanta-reduced-motion", "korvanta-reduce"},
        {"exactly-15-byte", "exactly-15-byte"},
        // A two-byte character straddling byte 15 is dropped whole.
        {"fourteen-bytes\xC3\xA9xyz", "fourteen-bytes"},
        {"", ""},
    };
    // korvanta-reduced-motion keeps its first 15 bytes. After fourteen-bytes only one byte is
    // free, too few for the two-byte character, so the prefix stops at 14.
    for (const auto& c : cases) {
        EXPECT_EQ(thread_name_prefix(c.name), c.prefix) << c.name;
    }
}

TEST(ThreadNames, FullNameIsKeptPerThread) {
    // The main thread reads as main, and a name set on another thread does not leak back to it.
    EXPECT_EQ(thread_name(), "main");
    std::string seen;
    std::thread([&] {
        set_thread_name("korvanta-reduced-motion");
        seen = thread_name();
    }).join();
    EXPECT_EQ(seen, "korvanta-reduced-motion");
    EXPECT_EQ(thread_name(), "main");
}

TEST(FatalDeathTest, NamesTheThreadAndTheSourceLocation) {
    // The anchored pattern fixes the whole first line: thread name, relative source path and line,
    // then the message.
    EXPECT_DEATH(fatal("the scene is broken"),
                 "^thread 'main' failed at tests/korvanta-native/diag_test\\.cpp:[0-9]+: the scene "
                 "is broken\n");
}

TEST(FatalDeathTest, FromANamedThreadShowsItsFullName) {
    EXPECT_DEATH(
        {
            std::thread([] {
                // The death message shows the full name, not the 15-byte prefix.
                set_thread_name("korvanta-reduced-motion");
                fatal("boom");
            }).join();
        },
        "thread 'korvanta-reduced-motion' failed at .*: boom");
}

TEST(FatalDeathTest, CheckFiresOnlyWhenTheConditionFails) {
    KORVANTA_CHECK(1 + 1 == 2, "never shown");
    EXPECT_DEATH(KORVANTA_CHECK(1 + 1 == 3, "arithmetic is off"), "arithmetic is off");
}

TEST(AllocationDeathTest, FailedAllocationPrintsTheRequestedSize) {
    // Larger than any address space: malloc refuses it at once.
    const std::size_t huge = SIZE_MAX / 2 - 7;
    // With a 64-bit size_t, SIZE_MAX / 2 - 7 is 2^63 - 1 - 7 = 9223372036854775800, the number the
    // message must show.
    EXPECT_DEATH(
        {
            void* p = ::operator new(huge);
            ::operator delete(p);
        },
        "memory allocation of 9223372036854775800 bytes failed");
}

}  // namespace
}  // namespace korvanta
