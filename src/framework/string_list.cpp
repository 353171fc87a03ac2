/*
 * Holds lines either as a vector or as a shared CR LF text that is split into the vector lazily,
 * on the first indexed access, Lines or Add. Clear resets both forms, so each setter starts from
 * exactly one of them. Text and Count read the shared text directly while it is held.
 */
#include "framework/string_list.h"

#include "framework/file_io.h"

#include <algorithm>

namespace {

void SplitInto(std::string_view text, std::vector<std::string>& lines) {
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // CR LF counts as one break, so "a\r\nb" gives "a" and "b" with no empty line between
            // them.
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // Text ending in a break leaves start at the end, so no empty last line is added.
    if (start < text.size())
        lines.emplace_back(text.substr(start));
}

} // namespace

int TStringList::Count() const {
    if (shared_) // one LF ends each line
        return static_cast<int>(std::count(shared_->begin(), shared_->end(), '\n'));
    return static_cast<int>(lines_.size());
}

void TStringList::Add(std::string line) {
    Split();
    lines_.push_back(std::move(line));
}

void TStringList::Clear() {
    shared_.reset();
    lines_.clear();
}

void TStringList::SetText(std::string_view text) {
    Clear();
    SplitInto(text, lines_);
}

void TStringList::ShareText(std::shared_ptr<const std::string> crLfLines) {
    Clear();
    shared_ = std::move(crLfLines);
}

const std::vector<std::string>& TStringList::Split() const {
    if (shared_) {
        SplitInto(*shared_, lines_);
        shared_.reset();
    }
    return lines_;
}

std::string TStringList::Text() const {
    if (shared_)
        return *shared_;
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TStringList::SaveToFile(const std::string& path) const {
    WriteFileAtomically(path, Text());
}
