#include <korvanta/assets.h>
#include <korvanta/diag.h>
#include <korvanta/run.h>

#include "app_config.h"
#include "quorvanel/application.h"

// Finds the embedded Inter font, stops with a fatal message if it is missing, then hands a runner
// config built around it and the application factory to `korvanta::run`.
int main() {
    constexpr std::string_view font_path = "fonts/Inter.ttf";
    const auto font = korvanta::find_asset(font_path);
    if (!font) {
        korvanta::fatal(korvanta::format("the asset {} isn't embedded: is it in assets/?", font_path));
    }
    korvanta::RunnerConfig config = quorvanel::make_runner_config(*font);
    config.make_app = &quorvanel::make_application;
    return korvanta::run(config);
}
