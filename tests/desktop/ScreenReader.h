// SPDX-License-Identifier: MIT
// A private session bus with the accessibility bus on it, and a screen
// reader's client that asks the game through AT-SPI from outside its process.
#pragma once

#include "XSession.h"

#include <QJsonObject>

#include <string>
#include <vector>

namespace e2e {

// A session bus of its own, in a runtime folder of its own, so that
// parallel runs never meet; the accessibility bus starts on it on demand.
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // NAME=value entries that put a program on this bus.
    std::vector<std::string> Environment() const;

private:
    std::string runtimeDir_, address_;
    pid_t daemon_ = -1;
};

// The client, a pyatspi script that answers one JSON request per line.
class ScreenReader {
public:
    explicit ScreenReader(const AccessibilityBus& bus);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // The answer, or {"error": ...} when the client failed or did not answer in time.
    QJsonObject Ask(const QJsonObject& request, Ms timeout = Ms(15000));

private:
    std::string ReadLine(Ms timeout);

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string pending_;
};

} // namespace e2e
