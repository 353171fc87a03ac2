#pragma once

#include <cstddef>
#include <string_view>

// Compares a file read back from the server, as its chunks arrive, with the page that was
// sent, keeping none of the bytes. The comparison stops at the first byte that differs; the
// bytes are still counted, up to the fetch's limit (one byte past the page), so that a report
// can tell how much the server served. The page must outlive the compare.
class TReadBackCompare {
public:
    explicit TReadBackCompare(std::string_view page) : page_(page) {}

    // The most the fetch is to bring: the page and one byte more, which tells a longer file.
    size_t Limit() const { return page_.size() + 1; }
    // The next chunk of the file, in the order the bytes arrive.
    void Feed(std::string_view chunk);

    // How many bytes arrived.
    size_t Received() const { return received_; }
    // Whether the file is longer than the page.
    bool Longer() const { return received_ > page_.size(); }
    // Whether the file is the page: every byte the same, and nothing more or less.
    bool Matches() const { return !differs_ && received_ == page_.size(); }

private:
    std::string_view page_;
    size_t received_ = 0;
    bool differs_ = false;
};
