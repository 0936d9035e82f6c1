#include "engine/TextureFile.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <utility>

#include "engine/SafeFile.h"

static_assert(std::endian::native == std::endian::little, "the file records are little-endian byte images");

namespace morvane {

namespace {

// Files larger than this are neither read nor written.
constexpr uint64_t kMaxFileSize = uint64_t(1) << 31;

constexpr const char* kUnreadable = "The file could not be read to its end";

// ---------------------------------------------------------------------------
// Reading

// Takes the bytes of a file in the order of its layout, never one after
// what the layout declares: a file is read in pieces of at most 64 KiB
// that end where the layout is known to go on (Expect), or piece by piece.
class ByteReader {
public:
    explicit ByteReader(ByteSource& source) : source_(source), size_(source.Size()) {}

    uint64_t Left() const { return size_ - pos_; }
    // Whether a read failed (the file shrank, or the disk failed).
    bool Failed() const { return failed_; }

    // The layout goes on at least `bytes` past the current place; the
    // caller has checked Left().
    void Expect(uint64_t bytes) { expected_ = std::max(expected_, pos_ + bytes); }

    // Copies the next `size` bytes; the caller has checked Left().  After a
    // failed read it gives zeros.
    void Take(void* out, size_t size)
    {
        if (!failed_ && !Fill(size)) failed_ = true;
        if (failed_) {
            std::memset(out, 0, size);
        } else {
            std::memcpy(out, window_.data() + (pos_ - windowAt_), size);
        }
        pos_ += size;
    }
    template <class T>
    void Take(T& out)
    {
        Take(&out, sizeof out);
    }

private:
    static constexpr uint64_t kWindow = 1 << 16;

    // Whether the next `size` bytes are in the window, read now if need be.
    bool Fill(size_t size)
    {
        if (pos_ >= windowAt_ && pos_ - windowAt_ <= window_.size() && size <= window_.size() - (pos_ - windowAt_)) {
            return true;
        }
        const uint64_t ahead = expected_ > pos_ ? std::min(kWindow, expected_ - pos_) : 0;
        window_.resize(static_cast<size_t>(std::max<uint64_t>(size, ahead)));
        windowAt_ = pos_;
        return source_.Read(pos_, window_.data(), window_.size());
    }

    ByteSource& source_;
    uint64_t size_;
    uint64_t pos_ = 0;
    uint64_t expected_ = 0;
    std::vector<uint8_t> window_;
    uint64_t windowAt_ = 0;
    bool failed_ = false;
};

// The head's count and reserved bytes as stored; the entries slot is a
// pointer and is not kept.
void TakeGradient(ByteReader& in, Gradient& g)
{
    GradientTable head;
    in.Take(head);
    g.head.count = head.count;
    g.head.entries = 0;
    std::memcpy(g.head.reserved, head.reserved, sizeof head.reserved);
    in.Take(g.entries.data(), sizeof(GradientEntry) * kGradientEntries);
}

// Reads `count` key blocks; the caller has checked the bytes.  The head of
// a key's gradient is kept as stored too (nothing reads a key's count: a
// key lends the layer its 24 entries), so that it is written back as read.
void TakeKeys(ByteReader& in, uint64_t count, std::vector<Keyframe>& keys)
{
    keys.assign(static_cast<size_t>(count), Keyframe{});
    for (Keyframe& key : keys) {
        in.Take(key.rec);
        key.rec.gradient = 0;
        TakeGradient(in, key.gradient);
    }
}

// An animated layer stores keyCount key blocks; a negative count cannot
// describe any file, so such a layer is refused rather than read as one
// without keys (which would be written back as a file the format forbids).
// The message says what the layer is.
Result<> CheckKeyCount(const LayerRecord& rec)
{
    const int32_t animated = rec.animated;
    const int32_t count = rec.keyCount;
    if (animated == 0 || count >= 0) return {};
    return Failure("animated with a negative key count (" + std::to_string(count) + ")");
}

void ClearPointers(LayerRecord& rec)
{
    rec.gradient = 0;
    rec.keys = 0;
    rec.pixels = 0;
}

std::string LayerName(int64_t index) { return "layer " + std::to_string(index + 1); }

// Whether a texture file of `fileSize` bytes, at least a head long, that
// begins with `head` can be read; the message says why not.
Result<> CheckTextureHead(const TextureRecord& head, uint64_t fileSize)
{
    const int64_t n = head.layerCount;
    if (n < 1) return Failure("Its layer count (" + std::to_string(n) + ") is below 1");
    // Every layer needs its five array entries and at least one layer block.
    if ((fileSize - kTextureHeadSize) / (kPerLayerArraysSize + kLayerBlockSize) < static_cast<uint64_t>(n)) {
        return Failure("The file is too short for its " + std::to_string(n) + " layers");
    }
    return {};
}

constexpr const char* kShorterThanHead = "The file is shorter than a texture head";

// Reads the texture that the source's layout declares; `unreadable` tells
// a read that failed from a file that is not a texture.  Bytes after the
// last block are not read.
Result<Texture> ParseTexture(ByteSource& source, bool& unreadable)
{
    ByteReader in(source);
    if (in.Left() < kTextureHeadSize) return Failure(kShorterThanHead);
    TextureRecord head;
    in.Take(head);
    if (in.Failed()) return unreadable = true, Failure(kUnreadable);
    if (Result<> checked = CheckTextureHead(head, source.Size()); !checked.ok()) {
        return Failure(std::move(checked.error));
    }
    const int64_t n = head.layerCount;
    in.Expect((kPerLayerArraysSize + kLayerBlockSize) * static_cast<uint64_t>(n));

    Texture t;
    std::memcpy(t.reserved.data(), head.reserved, sizeof head.reserved);
    t.layers.resize(static_cast<size_t>(n));
    for (LayerSlot& s : t.layers) in.Take(s.blendCoef);
    for (LayerSlot& s : t.layers) in.Take(s.blendMode);
    for (LayerSlot& s : t.layers) in.Take(s.orientation);
    for (LayerSlot& s : t.layers) in.Take(s.reliefOrientation);
    for (LayerSlot& s : t.layers) in.Take(s.colorKey);

    for (int64_t i = 0; i < n; ++i) {
        const uint64_t later = static_cast<uint64_t>(n - 1 - i) * kLayerBlockSize;
        if (in.Left() < kLayerBlockSize + later) return Failure("The file ends inside " + LayerName(i));
        Layer& layer = t.layers[static_cast<size_t>(i)].layer;
        in.Take(layer.rec);
        if (in.Failed()) return unreadable = true, Failure(kUnreadable);
        ClearPointers(layer.rec);
        if (Result<> keys = CheckKeyCount(layer.rec); !keys.ok()) {
            return Failure("Its " + LayerName(i) + " is " + keys.error);
        }
        layer.gradient.emplace();
        TakeGradient(in, *layer.gradient);

        const uint64_t keys = StoredKeyCount(layer.rec);
        // Compared by division so that no product can overflow.
        if ((in.Left() - later) / kKeyBlockSize < keys) {
            return Failure("The file ends inside the key frames of " + LayerName(i));
        }
        in.Expect(kKeyBlockSize * keys + later);
        TakeKeys(in, keys, layer.keys);
    }
    if (in.Failed()) return unreadable = true, Failure(kUnreadable);
    return t;
}

// Whether the whole file is laid out as a texture file: a texture whose
// blocks end where the file ends.  Only the head and the layer records are
// read.
bool IsTextureLayout(ByteSource& source)
{
    const uint64_t size = source.Size();
    TextureRecord head;
    if (size < kTextureHeadSize || !source.Read(0, &head, sizeof head) || !CheckTextureHead(head, size).ok()) {
        return false;
    }
    const uint64_t n = static_cast<uint64_t>(head.layerCount);
    uint64_t at = kTextureHeadSize + kPerLayerArraysSize * n;  // within the file, by the head's check
    for (uint64_t i = 0; i < n; ++i) {
        LayerRecord rec;
        if (size - at < kLayerBlockSize || !source.Read(at, &rec, sizeof rec) || !CheckKeyCount(rec).ok()) return false;
        at += kLayerBlockSize;
        const uint64_t keys = StoredKeyCount(rec);
        if ((size - at) / kKeyBlockSize < keys) return false;
        at += kKeyBlockSize * keys;
    }
    return at == size;
}

constexpr const char* kTextureNotLayer = "It is a texture file, not a layer file";

void CopyBytes(LayerRecord& to, const LayerRecord& from, size_t begin, size_t end)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&to) + begin, reinterpret_cast<const uint8_t*>(&from) + begin, end - begin);
}

// Reads the layer of a layer file by the rules of ParseLayerFile.  Its
// length is checked against what its record declares before anything
// else is read.
Result<Layer> ParseLayer(ByteSource& source, bool& unreadable)
{
    ByteReader in(source);
    const uint64_t size = source.Size();
    const bool older = size == kOldLayerFileSize;

    LayerRecord stored{};
    if (older) {
        in.Take(&stored, kOldLayerRecordSize);
    } else {
        if (in.Left() < kLayerBlockSize) return Failure("The file is shorter than a layer");
        in.Take(stored);
    }
    if (in.Failed()) return unreadable = true, Failure(kUnreadable);

    // Only the named fields: never reserved18, reserved22 or a pointer.
    Layer layer;
    CopyBytes(layer.rec, stored, offsetof(LayerRecord, material), offsetof(LayerRecord, reserved18));
    CopyBytes(layer.rec, stored, offsetof(LayerRecord, turbulence), offsetof(LayerRecord, gradient));
    CopyBytes(layer.rec, stored, offsetof(LayerRecord, detail), offsetof(LayerRecord, animated));
    if (older) {
        layer.rec.animated = 0;
        layer.rec.lacunarity = 2.0f;
        layer.rec.omega = 0.5f;
        layer.rec.reliefDetail = 10;
    } else {
        CopyBytes(layer.rec, stored, offsetof(LayerRecord, animated), offsetof(LayerRecord, keys));
        CopyBytes(layer.rec, stored, offsetof(LayerRecord, reliefOffsetZ), offsetof(LayerRecord, picturePath));
        CopyBytes(layer.rec, stored, offsetof(LayerRecord, lacunarity), sizeof(LayerRecord));
        // At most 255 characters, so that the field stays NUL-terminated.
        const char* path = stored.picturePath;
        const size_t length = std::find(path, path + sizeof stored.picturePath - 1, '\0') - path;
        std::memcpy(layer.rec.picturePath, path, length);
    }

    // A layer file is exactly as long as its record declares: a file of
    // another length is something else (the first bytes of a texture file
    // read as a layer are its reserved block, not a layer).
    const uint64_t keys = older ? 0 : StoredKeyCount(layer.rec);
    const uint64_t declared = kLayerBlockSize + kKeyBlockSize * keys;
    if (!older && size != declared && IsTextureLayout(source)) return Failure(kTextureNotLayer);
    if (Result<> count = CheckKeyCount(layer.rec); !count.ok()) return Failure("The layer is " + count.error);
    if (!older && size < declared) return Failure("The file ends inside the key frames");
    if (!older && size > declared) {
        const std::string what = keys == 0 ? "a layer without animation" : "a layer with " + std::to_string(keys) + " key frames";
        return Failure("It is " + std::to_string(size) + " bytes long, but " + what + " makes a file of " +
                       std::to_string(declared) + " bytes");
    }
    in.Expect(in.Left());  // the whole file is the layer
    layer.gradient.emplace();
    TakeGradient(in, *layer.gradient);
    TakeKeys(in, keys, layer.keys);
    if (in.Failed()) return unreadable = true, Failure(kUnreadable);
    return layer;
}

Result<Texture> ParseTextureFrom(ByteSource& source, FileKind kind, bool& unreadable)
{
    switch (kind) {
    case FileKind::Texture:
        return ParseTexture(source, unreadable);
    case FileKind::Layer: {
        Result<Layer> layer = ParseLayer(source, unreadable);
        if (!layer.ok()) return Failure(std::move(layer.error));
        LayerSlot slot;
        slot.blendCoef = 0.0f;
        slot.blendMode = 0;
        slot.colorKey = ColorKeyRecord{};
        slot.orientation = 0.0f;
        slot.reliefOrientation = 0.0f;
        slot.layer = std::move(*layer.value);
        Texture t;
        t.layers.push_back(std::move(slot));
        return t;
    }
    case FileKind::Other:
        break;
    }
    return Failure("It is neither a texture file (.zyv) nor a layer file (.kvo)");
}

// What a read that failed says of the file at `path`.
std::string UnreadableMessage(const std::filesystem::path& path)
{
    return "Unable to read " + Quoted(path) + ".\n" + kUnreadable + ".";
}

}  // namespace

// ---------------------------------------------------------------------------

FileKind FileKindOf(std::string_view path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return FileKind::Other;
    std::string ext(path.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "zyv") return FileKind::Texture;
    if (ext == "kvo") return FileKind::Layer;
    return FileKind::Other;
}

uint64_t StoredKeyCount(const LayerRecord& rec)
{
    const int32_t animated = rec.animated;
    const int32_t count = rec.keyCount;
    return animated != 0 && count > 0 ? static_cast<uint64_t>(count) : 0;
}

uint64_t LayerBlockSize(const Layer& layer) { return kLayerBlockSize + kKeyBlockSize * StoredKeyCount(layer.rec); }

uint64_t TextureFileSize(const Texture& texture)
{
    uint64_t size = kTextureHeadSize + kPerLayerArraysSize * texture.layers.size();
    for (const LayerSlot& s : texture.layers) size += LayerBlockSize(s.layer);
    return size;
}

Result<Layer> ParseLayerFile(ByteSource& source)
{
    bool unreadable = false;
    return ParseLayer(source, unreadable);
}

Result<Layer> ParseLayerFile(std::span<const uint8_t> bytes) { return ParseLayerFile(*MemorySource(bytes)); }

Result<Layer> ReadLayerFile(const std::filesystem::path& path, ByteSource& source)
{
    auto refused = [&](const std::string& why) {
        return Failure("Unable to read " + Quoted(path) + ": it is not a valid layer file.\n" + why + ".");
    };
    if (FileKindOf(path.string()) == FileKind::Texture) return refused(kTextureNotLayer);
    bool unreadable = false;
    Result<Layer> layer = ParseLayer(source, unreadable);
    if (unreadable) return Failure(UnreadableMessage(path));
    if (!layer.ok()) return refused(layer.error);
    // An animation runs between two keys at least.
    if (layer.value->rec.animated != 0 && StoredKeyCount(layer.value->rec) < 2) {
        return refused("Its animation has fewer than two keys");
    }
    return layer;
}

Result<Layer> ReadLayerFile(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    return ReadLayerFile(path, *MemorySource(bytes));
}

Result<Texture> ParseTextureFile(ByteSource& source, FileKind kind)
{
    bool unreadable = false;
    return ParseTextureFrom(source, kind, unreadable);
}

Result<Texture> ParseTextureFile(std::span<const uint8_t> bytes, FileKind kind)
{
    return ParseTextureFile(*MemorySource(bytes), kind);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

class ByteWriter {
public:
    explicit ByteWriter(uint64_t expected) { bytes_.reserve(static_cast<size_t>(expected)); }

    void Put(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    template <class T>
    void Put(const T& value)
    {
        Put(&value, sizeof value);
    }

    std::vector<uint8_t> Finish() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

void PutGradient(ByteWriter& out, const Gradient& g)
{
    GradientTable head = g.head;
    head.entries = kStoredBlockRef;
    out.Put(head);
    out.Put(g.entries.data(), sizeof(GradientEntry) * kGradientEntries);
}

void PutLayerBlock(ByteWriter& out, const Layer& layer)
{
    const uint64_t keys = StoredKeyCount(layer.rec);
    LayerRecord rec = layer.rec;
    // Never an animated layer with a negative key count (see the reader):
    // such a layer is written as not animated, which is what it shows.
    if (!CheckKeyCount(rec).ok()) rec.animated = 0;
    rec.gradient = kStoredBlockRef;
    rec.keys = keys > 0 ? kStoredBlockRef : 0;
    rec.pixels = 0;
    out.Put(rec);
    PutGradient(out, layer.gradient ? *layer.gradient : Gradient::Tiled());

    const Keyframe blank{};
    for (uint64_t k = 0; k < keys; ++k) {
        const Keyframe& key = k < layer.keys.size() ? layer.keys[static_cast<size_t>(k)] : blank;
        KeyframeRecord krec = key.rec;
        krec.gradient = kStoredBlockRef;
        out.Put(krec);
        PutGradient(out, key.gradient);
    }
}

}  // namespace

std::vector<uint8_t> EncodeTextureFile(const Texture& texture)
{
    ByteWriter out(TextureFileSize(texture));
    const bool arrays = !texture.layers.empty();
    TextureRecord head{};
    std::memcpy(head.reserved, texture.reserved.data(), sizeof head.reserved);
    head.layerCount = texture.LayerCount();
    const FileRef ref = arrays ? kStoredBlockRef : 0;
    head.blendCoef = ref;
    head.blendMode = ref;
    head.colorKey = ref;
    head.layers = ref;
    head.orientation = ref;
    head.reliefOrientation = ref;
    out.Put(head);
    for (const LayerSlot& s : texture.layers) out.Put(s.blendCoef);
    for (const LayerSlot& s : texture.layers) out.Put(s.blendMode);
    for (const LayerSlot& s : texture.layers) out.Put(s.orientation);
    for (const LayerSlot& s : texture.layers) out.Put(s.reliefOrientation);
    for (const LayerSlot& s : texture.layers) out.Put(s.colorKey);
    for (const LayerSlot& s : texture.layers) PutLayerBlock(out, s.layer);
    return out.Finish();
}

std::vector<uint8_t> EncodeLayerFile(const Layer& layer)
{
    ByteWriter out(LayerBlockSize(layer));
    PutLayerBlock(out, layer);
    return out.Finish();
}

// ---------------------------------------------------------------------------
// Files on disk

namespace {

Result<> WriteBytes(const std::filesystem::path& path, uint64_t size, const std::vector<uint8_t>& bytes)
{
    if (size > kMaxFileSize) return Failure("Unable to save " + Quoted(path) + ".\nThe texture is too large.");
    const Result<> written = WriteFileReplacing(path, bytes);
    if (written.ok()) return {};
    return Failure("Unable to save " + Quoted(path) + ".\n" + written.error + ".");
}

}  // namespace

Result<Texture> ReadTextureFile(const std::filesystem::path& path)
{
    const FileKind kind = FileKindOf(path.string());
    if (kind == FileKind::Other) {
        return Failure(Quoted(path) + " is neither a texture file (.zyv) nor a layer file (.kvo).");
    }
    return ReadTextureFile(path, kind);
}

Result<Texture> ReadTextureFile(const std::filesystem::path& path, FileKind kind)
{
    // Only what the layout declares is read: bytes after it cost nothing.
    Result<std::unique_ptr<ByteSource>> source = OpenFileSource(path, kMaxFileSize);
    if (!source.ok()) return Failure("Unable to open " + Quoted(path) + ".\n" + source.error + ".");
    bool unreadable = false;
    Result<Texture> r = ParseTextureFrom(**source.value, kind, unreadable);
    if (unreadable) return Failure(UnreadableMessage(path));
    if (!r.ok()) {
        const char* what = kind == FileKind::Texture ? "texture" : "layer";
        r.error = "Unable to read " + Quoted(path) + ": it is not a valid " + what + " file.\n" + r.error + ".";
    }
    return r;
}

Result<> WriteTextureFile(const std::filesystem::path& path, const Texture& texture)
{
    if (texture.layers.empty()) return Failure("Unable to save " + Quoted(path) + ".\nThe texture has no layers.");
    const uint64_t size = TextureFileSize(texture);
    if (size > kMaxFileSize) return WriteBytes(path, size, {});
    return WriteBytes(path, size, EncodeTextureFile(texture));
}

Result<> WriteLayerFile(const std::filesystem::path& path, const Layer& layer)
{
    const uint64_t size = LayerBlockSize(layer);
    if (size > kMaxFileSize) return WriteBytes(path, size, {});
    return WriteBytes(path, size, EncodeLayerFile(layer));
}

}  // namespace morvane
