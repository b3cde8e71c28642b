// Feeds arbitrary bytes as the state file on a simulated drive C: to the open and load, and
// checks each outcome: a record, missing for an empty file, or the end of the run with one of
// the errors that a file's contents can cause.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "console/error_numbers.h"
#include "console/frame.h"
#include "driver/program.h"
#include "platform/sim/sim_machine.h"
#include "state/buffered_file.h"
#include "state/state_file.h"

namespace {

// Aborting makes the fuzzer report the current input as a crash.
[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// One folder for the whole fuzzing session, removed when it ends.
class FuzzDrive {
  public:
    FuzzDrive() {
        // mkdtemp replaces the six X characters in place, so the string must be writable and holds
        // the real folder name afterwards.
        std::string pattern = std::filesystem::temp_directory_path() / "yearkeep-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("mkdtemp", pattern);
        }
        folder_ = pattern;
    }
    ~FuzzDrive() {
        // The overload with an error code does not throw for a failed removal, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::filesystem::path& folder() const { return folder_; }

    void writeStateFile(const uint8_t* data, size_t size) const {
        const std::string path = folder_ / "YEARKEEP.DAT";
        // O_TRUNC drops the previous input, so a shorter one keeps no old tail. With size 0 the
        // loop below is skipped and an empty file remains.
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (descriptor < 0) {
            fail("open", path);
        }
        size_t written = 0;
        // write may take fewer bytes than asked: if it takes 4 of 10, the next call starts at data
        // + 4 with 6 left.
        while (written < size) {
            const ssize_t put = ::write(descriptor, data + written, size - written);
            if (put <= 0) {
                fail("write", path);
            }
            written += static_cast<size_t>(put);
        }
        ::close(descriptor);
    }

    std::string stateFile() const {
        const std::string path = folder_ / "YEARKEEP.DAT";
        std::string bytes;
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) {
            fail("reopen", path);
        }
        char chunk[4096];
        ssize_t got = 0;
        // Appends by count, so NUL bytes are kept; a file of 5000 bytes takes one full chunk of
        // 4096 and then 904, if each read fills what it can.
        while ((got = ::read(descriptor, chunk, sizeof chunk)) > 0) {
            bytes.append(chunk, static_cast<size_t>(got));
        }
        ::close(descriptor);
        return bytes;
    }

  private:
    std::filesystem::path folder_;
};

const FuzzDrive& fuzzDrive() {
    // Built on the first call and destroyed at normal exit, so all inputs share one folder.
    static const FuzzDrive drive;
    return drive;
}

// The errors that the contents of the file can raise while it is read.
bool isContentError(const std::string& report) {
    for (const ErrorNumber error :
         {kErrorOverflow, kErrorTypeMismatch, kErrorOutOfStringSpace, kErrorInputPastEnd}) {
        const std::string start = "\r\n" + std::string(errorMessage(error)) + " in module ";
        // The report must open with this error's text, agree with lastError, and have its next
        // line end as its last two bytes. That admits a single report line and nothing printed
        // after it.
        if (report.rfind(start, 0) == 0 && lastError() == error &&
            report.find("\r\n", start.size()) == report.size() - 2) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzDrive& drive = fuzzDrive();
    drive.writeStateFile(data, size);
    sim::SimConfig config;
    config.driveC = drive.folder();
    config.stdoutRedirected = true;
    config.columns = 40;
    config.rows = 1;
    sim::resetMachine(config);

    // Stays false both for an empty file and for a run ended by an error; the output tells the two
    // apart below.
    bool loaded = false;
    try {
        startCheckRun();
        openStateForReading();
        StateRecord record{};
        loaded = loadOpenedState(record);
        // Reached only when no error ended the run. The simulation signals such an end by throwing
        // ProgramExit, which skips this call, so the open-file check below also covers the closing
        // done at the run's end.
        closeAllFiles();
    } catch (const sim::ProgramExit& exit) {
        const std::string& report = sim::machine().stdoutBytes;
        if (exit.status != 255 || !isContentError(report)) {
            fail("unexpected end", "status " + std::to_string(exit.status) + ", report " + report);
        }
    } catch (const sim::StillWaiting&) {
        fail("unexpected wait", "");
    }
    // No record and no output means the file was read as missing, which only size 0 may give. Even
    // a file of 1 byte must yield a record or a report.
    if (!loaded && sim::machine().stdoutBytes.empty() && size != 0) {
        fail("missing", "a file of " + std::to_string(size) + " bytes read as missing");
    }
    if (loaded && size == 0) {
        fail("record", "an empty file gave a record");
    }
    if (!sim::machine().openFiles.empty()) {
        fail("open file", "a host file is still open after the run");
    }
    // Compared on every outcome, errors included, since the open is for reading only.
    if (drive.stateFile() != std::string(reinterpret_cast<const char*>(data), size)) {
        fail("changed", "reading changed the file");
    }
    return 0;
}
