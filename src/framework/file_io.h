#pragma once

#include <functional>
#include <string>
#include <string_view>

// Whole-file reads and crash-safe whole-file writes of byte strings.

// The file's bytes. EFOpenError (with the path) when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

// Resizes the caller's buffer to the given size, keeping its first bytes, and returns where
// its bytes begin.
using TReadBuffer = std::function<char*(size_t size)>;

// Reads the whole file straight into the caller's buffer: sized once from the file's size
// (plus one byte, to see the end), grown only when the file grew meanwhile, and cut to the
// bytes read at the end. EFOpenError (with the path) when it cannot be opened or read.
void ReadWholeFileInto(const std::string& path, const TReadBuffer& buffer);

// Writes the bytes to a temporary file in the target's folder, flushes it to disk and
// renames it over the target, so the target holds either its old or its new content,
// never a part. A symbolic link is followed and its target replaced; an existing file
// keeps its permission bits. Returns false, leaving the target untouched, on failure.
bool TryWriteFileAtomically(const std::string& path, std::string_view bytes);

// As TryWriteFileAtomically, raising EFCreateError (with the path) on failure.
void WriteFileAtomically(const std::string& path, std::string_view bytes);
