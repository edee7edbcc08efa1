// SPDX-License-Identifier: MIT
// A private session bus, with the accessibility bus on it.
#pragma once

#include "TempDirectory.h"
#include "XSession.h"

#include <memory>
#include <string>
#include <vector>

namespace e2e {

// A session bus of its own, its socket in a runtime folder of its own, so
// that parallel runs never meet. It and every service it starts end with it.
class SessionBus {
public:
    struct Options {
        // The folder for the socket; by default a new one, removed with the bus.
        std::string runtime;
        // NAME=value entries for the bus and the services it starts, such as
        // a display or a private home, over the test's own environment less
        // its bus and display settings.
        std::vector<std::string> environment;
        // The accessibility bus started at once and waited for, as a desktop
        // does for its screen reader; else it starts when a client first asks.
        bool accessibility = false;
        Ms startTimeout = Ms(10000);
    };

    SessionBus();
    explicit SessionBus(Options options);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // NAME=value entries that put a program on this bus.
    std::vector<std::string> Environment() const;
    // A whole environment for a client of the bus: the options' entries, this
    // bus's and then `entries`.
    std::vector<std::string> ClientEnvironment(const std::vector<std::string>& entries = {}) const;

private:
    bool Owned(const std::string& name) const;
    void Stop();

    Options options_;
    std::unique_ptr<TempDirectory> ownRuntime_;
    std::string address_;
    pid_t daemon_ = -1, launcher_ = -1;
};

} // namespace e2e
