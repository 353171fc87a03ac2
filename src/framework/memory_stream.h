#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A growable block of bytes with a read/write position.
class TMemoryStream {
public:
    TMemoryStream() = default;
    TMemoryStream(TMemoryStream&& other) noexcept;
    TMemoryStream& operator=(TMemoryStream&& other) noexcept;

    int64_t Size() const { return static_cast<int64_t>(size_); }
    int64_t Position() const { return position_; }
    void SetPosition(int64_t position);
    void SetSize(int64_t size);
    void Clear();
    // Makes room for capacity bytes in one allocation, so that writing up to that size
    // copies nothing (a download that knows its size avoids the growth's copies). The room
    // is expected to be written: it counts as resident at once.
    void Reserve(int64_t capacity);
    // How many bytes the stream holds room for without growing.
    int64_t Capacity() const { return static_cast<int64_t>(capacity_); }

    // Makes the stream read the bytes where they are, without copying them: its content until
    // the next Clear, or until a write or a change of size gives it a copy of its own to
    // change. The caller keeps them alive and unchanged meanwhile. Position 0.
    void Borrow(std::string_view bytes);

    // Copies up to count bytes from the position on; returns how many were copied.
    size_t Read(void* buffer, size_t count);
    // Writes at the position, growing the stream as needed.
    void Write(const void* buffer, size_t count);

    const uint8_t* Memory() const { return borrowed_ != nullptr ? borrowed_ : data_.get(); }
    std::string ToString() const {
        return size_ == 0 ? std::string()
                          : std::string(reinterpret_cast<const char*>(Memory()), size_);
    }

    // Replaces the whole content by the file's bytes, read straight into one allocation of
    // the file's size; position 0. EFOpenError on failure.
    void LoadFromFile(const std::string& path);
    // Writes the whole content to the file, replacing it. EFCreateError on failure.
    void SaveToFile(const std::string& path) const;

private:
    // Makes the block exactly capacity bytes long, keeping its content. The block is
    // malloc'd so that growing it is a realloc: glibc moves a large block's pages (mremap)
    // instead of copying them, and the new room stays untouched until it is written (a
    // vector copies every byte and touches every page again on each growth). prefault: the
    // new room is about to be filled (a reserve, a load), so a large one is mapped at once
    // rather than a page fault at a time. Raises std::bad_alloc when the memory is not there.
    void Resize(size_t capacity, bool prefault = false);
    // A borrowed content becomes a copy of the stream's own, before it is changed.
    void OwnContent();

    struct TFree {
        void operator()(uint8_t* block) const noexcept;
    };
    std::unique_ptr<uint8_t, TFree> data_;
    // The content that Borrow lends (size_ bytes); null when the stream holds its own.
    const uint8_t* borrowed_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    int64_t position_ = 0;
};
