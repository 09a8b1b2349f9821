/*
 * Compares the operations that the OpenAPI file describes with those in the route table. Both
 * sides become strings of one form, with the names of path parameters blanked, so that only method
 * and path shape count.
 */
#include <gmock/gmock.h>

#include <regex>
#include <set>

#include "foundation/string_utils.h"
#include "rest/handlers.h"
#include "support/temp_folder.h"

namespace {

// "GET /api/auth/tokens/{}"
std::string Operation(std::string_view method, std::string_view path) {
    return ToUpperCopy(method) + ' ' + std::regex_replace(std::string(path), std::regex(R"(\{\w+\})"), "{}");
}

std::set<std::string> DescribedOperations() {
    // The file is read line by line, not as YAML: the indent alone tells a path from a method, and
    // a method belongs to the last path seen.
    const std::regex pathLine(R"(  (/\S+):)");
    const std::regex methodLine(R"(    (get|post|put|delete|patch):.*)");
    std::set<std::string> operations;
    std::string path;
    for (const std::string& line : SplitString(ReadTestFile(OPENAPI_FILE), '\n')) {
        std::smatch match;
        if (std::regex_match(line, match, pathLine)) path = match[1];
        if (std::regex_match(line, match, methodLine)) operations.insert(Operation(match.str(1), path));
    }
    return operations;
}

TEST(ApiDescription, HasExactlyTheRoutesThatAreServed) {
    std::set<std::string> served;
    for (const RestPath& path : RestRouteTable()) {
        for (const auto& [method, route] : path.routes) {
            // A route without a row does not count as served, except GetServerVersion.
            if (route == RouteId::GetServerVersion || FindRestRow(route)) {
                served.insert(Operation(GetHttpMethodName(method), path.pattern));
            }
        }
    }
    EXPECT_THAT(DescribedOperations(), testing::ContainerEq(served));
}

}  // namespace
