/*
 * Gives a ByteSource over a file read through InputFile or over a span of memory that the source
 * only views. OpenFileSource opens the file and wraps it, and MemorySource wraps the span. Both
 * Read methods either fill every byte asked for or return false. With ReadAhead::Window, the file
 * source serves small reads from a buffered window that it refills as reads move past it.
 */
#include "engine/ByteSource.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/SafeFile.h"

namespace morvane {

namespace {

// With ReadAhead::Window, small reads (headers and records, one after the
// other) come from a window of the file read ahead.
class FileSource : public ByteSource {
public:
    FileSource(std::unique_ptr<InputFile> file, ReadAhead readAhead) : file_(std::move(file)), readAhead_(readAhead) {}

    uint64_t Size() const override { return file_->Size(); }
    bool Read(uint64_t offset, void* out, size_t size) override
    {
        // A read larger than half the window goes straight to the file and leaves the window as it
        // is; with ReadAhead::None every read does.
        if (readAhead_ == ReadAhead::None || size > kWindow / 2) return file_->ReadAt(offset, out, size);
        // The window is refilled when the asked range is not wholly inside it, and the checks
        // subtract before comparing so nothing wraps: with 65536 bytes at 1000, a read of 600 at
        // 66000 finds only 536 there and refills at 66000.
        if (offset < windowAt_ || offset - windowAt_ > window_.size() || size > window_.size() - (offset - windowAt_)) {
            if (offset >= Size()) return size == 0;
            window_.resize(static_cast<size_t>(std::min<uint64_t>(kWindow, Size() - offset)));
            windowAt_ = offset;
            if (!file_->ReadAt(offset, window_.data(), window_.size())) {
                window_.clear();
                return false;
            }
            // Near the end of the file the window is shorter than 64 KiB, so a read running past
            // the end fails after the window is filled.
            if (size > window_.size()) return false;
        }
        if (size) std::memcpy(out, window_.data() + (offset - windowAt_), size);
        return true;
    }

private:
    static constexpr size_t kWindow = 1 << 16;
    std::unique_ptr<InputFile> file_;
    ReadAhead readAhead_;
    std::vector<uint8_t> window_;
    uint64_t windowAt_ = 0;
};

class BufferSource : public ByteSource {
public:
    explicit BufferSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint64_t Size() const override { return bytes_.size(); }
    bool Read(uint64_t offset, void* out, size_t size) override
    {
        // The offset is checked first so that the subtraction cannot wrap: with 10 bytes, offset 8
        // and size 3 fail, while offset 10 and size 0 succeed.
        if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
        if (size) std::memcpy(out, bytes_.data() + offset, size);
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
};

}  // namespace

Result<std::unique_ptr<ByteSource>> OpenFileSource(const std::filesystem::path& path, uint64_t maxSize,
                                                   ReadAhead readAhead)
{
    auto file = std::make_unique<InputFile>(path, maxSize);
    if (!file->ok()) return Failure(file->Error());
    return std::unique_ptr<ByteSource>(std::make_unique<FileSource>(std::move(file), readAhead));
}

std::unique_ptr<ByteSource> MemorySource(std::span<const uint8_t> bytes) { return std::make_unique<BufferSource>(bytes); }

}  // namespace morvane
