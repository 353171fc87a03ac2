#include "framework/memory_stream.h"

#include "framework/exception.h"
#include "framework/file_io.h"

#include <algorithm>
#include <cstring>

void TMemoryStream::SetPosition(int64_t position) { position_ = std::max<int64_t>(0, position); }

void TMemoryStream::SetSize(int64_t size) {
    data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    position_ = std::min(position_, Size());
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
    if (end > data_.size())
        data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, count);
    position_ = static_cast<int64_t>(end);
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    std::string bytes = ReadWholeFile(path);
    data_.assign(bytes.begin(), bytes.end());
    position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const {
    WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data_.data()), data_.size()));
}
