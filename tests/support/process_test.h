// What the process tests share: a name for the running test's scratch folder, and reading
// back a file that a program wrote.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace processtest {

// "Suite-Test", usable as a folder name (parameterised names carry '/').
inline std::wstring currentTestName() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (c == '/')
            c = '-';
    return std::wstring(name.begin(), name.end());
}

// The file's bytes; "" when it does not exist (yet).
inline std::string readFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace processtest
