// SPDX-License-Identifier: MIT
// A session of play and a close, watched by strace: the game creates and writes no file.
#include "GameScreen.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace e2e {
namespace {

// Whether one whole call, as `strace -f` shows it, wrote a file or changed a
// directory. A call that failed changed nothing: the toolkit, for one, makes
// sure its runtime directory exists by trying to create it.
bool Writes(const std::string& line)
{
    const std::size_t result = line.rfind(") = ");
    if (result == std::string::npos || line.compare(result + 4, 2, "-1") == 0)
        return false;
    static const std::regex creating(R"(\b(creat|mkdir(at)?|renameat2?|rename|linkat|link|symlinkat|symlink|unlinkat|unlink|rmdir|truncate|mknod(at)?|bind)\()");
    static const std::regex opening(R"(\bopen(at2?)?\(.*\b(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND)\b)");
    // Opening the null device to stand in for a closed descriptor writes nothing.
    static const std::regex nullDevice(R"(open(at)?\((AT_FDCWD, )?"/dev/null")");
    if (std::regex_search(line, creating))
        return true;
    return std::regex_search(line, opening) && !std::regex_search(line, nullDevice);
}

TEST(Files, WriteRuleFlagsWritesAndPassesReads)
{
    EXPECT_TRUE(Writes(R"(12 openat(AT_FDCWD, "/root/.cache/fontconfig/x.cache-8", O_RDWR|O_CREAT|O_EXCL, 0666) = 3)"));
    EXPECT_TRUE(Writes(R"(12 mkdir("/tmp/runtime-root", 0700) = 0)"));
    EXPECT_FALSE(Writes(R"(12 mkdir("/tmp/runtime-root", 0700) = -1 EEXIST (File exists))"));
    EXPECT_TRUE(Writes(R"(12 rename("/a.tmp", "/a") = 0)"));
    EXPECT_FALSE(Writes(R"(12 openat(AT_FDCWD, "/usr/share/fonts/x.ttf", O_RDONLY|O_CLOEXEC) = 3)"));
    EXPECT_FALSE(Writes(R"(12 openat(AT_FDCWD, "/dev/null", O_RDWR) = 12)"));
}

TEST(Files, SessionOfPlayAndCloseCreateAndWriteNoFile)
{
    if (access(VORLO_STRACE, X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    const std::string trace = VORLO_FAULTS_OUTPUT_DIR "/session.strace";
    std::filesystem::remove(trace);
    // A runtime directory of the game's own, as a desktop session provides one.
    char runtime[] = "/tmp/vorlo-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);

    GameScreen::Options options;
    options.program = VORLO_TRACED_GAME;
    // LeakSanitizer cannot work under a tracer; leaks are the close tests' business.
    options.environment = {"VORLO_TRACE=" + trace, std::string("XDG_RUNTIME_DIR=") + runtime,
                           "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"};
    {
        GameScreen game(options);
        Scene scene = Scene::Opening();
        game.Click(Side::Tray, 1);
        game.Click(Side::Board, 5);
        scene.Move(Side::Tray, 1, Side::Board, 5);
        game.RightPress(Side::Board, 5);
        scene.turns[1] = 1;
        game.Click(Side::Tray, 9);
        scene.Select(Side::Tray, 9);
        ASSERT_TRUE(game.WaitForScene(scene));
        const Window box = game.OpenHelp();
        ASSERT_NE(box, 0u);
        game.X().RequestClose(box);
        ASSERT_TRUE(game.X().WaitForUnmap(box));
        game.X().RequestClose(game.MainWindow());
        ASSERT_EQ(game.Process().WaitForExit(), 0);
    }
    std::filesystem::remove_all(runtime);

    std::ifstream in(trace);
    ASSERT_TRUE(in) << "no trace at " << trace;
    std::vector<std::string> writes;
    int lines = 0;
    // A call that another thread interrupts is split in two lines; they are joined by process id.
    std::map<std::string, std::string> unfinished;
    for (std::string line; std::getline(in, line); ++lines) {
        const std::string pid = line.substr(0, line.find(' '));
        if (const std::size_t cut = line.find(" <unfinished ...>"); cut != std::string::npos) {
            unfinished[pid] = line.substr(0, cut);
            continue;
        }
        if (const std::size_t resumed = line.find(" resumed>"); resumed != std::string::npos) {
            line = unfinished[pid] + line.substr(resumed + 9);
            unfinished.erase(pid);
        }
        if (Writes(line))
            writes.push_back(line);
    }
    EXPECT_GT(lines, 100) << "the trace is too short to have watched the game";
    std::string listed;
    for (const std::string& w : writes)
        listed += "\n  " + w;
    EXPECT_TRUE(writes.empty()) << "files written or created (trace " << trace << "):" << listed;
}

} // namespace
} // namespace e2e
