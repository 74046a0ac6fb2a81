/*
 * Exercises the single-producer, single-consumer ring: order across slot wraps from several
 * starting counters, slice transfers, a two-thread run, and who frees queued elements. The last
 * two tests cover push_command and push_synth_message. On a full ring each of them prints one
 * line, returns false and drops its argument.
 */
#include <korvanta/audio/ring.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <korvanta/audio/messages.h>

#include "test_synths.h"

namespace korvanta::audio {
namespace {

using testing::RecordingSynth;
using testing::SynthLog;

// A ring size and the starting value of its read and write counters; a non-zero start puts the
// slot wrap at an arbitrary counter.
struct RingCase {
    std::uint64_t capacity;
    std::uint64_t first;  // both counters start here
};

void PrintTo(const RingCase& c, std::ostream* os) {
    *os << "capacity " << c.capacity << " from " << c.first;
}

class RingFill : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingFill, HoldsCapacityElementsInOrderAcrossTheWrap) {
    const auto [capacity, first] = GetParam();
    auto [producer, consumer] = make_ring<std::unique_ptr<int>>(capacity, first);
    EXPECT_FALSE(consumer.pop().has_value()) << "read = write is empty";

    // Three rounds of fill then drain take the counters past several slot wraps.
    int next_in = 0;
    int next_out = 0;
    for (int round = 0; round < 3; ++round) {
        for (std::uint64_t i = 0; i < capacity; ++i) {
            ASSERT_TRUE(producer.push(std::make_unique<int>(next_in++)));
        }
        auto extra = std::make_unique<int>(-1);
        EXPECT_FALSE(producer.push(std::move(extra))) << "write - read = capacity is full";
        ASSERT_NE(extra, nullptr) << "a refused element stays with the caller";

        for (std::uint64_t i = 0; i < capacity; ++i) {
            std::optional<std::unique_ptr<int>> got = consumer.pop();
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(**got, next_out++);
        }
        EXPECT_FALSE(consumer.pop().has_value());
    }

    // Interleaved: one in, one out keeps the ring at one element.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(producer.push(std::make_unique<int>(next_in++)));
        EXPECT_EQ(**consumer.pop(), next_out++);
    }
}

// Capacities 3 and 5 are not powers of two and 1 is the smallest ring. (1 << 40) + 3 starts the
// counters far above 32 bits.
INSTANTIATE_TEST_SUITE_P(Counters, RingFill,
                         ::testing::Values(RingCase{64, 0}, RingCase{64, 1000}, RingCase{3, 1000},
                                           RingCase{1, 0}, RingCase{5, (1ull << 40) + 3}),
                         [](const auto& info) {
                             return "capacity_" + std::to_string(info.param.capacity) + "_from_" +
                                    std::to_string(info.param.first);
                         });

// With capacity 8, the first slice takes all six values, the second only 1 and 2, and the third
// nothing. Popping five then gives 1 to 5, and the next pop gives the remaining 6, 1, 2.
TEST(RingSlices, MoveAsManyAsFitOrAreQueued) {
    auto [producer, consumer] = make_ring<float>(8, 1000);
    const std::vector<float> values{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(producer.push_slice(values), 6u);
    EXPECT_EQ(producer.push_slice(values), 2u) << "only two slots left";
    EXPECT_EQ(producer.push_slice(values), 0u);

    std::vector<float> out(5);
    EXPECT_EQ(consumer.pop_slice(out), 5u);
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(consumer.pop_slice(out), 3u);
    EXPECT_EQ((std::vector<float>(out.begin(), out.begin() + 3)), (std::vector<float>{6, 1, 2}));
    EXPECT_EQ(consumer.pop_slice(out), 0u);
}

// One producer thread and one consumer thread through a small ring: every element arrives once,
// in order, whole. Run under ThreadSanitizer to check the orderings.
TEST(RingThreads, ProducerAndConsumerAgreeOnEverySequenceNumber) {
    constexpr std::uint64_t COUNT = 200000;
    // check is ~sequence, so an item whose two fields were not both written before it became
    // visible would fail the pairing.
    struct Item {
        std::uint64_t sequence;
        std::uint64_t check;  // written in the slot before the counter moves
    };
    // Counters start at 2^64 - 1 - 600000, high in the 64-bit range; 200000 elements leave them
    // short of its top.
    auto [producer, consumer] = make_ring<Item>(16, ~0ull - 3 * COUNT);

    std::thread writer([&producer = producer] {
        for (std::uint64_t i = 0; i < COUNT;) {
            // A full ring refuses the push. i is not advanced, so the same element is retried
            // after yielding.
            if (producer.push(Item{i, ~i})) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::uint64_t expected = 0;
    bool in_order = true;
    while (expected < COUNT) {
        if (std::optional<Item> item = consumer.pop()) {
            // Folded into one flag instead of an assertion per element, which keeps gtest out of
            // the 200000-step loop.
            in_order = in_order && item->sequence == expected && item->check == ~expected;
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    writer.join();
    EXPECT_TRUE(in_order);
    EXPECT_FALSE(consumer.pop().has_value());
}

TEST(RingOwnership, QueuedSynthsAreFreedWhenTheLastEndGoes) {
    auto log = std::make_shared<SynthLog>();
    {
        auto ends = make_ring<AudioCommand>(4);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(
                ends.producer.push(AudioCommand::set_synth(std::make_unique<RecordingSynth>(log))));
        }
        // The popped optional is a temporary, so its synth is destroyed at the end of this
        // statement.
        ends.consumer.pop();  // taken and dropped here
        EXPECT_EQ(log->destroyed, 1);

        auto returns = make_ring<RetiredSource>(4);
        // A fourth synth, queued in a second ring, is freed only when that ring's ends go at the
        // closing brace.
        ASSERT_TRUE(returns.producer.push(RetiredSource{std::make_unique<RecordingSynth>(log)}));

        { auto dropped = std::move(ends.producer); }
        EXPECT_EQ(log->destroyed, 1) << "the consumer end still holds the ring";
    }
    // Four synths were made: the popped one, two still queued in the command ring and one in the
    // returns ring.
    EXPECT_EQ(log->created, 4);
    EXPECT_EQ(log->destroyed, 4);
}

// After COMMAND_RING_CAPACITY play commands the ring is full. The next push fails and prints its
// line, and the refused command is freed together with its synth.
TEST(CommandQueue, TheSixtyFifthCommandIsDroppedWithItsSynth) {
    auto log = std::make_shared<SynthLog>();
    auto [producer, consumer] = make_ring<AudioCommand>(COMMAND_RING_CAPACITY);
    for (std::uint64_t i = 0; i < COMMAND_RING_CAPACITY; ++i) {
        ASSERT_TRUE(push_command(producer, AudioCommand::play()));
    }
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(
        push_command(producer, AudioCommand::set_synth(std::make_unique<RecordingSynth>(log))));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[korvanta-native] the audio command queue is full\n");
    EXPECT_EQ(log->destroyed, 1);
}

TEST(MessageQueue, AFullQueueDropsTheMessageWithALine) {
    auto [producer, consumer] = make_ring<SynthMessage>(2);
    ASSERT_TRUE(push_synth_message(producer, SynthMessage::of({1.0f, 0.0f})));
    ASSERT_TRUE(push_synth_message(producer, SynthMessage::of({2.0f})));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(push_synth_message(producer, SynthMessage::of({0.0f, 0.5f, 1.0f})));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[korvanta-native] the synth message queue is full\n");
    // The two queued messages come out in order with their value counts, 2 then 1.
    EXPECT_EQ(consumer.pop()->count, 2);
    EXPECT_EQ(consumer.pop()->count, 1);
}

}  // namespace
}  // namespace korvanta::audio
