// Scratch folders for tests: each one new, under the test process's own temporary folder,
// and removed with everything in it when the object goes. Forked children leave it alone.
#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

// A folder (made when it is not there) in the process's own temporary folder, which goes
// when the process ends: for what a whole suite shares. Not for use before main.
std::filesystem::path process_temp_dir(const std::string &name);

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
