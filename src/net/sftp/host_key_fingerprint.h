#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An SSH host key's SHA-256 fingerprint as `ssh-keygen -lf` prints it and as the settings keep
// it: "SHA256:" followed by the 32-byte digest in base64 without its padding (43 characters,
// case-sensitive).

// The fingerprint of a digest in that form; a digest that is not 32 bytes long gives the
// base64 of whatever bytes it has, after the same label.
std::string FormatHostKeySha256(std::string_view digest);

// Reads a fingerprint the user typed or pasted: "SHA256:" (the label in any case) and the 43
// base64 characters, or those characters alone, or a whole line of `ssh-keygen -lf` ("256
// SHA256:... comment (ED25519)"); one "=" of padding may follow, blanks may surround it. Gives
// the canonical form; an empty string for a text that is empty or blank (no pin); nullopt for
// anything else (a character outside base64, another length, an MD5 or hex fingerprint).
std::optional<std::string> NormalizeHostKeySha256(std::string_view text);
