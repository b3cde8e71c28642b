// The simulated keyboard service and the keyboard hook. A key of --keys arrives only once the
// program has found the buffer empty since the previous key arrived.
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
        return true;
    }
    sim::arriveNextKey();
    return false;
}

KeyEvent readKeyEvent() {
    sim::SimMachine& m = machine();
    ++m.calls.readKeyEvent;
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
