// Checks the certificate and key with which the host serves HTTPS. The listener itself is the host's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct ssl_ctx_st;

// The expiry date ("2030-12-31") of the certificate for the host name; empty when there is no certificate with a
// matching key, and the log says why. An empty host is the default local host name.
std::string PrepareServerCertificate(std::string_view host);

// Loads a certificate chain and its plain or protected key into the context. Gives what went wrong, if anything did.
std::optional<std::string> LoadCertAndKey(ssl_ctx_st& context, const std::string& certPath, const std::string& keyPath);

// The day, in UTC, on which the first certificate of a PEM file expires.
std::optional<std::string> GetCertExpiryDate(const std::string& certPath);
