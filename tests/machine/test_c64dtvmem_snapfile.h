// A snapshot file in a scratch folder holding one module "TEST", for the DTV chips' own
// parts of the memory's module: write them in, then read them back in the same order.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "framework/snapshot.h"
#include "support/tempdir.h"

class dtv_snapfile_t {
public:
    // The module to write into; close() ends it and the file.
    snapshot_module_t *create()
    {
        s_ = snapshot_create(path().c_str(), 1, 0, "C64DTV");
        EXPECT_NE(s_, nullptr);
        m_ = s_ ? snapshot_module_create(s_, "TEST", 0, 0) : nullptr;
        EXPECT_NE(m_, nullptr);
        return m_;
    }
    // The module written before, to read from; close() ends it.
    snapshot_module_t *open()
    {
        uint8_t major = 0, minor = 0;
        s_ = snapshot_open(path().c_str(), &major, &minor, "C64DTV");
        EXPECT_NE(s_, nullptr);
        m_ = s_ ? snapshot_module_open(s_, "TEST", &major, &minor) : nullptr;
        EXPECT_NE(m_, nullptr);
        return m_;
    }
    void close()
    {
        if (m_) {
            EXPECT_EQ(snapshot_module_close(m_), 0);
        }
        if (s_) {
            EXPECT_EQ(snapshot_close(s_), 0);
        }
        m_ = nullptr;
        s_ = nullptr;
    }

private:
    std::string path() const { return (scratch_ / "parts.vsf").string(); }
    temp_dir scratch_;
    snapshot_t *s_ = nullptr;
    snapshot_module_t *m_ = nullptr;
};
