// SPDX-License-Identifier: MIT
// Standard error held back while the toolkit starts, and passed on whole afterwards.
#pragma once

#include <string>
#include <sys/types.h>

// While one exists, what the process writes to stderr waits in a relay
// process, with the toolkit's messages beside it. The relay passes all of it
// on when the holding ends, or when this process dies first; so nothing is
// lost to a crash, and there is no limit to how much can wait.
class HeldStderr {
public:
    HeldStderr();
    ~HeldStderr();
    HeldStderr(const HeldStderr&) = delete;
    HeldStderr& operator=(const HeldStderr&) = delete;

    // Whether stderr is held: it is not where the relay could not be started.
    bool Holding() const { return control_ >= 0; }

    // A toolkit message, one formatted line or more. Only a failed start
    // leaves out those marked replaced.
    void Hold(const std::string& text, bool replaced);

    // Points stderr back once the relay has passed on what it must. After a
    // start that went on, the toolkit's messages are the caller's to pass on;
    // after a failed one the relay passes on what was held except what the
    // failure's own line replaces.
    void Release(bool failed);

    // Waits for the relay process to end, as the destructor does. Its end
    // takes longer than its work, so one in a hurry releases first and reaps
    // later.
    void Reap();

private:
    int saved_ = -1, control_ = -1, done_ = -1;
    pid_t relay_ = -1;
};
