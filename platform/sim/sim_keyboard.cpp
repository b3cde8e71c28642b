// The simulated keyboard service and the keyboard hook. A key of --keys arrives only while the
// program waits for one, as a typist's key on a real machine answers what the screen asks:
// when it finds the buffer empty on two polls in a row, when it reads with the buffer empty,
// and during a pause. A drop of typed keys (after a break check, or the first drain of the ESC
// wait) stops at its first empty poll, so no key arrives during one.
#include "platform/break_control.h"
#include "platform/keyboard.h"
#include "platform/sim/sim_machine.h"

using sim::machine;

bool isEnhancedKeyboard() {
    return true;
}

bool keyWaiting() {
    sim::SimMachine& m = machine();
    ++m.calls.keyWaiting;
    sim::countPoll();
    if (!m.keyBuffer.empty()) {
        m.emptyPollsInRow = 0;
        return true;
    }
    if (++m.emptyPollsInRow >= 2) {
        m.emptyPollsInRow = 0;
        sim::arriveNextKey();
    }
    return false;
}

KeyEvent readKeyEvent() {
    sim::SimMachine& m = machine();
    ++m.calls.readKeyEvent;
    m.emptyPollsInRow = 0;
    while (m.keyBuffer.empty()) {
        sim::countPoll();
        if (!sim::arriveNextKey()) {
            throw sim::StillWaiting{};
        }
    }
    const KeyEvent event = m.keyBuffer.front();
    m.keyBuffer.pop_front();
    return event;
}

void installKeyboardHook() {
    machine().hookInstalled = true;
}
void removeKeyboardHook() {
    machine().hookInstalled = false;
}

void noteBreakCheck() {
    sim::SimMachine& m = machine();
    ++m.calls.checkBreak;
    m.emptyPollsInRow = 0;
    if (m.calls.checkBreak == m.config.breakAt) {
        sim::pressCtrlBreak();
    }
    if (m.calls.checkBreak == m.config.pauseAt) {
        sim::pressCtrlNumLock();
    }
}

bool takeBreakRequest() {
    sim::SimMachine& m = machine();
    const bool requested = m.breakRequested;
    m.breakRequested = false;
    return requested;
}

bool pauseRequested() {
    sim::SimMachine& m = machine();
    if (!m.pauseOn) {
        return false;
    }
    sim::countPoll();
    if (!sim::arriveNextKey()) {
        throw sim::StillWaiting{};
    }
    return m.pauseOn;
}

bool systemBreakChecking() {
    return machine().systemBreakChecking;
}
void setSystemBreakChecking(bool enabled) {
    machine().systemBreakChecking = enabled;
}
