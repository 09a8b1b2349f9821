#include "dispatch/command_map.h"

#include <stdexcept>
#include <string>

#include "dispatch/twain_task.h"

CommandRow::CommandRow(std::string_view name, CommandHandler handler)
    : name(name), commandClass(ClassifyCommand(name)), handler(std::move(handler)) {}

TwainTaskCommandMap::TwainTaskCommandMap(const std::vector<CommandFamily>& families) {
    Add(TwainTask::OwnCommands());
    for (const CommandFamily family : families) {
        Add(family);
    }
}

void TwainTaskCommandMap::Add(CommandFamily family) {
    for (const CommandRow& row : family) {
        if (!m_rows.emplace(row.name, &row).second) throw std::logic_error("two commands " + std::string(row.name));
    }
}

const CommandRow* TwainTaskCommandMap::Find(std::string_view name) const {
    const auto entry = m_rows.find(name);
    return entry == m_rows.end() ? nullptr : entry->second;
}
