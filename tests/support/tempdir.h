// Scratch folders for tests: each one new, under the test process's own temporary folder,
// and removed with everything in it when the object goes. Forked children leave it alone.
#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;

    const std::filesystem::path &path() const { return dir_; }
    std::string str() const { return dir_.string(); }
    // A name inside the folder.
    std::filesystem::path operator/(const std::string &name) const { return dir_ / name; }
    // A folder inside it (with its parents), made when it is not there.
    std::filesystem::path make(const std::string &name) const;

private:
    std::filesystem::path dir_;
    pid_t owner_;
};
