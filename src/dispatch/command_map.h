// From a command's name to the function that carries it out. One table serves every client of the process.
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dispatch/answer.h"
#include "dispatch/command.h"
#include "dispatch/command_classes.h"

class CTwainClient;
class TwainTask;

// What a handler works with. It stays on one thread, on which the client's error was cleared for it; handlers of the
// same client may run on others meanwhile.
struct CommandCall {
    TwainTask& task;
    CTwainClient& client;
    CommandStruct& command;
};

using CommandHandler = std::function<Answer(CommandCall&)>;

struct CommandRow {
    // The name is a literal, and the class follows from it.
    CommandRow(std::string_view name, CommandHandler handler);

    std::string_view name;
    CommandClass commandClass;
    CommandHandler handler;
};

// The rows of one family of commands, which live as long as the process.
using CommandFamily = std::span<const CommandRow>;

class TwainTaskCommandMap {
public:
    // The task's own commands are always there. A name that two rows have throws std::logic_error.
    explicit TwainTaskCommandMap(const std::vector<CommandFamily>& families);

    // Names are case-sensitive. Null for an unknown one.
    const CommandRow* Find(std::string_view name) const;

private:
    void Add(CommandFamily family);

    std::unordered_map<std::string_view, const CommandRow*> m_rows;
};
