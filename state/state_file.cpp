#include "state/state_file.h"

#include "state/buffered_file.h"
#include "state/state_line.h"

void saveState(const StateRecord& record) {
    BufferedFile& file = openBufferedFileForWriting(StatePath);
    putStateLine(file, record);
    // Until this close the file keeps its old line; the close writes the new one over it and
    // then cuts the file behind it.
    closeAllFiles();
}

void openStateForReading() {
    openBufferedFileForReading(StatePath);
}

bool loadOpenedState(StateRecord& record) {
    BufferedFile* file = openBufferedFile();
    if (file == nullptr) {
        return false;
    }
    // An empty file stays open: the caller's closeAllFiles closes it.
    if (bufferedFileLength(*file) < 1) {
        return false;
    }
    // The caller closes the file with closeAllFiles, as its own step.
    record = readStateItems(*file);
    return true;
}
