#pragma once
// A fresh host folder that serves as drive C: for one test, removed afterwards.
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

class TempDrive {
  public:
    TempDrive();
    ~TempDrive();
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes C:\YEARKEEP.DAT with exactly these bytes.
    void writeStateFile(const std::string& bytes) const;
    std::optional<std::string> stateFile() const;

  private:
    std::filesystem::path path_;
};

}  // namespace testing_support
