// SPDX-License-Identifier: MIT
// The harness's own processes: started so that none outlives the test, stopped and reaped.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

// Where a started program's standard streams go: a descriptor, the test's own, or /dev/null.
constexpr int Inherited = -1, Discarded = -2;
struct Streams {
    int in = Inherited, out = Inherited, err = Inherited;
    // One more descriptor that the program keeps open, or -1.
    int keep = -1;
    // In a process group of its own, so that what it starts can be ended with it.
    bool ownGroup = false;
};

// Runs args[0] (looked up in PATH if it holds no slash) with exactly the
// environment `env`; the program is killed should the test die first.
pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env, Streams streams = {});

// Stops a child politely, then firmly, and reaps it either way; returns its wait status.
int StopChild(pid_t pid);

} // namespace e2e
