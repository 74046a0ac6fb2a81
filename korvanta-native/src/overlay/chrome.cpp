// The chrome: its content loaded at start-up, the interaction step at the start of each frame
// and the content step at its end (logo, contact links, sound button, focus ring).
#include <korvanta/overlay/overlay.h>

#include <algorithm>
#include <cmath>
#include <limits>


#include <korvanta/diag.h>
#include <korvanta/input.h>

#include "svg.h"

namespace korvanta {
namespace {

// The box the logo is fitted into, in logical units, at the top-left margin.
constexpr float LOGO_WIDTH = 114;
constexpr float LOGO_HEIGHT = 22;
constexpr float LINK_GAP = 16;
// The easing curve passed to Tween::ease for the active bars' rise and fall.
constexpr std::array<float, 4> BAR_CURVE{0.42f, 0, 0.58f, 1};
// Per-bar time offsets subtracted from the elapsed time, so the bars move out of step.
constexpr std::array<double, 4> BAR_PHASE{0, -0.45, -0.2, -0.7};

// Example: a width of 640 gives 16 and a width of 641 gives 24.
float margin_for(float logical_width) { return logical_width <= 640 ? 16.0f : 24.0f; }

// A bar's tween at rest at `level`.
void rest(Tween& tw, float level, float duration) {
    tw.from = level;
    tw.origin = level;
    tw.target = level;
    tw.start = -std::numeric_limits<double>::infinity();
    tw.duration = duration;
}

// Keys that key_name cannot name never match.
bool is_key(const InputState& input, std::string_view name) {
    return std::any_of(input.pressed_keys.begin(), input.pressed_keys.end(), [&](const Key& k) {
        const auto n = key_name(k);
        return n && *n == name;
    });
}

}  // namespace

// A font that fails to load stops the program. Its index in faces is the size before the push.
void Overlay::load_chrome(ChromeConfig config) {
    ChromeState state;
    auto face = FontFace::load(config.font, 0, config.font_weight);
    if (!face) {
        fatal(face.error());
    }
    state.font = static_cast<std::uint32_t>(faces.size());
    faces.push_back(std::move(face).value());
    // When home is given, its logo SVG must be non-empty and must parse, or the program stops.
    if (config.home && !config.home->logo_svg.empty()) {
        auto svg = parse_svg(config.home->logo_svg);
        if (!svg) {
            fatal("the SVG doesn't parse");
        }
        state.has_logo = true;
        state.logo = static_cast<std::uint32_t>(images.size());
        images.push_back(ChromeImage{.svg = std::move(svg)});
    } else if (config.home) {
        fatal("the SVG doesn't parse");
    }
    // Each link is laid out twice, at size 14 and at size 13. push_chrome picks index 0 for wide
    // viewports and 1 for narrow ones.
    for (const ContactLink& link : config.links) {
        TextSpec spec{.link = TextLink(link.url), .face = std::nullopt, .text = link.label};
        TextStyle style{.face = state.font,
                        .letter_spacing = config.link_tracking,
                        .line_height = config.link_line_height,
                        .size = 14};
        const std::uint32_t wide = layout(spec, style);
        style.size = 13;
        state.label_layouts.push_back({wide, layout(spec, style)});
    }
    const ElementMotion& m = config.element_motion;
    motion.mode = static_cast<std::int32_t>(m.mode);
    // Values beyond count are not read; fields they would set keep their current values, except
    // third, which becomes nullopt.
    if (m.count > 0) {
        motion.duration = m.values[0];
    }
    if (m.count > 1) {
        motion.second = m.values[1];
    }
    motion.third = m.count > 2 ? std::optional<float>(m.values[2]) : std::nullopt;
    keyboard = KeyboardNavigation{.focus_color = config.text_color,
                                  .focus_ring_offset = config.focus_ring_offset};
    state.fade = config.reveal;
    // The reveal stays Pending until start_reveal begins it.
    state.fade.state = Reveal::Pending;
    // Every bar starts at rest at 0.2, the same level audio_state returns bars to when sound
    // stops.
    for (SoundBar& bar : state.bars) {
        bar.tween.curve = {0.25f, 0.1f, 0.25f, 1};
        rest(bar.tween, 0.2f, 0.4f);
        bar.level = 0.2f;
    }
    state.config = std::move(config);
    chrome = std::move(state);
}

// An element with a link target opens it through opener and is not recorded as activated; anything
// else records its id.
void Overlay::click(std::int32_t id) {
    const auto found = elements.find(id);
    if (found != elements.end() && found->second.link_target) {
        opener(*found->second.link_target);
    } else {
        activated = id;
    }
}

// Hit tests use the previous frame's regions, because this frame's are pushed later by
// push_chrome.
void Overlay::interact(const InputState& input) {
    for (const InputEvent& e : input.events) {
        if (e.kind == PointerKind::Cancel) {
            pressed.reset();
        } else if (e.kind == PointerKind::Press && e.button == MouseButton::Left) {
            pressed = hit_test(previous_hit_regions, e.x, e.y);
            focused.reset();
        } else if (e.kind == PointerKind::Release && e.button == MouseButton::Left) {
            const auto hit = hit_test(previous_hit_regions, e.x, e.y);
            // A click needs the press and the release on the same element. A press elsewhere, or a
            // cancel in between, gives nothing.
            if (hit && hit == pressed) {
                click(*hit);  // each click of the frame, not only its last
            }
            pressed.reset();
        }
    }
    if (keyboard) {
        if (is_key(input, "Tab")) {
            // The focusable ids: distinct, in the order they were drawn.
            std::vector<std::int32_t> ids;
            for (const HitRegion& r : previous_hit_regions) {
                if (std::find(ids.begin(), ids.end(), r.id) == ids.end()) {
                    ids.push_back(r.id);
                }
            }
            // Ids are ordered by tab_index, then those with a negative index are removed from the
            // cycle.
            sort_by_map_value(ids, tab_index);
            std::erase_if(ids, [&](std::int32_t id) {
                const auto found = tab_index.find(id);
                return found != tab_index.end() && found->second < 0;
            });
            if (!ids.empty()) {
                const auto at = focused ? std::find(ids.begin(), ids.end(), *focused) : ids.end();
                const auto n = static_cast<std::ptrdiff_t>(ids.size());
                if (at != ids.end()) {
                    const std::ptrdiff_t i = at - ids.begin();
                    // Shift adds n - 1, which steps back by one. Example: ids {a, b, c} with c
                    // focused: Tab gives (2 + 1) % 3 = 0, so a, and Shift+Tab gives (2 + 2) % 3 =
                    // 1, so b.
                    focused = ids[static_cast<std::size_t>((i + (input.shift ? n - 1 : 1)) % n)];
                } else {
                    // With no focus, or a focused id no longer drawn, Tab starts at the first id
                    // and Shift+Tab at the last.
                    focused = input.shift ? ids.back() : ids.front();
                }
            }
        }
        // Escape takes precedence, so Escape with Enter clears focus without clicking.
        if (is_key(input, "Escape")) {
            focused.reset();
        } else if (focused && (is_key(input, "Enter") || is_key(input, " "))) {
            click(*focused);
        }
    }
    // Touch pointers never hover, so only focus highlights elements on touch screens.
    if (input.pointer_inside && !input.pointer_is_touch) {
        hovered = hit_test(previous_hit_regions, input.pointer[0], input.pointer[1]);
    } else {
        hovered.reset();
    }
    for (auto& [id, state] : elements) {
        const float target = (id == hovered || id == focused) ? 1.0f : 0.0f;
        // Retargets only on a change, so an animation already under way is not restarted every
        // frame.
        if (target != state.animation.target) {
            state.active = target > 0.5f;
            state.animation.duration = reduced_motion ? motion.reduced_duration() : motion.duration;
            state.animation.retarget(target, now);
        }
    }
}

void Overlay::audio_state(bool active) {
    // Nothing happens without chrome or when the state is unchanged, so repeated calls do not
    // restart the bars.
    if (!chrome || active == chrome->audio_active) {
        return;
    }
    ChromeState& c = *chrome;
    c.audio_active = active;
    c.audio_changed = now;
    const float d = c.config.sound_button_override ? c.config.sound_button_override->timing : 0.4f;
    for (SoundBar& bar : c.bars) {
        // Each bar is frozen at the level it last showed. When sound stops, it then eases down to
        // 0.2 over d.
        rest(bar.tween, bar.level, d);
        if (!active) {
            bar.tween.retarget(0.2f, now);
        }
    }
}

void Overlay::start_reveal(bool reduced) { start_reveal(reduced, now); }

void Overlay::start_reveal(bool reduced, double at) {
    if (chrome) {
        chrome->fade.begin(at, reduced ? std::optional<float>(chrome->config.reduced_motion_duration)
                                       : std::nullopt);
    }
}

void Overlay::push_logo(const gpu::GpuContext& gpu, float margin) {
    ChromeState& c = *chrome;
    ChromeImage& image = images[c.logo];
    const auto [w0, h0] = svg_size(*image.svg);
    // Clamping keeps a zero-sized SVG from dividing by zero.
    const float w = std::max(w0, 0.001f);
    const float h = std::max(h0, 0.001f);
    // Keeps the aspect ratio and centres the logo in the box. Example: a 200 x 50 SVG gives fit =
    // min(0.57, 0.44) = 0.44, so 88 x 22 at x = margin + 13.
    const float fit = std::min(LOGO_WIDTH / w, LOGO_HEIGHT / h);
    const float fw = w * fit;
    const float fh = h * fit;
    const float x = margin + (LOGO_WIDTH - fw) * 0.5f;
    const float y = margin + (LOGO_HEIGHT - fh) * 0.5f;
    const std::array<float, 4> pixels = snapped_pixels(x, y, fw, fh, viewport.scale);
    const auto pw = static_cast<std::uint32_t>(pixels[2]);
    const auto ph = static_cast<std::uint32_t>(pixels[3]);
    // Rasterises again only when the pixel size changes, for example after a scale change.
    if (pw != image.width || ph != image.height) {
        auto raster = rasterise_svg(*image.svg, pw, ph);
        if (!raster) {
            fatal(format("the SVG doesn't rasterise: {}", raster.error()));
        }
        image.texture = upload_mipmapped(gpu, "korvanta-chrome-svg", *raster, pw, ph);
        image.group = chrome_image_bind_group(gpu.device.get(), image_layout_.get(),
                                              image.texture.get(), sampler_.get());
        image.width = pw;
        image.height = ph;
    }
    const HomeMark& home = *c.config.home;
    // The logo colour's alpha is scaled by the logo opacity and by the chrome's current fade.
    const Color tint{home.logo_color[0], home.logo_color[1], home.logo_color[2],
                     home.logo_color[3] * home.logo_opacity * opacity};
    tinted_image(c.logo, pixels, tint);
    if (!home.url.empty()) {
        // The logo's id is a hash of its URL, and the clickable area is the whole box, not only
        // the fitted image.
        const auto id = static_cast<std::int32_t>(hash_str(home.url));
        hit_regions.push_back(HitRegion{.id = id,
                                        .x = margin,
                                        .y = margin,
                                        .width = LOGO_WIDTH,
                                        .height = LOGO_HEIGHT,
                                        .enabled = true});
        ElementState& state = element(id);
        // The target is written only when it differs from the one already stored.
        if (!state.link_target || *state.link_target != home.url) {
            state.link_target = home.url;
        }
    }
}

void Overlay::push_sound_button() {
    ChromeState& c = *chrome;
    const float margin = margin_for(viewport.logical_width);
    // The button is a 14 by 12 box, anchored at the bottom-right margin and shifted by the
    // configured offset.
    const float ax = viewport.logical_width - margin - 14 + c.config.sound_button_offset[0];
    const float ay = viewport.logical_height - margin - 12 + c.config.sound_button_offset[1];
    for (std::size_t i = 0; i < c.bars.size(); ++i) {
        SoundBar& bar = c.bars[i];
        float level;
        if (c.audio_active) {
            if (reduced_motion) {
                level = 0.7f;
            } else {
                // u counts 0.9-unit periods since the change. Even periods rise and odd ones fall.
                // Example: u = 1.25 gives whole = 1, which is odd, so the curve is read at 0.75.
                const double u = std::max((now - c.audio_changed - BAR_PHASE[i]) / 0.9, 0.0);
                const double whole = std::floor(u);
                const auto t = static_cast<float>(u - whole);
                const bool even = std::fmod(whole, 2.0) == 0;
                level = 0.2f + 0.8f * Tween::ease(BAR_CURVE, even ? t : 1 - t);
            }
        } else {
            level = bar.tween.value(now);
        }
        // The shown level is stored so that audio_state can freeze the bar from it.
        bar.level = level;
        const float height = 12 * level;
        rect(ax + 4 * static_cast<float>(i), ay + 12 - height, 2, height, c.config.text_color);
    }
    // The hit region grows by the hit margin on every side, beyond the drawn bars.
    const float grow = c.config.sound_button_hit_margin;
    hit_regions.push_back(HitRegion{.id = SOUND_BUTTON_ID,
                                    .x = ax - grow,
                                    .y = ay - grow,
                                    .width = 14 + 2 * grow,
                                    .height = 12 + 2 * grow,
                                    .enabled = true});
    element(SOUND_BUTTON_ID);
}

void Overlay::push_chrome(const gpu::GpuContext& gpu) {
    if (!chrome) {
        return;
    }
    ChromeState& c = *chrome;
    // This opacity scales what is drawn after it, through to the end of the frame.
    opacity = c.fade.value(now);
    blend = c.config.blend;
    const float margin = margin_for(viewport.logical_width);
    if (c.has_logo) {
        push_logo(gpu, margin);
    }
    // Right to left from the right edge.
    const bool narrow = viewport.logical_width <= 640;
    float x = viewport.logical_width - margin;
    // Links are drawn from the last one leftwards, so they read in their configured order.
    for (std::size_t k = c.label_layouts.size(); k > 0; --k) {
        const std::uint32_t layout = c.label_layouts[k - 1][narrow ? 1 : 0];
        const float width = text_width(layout);
        draw_text(layout, c.config.text_color, x - width, margin);
        x -= width + LINK_GAP;
    }
    if (c.config.sound_button != 2) {
        push_sound_button();
    }
    // Only the first region with the focused id gets a ring. It is drawn at full opacity and
    // normal blend whatever the fade is, then both are restored.
    if (keyboard && focused) {
        for (const HitRegion& r : hit_regions) {
            if (r.id != *focused) {
                continue;
            }
            const float saved_opacity = opacity;
            const Blend saved_blend = blend;
            opacity = 1;
            blend = Blend::Normal;
            const float grow = keyboard->focus_ring_offset + 1;
            rect(r.x - grow, r.y - grow, r.width + 2 * grow, r.height + 2 * grow,
                 c.config.text_color, 1);
            opacity = saved_opacity;
            blend = saved_blend;
            break;
        }
    }
}

}  // namespace korvanta
