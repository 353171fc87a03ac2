#include "framework/memory_stream.h"

#include "framework/exception.h"
#include "framework/file_io.h"

#include <algorithm>
#include <cstring>

void TMemoryStream::SetPosition(int64_t position) {
    position_ = std::max<int64_t>(0, position);
}

void TMemoryStream::SetSize(int64_t size) {
    data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)), 0);
    position_ = std::min(position_, Size());
}

void TMemoryStream::Reserve(int64_t capacity) {
    if (capacity <= 0 || static_cast<size_t>(capacity) <= data_.capacity())
        return;
    // No huge-page hint (MADV_HUGEPAGE): where memory is full of cached files, as on any
    // desktop after a while, the kernel compacts memory for such pages on the first touch
    // and a 200 MiB transfer took up to twice as long.
    data_.reserve(static_cast<size_t>(capacity));
}

void TMemoryStream::Clear() {
    data_.clear();
    data_.shrink_to_fit();
    position_ = 0;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
    if (position_ >= Size())
        return 0;
    const size_t available = static_cast<size_t>(Size() - position_);
    const size_t n = std::min(count, available);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += static_cast<int64_t>(n);
    return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0)
        return;
    const size_t end = static_cast<size_t>(position_) + count;
    if (static_cast<size_t>(position_) == data_.size()) {
        // Appending (a download): copy straight in, without zero-filling the room first.
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        data_.insert(data_.end(), bytes, bytes + count);
        position_ = static_cast<int64_t>(end);
        return;
    }
    if (end > data_.size())
        data_.resize(end, 0);
    std::memcpy(data_.data() + position_, buffer, count);
    position_ = static_cast<int64_t>(end);
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    decltype(data_) loaded;
    ReadWholeFileInto(path, [&loaded](size_t size) {
        if (size > loaded.capacity())
            loaded.reserve(size); // exactly the size asked for, not the vector's doubling
        loaded.resize(size);
        return reinterpret_cast<char*>(loaded.data());
    });
    data_ = std::move(loaded); // the old content goes only once the file has been read
    position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const {
    WriteFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(data_.data()), data_.size()));
}
