/*
 * Runs the simulator as a child process, with its output and error streams sent to temporary
 * files, and collects those files once it has ended. The report travels through a third file,
 * whose absence afterwards means that none was written.
 */
#include "tests/support/sim_command.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string temporaryPath(const char* stem) {
    // mkstemp replaces the six X's in place and creates the file, so pattern ends up as the real
    // name.
    std::string pattern = (std::filesystem::temp_directory_path() / stem).string() + "-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        throw std::runtime_error("cannot make a temporary file");
    }
    close(fd);
    return pattern;
}

}  // namespace

SimCommandResult runSimCommand(const std::vector<std::string>& arguments) {
    const std::string reportPath = temporaryPath("yearkeep-report");
    const std::string outputPath = temporaryPath("yearkeep-out");
    const std::string errorPath = temporaryPath("yearkeep-err");
    // Only the name is wanted: an empty file left here would later be taken for a report and fail
    // to parse. The other two files must stay, because the child opens them without O_CREAT.
    std::filesystem::remove(reportPath);

    std::vector<std::string> words = {YEARKEEP_SIM_COMMAND, "--report", reportPath};
    // Options must stand before the command tail's "--".
    std::vector<std::string> tail;
    bool inTail = false;
    for (const std::string& argument : arguments) {
        if (argument == "--") {
            inTail = true;
        }
        (inTail ? tail : words).push_back(argument);
    }
    words.insert(words.end(), tail.begin(), tail.end());

    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outputPath.c_str(), O_WRONLY | O_TRUNC);
        const int err = open(errorPath.c_str(), O_WRONLY | O_TRUNC);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        for (std::string& word : words) {
            // These pointers lead into the strings of words, which must not change before execv.
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers or
        // flushing the stream buffers copied from the test process.
        _exit(127);
    }
    int status = 0;
    // The files are read only after the child has ended, so their contents are complete.
    waitpid(child, &status, 0);

    SimCommandResult result;
    // A child ended by a signal has no exit status and gives -1.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = readAll(outputPath);
    result.errorOutput = readAll(errorPath);
    if (std::filesystem::exists(reportPath)) {
        result.report = nlohmann::json::parse(readAll(reportPath));
    }
    std::filesystem::remove(reportPath);
    std::filesystem::remove(outputPath);
    std::filesystem::remove(errorPath);
    return result;
}

std::string bytesOf(const nlohmann::json& text) {
    const std::string utf8 = text.get<std::string>();
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else {
            // Two UTF-8 bytes make one character up to U+00FF: C3 A9 gives (3 << 6) | 0x29, the
            // byte E9. Characters above that do not fit a byte, so the text must hold none.
            const auto next = static_cast<unsigned char>(utf8[++i]);
            bytes.push_back(static_cast<char>(((c & 0x1F) << 6) | (next & 0x3F)));
        }
    }
    return bytes;
}

}  // namespace testing_support
