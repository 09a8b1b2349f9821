// The administrator's login, and the access tokens of others. A token's id is its "uid".
#include "foundation/error_text.h"
#include "rest/access.h"
#include "rest/handlers.h"
#include "rest/restful_task.h"
#include "service/access_token.h"
#include "service/token_policy.h"
#include "service/token_store.h"

namespace {

constexpr int32_t kLoginSeconds = 24 * 60 * 60;

Json::Value DescribeNewToken(const STokenClaims& claims) {
    Json::Value token;
    token["accessToken"] = CreateAccessToken(claims);
    token["expiresIn"] = Json::Int64{claims.GetExpiresIn()};
    return token;
}

class AnswerWhenReleased {
public:
    explicit AnswerWhenReleased(RestRequestPtr request) : m_request(std::move(request)) {}
    AnswerWhenReleased(const AnswerWhenReleased&) = delete;
    AnswerWhenReleased& operator=(const AnswerWhenReleased&) = delete;
    ~AnswerWhenReleased() { m_request->Answer(EmptyReply()); }

private:
    const RestRequestPtr m_request;
};

bool IsAdministrator(const STokenClaims& claims) {
    return claims.IsSysadmin() || claims.IsAdmin();
}

// For a host that has an unlock screen of its own.
void GiveHostThePasswordHash(const HostFunctions& host) {
    const STokenPolicy policy = GetTokenPolicy();
    if (!policy.requireUnlock || policy.IsLocked() || !host.moduleCall) return;
    host.moduleCall(nullptr, nullptr, "setUnlockPwdHash", policy.hash.c_str(), policy.hash.size());
}

RestReply ServerLogin(RestCall& call) {
    const Json::Value body = call.request.BodyJson();
    if (!body["password"].isString()) return InvalidParameterReply();
    const STokenClaims claims = CreateSysadminToken(kLoginSeconds, body["password"].asString());
    if (!claims.ValidateBaseClaims()) return ErrorReply(HttpStatus::Unauthorized, ErrorCode::InvalidParameter);

    call.request.Answer(JsonReply(DescribeNewToken(claims), HttpStatus::Created));
    GiveHostThePasswordHash(call.request.Connection().functions);
    return NoReply();
}

RestReply CreateToken(RestCall& call) {
    if (!call.task.ValidateAccessToken().required) return DisallowedReply();
    const SUserTokenResult created = CreateUserToken(call.task.GetClaims(), call.request.BodyJson());
    if (!created.claims.ValidateBaseClaims()) return created.denied ? DisallowedReply() : InvalidParameterReply();

    Json::Value token = DescribeNewToken(created.claims);
    token["info"] = created.claims.ToString();
    return JsonReply(token, HttpStatus::Created);
}

// Tokens are not enumerated.
RestReply ListTokens(RestCall& call) {
    return IsAdministrator(call.task.GetClaims()) ? JsonReply(Json::arrayValue) : DisallowedReply();
}

RestReply GetToken(RestCall& call) {
    const std::string& id = call.request.pathSegments.back();
    const STokenClaims caller = call.task.GetClaims();
    if (id == caller.GetUid()) return JsonReply(caller.ToJson());
    if (!IsAdministrator(caller)) return DisallowedReply();

    const STokenClaims claims = LoadClaimsByJti(id);
    return claims.ValidateBaseClaims() ? JsonReply(claims.ToJson()) : InvalidParameterReply();
}

RestReply DeleteToken(RestCall& call) {
    const std::string& id = call.request.pathSegments.back();
    const STokenClaims caller = call.task.GetClaims();
    if (id != caller.GetUid() && !IsAdministrator(caller)) return DisallowedReply();
    if (!DeleteTokenFile(id)) {
        const ErrorCode code = LastSystemErrorCode();
        return ErrorReply(HttpStatus::BadRequest, code, CErrorText().GetText(code));
    }

    // What the token opened is ended, and the revocation is answered once all of it has closed, so that whoever
    // revoked it finds the scanner free.
    const auto answer = std::make_shared<AnswerWhenReleased>(call.keptRequest);
    TwainTask::EndWorkOfRevokedToken(id, answer);
    return NoReply();
}

}  // namespace

RestFamily TokenRoutes() {
    static constexpr RestRow kRows[] = {
        {RouteId::ServerLogin, ServerLogin}, {RouteId::CreateToken, CreateToken}, {RouteId::ListTokens, ListTokens},
        {RouteId::GetToken, GetToken},       {RouteId::DeleteToken, DeleteToken},
    };
    return kRows;
}
