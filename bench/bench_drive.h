/*
 * Ties a uniquely named folder to the object's life: construction makes it, path() hands it to the
 * simulated PC, and destruction deletes its contents too.
 */
#pragma once
// A host folder that serves as drive C: while a benchmark runs, removed afterwards.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace bench_support {

class BenchDrive {
  public:
    BenchDrive() : BenchDrive(std::filesystem::temp_directory_path()) {}
    explicit BenchDrive(const std::filesystem::path& parent) {
        std::string pattern = parent / "yearkeep-bench-XXXXXX";
        // mkdtemp overwrites the six X in place, so pattern must be writable and holds the real
        // name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        path_ = pattern;
    }
    ~BenchDrive() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy's destructor would remove the folder while the other object still uses it.
    BenchDrive(const BenchDrive&) = delete;
    BenchDrive& operator=(const BenchDrive&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void writeStateFile(const std::string& bytes) const {
        std::ofstream(path_ / "YEARKEEP.DAT", std::ios::binary | std::ios::trunc) << bytes;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace bench_support
