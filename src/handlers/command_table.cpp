#include "handlers/command_table.h"

#include "foundation/immortal.h"

namespace {

TwainTaskCommandMap BuildCommandTable() {
    const std::vector<CommandFamily> families = {};
    return TwainTaskCommandMap(families);
}

}  // namespace

const TwainTaskCommandMap& GetCommandTable() {
    static Immortal<TwainTaskCommandMap> table(BuildCommandTable());
    return *table;
}
