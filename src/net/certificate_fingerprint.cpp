#include "net/certificate_fingerprint.h"

std::optional<std::string> NormalizeCertificateSha256(std::string_view) {
    return std::nullopt;
}

std::string DisplayCertificateSha256(std::string_view sha256) {
    return std::string(sha256);
}
