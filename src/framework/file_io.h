#pragma once

#include <string>
#include <string_view>

// Whole-file reads and crash-safe whole-file writes of byte strings.

// The file's bytes. EFOpenError (with the path) when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

// Writes the bytes to a temporary file in the target's folder, flushes it to disk and
// renames it over the target, so the target holds either its old or its new content,
// never a part. A symbolic link is followed and its target replaced; an existing file
// keeps its permission bits. Returns false, leaving the target untouched, on failure.
bool TryWriteFileAtomically(const std::string& path, std::string_view bytes);

// As TryWriteFileAtomically, raising EFCreateError (with the path) on failure.
void WriteFileAtomically(const std::string& path, std::string_view bytes);
