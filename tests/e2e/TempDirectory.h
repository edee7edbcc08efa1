// SPDX-License-Identifier: MIT
// A private directory for one test, removed with everything in it.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace e2e {

class TempDirectory {
public:
    // `prefix` names the directory under /tmp, so that a leftover says whose it is.
    explicit TempDirectory(const std::string& prefix) : path_("/tmp/" + prefix + "-XXXXXX")
    {
        if (!mkdtemp(path_.data()))
            throw std::runtime_error("mkdtemp failed");
    }
    ~TempDirectory() { std::filesystem::remove_all(path_); }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace e2e
