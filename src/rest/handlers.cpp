#include "rest/handlers.h"

#include <algorithm>

const RestRow* FindRestRow(RouteId route) {
    static const RestFamily kFamilies[] = {
        ServerRoutes(),  TokenRoutes(),    ScannerRoutes(),  JobRoutes(),     JobPageRoutes(),
        WebviewRoutes(), DocumentRoutes(), MergeJobRoutes(), ProcessRoutes(),
    };
    for (const RestFamily family : kFamilies) {
        const auto row = std::ranges::find(family, route, &RestRow::route);
        if (row != family.end()) return &*row;
    }
    return nullptr;
}

const SocketMessageRow* FindSocketMessageRow(std::string_view method) {
    static const std::array kRows = {SourceReadyMessage()};
    const auto row = std::ranges::find(kRows, method, &SocketMessageRow::method);
    return row != kRows.end() ? &*row : nullptr;
}
