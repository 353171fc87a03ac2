#pragma once

#include <optional>
#include <string>
#include <string_view>

// A certificate's SHA-256 fingerprint as the user writes it and as Orvane shows it. The
// canonical form, which the settings keep and T_FTP::CertificateSha256 holds, is 64 lower-case
// hex digits with nothing between them.

// Reads a fingerprint the user typed or pasted: 64 hex digits in either case, with any
// colons, spaces, tabs, line breaks or hyphens between them, optionally after the label that
// `openssl x509 -fingerprint -sha256` prints ("sha256 Fingerprint=", any case). Gives the
// canonical form; an empty string for a text that is empty or blank (no fingerprint set);
// nullopt for anything else (another character, or not exactly 64 digits).
std::optional<std::string> NormalizeCertificateSha256(std::string_view text);

// The canonical form for display: upper-case pairs joined by colons ("AB:CD:...:EF", 95
// characters). A text that is not in canonical form is returned unchanged.
std::string DisplayCertificateSha256(std::string_view sha256);
