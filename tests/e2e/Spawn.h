// SPDX-License-Identifier: MIT
// The harness's own processes: started so that none outlives the test, stopped and reaped.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace e2e {

class XSession;

// Where a started program's standard streams go: a descriptor, the test's own, or /dev/null.
constexpr int Inherited = -1, Discarded = -2;
struct Streams {
    int in = Inherited, out = Inherited, err = Inherited;
    // One more descriptor that the program keeps open, or -1.
    int keep = -1;
    // In a process group of its own, so that what it starts can be ended with it.
    bool ownGroup = false;
};

// The test's own environment less the `dropped` names, with each NAME=value
// of `entries` in place of the inherited one of that name.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries,
                                         const std::vector<std::string_view>& dropped = {});

// Runs args[0] (looked up in PATH if it holds no slash) with exactly the
// environment `env`; the program is killed should the test die first.
pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env, Streams streams = {});
// The same with standard output and error in the file `output`.
pid_t SpawnWithOutput(std::vector<std::string> args, std::vector<std::string> env, const std::string& output,
                      bool ownGroup = false);

// Reads one line from a descriptor, keeping in `pending` what follows it;
// nothing if none comes whole within `timeout`.
std::optional<std::string> ReadLine(int fd, std::string& pending, std::chrono::milliseconds timeout);

// Runs a program to its end, or until `timeout`, and returns its exit status,
// if it ended, and its standard output.
struct Outcome {
    std::optional<int> status;
    std::string output;
};
Outcome RunToEnd(std::vector<std::string> args, std::vector<std::string> env,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// Starts a server that writes a line to a descriptor once it is ready, the
// descriptor's number standing for "{fd}" in its arguments; `streams.keep` is
// that descriptor. Returns the server and the line, or an empty line where
// none came within `timeout`.
struct Reporting {
    pid_t pid = -1;
    std::string line;
};
Reporting SpawnReporting(std::vector<std::string> args, std::vector<std::string> env, Streams streams,
                         std::chrono::milliseconds timeout);

// Stops a child politely, then firmly, and reaps it either way; returns its wait status.
int StopChild(pid_t pid);
// Stops a child started in a group of its own, and whatever is left in the group.
void StopGroup(pid_t pid);

// A started program. The destructor stops it if it still runs and always reaps it.
class Program {
public:
    Program(std::vector<std::string> args, std::vector<std::string> env, Streams streams = {});
    // With standard output and error in the file `output`.
    Program(std::vector<std::string> args, std::vector<std::string> env, const std::string& output);
    // On the session's display, with its ProgramEnvironment(environment).
    Program(const XSession& session, std::string path, std::vector<std::string> environment = {},
            std::vector<std::string> arguments = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    // The exit status, 128 + signal number for a killed program, or nothing
    // while it still runs after `timeout`.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    void Terminate();
    // The signal that ended the program, or 0 when it exited by itself or still runs.
    int Signal() const { return signal_; }

private:
    bool Reap(int options);
    void Ended(int status);
    pid_t pid_ = -1;
    std::optional<int> status_;
    int signal_ = 0;
};

} // namespace e2e
