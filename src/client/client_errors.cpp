/*
 * Records the client's last error in m_errors and reads it back for callers. The code, its
 * sub-code and a free detail text are set separately, and each getter looks the record up anew,
 * taking a missing one as success with no text. The error text is derived from the code, so it is
 * independent of the detail.
 */
#include "client/twain_client.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"

namespace {

std::string WithoutLineEnds(std::string_view text) {
    // The order suits Windows line ends: "text\r\n" first loses "\n", then "\r". Line ends inside
    // the text stay.
    return std::string(TrimCharBothEnds(TrimCharBothEnds(text, '\n'), '\r'));
}

}  // namespace

void CTwainClient::SetErrorCode(ErrorCode code, int32_t subCode) {
    // Every command comes by here, and asking for the level means looking at the settings file.
    if (VerboseLoggingFlag()) Log(LogLevel::Verbose, "SetErrorCode: %d-%d", ToInt(code), subCode);
    // A success is stored with sub-code 0, whatever the caller passed.
    m_errors.SetCode(TwainCCToErrorCode(ToInt(code)), code == ErrorCode::Success ? 0 : subCode);
}

void CTwainClient::SetErrorString(std::string_view text) {
    m_errors.SetDetail(text);
}

void CTwainClient::ResetError() {
    ClearError();
    SetErrorString({});
}

ErrorCode CTwainClient::GetErrorCode() const {
    const auto error = m_errors.Find();
    return error ? error->code : ErrorCode::Success;
}

int32_t CTwainClient::GetSubErrorCode() const {
    const auto error = m_errors.Find();
    return error ? error->subCode : 0;
}

std::string CTwainClient::GetErrorText() const {
    const auto error = m_errors.Find();
    return error ? GetErrorTextOfCode(error->code) : std::string();
}

std::string CTwainClient::GetErrorDetail() const {
    const auto error = m_errors.Find();
    return error ? error->detail : std::string();
}

std::string CTwainClient::GetCurrentErrorString() const {
    return WithoutLineEnds(GetErrorText());
}

std::string CTwainClient::GetErrorStringOfCode(ErrorCode code) const {
    return WithoutLineEnds(GetErrorTextOfCode(code));
}
