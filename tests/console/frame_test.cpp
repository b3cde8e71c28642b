/*
 * Checks how a run of the program starts, fails and ends: the error report and its key prompt, the
 * one-shot error trap, the start-up version test, and break and pause handling. Each test sets up
 * a simulated machine, passes a step to runStep and compares the status it returns. A fatal error
 * gives 255, a regular end or a break gives 0, and a step that simply returns gives -1. What the
 * run left behind is then read from sim::machine(): output bytes, call counts and remaining keys.
 * Trap handlers pass their findings to the tests through variables at file scope.
 */
#include "console/frame.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/break_control.h"
#include "platform/sim/sim_keys.h"
#include "platform/sim/sim_run.h"
#include "tests/support/run_helpers.h"

using testing_support::pinnedConfig;
using testing_support::redirectedConfig;
using testing_support::reportText;
using testing_support::runStep;

namespace {

std::vector<sim::SimKey> keys(const std::string& list) {
    return sim::parseKeyList(list).keys;
}

// A code address of the program, as a raising step would pass it.
ErrorLocation someLocation() {
    // The function is never called through this address. The raise and the expected text are given
    // the same location, so the tests hold wherever the build places the code.
    return ErrorLocation{reinterpret_cast<const void*>(&checkBreak)};
}

// The leading CR LF ends the line of "*Break*", which has no line end of its own; after an error
// report, which has one, it gives an empty line.
const std::string kPrompt = "\r\nHit any key to return to system\r\n";

// These keep their values from one test to the next, so a test that reads handlerRan sets it to
// false before its run.
bool handlerRan = false;
ErrorNumber errorSeenByHandler = 0;

void endingHandler() {
    handlerRan = true;
    // Must come before endProgram, which does not return.
    errorSeenByHandler = lastError();
    endProgram();
}

void failingHandler() {
    // The number differs from the one the trap caught, so the report shows which of the two errors
    // ended the run.
    raiseError(kErrorInputPastEnd);
}

void disarmingHandler() {
    disarmErrorTrap();
}

// Two raising calls of the same error in functions of their own, whose code differs: an
// optimising build folds two identical calls in one function into one (cross-jumping), and
// identical functions into one, which would make them one call.
volatile int secondSiteRuns = 0;

[[gnu::noinline]] void raiseOverflowAtFirstSite() {
    raiseError(kErrorOverflow);
}

[[gnu::noinline]] void raiseOverflowAtSecondSite() {
    // The volatile write cannot be optimised away, so this body stays different from the first one
    // and keeps its own call address.
    secondSiteRuns = secondSiteRuns + 1;
    raiseError(kErrorOverflow);
}

}  // namespace

TEST(ErrorReport, RedirectedOutputGetsTheExactReportAndNoPrompt) {
    sim::SimConfig config = redirectedConfig();
    const ErrorLocation where = someLocation();
    EXPECT_EQ(runStep(config, [&] { raiseErrorAt(kErrorOverflow, where); }), 255);
    EXPECT_EQ(sim::machine().stdoutBytes, reportText("Overflow", where));
    EXPECT_EQ(sim::machine().calls.waitAnyKey, 0);
}

TEST(ErrorReport, AddressNamesTheRaisingCallInTwoUpperCaseHexGroups) {
    sim::SimConfig config = redirectedConfig();
    std::vector<std::string> reports;
    // Runs 0 and 1 go through one and the same call and run 2 through the other, so the reports
    // pair up as equal, then different.
    for (int site = 0; site < 3; ++site) {
        runStep(config, [site] {
            if (site < 2) {
                raiseOverflowAtFirstSite();  // the same call twice
            }
            // Reached in run 2 only, because the raise in the branch above does not return.
            raiseOverflowAtSecondSite();
        });
        reports.push_back(sim::machine().stdoutBytes);
    }
    const std::regex form("\r\nOverflow in module YEARKEEP at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
    for (const std::string& report : reports) {
        // The match covers the whole output, so lower-case digits, a missing line end or a prompt
        // behind the report would fail it.
        EXPECT_TRUE(std::regex_match(report, form)) << report;
    }
    EXPECT_EQ(reports[0], reports[1]) << "the same call gives the same address";
    EXPECT_NE(reports[1], reports[2]) << "another call gives another address";
}

TEST(ErrorReport, ConsoleRunsShowThePromptAndWaitForOneKey) {
    sim::SimConfig config = pinnedConfig();
    config.keys = keys("x");
    const ErrorLocation where = someLocation();
    EXPECT_EQ(runStep(config, [&] { raiseErrorAt(kErrorDiskFull, where); }), 255);
    // The whole output is compared, which also fixes the order: the report first, then the prompt.
    EXPECT_EQ(sim::machine().stdoutBytes, reportText("Disk full", where) + kPrompt);
    EXPECT_EQ(sim::machine().calls.waitAnyKey, 1);
    EXPECT_TRUE(sim::machine().pendingKeys.empty()) << "the key must be taken by the wait";
}

TEST(ErrorReport, EitherStreamRedirectedMeansNoPromptAndNoWait) {
    for (const bool redirectInput : {true, false}) {
        // A fresh configuration for each pass, so that exactly one of the two streams is
        // redirected at a time.
        sim::SimConfig config = pinnedConfig();
        if (redirectInput) {
            config.stdinBytes = std::string("abc");
        } else {
            config.stdoutRedirected = true;
        }
        const ErrorLocation where = someLocation();
        EXPECT_EQ(runStep(config, [&] { raiseErrorAt(kErrorDiskFull, where); }), 255);
        EXPECT_EQ(sim::machine().stdoutBytes, reportText("Disk full", where))
            << (redirectInput ? "input" : "output") << " redirected";
        EXPECT_EQ(sim::machine().calls.waitAnyKey, 0);
    }
}

TEST(ErrorReport, MessagesOfEveryNumberAndUnprintableForTheRest) {
    // The messages are written out here rather than taken from the error list, so an accidental
    // change to the list shows up. The last four rows are numbers without a message of their own.
    const std::pair<ErrorNumber, const char*> rows[] = {
        {5, "Illegal function call"},
        {6, "Overflow"},
        {7, "Out of memory"},
        {13, "Type mismatch"},
        {14, "Out of string space"},
        {24, "Device timeout"},
        {25, "Device fault"},
        {27, "Out of paper"},
        {53, "File not found"},
        {57, "Device I/O error"},
        {61, "Disk full"},
        {62, "Input past end of file"},
        {63, "Bad record number"},
        {67, "Too many files"},
        {68, "Device unavailable"},
        {70, "Permission denied"},
        {71, "Disk not ready"},
        {72, "Disk-media error"},
        {75, "Path/File access error"},
        {76, "Path not found"},
        {255, "Unprintable error"},
        {0, "Unprintable error"},
        {99, "Unprintable error"},
        {300, "Unprintable error"},
    };
    for (const auto& [number, message] : rows) {
        EXPECT_STREQ(errorMessage(number), message) << "error " << number;
    }
}

TEST(ErrorTrap, CatchesOneErrorAndContinuesAtTheHandler) {
    handlerRan = false;
    // The status 0 comes from the handler's endProgram. An uncaught error would give 255, and a
    // raise that returned to the step would give -1.
    EXPECT_EQ(runStep(pinnedConfig(),
                      [] {
                          armErrorTrap(endingHandler);
                          raiseError(kErrorFileNotFound);
                      }),
              0);
    EXPECT_TRUE(handlerRan);
    EXPECT_EQ(errorSeenByHandler, kErrorFileNotFound);
    EXPECT_EQ(sim::machine().stdoutBytes, "") << "a caught error writes no report";
}

TEST(ErrorTrap, AnErrorRaisedWhileHandlingIsFatal) {
    sim::SimConfig config = redirectedConfig();
    EXPECT_EQ(runStep(config,
                      [] {
                          armErrorTrap(failingHandler);
                          raiseError(kErrorFileNotFound);
                      }),
              255);
    // Searches for part of the report only, since the address behind the module name depends on
    // the build.
    EXPECT_NE(sim::machine().stdoutBytes.find("\r\nInput past end of file in module YEARKEEP"),
              std::string::npos);
}

TEST(ErrorTrap, DisarmedTrapCatchesNothing) {
    sim::SimConfig config = redirectedConfig();
    handlerRan = false;
    EXPECT_EQ(runStep(config,
                      [] {
                          armErrorTrap(endingHandler);
                          disarmErrorTrap();
                          EXPECT_EQ(lastError(), 0);
                          raiseError(kErrorPathNotFound);
                      }),
              255);
    EXPECT_FALSE(handlerRan);
    EXPECT_NE(sim::machine().stdoutBytes.find("Path not found"), std::string::npos);
}

TEST(ErrorTrap, DisarmingWhileHandlingRaisesTheErrorAgainAsFatal) {
    sim::SimConfig config = redirectedConfig();
    EXPECT_EQ(runStep(config,
                      [] {
                          armErrorTrap(disarmingHandler);
                          raiseError(kErrorTooManyFiles);
                      }),
              255);
    // The handler raises nothing itself, so this message can only come from the error that was
    // being handled.
    EXPECT_NE(sim::machine().stdoutBytes.find("Too many files"), std::string::npos);
}

TEST(ErrorTrap, NumbersAbove255AreNeverCaught) {
    sim::SimConfig config = redirectedConfig();
    handlerRan = false;
    EXPECT_EQ(runStep(config,
                      [] {
                          armErrorTrap(endingHandler);
                          // The first number past the limit, raised with the trap still armed.
                          // Narrowed to a byte it would become 0.
                          raiseError(256);
                      }),
              255);
    EXPECT_FALSE(handlerRan);
}

TEST(StartUp, OperatingSystemVersionOutcomes) {
    struct Row {
        uint16_t version;
        int status;
        std::string output;
        bool driverRuns;
    };
    // The high byte is the major version and the low byte the minor one, so 0x0209 is 2.09 and
    // 0x020A is 2.10, the first version accepted. Versions below 2 end silently with status 0,
    // while 2.00 to 2.09 get the message and 255. Where the driver runs, the step returns and the
    // status is -1.
    const Row rows[] = {
        {0x0100, 0, "", false},
        {0x0150, 0, "", false},
        {0x0200, 255, "\r\nrun-time error R6004\r\n- DOS 2.10 or later required", false},
        {0x0209, 255, "\r\nrun-time error R6004\r\n- DOS 2.10 or later required", false},
        {0x020A, -1, "", true},
        {0x0616, -1, "", true},
    };
    for (const Row& row : rows) {
        sim::SimConfig config = pinnedConfig();
        config.dosVersion = row.version;
        bool driverRan = false;
        EXPECT_EQ(runStep(config, [&] { driverRan = true; }), row.status) << row.version;
        EXPECT_EQ(sim::machine().stdoutBytes, row.output) << row.version;
        EXPECT_EQ(driverRan, row.driverRuns) << row.version;
    }
}

TEST(StartUp, SystemBreakCheckingIsOffForTheRunAndRestoredAtTheEnd) {
    // Starts as true, so the test also fails if the step never runs.
    bool checkingDuringRun = true;
    EXPECT_EQ(runStep(pinnedConfig(),
                      [&] {
                          // Sampled inside the step, because the end of the run turns the checking
                          // on again.
                          checkingDuringRun = sim::machine().systemBreakChecking;
                          endProgram();
                      }),
              0);
    EXPECT_FALSE(checkingDuringRun);
    EXPECT_TRUE(sim::machine().systemBreakChecking);
}

TEST(BreakControl, FirstCheckInstallsTheHookBeforeLookingAtTheFlags) {
    sim::SimConfig config = pinnedConfig();
    // The break belongs to the first check, and the step makes no second one. A check that missed
    // it would let the step return with -1.
    config.breakAt = 1;
    // No key arrives while the break drops the typed keys: x answers the prompt.
    config.keys = keys("x");
    EXPECT_EQ(runStep(config, [] { checkBreak(); }), 0);
    EXPECT_EQ(sim::machine().stdoutBytes, "*Break*" + kPrompt);
    EXPECT_FALSE(sim::machine().hookInstalled) << "the end of the run removes the hook";
}

TEST(BreakControl, BreakEndsWithStatusZeroAndNoPromptWhenRedirected) {
    sim::SimConfig config = redirectedConfig();
    // The first check returns and is counted; the second ends the run before its increment, so
    // stepsRun stays at 1 and the other three rounds never happen.
    config.breakAt = 2;
    int stepsRun = 0;
    EXPECT_EQ(runStep(config,
                      [&] {
                          for (int i = 0; i < 5; ++i) {
                              checkBreak();
                              ++stepsRun;
                          }
                      }),
              0);
    EXPECT_EQ(stepsRun, 1);
    EXPECT_EQ(sim::machine().stdoutBytes, "*Break*");
}

TEST(BreakControl, BreakDropsTheKeysAlreadyTyped) {
    sim::SimConfig config = pinnedConfig();
    config.breakAt = 1;
    // These keys are in the buffer before the break, while x arrives later. If a and b were kept,
    // one of them would answer the prompt and x would be left pending.
    config.typeAhead = keys("a,b");
    config.keys = keys("x");
    EXPECT_EQ(runStep(config, [] { checkBreak(); }), 0);
    EXPECT_TRUE(sim::machine().keyBuffer.empty());
    EXPECT_TRUE(sim::machine().pendingKeys.empty()) << "x answers the prompt";
}

TEST(BreakControl, PauseEndsAtTheNextKeyWhichIsConsumed) {
    sim::SimConfig config = pinnedConfig();
    config.pauseAt = 2;
    // The pause starts at the second check. Insert stays in the buffer, while neither Ctrl-NumLock
    // nor q leaves an entry there, so one key remains at the end.
    config.keys = keys("INS,CTRL-NUMLOCK,q");
    int stepsRun = 0;
    EXPECT_EQ(runStep(config,
                      [&] {
                          for (int i = 0; i < 3; ++i) {
                              checkBreak();
                              ++stepsRun;
                          }
                      }),
              -1);
    EXPECT_EQ(stepsRun, 3);
    // An ASSERT, because front() on an empty buffer in the next line would be undefined.
    ASSERT_EQ(sim::machine().keyBuffer.size(), 1u) << "Insert does not end the pause";
    EXPECT_EQ(sim::machine().keyBuffer.front().scanCode, 0x52);
}

TEST(BreakControl, CtrlBreakDuringAPauseOnlyEndsThePause) {
    sim::SimConfig config = pinnedConfig();
    config.pauseAt = 1;
    config.keys = keys("CTRL-BREAK");
    EXPECT_EQ(runStep(config,
                      [] {
                          checkBreak();
                          // Shows that the key is not remembered as a break: if it were, this
                          // check would end the run with status 0 instead of letting the step
                          // return with -1.
                          checkBreak();
                      }),
              -1);
}

TEST(BreakControl, PauseWithoutAnyKeyLeftIsStillWaiting) {
    sim::SimConfig config = pinnedConfig();
    config.pauseAt = 1;
    // With no key to end the pause, runStep reports the wait through a status of its own, so the
    // test finishes instead of hanging.
    EXPECT_EQ(runStep(config, [] { checkBreak(); }), testing_support::kStillWaiting);
}
