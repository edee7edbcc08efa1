// SPDX-License-Identifier: MIT
// The test desktop with the desktop's screen reader running on it, heard from its speech output.
#pragma once

#include "TempDirectory.h"
#include "XSession.h"

#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

// The private desktop (Xvfb, openbox, its session bus and so the accessibility
// bus), a speech server whose synthesizer writes every utterance to a file,
// and the screen reader, each started afresh and stopped whole, so sessions
// run side by side. Programs started here are heard by the screen reader.
class OrcaSession {
public:
    struct Options {
        // The screen reader's reading of what lies under the pointer.
        bool mouseReview = false;
        // Tool tips, which also add descriptions in mouse review.
        bool presentToolTips = false;
        Ms startTimeout = Ms(60000);
    };

    OrcaSession();
    explicit OrcaSession(Options options);
    ~OrcaSession();
    OrcaSession(const OrcaSession&) = delete;
    OrcaSession& operator=(const OrcaSession&) = delete;

    XSession& X() { return *x_; }
    const std::string& DisplayName() const { return display_; }

    // Starts a program on this desktop; it is stopped with the session.
    pid_t Launch(const std::string& path, std::vector<std::string> arguments = {});

    // Every utterance that has reached the synthesizer, in order.
    const std::vector<std::string>& Spoken();
    // Marks everything spoken so far as taken.
    void TakeSpeech();
    // Waits for an utterance, after those already taken, that matches the
    // pattern; takes and returns the utterances up to it, or nothing in time.
    using Match = std::function<bool(const std::string&)>;
    std::optional<std::vector<std::string>> WaitForSpeech(const Match& match, Ms timeout);
    // The screen reader's debug log so far, line by line.
    const std::vector<std::string>& Log();
    // Marks every log line so far as taken.
    void TakeLog() { logTaken_ = Log().size(); }
    // Waits for a log line after those already taken for which `match` holds.
    template <class Match> std::optional<std::string> WaitForLog(Match&& match, Ms timeout)
    {
        std::optional<std::string> found;
        WaitUntil(
            [&] {
                const auto& lines = Log();
                for (; logTaken_ < lines.size(); ++logTaken_)
                    if (match(lines[logTaken_])) {
                        found = lines[logTaken_++];
                        return true;
                    }
                return !ReaderRuns();
            },
            timeout, Ms(20));
        return found;
    }

    // The end of the log, what was heard since the last taken, and whether the
    // screen reader still runs, for a failure message.
    std::string Diagnosis();

    // Every process that runs on this desktop now, its programs included.
    std::vector<pid_t> Processes() const;
    bool ReaderRuns();

private:
    void StartSpeech();
    void StartReader();
    bool ReaderListens();
    pid_t SpawnLogged(std::vector<std::string> args, const std::string& name, std::vector<std::string> extra = {});
    void Sweep();

    Options options_;
    std::unique_ptr<XSession> x_;
    std::string display_;
    TempDirectory dir_;
    std::vector<pid_t> programs_;
    pid_t speech_ = -1, reader_ = -1;
    std::optional<int> readerStatus_;
    std::vector<std::string> spoken_, log_;
    std::size_t speechTaken_ = 0, logTaken_ = 0;
    std::size_t speechRead_ = 0, logRead_ = 0;
    std::string speechPartial_, logPartial_;
};

// Holds for exactly this text.
OrcaSession::Match Exactly(const std::string& text);

// What this system's accessibility library calls a push button, which the
// screen reader says: "push button" on older releases, "button" on newer.
std::string PushButtonRole();

// The installed screen reader's major version, which decides some of its wording.
int ReaderRelease();

} // namespace e2e
