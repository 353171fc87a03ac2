#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An ordered list of byte-string lines.
class TStringList {
public:
    int Count() const;
    const std::string& operator[](int index) const {
        return Split().at(static_cast<size_t>(index));
    }
    void Add(std::string line);
    void Clear();
    const std::vector<std::string>& Lines() const { return Split(); }

    // Replaces the content by the text split into lines: a line ends at CR LF, a lone CR or
    // a lone LF; text after the last break forms a last line; a break at the very end adds
    // no empty line.
    void SetText(std::string_view text);
    // Replaces the content by a text whose every line, the last one included, ends with CR
    // LF and which holds no other CR or LF byte (empty: no line), shared rather than
    // copied: Count and Text need no lines, and the lines are made only when one is asked
    // for (operator[], Lines, Add).
    void ShareText(std::shared_ptr<const std::string> crLfLines);
    // Every line followed by CR LF, the last one included.
    std::string Text() const;

    // Writes Text() to the file, creating or replacing it. EFCreateError on failure.
    void SaveToFile(const std::string& path) const;

private:
    // The lines, made from the shared text first when there is one.
    const std::vector<std::string>& Split() const;

    // Either the shared text (the lines not made yet) or the lines.
    mutable std::shared_ptr<const std::string> shared_;
    mutable std::vector<std::string> lines_;
};
