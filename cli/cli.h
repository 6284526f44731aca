// kolvena-cli's command table: each command lives in its own file and adds itself here.
#pragma once

#include <string>
#include <vector>

namespace kv::cli {

struct Command {
    const char* name;
    const char* usage;    // one line: the arguments after the command name
    const char* summary;  // one line: what it does
    int (*run)(const std::vector<std::string>& args);  // exit code
    const char* help = nullptr;  // what COMMAND --help prints after the usage: every option, its default
    // Help made when asked (from tables that other files fill at start-up); printed after help.
    std::string (*more_help)() = nullptr;
};

// Adds a command; returns true so that a file can register from a static initialiser.
bool add(const Command& c);

// Thrown by commands for bad options; main prints it with the command's usage, exit code 1.
struct UsageError {
    std::string message;
};

}  // namespace kv::cli
