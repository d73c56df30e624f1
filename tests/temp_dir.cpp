// The portable half of the test helpers: temporary folders, files in them and radar data files,
// for the tests built on every system.
#include "test_support.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::mt19937_64 names(std::random_device{}() ^
                                 static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const fs::path base = fs::temp_directory_path();  // TMPDIR on POSIX, TMP or TEMP on Windows
    for (;;) {
        fs::path p = base / ("laygps-test-" + std::to_string(names() % 1000000000000ull));
        std::error_code ec;
        if (fs::create_directory(p, ec)) { dir = p.generic_string(); return; }
        if (ec) std::abort();
    }
}

TempDir::~TempDir() {
    if (!owned) return;
    // Files a test made read-only are made writable again, or they could not be removed.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool TempDir::exists(const std::string& name) const {
    std::error_code ec;
    return fs::exists(path(name), ec);
}

std::string radar_file(int lungbin, long traces, const std::map<long, std::array<int, 4>>& stamps) {
    const size_t record = static_cast<size_t>(lungbin + 4);
    std::string bytes(158 + static_cast<size_t>(traces) * record, '\0');
    for (const auto& [n, s] : stamps)
        for (size_t i = 0; i < 4; ++i) bytes[158 + static_cast<size_t>(n) * record + i] = static_cast<char>(s[i]);
    return bytes;
}

