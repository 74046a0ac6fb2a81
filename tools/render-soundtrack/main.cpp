// render-soundtrack OUT.wav SECONDS [RATE]: the soundtrack as the application plays it at rest,
// rendered offline so that it can be listened to.
#include "render_soundtrack.h"

int main(int argc, char** argv) {
    return render_soundtrack::run(
        std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
}
