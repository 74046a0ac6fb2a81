/*
 * Drives the overlay's chrome (logo, mail link and sound button) on a real GPU context through
 * frames of input. It checks the instances, hit regions, focus, activation, animations and
 * rendered pixels. Each test gets a fresh Overlay loaded from the runner config, with the opener
 * routed to record_open, so g_opened collects every URL the chrome asks to open. The GPU context
 * is made once per suite. frame() runs begin_frame, interact and push_chrome in that order, so a
 * frame's input acts on the regions pushed by the frame before. The death test checks that a bad
 * font or SVG ends load_chrome with its message.
 */
#include <korvanta/overlay/overlay.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <korvanta/assets.h>
#include <korvanta/input.h>

#include "app_config.h"
#include "glyph_reference.h"
#include "overlay_fixture.h"

namespace korvanta {
namespace {

using testing::render;
using testing::viewport_of;

// Filled by record_open and cleared in SetUp, so each test sees only its own opens.
std::vector<std::string> g_opened;
void record_open(std::string_view url) { g_opened.emplace_back(url); }

// The logo's and the link's hit-region ids are hash_str of these targets, which is how the tests
// tell the regions apart.
const std::string HOME = "https://korva.io/";
const std::string MAIL = "mailto:mail@korva.io";

class ChromeTest : public ::testing::Test {
protected:
    // One context for the whole suite, held by a static pointer so that it outlives each test
    // object; TearDownTestSuite deletes it.
    static void SetUpTestSuite() { ctx_ = new gpu::GpuContext(gpu::testing::make_context()); }
    static void TearDownTestSuite() {
        delete ctx_;
        ctx_ = nullptr;
    }
    void SetUp() override {
        g_opened.clear();
        // emplace rebuilds the overlay for every test, so focus, element states and rasterised
        // images never carry over between tests.
        overlay_.emplace(*ctx_);
        overlay_->opener = &record_open;
        // The tests read o().chrome (label layouts, bars, font) after this, so it must run before
        // the first frame.
        overlay_->load_chrome(*quorvanel::make_runner_config(embedded_asset("fonts/Inter.ttf")).chrome);
    }
    // One frame of the chrome at time t: the interaction step with `input`, then the content.
    void frame(double t, const InputState& input = {}, std::uint32_t w = 720,
               std::uint32_t h = 200, float scale = 1, bool reduced = false) {
        // dt is a fixed 1/60 s whatever t is. The viewport is w × h device pixels at `scale`, and
        // `reduced` asks for reduced motion.
        overlay_->begin_frame(t, 1 / 60.0f, viewport_of(w, h, scale), reduced);
        overlay_->interact(input);
        overlay_->push_chrome(*ctx_);
    }
    Overlay& o() { return *overlay_; }

    static gpu::GpuContext* ctx_;
    std::optional<Overlay> overlay_;
};
gpu::GpuContext* ChromeTest::ctx_ = nullptr;

// One frame's input with the named keys pressed in the given order and shift held or not.
InputState keys(std::initializer_list<NamedKey> named, bool shift = false) {
    InputState input;
    for (NamedKey k : named) {
        input.pressed_keys.push_back(Key::named_key(k));
    }
    input.shift = shift;
    return input;
}

// Each kind becomes a left-button event at (x, y) in the listed order. The pointer is also placed
// there and marked inside, which is what hover needs even with an empty list of kinds.
InputState pointer(float x, float y, std::initializer_list<PointerKind> kinds) {
    InputState input;
    for (PointerKind k : kinds) {
        input.events.push_back(InputEvent{.time = 0, .x = x, .y = y, .kind = k,
                                          .button = MouseButton::Left});
    }
    input.pointer[0] = x;
    input.pointer[1] = y;
    input.pointer_inside = true;
    return input;
}

// Counts instances by the kind tag in data[0].
std::size_t count_kind(const Overlay& o, std::uint32_t kind) {
    return static_cast<std::size_t>(std::count_if(
        o.instances.begin(), o.instances.end(),
        [&](const ChromeInstance& i) { return i.data[0] == kind; }));
}

// Among the chrome's rects, only the focus ring has a border (shape[1]). The bars and the
// underline have none, so they don't count here.
bool has_focus_ring(const Overlay& o) {
    return std::any_of(o.instances.begin(), o.instances.end(), [](const ChromeInstance& i) {
        return i.data[0] == KIND_RECT && i.shape[1] > 0;
    });
}

// The link's box starts half the leading below the label's top: (22 - (ascent + descent)) / 2.
float half_leading(const Overlay& o, int narrow) {
    // label_layouts[0] holds the link label's layout ids, index 0 for the wide layout and 1 for
    // the narrow one. With a 22-unit line, ascent 13 and descent 4 would give (22 − 17)/2 = 2.5.
    const TextLayout& t = o.layouts[o.chrome->label_layouts[0][narrow]];
    return (22 - (t.ascent + t.descent)) * 0.5f;
}

TEST_F(ChromeTest, DrawsTheLogoTheLinkAndTheSoundButton) {
    // A first frame before start_reveal; by 3.0 s the 0.6 s delay and the 1.2 s fade are both
    // past, so the opacity must have reached 1.
    frame(0);
    o().start_reveal(false);
    frame(3.0);  // the fade has run: delay 0.6 s, duration 1.2 s
    EXPECT_FLOAT_EQ(o().opacity, 1);
    EXPECT_EQ(count_kind(o(), KIND_TINTED_IMAGE), 1u);
    EXPECT_EQ(count_kind(o(), KIND_RECT), 4u);  // the bars
    EXPECT_GE(count_kind(o(), KIND_GLYPH), 12u);  // "mail@korva.io" without spaces
    // Regions come in drawing order: logo, link, sound button. The keyboard tests rely on the same
    // order.
    ASSERT_EQ(o().hit_regions.size(), 3u);
    EXPECT_EQ(o().hit_regions[0].id, static_cast<std::int32_t>(hash_str(HOME)));
    EXPECT_EQ(o().hit_regions[1].id, static_cast<std::int32_t>(hash_str(MAIL)));
    EXPECT_EQ(o().hit_regions[2].id, SOUND_BUTTON_ID);
    // The sound button's region: the 14 x 12 bar group at (720 − 24 − 14, 200 − 24 − 12),
    // grown by 7.
    const HitRegion& sound = o().hit_regions[2];
    // 682 − 7 = 675 and 164 − 7 = 157; the size is 14 + 2·7 = 28 by 12 + 2·7 = 26.
    EXPECT_FLOAT_EQ(sound.x, 682 - 7);
    EXPECT_FLOAT_EQ(sound.y, 164 - 7);
    EXPECT_FLOAT_EQ(sound.width, 28);
    EXPECT_FLOAT_EQ(sound.height, 26);
    // The link ends at the right margin.
    const HitRegion& link = o().hit_regions[1];
    // The 0.5 tolerance allows for a text width that doesn't land on a whole unit.
    EXPECT_NEAR(link.x + link.width, 720 - 24, 0.5f);
    EXPECT_FLOAT_EQ(link.y, 24 + half_leading(o(), 0));

    // The PNG is written only for looking at; the test checks a pixel of the read-back.
    const auto px = render(*ctx_, o(), 720, 200, {23 / 255.0, 21 / 255.0, 21 / 255.0, 1});
    testing::write_png("chrome_720x200.png", px, 720, 200);
    // The logo's first letter has a solid stem at its left edge.
    const std::uint8_t* stem = &px[(std::size_t{35} * 720 + 25) * 4];
    EXPECT_GT(stem[2], 200);
}

// 641 keeps the wide layout with 24-unit margins. 640 switches to 16-unit margins and the narrow
// label, so the switch happens at 640 and below.
TEST_F(ChromeTest, TheLayoutNarrowsAtSixHundredAndForty) {
    frame(0, {}, 641, 200);
    const HitRegion wide = o().hit_regions[1];
    frame(0, {}, 640, 200);
    const HitRegion narrow = o().hit_regions[1];
    EXPECT_NEAR(wide.x + wide.width, 641 - 24, 0.5f);
    EXPECT_FLOAT_EQ(wide.y, 24 + half_leading(o(), 0));
    EXPECT_NEAR(narrow.x + narrow.width, 640 - 16, 0.5f);
    EXPECT_FLOAT_EQ(narrow.y, 16 + half_leading(o(), 1));
    // The 13-unit label is narrower by about a fourteenth.
    EXPECT_NEAR(narrow.width / wide.width, 13.0 / 14.0, 0.02);
    // The logo moves in to the narrow margin as well.
    EXPECT_FLOAT_EQ(o().hit_regions[0].x, 16);
}

TEST_F(ChromeTest, TabWalksTheRegionsInDrawingOrderAndWraps) {
    const std::int32_t logo = static_cast<std::int32_t>(hash_str(HOME));
    const std::int32_t link = static_cast<std::int32_t>(hash_str(MAIL));
    // No frame has pushed regions yet, so this Tab has nothing to focus.
    frame(0, keys({NamedKey::Tab}));
    EXPECT_FALSE(o().focused) << "no regions before the first frame";
    // Tab moves forward and wraps from the sound button to the logo. Shift+Tab from the logo wraps
    // back to the last region, and from no focus it starts at the last region. Escape clears focus
    // even right after a Tab in the same frame, so the keys of a frame act in their order.
    const struct {
        InputState input;
        std::optional<std::int32_t> focus;
    } steps[] = {
        {keys({NamedKey::Tab}), logo},
        {keys({NamedKey::Tab}), link},
        {keys({NamedKey::Tab}), SOUND_BUTTON_ID},
        {keys({NamedKey::Tab}), logo},
        {keys({NamedKey::Tab}, true), SOUND_BUTTON_ID},
        {keys({NamedKey::Escape}), std::nullopt},
        {keys({NamedKey::Tab}, true), SOUND_BUTTON_ID},
        {keys({NamedKey::Tab, NamedKey::Escape}), std::nullopt},
    };
    // Each step advances time by 0.1 s before its frame.
    double t = 0.1;
    for (const auto& s : steps) {
        frame(t += 0.1, s.input);
        EXPECT_EQ(o().focused, s.focus) << "at " << t;
        EXPECT_EQ(has_focus_ring(o()), s.focus.has_value()) << "at " << t;
    }
    // Moving the focus never opens a target.
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(ChromeTest, EnterAndSpaceActivateTheFocusedElement) {
    // A first frame so that the regions exist.
    frame(0);
    frame(0.1, keys({NamedKey::Enter}));
    EXPECT_TRUE(g_opened.empty()) << "no focus, nothing to activate";
    EXPECT_FALSE(o().activated);
    // Two Tabs reach the link, the second region.
    frame(0.2, keys({NamedKey::Tab}));
    frame(0.3, keys({NamedKey::Tab}));
    frame(0.4, keys({NamedKey::Enter}));
    EXPECT_EQ(g_opened, std::vector<std::string>{MAIL});
    // A third Tab reaches the sound button. It doesn't go through the opener; its activation shows
    // in activated.
    frame(0.5, keys({NamedKey::Tab}));
    frame(0.6, keys({NamedKey::Space}));
    EXPECT_EQ(o().activated, SOUND_BUTTON_ID) << "the app reads the sound button's activation";
    frame(0.7);
    EXPECT_FALSE(o().activated) << "it lasts one frame";
    EXPECT_EQ(g_opened.size(), 1u);
}

TEST_F(ChromeTest, APressAndReleaseOnTheSameLinkOpensItOnce) {
    frame(0);
    // Copies of the regions from frame(0); the later frames keep the same size, so they stay where
    // they are.
    const HitRegion link = o().hit_regions[1];
    const HitRegion logo = o().hit_regions[0];
    const float lx = link.x + 3;
    const float ly = link.y + link.height / 2;
    frame(0.1, pointer(lx, ly, {PointerKind::Press}));
    // The release lands on the logo, so neither target opens.
    frame(0.2, pointer(logo.x + 2, logo.y + 2, {PointerKind::Release}));
    EXPECT_TRUE(g_opened.empty()) << "pressed on one, released on another";
    // The three events come in one frame, and the cancel between the press and the release drops
    // the press.
    frame(0.3, pointer(lx, ly, {PointerKind::Press, PointerKind::Cancel, PointerKind::Release}));
    EXPECT_TRUE(g_opened.empty()) << "a cancel forgets the press";
    frame(0.4, pointer(lx, ly, {PointerKind::Press}));
    frame(0.5, pointer(lx, ly, {PointerKind::Release}));
    EXPECT_EQ(g_opened, std::vector<std::string>{MAIL});
    // The pointer is still over the link, so it stays hovered after the click.
    EXPECT_EQ(o().hovered, static_cast<std::int32_t>(hash_str(MAIL)));
    // A press clears the keyboard focus and its ring.
    frame(0.6, keys({NamedKey::Tab}));
    EXPECT_TRUE(has_focus_ring(o()));
    // (5, 150) lies outside every region, yet pressing there still clears the focus.
    frame(0.7, pointer(5, 150, {PointerKind::Press}));
    EXPECT_FALSE(o().focused);
    EXPECT_FALSE(has_focus_ring(o()));
}

TEST_F(ChromeTest, EveryClickOfAFrameCounts) {
    frame(0);
    const HitRegion logo = o().hit_regions[0];
    const HitRegion link = o().hit_regions[1];
    const HitRegion sound = o().hit_regions[2];
    // A press and a release two pixels inside the region's top-left corner, all at event time 0.
    const auto click = [](InputState& input, const HitRegion& r) {
        for (PointerKind k : {PointerKind::Press, PointerKind::Release}) {
            input.events.push_back(InputEvent{.time = 0, .x = r.x + 2, .y = r.y + 2, .kind = k,
                                              .button = MouseButton::Left});
        }
    };
    InputState input;
    click(input, link);
    click(input, logo);
    click(input, sound);
    click(input, link);
    // Four clicks in one frame: the link opens twice and the logo once, in event order, and the
    // sound click sets activated.
    frame(0.1, input);
    EXPECT_EQ(g_opened, (std::vector<std::string>{MAIL, HOME, MAIL}));
    EXPECT_EQ(o().activated, SOUND_BUTTON_ID);
}

TEST_F(ChromeTest, TheHoveredLinkGrowsItsUnderline) {
    frame(0);
    const HitRegion link = o().hit_regions[1];
    // An empty kind list: only the pointer's position, so this exercises hover without clicking.
    InputState over = pointer(link.x + 3, link.y + 3, {});
    frame(1.0, over);
    frame(1.6, over);  // the underline has run its 0.6 s
    // The underline is the only 1-pixel-high rect. At 0.6 s it spans the link's full width from
    // its left edge.
    const auto underline = std::find_if(o().instances.begin(), o().instances.end(),
                                        [](const ChromeInstance& i) {
                                            return i.data[0] == KIND_RECT && i.rect[3] == 1;
                                        });
    ASSERT_NE(underline, o().instances.end());
    EXPECT_NEAR(underline->rect[2], link.width, 1);
    EXPECT_NEAR(underline->rect[0], link.x, 1);
    frame(1.7);  // the pointer left: it shrinks toward the right
    // By 4.0 s the shrink has finished, and an underline with no width isn't pushed at all.
    frame(4.0);
    EXPECT_EQ(std::count_if(o().instances.begin(), o().instances.end(),
                            [](const ChromeInstance& i) {
                                return i.data[0] == KIND_RECT && i.rect[3] == 1;
                            }),
              0);
}

TEST_F(ChromeTest, TheLogoIsRasterisedAgainOnlyForANewPixelSize) {
    frame(0);
    // images[0] is the logo's raster. 92.6 × 17.7 scaled by 114/92.6 ≈ 1.231 gives 21.79 high,
    // centred as 24 + (22 − 21.79)/2 ≈ 24.1.
    const ChromeImage& logo = o().images[0];
    // 92.6 x 17.7 fitted into 114 x 22 at (24, 24): 114 x 21.79 at (24, 24.1), snapped.
    EXPECT_EQ(logo.width, 114u);
    EXPECT_EQ(logo.height, 22u);
    // Kept to compare texture identity across frames.
    const WGPUTexture first = logo.texture.get();
    EXPECT_EQ(wgpuTextureGetMipLevelCount(first), 7u);  // 114 → 1 in seven levels
    frame(0.1);
    // Twice the viewport at scale 1 leaves the logo's 114 × 22 pixel box unchanged, so its texture
    // is reused.
    frame(0.2, {}, 1440, 400, 1);
    EXPECT_EQ(o().images[0].texture.get(), first);
    // Scale 2 doubles the pixel size to 228 × 44, which needs a new raster.
    frame(0.3, {}, 1440, 400, 2);
    EXPECT_NE(o().images[0].texture.get(), first);
    EXPECT_EQ(o().images[0].width, 228u);
    EXPECT_EQ(o().images[0].height, 44u);
}

TEST_F(ChromeTest, SoundBarsFollowTheAudioState) {
    // The bars are the only rects 2 pixels wide.
    auto bar_heights = [&] {
        std::vector<float> h;
        for (const ChromeInstance& i : o().instances) {
            if (i.data[0] == KIND_RECT && i.rect[2] == 2) {
                h.push_back(i.rect[3]);
            }
        }
        return h;
    };
    frame(0);
    EXPECT_EQ(bar_heights(), (std::vector<float>{2, 2, 2, 2})) << "at rest: 12 x 0.2, snapped";
    // The audio turns on between frame 0 and frame 0.45; the expected levels count from t = 0.
    o().audio_state(true);
    // 0.45 s later: bar 0 halfway up its first leg (0.2 + 0.8 x 0.5 = 0.6); bar 1, 0.45 s
    // ahead, at the top (1.0); bar 2, 0.2 s ahead, at u = 0.72; bar 3, 0.7 s ahead, on the way
    // down at u = 1.28.
    frame(0.45);
    // A reference into the chrome, so the later checks read each new frame's levels.
    const auto& bars = o().chrome->bars;
    EXPECT_NEAR(bars[0].level, 0.6f, 1e-5);
    EXPECT_NEAR(bars[1].level, 1.0f, 1e-5);
    EXPECT_GT(bars[2].level, 0.6f);
    EXPECT_LT(bars[2].level, 1.0f);
    EXPECT_GT(bars[3].level, 0.6f);
    frame(0.5, {}, 720, 200, 1, true);
    EXPECT_FLOAT_EQ(bars[0].level, 0.7f) << "reduced motion holds the bars still";
    o().audio_state(false);
    // 0.1 s after the audio stops, the first bar is still above rest; by 2.0 s it has settled at
    // 0.2.
    frame(0.6);
    EXPECT_GT(bars[0].level, 0.2f) << "the bars ease back from where they were";
    frame(2.0);
    EXPECT_FLOAT_EQ(bars[0].level, 0.2f);
}

TEST_F(ChromeTest, TextCoverageOnTheDeviceMatchesTheReference) {
    // Lays the text out and draws it directly, without push_chrome, into a 320 × 120 target at
    // scale 2 (160 × 60 logical).
    const std::uint32_t face = o().chrome->font;
    const TextStyle big{.face = face, .line_height = 60, .size = 48};
    const TextStyle label{.face = face, .letter_spacing = -0.2f, .line_height = 22, .size = 14};
    const std::uint32_t ring = o().layout(TextSpec{.text = "O"}, big);
    const std::uint32_t line = o().layout(TextSpec{.text = "mail@korva.io"}, label);
    o().begin_frame(0, 0, viewport_of(320, 120, 2), false);
    o().draw_text(ring, {1, 1, 1, 1}, 4, 0);
    o().draw_text(line, {1, 1, 1, 1}, 44, 16.3f);
    const auto px = render(*ctx_, o(), 320, 120);
    testing::write_png("chrome_text_coverage.png", px, 320, 120);
    int worst = 0;
    for (std::uint32_t y = 0; y < 120; ++y) {
        for (std::uint32_t x = 0; x < 320; ++x) {
            // Overlapping glyph boxes blend in order into an 8-bit target.
            int acc = 0;
            for (const ChromeInstance& g : o().instances) {
                if (x + 0.5f >= g.rect[0] && x + 0.5f < g.rect[0] + g.rect[2] &&
                    y + 0.5f >= g.rect[1] && y + 0.5f < g.rect[1] + g.rect[3]) {
                    const float a = testing::reference_coverage(o(), g, x, y);
                    if (a > 0) {
                        // Source-over in 8 bits: each covering glyph adds a + acc·(1 − a) over the
                        // rounded accumulator, rounded again as the target would be after each
                        // draw. For a = 0.5 over acc = 128: 0.5 + 0.502·0.5 = 0.751, which gives
                        // 192.
                        acc = static_cast<int>(std::lround((a + acc / 255.0f * (1 - a)) * 255));
                    }
                }
            }
            // Alpha is byte 3 in both BGRA and RGBA.
            const int got = px[(std::size_t{y} * 320 + x) * 4 + 3];
            worst = std::max(worst, std::abs(got - acc));
            EXPECT_LE(std::abs(got - acc), 1) << x << "," << y;
        }
    }
    // The "O" has its hole: its centre is empty, its ring solid.
    const ChromeInstance& o_glyph = o().instances[0];
    const auto cx = static_cast<std::uint32_t>(o_glyph.rect[0] + o_glyph.rect[2] / 2);
    const auto cy = static_cast<std::uint32_t>(o_glyph.rect[1] + o_glyph.rect[3] / 2);
    EXPECT_EQ(px[(std::size_t{cy} * 320 + cx) * 4 + 3], 0);
    // Four pixels in from the glyph box's left edge, at the vertical centre, is the ring's stroke.
    const auto lx = static_cast<std::uint32_t>(o_glyph.rect[0] + 4);
    EXPECT_EQ(px[(std::size_t{cy} * 320 + lx) * 4 + 3], 255);
    // Records the largest difference in the test's XML output.
    RecordProperty("worst_difference", worst);
}

}  // namespace
}  // namespace korvanta

namespace korvanta {
namespace {

// Each case runs in a child process. A fresh context and overlay load a copy of the real chrome
// config with the font or the SVG replaced, and the child must die with output containing
// `message`.
TEST(ChromeInputDeathTest, AFontOrLogoThatDoesNotParseEndsTheProgramWithItsMessage) {
    static const std::string svg_fine = std::string(quorvanel::wordmark_svg());
    // The gzip magic bytes in front of plain SVG text. The view takes sizeof − 1 bytes, so it
    // spans the embedded NUL that would otherwise end the string early.
    static const char gzip[] = "\x1f\x8b\x08\x00<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    // A lone 0xE9 byte (é in Latin-1) is not valid UTF-8.
    static const char latin1[] =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><title>\xe9</title></svg>";
    const struct {
        const char* name;
        std::string_view font;  // empty: the real font
        std::string_view svg;
        const char* message;
    } cases[] = {
        {"not a font", "this is not a font file", svg_fine,
         "the font doesn't parse: unknown magic"},
        {"truncated XML", {}, "<svg xmlns=\"http://www.w3.org/2000/svg\"", "the SVG doesn't parse"},
        {"gzip data", {}, std::string_view(gzip, sizeof gzip - 1), "the SVG doesn't parse"},
        {"not UTF-8", {}, latin1, "the SVG doesn't parse"},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(
            {
                RunnerConfig config =
                    quorvanel::make_runner_config(embedded_asset("fonts/Inter.ttf"));
                ChromeConfig chrome = *config.chrome;
                if (!c.font.empty()) {
                    // A font given in the case replaces the embedded one byte for byte.
                    chrome.font = Bytes(reinterpret_cast<const std::uint8_t*>(c.font.data()),
                                        c.font.size());
                }
                chrome.home->logo_svg = c.svg;
                const gpu::GpuContext ctx = gpu::testing::make_context();
                Overlay o(ctx);
                o.load_chrome(chrome);
            },
            c.message)
            << c.name;
    }
}

}  // namespace
}  // namespace korvanta
