/*
 * Keeps the bytes either in a malloc'd block of its own (data_, capacity_ bytes) or in borrowed
 * memory (borrowed_), with size_ counting the content in either case. Each change of content or
 * size first calls OwnContent, which copies borrowed bytes into an own block, and growth goes
 * through Resize, which reallocs and may prefault the new room. The position may lie past the end:
 * reads there give nothing, and writes there fill the gap with zeros.
 */
#include "framework/memory_stream.h"

#include "framework/exception.h"
#include "framework/file_io.h"
#include "framework/prefault.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

void TMemoryStream::TFree::operator()(uint8_t* block) const noexcept {
    std::free(block);
}

// The moved-from stream is left empty, owning and borrowing nothing, at position 0.
TMemoryStream::TMemoryStream(TMemoryStream&& other) noexcept
    : data_(std::move(other.data_)), borrowed_(std::exchange(other.borrowed_, nullptr)),
      size_(std::exchange(other.size_, 0)), capacity_(std::exchange(other.capacity_, 0)),
      position_(std::exchange(other.position_, 0)) {}

TMemoryStream& TMemoryStream::operator=(TMemoryStream&& other) noexcept {
    data_ = std::move(other.data_);
    borrowed_ = std::exchange(other.borrowed_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    position_ = std::exchange(other.position_, 0);
    return *this;
}

void TMemoryStream::Resize(size_t capacity, bool prefault) {
    if (capacity == 0) {
        data_.reset();
        capacity_ = 0;
        return;
    }
    // No huge-page hint (MADV_HUGEPAGE): where memory is full of cached files, as on any
    // desktop after a while, the kernel compacts memory for such pages on the first touch
    // and a 200 MiB transfer took up to twice as long.
    auto* block = static_cast<uint8_t*>(std::realloc(data_.get(), capacity));
    if (block == nullptr)
        throw std::bad_alloc();
    (void)data_.release(); // realloc has taken it over
    data_.reset(block);
    // Only the room past the old capacity is new, and a shrink prefaults nothing.
    if (prefault && capacity > capacity_)
        PrefaultForWriting(block + capacity_, capacity - capacity_);
    capacity_ = capacity;
}

void TMemoryStream::OwnContent() {
    if (borrowed_ == nullptr)
        return;
    const uint8_t* borrowed = std::exchange(borrowed_, nullptr);
    // After Borrow the capacity is 0, because Borrow clears the stream first, so non-empty
    // borrowed content gets a block of exactly its size.
    if (size_ > capacity_)
        Resize(size_, true);
    if (size_ > 0)
        std::memcpy(data_.get(), borrowed, size_);
}

void TMemoryStream::Borrow(std::string_view bytes) {
    Clear();
    borrowed_ = reinterpret_cast<const uint8_t*>(bytes.data());
    size_ = bytes.size();
}

void TMemoryStream::SetPosition(int64_t position) {
    position_ = std::max<int64_t>(0, position);
}

void TMemoryStream::SetSize(int64_t size) {
    OwnContent();
    // A negative size counts as 0. Growth takes exactly the size asked for, with no doubling, and
    // the added bytes read as zeros.
    const size_t newSize = static_cast<size_t>(std::max<int64_t>(0, size));
    if (newSize > capacity_)
        Resize(newSize);
    if (newSize > size_)
        std::memset(data_.get() + size_, 0, newSize - size_);
    size_ = newSize;
    // The position is clamped to the new end: a stream cut from 100 to 40 bytes with position 70
    // ends up at position 40.
    position_ = std::min(position_, Size());
}

void TMemoryStream::Reserve(int64_t capacity) {
    OwnContent();
    if (capacity > 0 && static_cast<size_t>(capacity) > capacity_)
        Resize(static_cast<size_t>(capacity), true);
}

void TMemoryStream::Clear() {
    borrowed_ = nullptr;
    Resize(0);
    size_ = 0;
    position_ = 0;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
    if (position_ >= Size())
        return 0;
    const size_t available = static_cast<size_t>(Size() - position_);
    const size_t n = std::min(count, available);
    std::memcpy(buffer, Memory() + position_, n);
    position_ += static_cast<int64_t>(n);
    return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0)
        return;
    OwnContent();
    const size_t start = static_cast<size_t>(position_);
    const size_t end = start + count;
    // Example: with capacity 100, position 90 and 30 bytes to write, end is 120, and the block
    // grows to max(120, 200) = 200.
    if (end > capacity_)
        Resize(std::max(end, capacity_ * 2)); // doubling keeps the growths few
    if (start > size_)                        // a gap written past the end reads as zeros
        std::memset(data_.get() + size_, 0, start - size_);
    std::memcpy(data_.get() + start, buffer, count);
    size_ = std::max(size_, end);
    position_ = static_cast<int64_t>(end);
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    TMemoryStream loaded;
    // The callback is given a size and returns room for that many bytes in the new stream, setting
    // size_ to that size itself.
    ReadWholeFileInto(path, [&loaded](size_t size) {
        if (size > loaded.capacity_)
            loaded.Resize(size, true); // exactly the size asked for, no doubling
        loaded.size_ = size;
        return reinterpret_cast<char*>(loaded.data_.get());
    });
    *this = std::move(loaded); // the old content goes only once the file has been read
}

void TMemoryStream::SaveToFile(const std::string& path) const {
    WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(Memory()), size_));
}
