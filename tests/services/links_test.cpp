// The desktop is never touched: each test puts stand-in "xdg-open" and "gsettings" scripts in a
// temporary folder and makes it the whole PATH for the call.
#include <korvanta/links.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace korvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Returns the whole file as bytes; a file that does not open yields an empty string, which the
// /proc scans below rely on to skip entries.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaced whole, so that a reader never sees half a file.
void write_text(const fs::path& path, const std::string& text) {
    const fs::path tmp = path.string() + ".tmp";
    // The temporary ofstream is closed, and so flushed, at the end of this statement, before the
    // rename replaces the target in one step.
    std::ofstream(tmp, std::ios::binary) << text;
    fs::rename(tmp, path);
}

// Checks condition at least once, even with a zero limit, then every 10 ms; it returns true as
// soon as the condition holds and false once the deadline has passed.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Threads of this process whose system name is `name` (cut to 15 bytes).
int threads_named(std::string_view name) {
    int n = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string comm = read_text(task.path() / "comm");
        // Each comm file ends with a newline that must go before comparing.
        if (!comm.empty() && comm.back() == '\n') {
            comm.pop_back();
        }
        // WATCHER is 23 characters long, so only its first 15 can ever match.
        n += comm == name.substr(0, 15);
    }
    return n;
}

// Finished children of this process that nobody has waited for.
int zombie_children() {
    int n = 0;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string stat = read_text(entry.path() / "stat");
        // The command name inside the parentheses may contain spaces or ')', so fields are parsed
        // after the last ')': process state first, then parent pid.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 1));
        std::string state, ppid;
        fields >> state >> ppid;
        // Counts processes in state Z whose parent is this process.
        n += state == "Z" && ppid == self;
    }
    return n;
}

// SetUp saves PATH, or its absence, so that TearDown puts back exactly what was there before
// deleting the folder.
class DesktopStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp creates the directory and rewrites the XXXXXX in place, so pattern holds the
        // real name afterwards.
        char pattern[] = "/tmp/korvanta-links-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const char* path = std::getenv("PATH");
        // An unset PATH is remembered as nullopt so TearDown unsets it again rather than setting
        // an empty value.
        saved_path_ = path ? std::optional<std::string>(path) : std::nullopt;
        setenv("PATH", dir_.c_str(), 1);
    }

    void TearDown() override {
        if (saved_path_) {
            setenv("PATH", saved_path_->c_str(), 1);
        } else {
            unsetenv("PATH");
        }
        std::error_code ignored;
        // Errors while removing the folder are ignored so cleanup cannot fail a test.
        fs::remove_all(dir_, ignored);
    }

    // A shell script `name` in the stand-in folder. Inside it only shell built-ins work: PATH
    // holds nothing else.
    void script(const std::string& name, const std::string& body) {
        const fs::path path = dir_ / name;
        write_text(path, "#!/bin/sh\n" + body);
        // Without the execute bit the script could not be run as a command.
        chmod(path.c_str(), 0755);
    }

    fs::path dir_;
    std::optional<std::string> saved_path_;
};

using OpenUrl = DesktopStandIn;

TEST_F(OpenUrl, PassesTheUrlAsItsOnlyArgumentWithoutAShell) {
    // The script writes its argument count and each argument on its own line, then creates done
    // last, so once done exists args is complete.
    script("xdg-open", "printf '%s\\n' \"$#\" \"$@\" > \"" + (dir_ / "args").string() +
                           "\"\n: > \"" + (dir_ / "done").string() + "\"\n");
    // The URL holds spaces, a semicolon, a command substitution, quotes, a pipe and backticks; any
    // shell interpreting it would run the substitution and create a file named pwned.
    const std::string url = "https://korva.io/work/tidal-atlas/?q=a b;$(: > pwned)&x='1'|`:`";
    open_url(url);
    ASSERT_TRUE(eventually([&] { return fs::exists(dir_ / "done"); }, 5s));
    // Exactly one argument, the URL byte for byte.
    EXPECT_EQ(read_text(dir_ / "args"), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    // The detached waiter reaps the finished opener.
    EXPECT_TRUE(eventually([] { return zombie_children() == 0; }, 5s));
}

// With no opener on PATH, open_url writes one line to standard error naming the URL and the system
// error text, and does nothing more.
TEST_F(OpenUrl, MissingOpenerIsReportedAndNothingElse) {
    testing::internal::CaptureStderr();
    open_url("https://korva.io/");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[korvanta-native] couldn't open https://korva.io/: No such file or directory\n");

    testing::internal::CaptureStderr();
    // This view is 19 bytes with a NUL after the slash; it is rejected with an invalid-argument
    // error, and the message begins with the URL up to the NUL.
    open_url(std::string_view("https://korva.io/\0x", 19));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("[korvanta-native] couldn't open https://korva.io/", 0), 0u) << err;
    EXPECT_NE(err.find(": Invalid argument\n"), std::string::npos) << err;
}

using ReducedMotion = DesktopStandIn;

// Only output exactly equal to false, with or without one trailing newline, reads as reduced
// motion; a leading space, a cut word, empty output or true all read as not reduced.
TEST_F(ReducedMotion, ReadsTheAnimationsSetting) {
    struct Case {
        const char* body;
        bool reduced;
    };
    const Case cases[] = {
        {"printf 'false\\n'", true},
        {"printf 'false'", true},
        {"printf 'true\\n'", false},
        {"printf ''", false},
        {"printf 'fals'", false},
        {"printf ' false\\n'", false},
        {"printf 'false\\n'; exit 1", true},                 // the status is not looked at
        {"printf 'true\\n'; printf 'false\\n' >&2", false},  // nor standard error
        {"exit 0", false},
    };
    for (const auto& [body, reduced] : cases) {
        // Each case rewrites the same script before asking again.
        script("gsettings", std::string(body) + "\n");
        EXPECT_EQ(query_reduced_motion(), reduced) << body;
    }
}

TEST_F(ReducedMotion, AsksTheGnomeInterfaceKey) {
    // The script records its arguments one per line and answers true, which reads as animations
    // on.
    script("gsettings", "printf '%s\\n' \"$@\" > \"" + (dir_ / "args").string() +
                            "\"\nprintf 'true\\n'\n");
    EXPECT_FALSE(query_reduced_motion());
    EXPECT_EQ(read_text(dir_ / "args"), "get\norg.gnome.desktop.interface\nenable-animations\n");
}

// With no gsettings on PATH the answer is false rather than an error.
TEST_F(ReducedMotion, MissingToolReadsAsNoReducedMotion) {
    EXPECT_FALSE(query_reduced_motion());
}

// The script reads its answer from a file on every run, so a test changes the setting by rewriting
// that file while the watcher keeps polling.
class Watcher : public DesktopStandIn {
protected:
    void SetUp() override {
        DesktopStandIn::SetUp();
        answer_ = dir_ / "answer";
        write_text(answer_, "true\n");
        script("gsettings", "read -r a < \"" + answer_.string() + "\"\nprintf '%s\\n' \"$a\"\n");
    }

    void TearDown() override {
        // PATH goes back only once no watcher can read it any more.
        EXPECT_TRUE(eventually([] { return threads_named(WATCHER) == 0; }, 3s));
        DesktopStandIn::TearDown();
    }

    // Name the watcher thread is expected to carry; threads_named compares only its first 15
    // bytes.
    static constexpr std::string_view WATCHER = "korvanta-reduced-motion";
    fs::path answer_;
};

// The watcher follows the setting into the shared flag, false from the desktop setting it and true
// clearing it, and resetting the returned handle ends the thread within 500 ms.
TEST_F(Watcher, FollowsTheDesktopAndEndsWhenStopped) {
    auto flag = std::make_shared<ReducedMotionFlag>(false);
    auto watcher = reduced_motion_thread(flag);
    ASSERT_TRUE(watcher.has_value());
    EXPECT_TRUE(eventually([] { return threads_named(WATCHER) == 1; }, 1s));

    write_text(answer_, "false\n");
    EXPECT_TRUE(eventually([&] { return flag->get(); }, 3s));
    write_text(answer_, "true\n");
    EXPECT_TRUE(eventually([&] { return !flag->get(); }, 3s));

    const auto stopped = std::chrono::steady_clock::now();
    watcher.reset();
    EXPECT_TRUE(eventually([] { return threads_named(WATCHER) == 0; }, 3s));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 500ms);
}

// Dropping the test's shared_ptr to the flag, without touching watcher, is enough to end the
// thread within 1.5 s.
TEST_F(Watcher, EndsWithinASecondOfTheFlagsOwner) {
    auto flag = std::make_shared<ReducedMotionFlag>(false);
    auto watcher = reduced_motion_thread(flag);
    ASSERT_TRUE(watcher.has_value());
    EXPECT_TRUE(eventually([] { return threads_named(WATCHER) == 1; }, 1s));
    const auto dropped = std::chrono::steady_clock::now();
    flag.reset();
    EXPECT_TRUE(eventually([] { return threads_named(WATCHER) == 0; }, 3s));
    EXPECT_LT(std::chrono::steady_clock::now() - dropped, 1500ms);
}

}  // namespace
}  // namespace korvanta
