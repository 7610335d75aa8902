#pragma once
// A fresh folder under the test's temporary directory, removed with everything in it when the
// fixture goes. Every test that writes files makes its paths here, so runs side by side (ctest
// -j, the sanitizer builds) never share a file and nothing is left behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace irtouch::test {

class TempFolder {
public:
    TempFolder() {
        // A name nobody has taken: create_directory fails on one that exists, so a clash is
        // tried again with another.
        std::random_device seed;
        std::mt19937_64 random(seed());
        const std::filesystem::path base(::testing::TempDir());
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "irtouch-%012llx",
                          static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
            std::error_code error;
            if (std::filesystem::create_directory(base / name, error)) m_path = (base / name).string();
        }
        if (m_path.empty()) ADD_FAILURE() << "no temporary folder could be made in " << base;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // The path of `name` inside the folder, in the system's own form (backslashes on Windows);
    // nothing is created.
    std::string File(const std::string& name) const {
        constexpr char separator = static_cast<char>(std::filesystem::path::preferred_separator);
        std::string file = m_path + "/" + name;
        std::replace(file.begin(), file.end(), '/', separator);
        return file;
    }

private:
    std::string m_path;
};

}  // namespace irtouch::test
