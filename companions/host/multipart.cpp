/*
 * Splits a form body into parts by consuming it from the front: the helpers take text off a view
 * that the caller shares with them and move it on. ParseMultipart finds the first boundary, then
 * reads headers and content in turn until the closing one, and gives nothing at all if a part is
 * malformed. Contents stay views into the body, so it must outlive the parts; names and headers
 * are copied.
 */
#include "host/multipart.h"

#include "host/request.h"

namespace {

constexpr size_t kMaxParts = 1000;
constexpr size_t kMaxPartHeaders = 100;
constexpr std::string_view kLineEnd = "\r\n";

bool Consume(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// Gives what stands before `end` and leaves what follows it.
std::optional<std::string_view> TakeUntil(std::string_view& text, std::string_view end) {
    const size_t position = text.find(end);
    if (position == text.npos) return std::nullopt;
    const std::string_view taken = text.substr(0, position);
    text.remove_prefix(position + end.size());
    return taken;
}

// Takes a parameter's value, quoted or not, and the semicolon after it.
std::string_view TakeParameterValue(std::string_view& text) {
    // The quoted text is taken before the semicolon is looked for, so that "a;b"; c=d gives a;b
    // and leaves c=d for the next round.
    const auto quoted = Consume(text, "\"") ? TakeUntil(text, "\"") : std::nullopt;
    auto rest = TakeUntil(text, ";");
    if (!rest) rest = std::exchange(text, {});
    return quoted ? *quoted : TrimBlanks(*rest);
}

std::optional<HeaderList> TakeHeaders(std::string_view& text) {
    HeaderList headers;
    while (!Consume(text, kLineEnd)) {
        auto line = TakeUntil(text, kLineEnd);
        const auto name = line ? TakeUntil(*line, ":") : std::nullopt;
        // Text that runs out before the empty line fails here too, as no full line is left to
        // take.
        if (!name || headers.size() == kMaxPartHeaders) return std::nullopt;
        headers.emplace_back(*name, TrimBlanks(*line));
    }
    return headers;
}

}  // namespace

std::optional<std::string> HeaderParameter(std::string_view value, std::string_view name) {
    // What stands before the first semicolon is the value itself, such as form-data; without a
    // semicolon there are no parameters.
    if (!TakeUntil(value, ";")) return std::nullopt;
    while (const auto key = TakeUntil(value, "=")) {
        const std::string_view parameter = TakeParameterValue(value);
        if (StringEquals(TrimBlanks(*key), name, Case::Insensitive)) return std::string(parameter);
    }
    return std::nullopt;
}

std::optional<std::vector<SBodyPart>> ParseMultipart(std::string_view body, std::string_view boundary) {
    const std::string opening = "--" + std::string(boundary);
    // The line end belongs to the delimiter and not to the content before it. Only a boundary at
    // the very start of the body may stand without one.
    const std::string delimiter = std::string(kLineEnd) + opening;
    if (boundary.empty() || !(Consume(body, opening) || TakeUntil(body, delimiter))) return std::nullopt;

    std::vector<SBodyPart> parts;
    // Two dashes right after a boundary close the body, and what follows them is ignored. A body
    // that closes at once gives an empty list, not a failure.
    while (!body.starts_with("--")) {
        const auto headers = Consume(body, kLineEnd) ? TakeHeaders(body) : std::nullopt;
        const auto content = headers ? TakeUntil(body, delimiter) : std::nullopt;
        if (!content || parts.size() == kMaxParts) return std::nullopt;

        const std::string_view disposition = FindHeader(*headers, "Content-Disposition");
        parts.push_back({.name = HeaderParameter(disposition, "name").value_or(""),
                         .fileName = HeaderParameter(disposition, "filename"),
                         .contentType = std::string(FindHeader(*headers, "Content-Type")),
                         .content = *content});
    }
    return parts;
}
