// A temporary folder that PLUGIN_FS_ROOT points at for the length of one test; every file a test
// writes lives under it. Removed with its contents afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class TempRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sulvex-osutil-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        setenv("PLUGIN_FS_ROOT", m_root.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
        unsetenv("PLUGIN_FS_ROOT");
    }

    std::string path(const std::string& relative) const { return m_root + "/" + relative; }

    void writeFile(const std::string& p, const std::vector<unsigned char>& bytes) const {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<unsigned char> readFile(const std::string& p) const {
        std::ifstream in(p, std::ios::binary);
        return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& p) const { return std::filesystem::exists(p); }

    std::string m_root;
};
