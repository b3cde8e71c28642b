/*
 * Holds the one simulated machine and changes it as a PC would: console bytes land in the cells
 * and scroll them, and keys move from pendingKeys into keyBuffer or the hook's flags. resetMachine
 * must come before a run's other calls, since it sizes the cells and fills the key queues. The
 * functions share one static object without locking, so only one run can go on at a time.
 */
#include "platform/sim/sim_machine.h"

#include <algorithm>

namespace sim {

namespace {

SimMachine theMachine;

void scrollWholeScreen(SimMachine& m) {
    const int columns = m.config.columns;
    // The ranges overlap, which a forward move allows because its target starts before its source;
    // with a single row it moves nothing.
    std::move(m.cells.begin() + columns, m.cells.end(), m.cells.begin());
    std::fill(m.cells.end() - columns, m.cells.end(), Cell{});
}

void nextRow(SimMachine& m) {
    if (m.cursorRow >= m.config.rows) {
        scrollWholeScreen(m);
        m.cursorRow = m.config.rows;
    } else {
        ++m.cursorRow;
    }
}

}  // namespace

SimMachine& machine() {
    return theMachine;
}

void resetMachine(const SimConfig& config) {
    resetFileServices();
    theMachine = SimMachine{};
    SimMachine& m = theMachine;
    m.config = config;
    m.rtcBytes = config.rtcBytes;
    m.dosDate = config.dosDate;
    m.cells.assign(static_cast<std::size_t>(config.columns * config.rows), Cell{});
    for (std::size_t row = 0; row < config.screenLines.size() && row < std::size_t(config.rows);
         ++row) {
        const std::string& line = config.screenLines[row];
        for (std::size_t column = 0; column < line.size() && column < std::size_t(config.columns);
             ++column) {
            m.cells[row * std::size_t(config.columns) + column].character =
                static_cast<uint8_t>(line[column]);
        }
    }
    m.cursorRow = config.cursorRow;
    m.cursorColumn = config.cursorColumn;
    for (const SimKey& key : config.typeAhead) {
        m.keyBuffer.push_back(key.event);
    }
    m.pendingKeys.assign(config.keys.begin(), config.keys.end());
    if (config.stdinBytes) {
        m.stdinRemaining = *config.stdinBytes;
    }
    m.prefixArea = config.commandTail + '\r' + config.prefixAreaAfterTail;
    // Cuts or zero-fills the area to 127 bytes; a 10-byte tail has its CR at index 10 and the
    // bytes behind it from index 11.
    m.prefixArea.resize(127, '\0');
}

void countPoll() {
    SimMachine& m = theMachine;
    ++m.polls;
    // With maxPolls at 3, three polls pass and the fourth throws.
    if (m.polls > m.config.maxPolls) {
        throw StillWaiting{};
    }
}

Cell& cellAt(int row, int column) {
    SimMachine& m = theMachine;
    // Row 2, column 3 on 80 columns is index 82. Nothing is checked here, so callers must keep
    // both within the screen.
    return m.cells[std::size_t((row - 1) * m.config.columns + (column - 1))];
}

void consoleOutputByte(uint8_t byte) {
    SimMachine& m = theMachine;
    if (byte == '\r') {
        m.cursorColumn = 1;
        return;
    }
    if (byte == '\n') {
        nextRow(m);
        return;
    }
    if (m.cursorRow < 1 || m.cursorRow > m.config.rows || m.cursorColumn < 1) {
        return;
    }
    if (m.cursorColumn > m.config.columns) {
        m.cursorColumn = 1;
        nextRow(m);
    }
    Cell& cell = cellAt(m.cursorRow, m.cursorColumn);
    cell.character = byte;
    ++m.cursorColumn;
    // Wraps at once rather than at the next byte, so a byte in the last column of the bottom row
    // already scrolls the screen.
    if (m.cursorColumn > m.config.columns) {
        m.cursorColumn = 1;
        nextRow(m);
    }
}

void pressCtrlBreak() {
    SimMachine& m = theMachine;
    if (!m.hookInstalled) {
        return;
    }
    // During a pause Ctrl+Break only ends the pause.
    if (m.pauseOn) {
        m.pauseOn = false;
    } else {
        m.breakRequested = true;
    }
}

void pressCtrlNumLock() {
    SimMachine& m = theMachine;
    if (m.hookInstalled) {
        m.pauseOn = true;
    }
}

bool arriveNextKey() {
    SimMachine& m = theMachine;
    if (m.pendingKeys.empty()) {
        return false;
    }
    const SimKey key = m.pendingKeys.front();
    m.pendingKeys.pop_front();
    switch (key.kind) {
        case SimKey::Kind::ctrlBreak:
            pressCtrlBreak();
            break;
        case SimKey::Kind::ctrlNumLock:
            pressCtrlNumLock();
            break;
        case SimKey::Kind::normal:
            // Insert never ends a pause; every other key ends it and is consumed by the hook.
            if (m.pauseOn && key.event.scanCode != 0x52) {
                m.pauseOn = false;
            } else {
                m.keyBuffer.push_back(key.event);
            }
            break;
    }
    // True means a key was taken, not that the buffer grew: a hook key, or one that ended a pause,
    // leaves it as it was, so waitAnyKey goes on looping.
    return true;
}

}  // namespace sim
