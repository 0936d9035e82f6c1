// Random access to the bytes of a file or of a buffer, for readers that
// take what a file's layout points at rather than the whole file: a file
// is read where it is asked, so that bytes no record points at cost
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "engine/Result.h"

namespace morvane {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads `size` bytes at `offset`; false when they are not all there.
    virtual bool Read(uint64_t offset, void* out, size_t size) = 0;
};

// How a file source reads: exactly the bytes it is asked for, or small
// pieces from a window of 64 KiB read ahead (a reader of many small
// pieces one after the other then costs few reads, and may read past the
// last piece it needs).
enum class ReadAhead { None, Window };

// A regular file of at most `maxSize` bytes opened for reading (see
// InputFile); refused with the reason, a sentence without a full stop.
// By default the size is not limited: only what is asked for is read.
Result<std::unique_ptr<ByteSource>> OpenFileSource(const std::filesystem::path& path, uint64_t maxSize = UINT64_MAX,
                                                   ReadAhead readAhead = ReadAhead::None);
// A buffer the caller keeps while the source is used.
std::unique_ptr<ByteSource> MemorySource(std::span<const uint8_t> bytes);

}  // namespace morvane
