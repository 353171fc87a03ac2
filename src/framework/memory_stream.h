#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A growable block of bytes with a read/write position.
class TMemoryStream {
public:
    int64_t Size() const { return static_cast<int64_t>(data_.size()); }
    int64_t Position() const { return position_; }
    void SetPosition(int64_t position);
    void SetSize(int64_t size);
    void Clear();
    // Makes room for capacity bytes in one allocation, so that writing up to that size
    // copies nothing (a download that knows its size avoids the growth's copies).
    void Reserve(int64_t capacity);
    // How many bytes the stream holds room for without growing.
    int64_t Capacity() const { return static_cast<int64_t>(data_.capacity()); }

    // Copies up to count bytes from the position on; returns how many were copied.
    size_t Read(void* buffer, size_t count);
    // Writes at the position, growing the stream as needed.
    void Write(const void* buffer, size_t count);

    const uint8_t* Memory() const { return data_.data(); }
    std::string ToString() const { return std::string(data_.begin(), data_.end()); }

    // Replaces the whole content by the file's bytes; position 0. EFOpenError on failure.
    void LoadFromFile(const std::string& path);
    // Writes the whole content to the file, replacing it. EFCreateError on failure.
    void SaveToFile(const std::string& path) const;

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};
