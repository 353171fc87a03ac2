#pragma once

#include <string>
#include <string_view>
#include <vector>

// An ordered list of byte-string lines.
class TStringList {
public:
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int index) const { return lines_.at(static_cast<size_t>(index)); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Clear() { lines_.clear(); }
    const std::vector<std::string>& Lines() const { return lines_; }

    // Replaces the content by the text split into lines: a line ends at CR LF, a lone CR or
    // a lone LF; text after the last break forms a last line; a break at the very end adds
    // no empty line.
    void SetText(std::string_view text);
    // Every line followed by CR LF, the last one included.
    std::string Text() const;

    // Writes Text() to the file, creating or replacing it. EFCreateError on failure.
    void SaveToFile(const std::string& path) const;

private:
    std::vector<std::string> lines_;
};
