// Quorvanel's compiled-in run configuration.
#pragma once

#include <string_view>

#include <korvanta/config.h>

namespace quorvanel {

inline constexpr std::string_view CONTACT_ADDRESS = "mail@korva.io";
inline constexpr std::string_view HOME_URL = "https://korva.io/";

// The studio's wordmark: five white paths over a 92.6 x 17.7 view box.
std::string_view wordmark_svg();

// The configuration `main` hands to the engine; `font` is the embedded font's bytes.
korvanta::RunnerConfig make_runner_config(korvanta::Bytes font);

}  // namespace quorvanel
