#include <sound/convolver.h>
#include <sound/fft.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace sound {
namespace {

std::vector<float> random_signal(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1, 1);
    std::vector<float> v(n);
    for (float& x : v) {
        x = dist(gen);
    }
    return v;
}

// y[n] = Σ h[i] x[n - i] in double precision.
std::vector<double> direct_convolution(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n) {
        for (std::size_t i = 0; i < h.size() && i <= n; ++i) {
            y[n] += double{h[i]} * x[n - i];
        }
    }
    return y;
}

double abs_sum(const std::vector<float>& h) {
    double s = 0;
    for (float v : h) {
        s += std::fabs(v);
    }
    return s;
}

// Feeds random inputs (from `seed` and `seed + 1`) one frame per call, in the given runs, and
// checks every output against the double-precision direct convolution. The tolerance is the
// transforms' float rounding relative to the largest possible output.
void expect_direct_convolution(const std::vector<float>& h_left, const std::vector<float>& h_right,
                               std::span<const std::size_t> runs, unsigned seed) {
    std::size_t total = 0;
    for (std::size_t r : runs) {
        total += r;
    }
    const auto x_left = random_signal(total, seed);
    const auto x_right = random_signal(total, seed + 1);
    const auto y_left = direct_convolution(x_left, h_left);
    const auto y_right = direct_convolution(x_right, h_right);
    const double tol_left = 1e-6 * abs_sum(h_left);
    const double tol_right = 1e-6 * abs_sum(h_right);

    Convolver c(h_left, h_right);
    std::size_t n = 0;
    for (std::size_t run : runs) {
        for (std::size_t i = 0; i < run; ++i, ++n) {
            const StereoSample out = c.process({x_left[n], x_right[n]});
            ASSERT_NEAR(out.left, y_left[n], tol_left) << "frame " << n;
            ASSERT_NEAR(out.right, y_right[n], tol_right) << "frame " << n;
        }
    }
}

TEST(Fft, MatchesTheDiscreteTransform) {
    // Both sizes the reverb uses, and the smallest ones, which end within the narrow first
    // stages; float rounding grows with the size of the sums.
    const struct {
        std::size_t size;
        double tolerance;
        std::vector<std::size_t> bins;
    } cases[] = {{4, 1e-5, {0, 1, 2, 3}},
                 {8, 1e-5, {0, 1, 3, 4, 7}},
                 {16, 1e-5, {0, 1, 5, 8, 15}},
                 {Fft::SIZE, 1e-4, {0, 1, 7, 100, 255, 256, 257, 511}},
                 {4096, 4e-4, {0, 1, 333, 2047, 2048, 2049, 4095}}};
    for (const auto& c : cases) {
        const Fft fft(c.size);
        ASSERT_EQ(fft.size(), c.size);
        const auto re_in = random_signal(c.size, 1);
        const auto im_in = random_signal(c.size, 2);
        std::vector<float> re = re_in;
        std::vector<float> im = im_in;
        fft.transform(re.data(), im.data(), false);
        for (std::size_t k : c.bins) {
            std::complex<double> sum = 0;
            for (std::size_t n = 0; n < c.size; ++n) {
                const double angle =
                    -2 * std::numbers::pi * double(k * n % c.size) / double(c.size);
                sum += std::complex<double>(re_in[n], im_in[n]) * std::polar(1.0, angle);
            }
            EXPECT_NEAR(re[k], sum.real(), c.tolerance) << c.size << " bin " << k;
            EXPECT_NEAR(im[k], sum.imag(), c.tolerance) << c.size << " bin " << k;
        }
        // Inverse without scaling: N times the input.
        fft.transform(re.data(), im.data(), true);
        for (std::size_t n = 0; n < c.size; ++n) {
            ASSERT_NEAR(re[n] / double(c.size), re_in[n], 1e-6) << c.size;
            ASSERT_NEAR(im[n] / double(c.size), im_in[n], 1e-6) << c.size;
        }
    }
}

std::size_t bit_reversal(std::size_t i, std::size_t size) {
    std::size_t r = 0;
    for (std::size_t bit = 1; bit < size; bit *= 2) {
        r = 2 * r + ((i & bit) != 0 ? 1 : 0);
    }
    return r;
}

// The scrambled forward puts bin k at the bit reversal of k, and the scrambled inverse undoes
// it: n times the input. Sizes with an odd and an even number of stages, the smallest ones and
// those of the reverb's levels.
TEST(Fft, ScrambledTransformsKeepBinsInBitReversedOrder) {
    const struct {
        std::size_t size;
        double tolerance;
    } cases[] = {{4, 1e-5},  {8, 1e-5},   {16, 1e-5},   {32, 2e-5},
                 {64, 2e-5}, {512, 1e-4}, {4096, 4e-4}, {32768, 2e-3}};
    for (const auto& c : cases) {
        const Fft fft(c.size);
        const auto re_in = random_signal(c.size, 7);
        const auto im_in = random_signal(c.size, 8);
        std::vector<float> re = re_in;
        std::vector<float> im = im_in;
        fft.forward_scrambled(re.data(), im.data());
        // Every bin of the small sizes; a spread of them, both ends included, of the large.
        std::vector<std::size_t> bins;
        for (std::size_t k = 0; k < c.size; k += c.size <= 64 ? 1 : c.size / 16 + 3) {
            bins.push_back(k);
        }
        bins.push_back(c.size - 1);
        for (std::size_t k : bins) {
            std::complex<double> sum = 0;
            for (std::size_t n = 0; n < c.size; ++n) {
                const double angle =
                    -2 * std::numbers::pi * double(k * n % c.size) / double(c.size);
                sum += std::complex<double>(re_in[n], im_in[n]) * std::polar(1.0, angle);
            }
            const std::size_t at = bit_reversal(k, c.size);
            ASSERT_NEAR(re[at], sum.real(), c.tolerance) << c.size << " bin " << k;
            ASSERT_NEAR(im[at], sum.imag(), c.tolerance) << c.size << " bin " << k;
        }
        fft.inverse_scrambled(re.data(), im.data());
        for (std::size_t n = 0; n < c.size; ++n) {
            ASSERT_NEAR(re[n] / double(c.size), re_in[n], 1e-6) << c.size << " at " << n;
            ASSERT_NEAR(im[n] / double(c.size), im_in[n], 1e-6) << c.size << " at " << n;
        }
    }
}

TEST(Convolver, PartitionsCoverEveryTapFrom256On) {
    const struct {
        std::size_t length, partitions;
    } cases[] = {{0, 1},   {100, 1}, {256, 1},     {257, 1},
                 {512, 1}, {513, 2}, {76800, 299}, {70560, 275}};
    for (const auto& c : cases) {
        const std::vector<float> h(c.length, 0.5f);
        EXPECT_EQ(Convolver(h, h).partitions(), c.partitions) << c.length;
    }
}

// Output against a double-precision direct convolution, for responses shorter than the direct
// head, just past it, and over several partitions. Input arrives in irregular runs, so block
// steps fall inside runs and at their ends.
TEST(Convolver, EqualsTheDirectConvolution) {
    const std::size_t runs[] = {1, 7, 300, 13, 255, 256, 1, 513, 2, 1000};
    for (std::size_t length : {1u, 200u, 256u, 257u, 700u, 1500u, 2333u}) {
        SCOPED_TRACE(length);
        expect_direct_convolution(random_signal(length, 10 + static_cast<unsigned>(length)),
                                  random_signal(length, 20 + static_cast<unsigned>(length)), runs,
                                  3);
    }
}

// Responses past 2048 taps, whose far taps take the long blocks: one just past, one over several
// long partitions with a right response shorter than the left.
TEST(Convolver, LongResponsesEqualTheDirectConvolution) {
    const std::size_t runs[] = {2047, 1, 3000, 2048, 5, 1900};
    for (const auto& [left_length, right_length] :
         {std::pair<std::size_t, std::size_t>{2049, 2049}, {6500, 5000}}) {
        SCOPED_TRACE(left_length);
        expect_direct_convolution(random_signal(left_length, 30),
                                  random_signal(right_length, 31), runs, 32);
    }
}

// Responses past 16384 taps reach the longest blocks. Sparse ones, so that the direct
// convolution stays quick: a few taps on each side of every level's first and last tap, and a
// spread of others.
TEST(Convolver, SparseResponsesOverEveryLevelEqualTheDirectConvolution) {
    const std::size_t length = 20000;
    std::vector<std::size_t> taps;
    for (std::size_t edge : {0u, 255u, 256u, 2047u, 2048u, 16383u, 16384u, 19999u}) {
        taps.push_back(edge);
    }
    for (std::size_t t = 5; t < length; t += 211) {
        taps.push_back(t);
    }
    const auto values_left = random_signal(taps.size(), 40);
    const auto values_right = random_signal(taps.size(), 41);
    std::vector<float> h_left(length, 0.0f);
    std::vector<float> h_right(length, 0.0f);
    for (std::size_t i = 0; i < taps.size(); ++i) {
        h_left[taps[i]] = values_left[i];
        h_right[taps[i]] = values_right[i];
    }
    const std::size_t total = 40000;
    const auto x_left = random_signal(total, 42);
    const auto x_right = random_signal(total, 43);
    const auto sparse_convolution = [&](const std::vector<float>& x, const std::vector<float>& h,
                                        std::size_t n) {
        double y = 0;
        for (std::size_t t : taps) {
            y += t <= n ? double{h[t]} * x[n - t] : 0.0;
        }
        return y;
    };
    const double tol_left = 1e-6 * abs_sum(h_left);
    const double tol_right = 1e-6 * abs_sum(h_right);

    Convolver c(h_left, h_right);
    std::vector<float> y_left(total);
    std::vector<float> y_right(total);
    c.process(x_left.data(), x_right.data(), y_left.data(), y_right.data(), total);
    for (std::size_t n = 0; n < total; ++n) {
        ASSERT_NEAR(y_left[n], sparse_convolution(x_left, h_left, n), tol_left) << n;
        ASSERT_NEAR(y_right[n], sparse_convolution(x_right, h_right, n), tol_right) << n;
    }
}

// The output must not depend on how frames are grouped into calls: one frame at a time and
// runs of assorted lengths, some crossing block steps of every level, give the same bits.
TEST(Convolver, GroupingFramesIntoCallsChangesNoBit) {
    const auto h_left = random_signal(20000, 50);
    const auto h_right = random_signal(18000, 51);
    const std::size_t total = 36000;
    const auto x_left = random_signal(total, 52);
    const auto x_right = random_signal(total, 53);

    Convolver single(h_left, h_right);
    std::vector<float> single_left(total);
    std::vector<float> single_right(total);
    for (std::size_t n = 0; n < total; ++n) {
        const StereoSample out = single.process({x_left[n], x_right[n]});
        single_left[n] = out.left;
        single_right[n] = out.right;
    }

    Convolver grouped(h_left, h_right);
    std::vector<float> grouped_left(total);
    std::vector<float> grouped_right(total);
    const std::size_t runs[] = {1, 64, 333, 1000, 2047, 7, 16384};
    for (std::size_t n = 0, r = 0; n < total; r = (r + 1) % std::size(runs)) {
        const std::size_t count = std::min(runs[r], total - n);
        grouped.process(&x_left[n], &x_right[n], &grouped_left[n], &grouped_right[n], count);
        n += count;
    }
    for (std::size_t n = 0; n < total; ++n) {
        ASSERT_EQ(grouped_left[n], single_left[n]) << n;
        ASSERT_EQ(grouped_right[n], single_right[n]) << n;
    }
}

TEST(Convolver, ImpulseOnTheLeftGivesTheLeftResponseWithoutDelay) {
    const auto h_left = random_signal(1000, 5);
    const auto h_right = random_signal(1000, 6);
    Convolver c(h_left, h_right);
    for (std::size_t n = 0; n < 1300; ++n) {
        const StereoSample out = c.process({n == 0 ? 1.0f : 0.0f, 0.0f});
        const float expected = n < h_left.size() ? h_left[n] : 0.0f;
        if (n < Convolver::BLOCK) {
            // The direct head: plain arithmetic, exact.
            ASSERT_EQ(out.left, expected) << n;
            ASSERT_EQ(out.right, 0.0f) << n;
        } else {
            ASSERT_NEAR(out.left, expected, 1e-6) << n;
            ASSERT_NEAR(out.right, 0.0f, 1e-6) << n;
        }
    }
}

TEST(Convolver, ShortResponseUsesTheHeadAlone) {
    const std::vector<float> h = {0.5f, -0.25f, 0.125f};
    Convolver c(h, h);
    const float x[] = {1, 2, 0, 0, -1, 0, 0, 0};
    const float expected[] = {0.5f, 0.75f, -0.375f, 0.25f, -0.5f, 0.25f, -0.125f, 0};
    for (std::size_t n = 0; n < 8; ++n) {
        const StereoSample out = c.process({x[n], -x[n]});
        EXPECT_EQ(out.left, expected[n]) << n;
        EXPECT_EQ(out.right, -expected[n]) << n;
    }
}

}  // namespace
}  // namespace sound
