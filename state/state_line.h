#pragma once
#include "state/buffered_file.h"
#include "state/state_file.h"

// The file's one line: each value as its integer text and one blank, a "," after each of the
// first five, CR LF after the sixth.
void putStateLine(BufferedFile& file, const StateRecord& record);

// The six values of a record, read item by item in record order. Nothing after the sixth item
// is read.
StateRecord readStateItems(BufferedFile& file);
