#include <sound/convolver.h>
#include <sound/fft.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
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
    std::size_t total = 0;
    for (std::size_t r : runs) {
        total += r;
    }
    for (std::size_t length : {1u, 200u, 256u, 257u, 700u, 1500u, 2333u}) {
        const auto h_left = random_signal(length, 10 + static_cast<unsigned>(length));
        const auto h_right = random_signal(length, 20 + static_cast<unsigned>(length));
        const auto x_left = random_signal(total, 3);
        const auto x_right = random_signal(total, 4);
        const auto y_left = direct_convolution(x_left, h_left);
        const auto y_right = direct_convolution(x_right, h_right);
        // Float rounding of the transforms, relative to the largest possible output.
        const double tol_left = 1e-6 * abs_sum(h_left);
        const double tol_right = 1e-6 * abs_sum(h_right);

        Convolver c(h_left, h_right);
        std::size_t n = 0;
        for (std::size_t run : runs) {
            for (std::size_t i = 0; i < run; ++i, ++n) {
                const StereoSample out = c.process({x_left[n], x_right[n]});
                ASSERT_NEAR(out.left, y_left[n], tol_left) << length << " frame " << n;
                ASSERT_NEAR(out.right, y_right[n], tol_right) << length << " frame " << n;
            }
        }
    }
}

// Responses past 2048 taps, whose far taps take the long blocks: one just past, one over several
// long partitions with a right response shorter than the left.
TEST(Convolver, LongResponsesEqualTheDirectConvolution) {
    const std::size_t runs[] = {2047, 1, 3000, 2048, 5, 1900};
    std::size_t total = 0;
    for (std::size_t r : runs) {
        total += r;
    }
    for (const auto& [left_length, right_length] :
         {std::pair<std::size_t, std::size_t>{2049, 2049}, {6500, 5000}}) {
        const auto h_left = random_signal(left_length, 30);
        const auto h_right = random_signal(right_length, 31);
        const auto x_left = random_signal(total, 32);
        const auto x_right = random_signal(total, 33);
        const auto y_left = direct_convolution(x_left, h_left);
        const auto y_right = direct_convolution(x_right, h_right);
        const double tol_left = 1e-6 * abs_sum(h_left);
        const double tol_right = 1e-6 * abs_sum(h_right);

        Convolver c(h_left, h_right);
        std::size_t n = 0;
        for (std::size_t run : runs) {
            for (std::size_t i = 0; i < run; ++i, ++n) {
                const StereoSample out = c.process({x_left[n], x_right[n]});
                ASSERT_NEAR(out.left, y_left[n], tol_left) << left_length << " frame " << n;
                ASSERT_NEAR(out.right, y_right[n], tol_right) << right_length << " frame " << n;
            }
        }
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
