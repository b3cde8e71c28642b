#pragma once
// The key tokens of --keys and --type-ahead, each with the character and scan code of a
// standard PC keyboard.
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"

namespace sim {

// One token: ESC, ENTER, F1, UP, CTRL-C, COMMA, ... or one printable character.
std::optional<SimKey> keyFromToken(const std::string& token);

// A comma-separated list of tokens; the error names the first bad token.
struct KeyListResult {
    std::vector<SimKey> keys;
    std::string error;
};
KeyListResult parseKeyList(const std::string& text);

}  // namespace sim
