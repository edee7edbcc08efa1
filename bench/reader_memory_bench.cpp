// SPDX-License-Identifier: MIT
// The game's resident memory over many clicks while a screen reader's client listens on the accessibility bus.
#include "GameScreen.h"
#include "ScreenReader.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace e2e;

constexpr int Batch = 1000;

long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// How many changes of c5's description an answer of the client holds.
long Heard(const QJsonObject& answer)
{
    long n = 0;
    for (const QJsonValue& e : answer["events"].toArray())
        n += e["type"] == "object:property-change:accessible-description" && e["name"] == "Θήκη 5";
    return n;
}

int Usage()
{
    std::fprintf(stderr, "usage: reader_memory_bench [--no-reader] [clicks] [game binary]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool listening = true;
    long clicks = 100000;
    std::string program = DefaultProgram();
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-reader")
            listening = false;
        else if (arg.rfind("--", 0) == 0)
            return Usage();
        else
            rest.push_back(arg);
    }
    if (rest.size() > 2)
        return Usage();
    if (!rest.empty())
        clicks = std::strtol(rest[0].c_str(), nullptr, 10);
    if (rest.size() > 1)
        program = rest[1];
    if (clicks < Batch)
        return Usage();

    SessionBus bus;
    std::unique_ptr<ScreenReader> reader;
    if (listening)
        reader = std::make_unique<ScreenReader>(bus);
    GameScreen::Options options;
    options.program = program;
    options.environment = bus.Environment();
    GameScreen game(options);
    game.X().Focus(game.MainWindow());
    game.X().WaitForFocus(game.MainWindow());

    // Each click alternates between two points of c5 far enough apart that
    // no two make a double click, so every one selects or deselects; each
    // batch ends with a turn of c6, which shows when the batch is done.
    const Point centre = game.Centre(Side::Tray, 5);
    const Point points[2] = {{centre.x - 30, centre.y}, {centre.x + 30, centre.y}};
    Scene scene = Scene::Opening();
    int batches = 0;
    long heard = 0;
    const auto runBatch = [&] {
        for (int i = 0; i < Batch; ++i)
            game.X().Click(points[i % 2]);
        game.RightPress(Side::Tray, 6);
        scene.turns[6] = (scene.turns[6] + 1) % 4;
        if (!game.WaitForScene(scene, Ms(120000))) {
            std::fprintf(stderr, "the game fell behind or went wrong after %d clicks\n", batches * Batch);
            std::exit(1);
        }
        ++batches;
        // The client's record of events would only grow; what it heard is counted.
        if (reader)
            heard += Heard(reader->Ask({{"op", "events"}, {"wait", 0}}));
    };

    // The first batch warms up whatever is made once.
    runBatch();
    const pid_t pid = game.Process().Pid();
    const long start = ResidentKiB(pid);
    std::printf("%s, %s\n", program.c_str(), listening ? "a screen reader's client listening" : "nothing listening");
    std::printf("%8s %10s %10s\n", "clicks", "RSS KiB", "growth");
    std::printf("%8d %10ld %10d\n", 0, start, 0);
    for (long done = 0; done < clicks;) {
        runBatch();
        done += Batch;
        if (done % 10000 == 0 || done == clicks) {
            const long now = ResidentKiB(pid);
            std::printf("%8ld %10ld %+10ld\n", done, now, now - start);
            std::fflush(stdout);
        }
    }
    if (reader) {
        // Every click selects or deselects: one change of c5 each, which the
        // client hears on the object it knows by c5's name.
        const long expected = static_cast<long>(batches) * Batch;
        WaitUntil([&] { return (heard += Heard(reader->Ask({{"op", "events"}, {"wait", 0.5}}))) >= expected; },
                  Ms(20000));
        std::printf("changes of c5 heard by the client from c5: %ld of %ld\n", heard, expected);
    }
    return 0;
}
