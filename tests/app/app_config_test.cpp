/*
 * Checks that make_runner_config fills the runner configuration with fixed compiled values and
 * links its chrome to a contact address and a home page. The links are checked by shape and length
 * rather than by their text. The test requires the chrome to point at the same bytes as the font
 * passed in, and the home link's logo to point at the buffer that wordmark_svg returns. The
 * wordmark SVG itself is checked by counting exact substrings rather than by parsing it.
 */
#include "app_config.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <korvanta/assets.h>

namespace quorvanel {
namespace {

// Each search restarts one character past the previous match, so overlapping matches count: "aa"
// occurs twice in "aaa". An empty `what` matches at every position up to and including the end.
std::size_t count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(RunnerConfig, CompiledValues) {
    const auto font = korvanta::embedded_asset("fonts/Inter.ttf");
    const korvanta::RunnerConfig c = make_runner_config(font);
    EXPECT_EQ(c.title, "Quorvanel");
    EXPECT_EQ(c.window_size, (std::array<float, 2>{1440, 900}));
    EXPECT_FALSE(c.min_window_size);
    EXPECT_FALSE(c.root_size_rule);
    EXPECT_EQ(c.max_render_scale, 2.0f);
    EXPECT_FALSE(c.gpu_limits);
    EXPECT_TRUE(c.optional_features.empty() && c.required_features.empty());
    EXPECT_TRUE(c.linear_output);
    EXPECT_EQ(c.frame_latency, 2u);
    EXPECT_EQ(c.present_mode, 0);
    EXPECT_EQ(c.analysis_fft_size, 2048u);
    EXPECT_EQ(c.analysis_smoothing, 0.8f);
    EXPECT_EQ(c.background_color, (korvanta::Color{23 / 255.0f, 21 / 255.0f, 21 / 255.0f, 1}));
    ASSERT_TRUE(c.cover);
    EXPECT_EQ(c.cover->duration, 1.2f);
    EXPECT_EQ(c.cover->reduced_motion_duration, 0.3f);
    EXPECT_FALSE(c.defer_reveal);

    ASSERT_TRUE(c.chrome);
    const korvanta::ChromeConfig& chrome = *c.chrome;
    EXPECT_EQ(chrome.reveal.state, korvanta::Reveal::Pending);
    EXPECT_EQ(chrome.reveal.curve, (std::array<float, 4>{0.25f, 0.1f, 0.25f, 1.0f}));
    EXPECT_EQ(chrome.reveal.from, 0.01f);
    // Comparing data() pointers requires the chrome to use the caller's font bytes themselves, not
    // an equal copy of them.
    EXPECT_EQ(chrome.font.data(), font.data());
    EXPECT_EQ(chrome.font_weight, 400.0f);
    EXPECT_EQ(chrome.element_motion.mode, 1u);
    EXPECT_EQ(chrome.link_tracking, -0.2f);
    EXPECT_EQ(chrome.sound_button, 1);
    EXPECT_EQ(chrome.blend, korvanta::Blend::Normal);
}

TEST(RunnerConfig, ContactAndHomeLinks) {
    // An empty font is enough here, since only the links are inspected.
    const korvanta::RunnerConfig c = make_runner_config({});
    ASSERT_EQ(c.chrome->links.size(), 1u);
    const korvanta::ContactLink& link = c.chrome->links[0];
    EXPECT_EQ(link.label.size(), 13u);
    EXPECT_TRUE(std::regex_match(link.label, std::regex(R"([a-z]+@[a-z]+\.[a-z]+)")));
    // "mailto:" is seven characters, so a 13-character label gives the 20-character url checked
    // next.
    EXPECT_EQ(link.url, "mailto:" + link.label);
    EXPECT_EQ(link.url.size(), 20u);
    ASSERT_TRUE(c.chrome->home);
    const std::string& home = c.chrome->home->url;
    EXPECT_EQ(home.size(), 17u);
    // rfind starting at position 0 can only match at 0, so this is a prefix test.
    EXPECT_EQ(home.rfind("https://", 0), 0u);
    EXPECT_EQ(home.back(), '/');
}

TEST(Wordmark, FiveWhitePathsOverItsViewBox) {
    const std::string_view svg = wordmark_svg();
    // The logo and wordmark_svg must share one buffer, not just equal text.
    EXPECT_EQ(make_runner_config({}).chrome->home->logo_svg.data(), svg.data());
    EXPECT_GT(svg.size(), 2500u);
    EXPECT_LT(svg.size(), 2900u);
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    // Only this exact spelling of the attribute counts; a different number format or different
    // spacing would give 0.
    EXPECT_EQ(count(svg, "viewBox=\"0 0 92.6 17.7\""), 1u);
    EXPECT_EQ(count(svg, "<path"), 5u);
    EXPECT_EQ(count(svg, "fill=\"#fff\""), 5u);
    EXPECT_EQ(count(svg, "stroke"), 0u);
}

}  // namespace
}  // namespace quorvanel
