#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A private-profile (INI) file, bound to its full path. Every call reads the file anew and
// every write replaces it atomically, so nothing is held open or cached between calls; only
// while a TIniRunSnapshot of the path lives do reads take the bytes it holds (see there).
//
// Syntax as read:
// - Lines end at LF; a CR before the LF belongs to the line ending. A UTF-8 byte order mark
//   at the start of the file is skipped.
// - A section header is "[" name "]" (leading blanks allowed; text after the last "]" is
//   ignored). Lines before the first header belong to no section and are never looked at.
// - A key line is name "=" value. Blanks (space, tab) around the name and around the value
//   are ignored. A value enclosed in one pair of matching quotes ('"' or '\'') loses that
//   pair, so leading or trailing blanks can be kept by quoting them.
// - Lines whose first non-blank character is ";" or "#" are comments. Lines without "=",
//   and blank lines, are no keys. All of them are kept as they are by writes.
// - Section and key names compare case-insensitively (ASCII letters only; other bytes,
//   e.g. Shift-JIS or UTF-8, compare exactly). The first section of a name and the first
//   key of a name in it count; later duplicates are kept but not used.
// - A text value is cut to its first 1023 bytes (the default too).
//
// Syntax as written:
// - An existing key keeps its line and its spelling: "Name=value" replaces the line's text,
//   its line ending stays. A missing key is added after the last key of its section, a
//   missing section at the end of the file; everything else keeps its bytes.
// - New lines take the file's own line ending (that of its first line); a new file gets
//   CR LF, the line ending of all of the program's other files (templates, ip.html), which
//   also lets the file travel to and from Windows unchanged. Both endings are read alike.
// - Values with leading or trailing blanks, or that start and end with the same quote, are
//   written inside double quotes so that they read back unchanged.
// - A value holding CR, LF or NUL cannot be one line of the file: the write is refused with
//   the write error, and the file stays as it was.
class TIniFile {
public:
    explicit TIniFile(std::string path);

    // The key's value; the default when the file, the section or the key is missing or the
    // file cannot be read. An empty value gives the empty text.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // The key's value cut like ReadString, or nothing when the key is missing.
    std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;
    // The value by the number rule, after "0x"/"0X" in front of a longer text has become
    // "$"; the default when the key is missing or its text is not a number.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // Sets the key's value, creating the key, the section and the file as needed. Raises
    // Exception "<path> に書き込めません" when the file cannot be written.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);

    // Removes the key's line, and any later line of the same key in its section. Nothing is
    // written when the key is missing. Raises like WriteString.
    void DeleteKey(std::string_view section, std::string_view key);

    // The longest value a read returns, in bytes.
    static constexpr size_t MaxValueLength = 1023;

    // How many times this process has read an INI file from disk, by reads and writes alike
    // (tests count a run's reads with it).
    static uint64_t FileLoads();

private:
    [[noreturn]] void RaiseWriteError() const;
    // Replaces the file by `bytes` atomically, and a snapshot of it (TIniRunSnapshot) too.
    void Replace(const std::string& bytes);
    // The file's bytes for a read: the snapshot's while one of this path lives, else the
    // file's own; nothing when the file is missing or cannot be read.
    std::optional<std::string> BytesToRead() const;

    std::string path_;
};

// The settings file of one run, read once: an unattended run, or one look of the watch, asks
// for a dozen keys through several readers, and a user who edits the file while a run is in
// its middle must not give it half old and half new settings. While the object lives, every
// TIniFile read of `path` takes the bytes that the first such read found (a missing or
// unreadable file stays so), and every TIniFile write of it, which still reads the file anew
// and replaces it atomically, makes the bytes written the snapshot's. Reads of other paths,
// and all reads once the object is gone, read their file anew. One snapshot at a time per
// process: one made while another lives does nothing. Safe from any thread.
class TIniRunSnapshot {
public:
    explicit TIniRunSnapshot(const std::string& path);
    ~TIniRunSnapshot();
    TIniRunSnapshot(const TIniRunSnapshot&) = delete;
    TIniRunSnapshot& operator=(const TIniRunSnapshot&) = delete;

private:
    bool owner_ = false;
};
