#include "settings/ini_file.h"

#include "framework/ascii.h"
#include "framework/exception.h"
#include "framework/file_io.h"
#include "framework/number_rule.h"
#include "framework/translated_text.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view NewFileLineEnding = "\r\n";

enum class LineKind { Other, Section, Key };

// One line of the file, as offsets into its bytes and views of its parts.
struct ParsedLine {
    size_t begin = 0;   // first byte of the line (the byte order mark included)
    size_t textEnd = 0; // first byte of the line ending
    size_t end = 0;     // first byte after the line ending
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key name, without blanks
    std::string_view value; // key lines: the value without surrounding blanks
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

void Classify(ParsedLine& line, std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    if (text.empty() || text.front() == ';' || text.front() == '#')
        return;
    if (text.front() == '[') {
        const size_t close = text.rfind(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = TrimBlanks(text.substr(1, close - 1));
        }
        return;
    }
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return;
    const std::string_view name = TrimBlanks(text.substr(0, equals));
    if (name.empty())
        return;
    line.kind = LineKind::Key;
    line.name = name;
    line.value = TrimBlanks(text.substr(equals + 1));
}

std::vector<ParsedLine> Parse(std::string_view bytes) {
    std::vector<ParsedLine> lines;
    size_t position = 0;
    while (position < bytes.size()) {
        ParsedLine line;
        line.begin = position;
        const size_t newline = bytes.find('\n', position);
        line.end = newline == std::string_view::npos ? bytes.size() : newline + 1;
        line.textEnd = newline == std::string_view::npos ? bytes.size() : newline;
        if (line.textEnd > position && bytes[line.textEnd - 1] == '\r' &&
            newline != std::string_view::npos)
            --line.textEnd;
        size_t textBegin = position;
        if (position == 0 && bytes.starts_with(ByteOrderMark))
            textBegin = std::min(ByteOrderMark.size(), line.textEnd);
        Classify(line, bytes.substr(textBegin, line.textEnd - textBegin));
        lines.push_back(line);
        position = line.end;
    }
    return lines;
}

// Where a key sits: the index of its section's header and of its own line, when present.
struct KeyLocation {
    std::optional<size_t> section;
    std::optional<size_t> key;
    size_t lastKeyOfSection = 0; // the header itself when the section has no key yet
};

KeyLocation Locate(const std::vector<ParsedLine>& lines, std::string_view section,
                   std::string_view key) {
    KeyLocation location;
    size_t i = 0;
    while (i < lines.size() &&
           !(lines[i].kind == LineKind::Section && AsciiEqualIgnoringCase(lines[i].name, section)))
        ++i;
    if (i == lines.size())
        return location;
    location.section = i;
    location.lastKeyOfSection = i;
    for (++i; i < lines.size() && lines[i].kind != LineKind::Section; ++i) {
        if (lines[i].kind != LineKind::Key)
            continue;
        location.lastKeyOfSection = i;
        if (!location.key && AsciiEqualIgnoringCase(lines[i].name, key))
            location.key = i;
    }
    return location;
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\''))
        return value.substr(1, value.size() - 2);
    return value;
}

// The value as it must stand after "=" to read back unchanged.
std::string Encode(std::string_view value) {
    const bool blankAtAnEnd = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool looksQuoted = Unquote(value).size() != value.size();
    if (!blankAtAnEnd && !looksQuoted)
        return std::string(value);
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '"';
    quoted += value;
    quoted += '"';
    return quoted;
}

std::string_view LineEndingOf(std::string_view bytes) {
    const size_t newline = bytes.find('\n');
    if (newline == std::string_view::npos)
        return NewFileLineEnding;
    return (newline > 0 && bytes[newline - 1] == '\r') ? "\r\n" : "\n";
}

// The line ending to add after the file's last line, which has none: a lone CR there is
// part of the last value, so a LF alone would turn it into that line's ending.
std::string_view EndingAfter(std::string_view bytes, std::string_view newline) {
    return !bytes.empty() && bytes.back() == '\r' ? std::string_view("\r\n") : newline;
}

std::string CutToMaximum(std::string_view value) {
    return std::string(value.substr(0, TIniFile::MaxValueLength));
}

std::atomic<uint64_t> fileLoads{0};

std::string ReadIniBytes(const std::string& path) {
    ++fileLoads;
    return ReadWholeFile(path);
}

std::optional<std::string> ReadIniBytesIfReadable(const std::string& path) {
    try {
        return ReadIniBytes(path);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

// The one live TIniRunSnapshot's path and bytes. Paths compare in their lexically normal
// form, so that "dir//Orvane.INI" and "dir/Orvane.INI" share the snapshot.
struct TSnapshotState {
    std::mutex Mutex;
    std::optional<std::string> Path; // set while a snapshot lives
    bool Loaded = false;
    std::optional<std::string> Bytes; // nothing: the file was missing or unreadable
};

TSnapshotState& Snapshot() {
    static TSnapshotState state;
    return state;
}

std::string NormalPath(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

} // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

uint64_t TIniFile::FileLoads() {
    return fileLoads;
}

std::optional<std::string> TIniFile::BytesToRead() const {
    TSnapshotState& snapshot = Snapshot();
    const std::lock_guard lock(snapshot.Mutex);
    if (!snapshot.Path || *snapshot.Path != NormalPath(path_))
        return ReadIniBytesIfReadable(path_);
    if (!snapshot.Loaded) {
        snapshot.Bytes = ReadIniBytesIfReadable(path_);
        snapshot.Loaded = true;
    }
    return snapshot.Bytes;
}

TIniRunSnapshot::TIniRunSnapshot(const std::string& path) {
    TSnapshotState& snapshot = Snapshot();
    const std::lock_guard lock(snapshot.Mutex);
    if (snapshot.Path)
        return;
    owner_ = true;
    snapshot.Path = NormalPath(path);
    snapshot.Loaded = false;
    snapshot.Bytes.reset();
}

TIniRunSnapshot::~TIniRunSnapshot() {
    if (!owner_)
        return;
    TSnapshotState& snapshot = Snapshot();
    const std::lock_guard lock(snapshot.Mutex);
    snapshot.Path.reset();
    snapshot.Loaded = false;
    snapshot.Bytes.reset();
}

std::optional<std::string> TIniFile::ReadValue(std::string_view section,
                                               std::string_view key) const {
    const std::optional<std::string> bytes = BytesToRead();
    if (!bytes)
        return std::nullopt;
    const std::vector<ParsedLine> lines = Parse(*bytes);
    const KeyLocation location = Locate(lines, section, key);
    if (!location.key)
        return std::nullopt;
    return CutToMaximum(Unquote(lines[*location.key].value));
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    if (std::optional<std::string> value = ReadValue(section, key))
        return std::move(*value);
    return CutToMaximum(defaultValue);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
    std::string text = ReadString(section, key, "");
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    return TryStrToInt(text).value_or(defaultValue);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return ReadValue(section, key).has_value();
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        RaiseWriteError();

    std::string bytes;
    if (PathExists(path_)) {
        try {
            bytes = ReadIniBytes(path_);
        } catch (const Exception&) {
            RaiseWriteError(); // never replace a file whose content we could not see
        }
    }
    const std::string_view newline = LineEndingOf(bytes);
    const std::vector<ParsedLine> lines = Parse(bytes);
    const KeyLocation location = Locate(lines, section, key);
    const std::string encoded = Encode(value);

    if (location.key) {
        const ParsedLine& line = lines[*location.key];
        const size_t nameEnd =
            static_cast<size_t>(line.name.data() + line.name.size() - bytes.data());
        bytes.replace(nameEnd, line.textEnd - nameEnd, 1, '=');
        bytes.insert(nameEnd + 1, encoded);
    } else if (location.section) {
        const ParsedLine& after = lines[location.lastKeyOfSection];
        const std::string keyLine = std::string(key) + "=" + encoded;
        if (after.textEnd == after.end) // the file's last line, without a line ending
            bytes.insert(after.end, std::string(EndingAfter(bytes, newline)) + keyLine);
        else
            bytes.insert(after.end, keyLine + std::string(newline));
    } else {
        if (!bytes.empty() && bytes.back() != '\n')
            bytes += EndingAfter(bytes, newline);
        bytes += '[';
        bytes += section;
        bytes += ']';
        bytes += newline;
        bytes += std::string(key) + "=" + encoded + std::string(newline);
    }

    Replace(bytes);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    if (!PathExists(path_))
        return;
    std::string bytes;
    try {
        bytes = ReadIniBytes(path_);
    } catch (const Exception&) {
        RaiseWriteError();
    }
    const std::vector<ParsedLine> lines = Parse(bytes);
    const KeyLocation location = Locate(lines, section, key);
    if (!location.key)
        return;
    // Later duplicates of the key go too: a removed value (a clear-text password) must not
    // survive in a second line of the same name. Erased from the back, so that the offsets
    // of the lines before stay valid.
    for (size_t i = location.lastKeyOfSection + 1; i-- > *location.key;) {
        const ParsedLine& line = lines[i];
        if (line.kind == LineKind::Key && AsciiEqualIgnoringCase(line.name, key))
            bytes.erase(line.begin, line.end - line.begin);
    }
    Replace(bytes);
}

void TIniFile::Replace(const std::string& bytes) {
    if (!TryWriteFileAtomically(path_, bytes))
        RaiseWriteError();
    TSnapshotState& snapshot = Snapshot();
    const std::lock_guard lock(snapshot.Mutex);
    if (snapshot.Path && *snapshot.Path == NormalPath(path_)) {
        snapshot.Bytes = bytes;
        snapshot.Loaded = true;
    }
}

void TIniFile::RaiseWriteError() const {
    throw Exception(FormatMessage(TrText("TIniFile", "%s に書き込めません"), path_));
}
