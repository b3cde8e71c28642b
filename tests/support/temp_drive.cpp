/*
 * Makes a uniquely named folder, reads and writes the state file in it, and deletes the whole
 * folder when the object goes.
 */
#include "tests/support/temp_drive.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

TempDrive::TempDrive() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yearkeep-drive-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempDrive::~TempDrive() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDrive::writeStateFile(const std::string& bytes) const {
    std::ofstream out(path_ / "YEARKEEP.DAT", std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::optional<std::string> TempDrive::stateFile() const {
    std::ifstream in(path_ / "YEARKEEP.DAT", std::ios::binary);
    // A missing file gives nullopt, which keeps it apart from an empty one.
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
