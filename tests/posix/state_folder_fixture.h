#pragma once
// The fixture of the command tests that run yearkeep over a state folder of their own: the
// test's folder, with the state folder "state" in it made before each test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/posix/yearkeep_process.h"

namespace posix_testing {

class StateFolderTest : public ::testing::Test {
  protected:
    void SetUp() override { mkdir(stateDir().c_str(), 0755); }
    std::string stateDir() const { return folder / "state"; }
    std::string statePath() const { return folder / "state/YEARKEEP.DAT"; }

    TemporaryFolder folder;
};

}  // namespace posix_testing
