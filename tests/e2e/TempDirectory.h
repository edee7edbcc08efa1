// SPDX-License-Identifier: MIT
// A private directory for one test, removed with everything in it, and a private home made of one.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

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
    ~TempDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A home of its own with its XDG folders: no user's settings reach what runs
// there, and parallel sessions share nothing.
class PrivateHome {
public:
    explicit PrivateHome(const std::string& prefix) : dir_(prefix)
    {
        for (const char* sub : {"/config", "/cache", "/data", "/run"})
            std::filesystem::create_directory(Path() + sub);
        std::filesystem::permissions(Runtime(), std::filesystem::perms::owner_all);
    }
    const std::string& Path() const { return dir_.Path(); }
    std::string Runtime() const { return Path() + "/run"; }
    // The NAME=value entries that make it the home.
    std::vector<std::string> Environment() const
    {
        return {"HOME=" + Path(), "XDG_CONFIG_HOME=" + Path() + "/config", "XDG_CACHE_HOME=" + Path() + "/cache",
                "XDG_DATA_HOME=" + Path() + "/data", "XDG_RUNTIME_DIR=" + Runtime()};
    }

private:
    TempDirectory dir_;
};

} // namespace e2e
