#include <korvanta/assets.h>
#include <korvanta/diag.h>
#include <korvanta/run.h>

#include "app_config.h"

int main() {
    constexpr std::string_view font_path = "fonts/Inter.ttf";
    const auto font = korvanta::find_asset(font_path);
    if (!font) {
        korvanta::fatal(korvanta::format("the asset {} isn't embedded: is it in assets/?", font_path));
    }
    return korvanta::run(quorvanel::make_runner_config(*font));
}
