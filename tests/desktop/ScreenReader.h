// SPDX-License-Identifier: MIT
// A screen reader's client that asks the game through AT-SPI from outside its
// process, on a private session bus.
#pragma once

#include "SessionBus.h"

#include <QJsonObject>

#include <string>
#include <vector>

namespace e2e {

// The client, a pyatspi script that answers one JSON request per line.
class ScreenReader {
public:
    explicit ScreenReader(const SessionBus& bus);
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
