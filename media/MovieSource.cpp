/*
 * Keeps the movies that picture layers play open between frames, in one state shared by the whole
 * process, and turns their frames into layer pictures. ReadMovieStart reads a movie afresh for its
 * first frame and frame count, and lets go of any reader and any remembered failure held for that
 * file. ShowMovieFrame then finds or opens the file's reader (AVI and FLI in maps keyed by path,
 * MPEG in a single slot) and decodes frame n. It flips decoder output to bottom row first and
 * passes the frame to PictureStore::KeepFrame. A file that cannot be opened is remembered with its
 * message, so later frames return that message without trying again, until CloseMovieSources
 * clears everything.
 */
#include "media/MovieSource.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

#include "codec/Decoder.h"
#include "codec/DecoderMessages.h"
#include "engine/PatternNames.h"
#include "engine/SafeFile.h"
#include "media/AviReader.h"
#include "media/FliReader.h"
#include "media/PictureStore.h"

namespace morvane {

namespace {

// The movies held open between frames, by file.
struct OpenAvi {
    std::unique_ptr<AviReader> reader;
};
struct OpenFli {
    std::shared_ptr<const FliMovie> movie;
    std::unique_ptr<FliDecoder> decoder;
};
struct OpenMpeg {
    std::string path;  // the file open in the decoder's frame-by-frame reader
    int shown = -1;    // the frame delivered last, kept in `frame`
    DecodedFrame frame;
};
// Keys are file paths as strings, so two stored paths that find the same file share one reader and
// one remembered failure.
struct MovieState {
    std::map<std::string, OpenAvi> avi;
    std::map<std::string, OpenFli> fli;
    OpenMpeg mpeg;
    // Files that could not be opened for a frame, with the reason: not
    // tried again for every later frame of the same run.
    std::map<std::string, std::string> failed;
};

// A function-local static, made on first use; held readers go only through CloseMovieSources, or
// through ReadMovieStart for their own file.
MovieState& Movies()
{
    static MovieState state;
    return state;
}

// mpeg_close_input is called only when a path is recorded, which happens only after
// mpeg_open_input succeeded; the reset sets `shown` back to -1, so the next frame asked for opens
// the file and decodes again.
void CloseMpeg()
{
    OpenMpeg& m = Movies().mpeg;
    if (!m.path.empty()) mpeg_close_input();
    m = OpenMpeg{};
}

// The decoded frame (top row first) as a picture (bottom row first).
Picture Flipped(const DecodedFrame& frame)
{
    // Each row is width x 4 bytes: a 320 x 240 frame has rows of 1280 bytes, and decoded row 0
    // becomes picture row 239.
    Picture p = BlankPicture(frame.width, frame.height);
    const size_t row = static_cast<size_t>(frame.width) * 4u;
    for (int y = 0; y < frame.height; ++y) {
        std::copy_n(frame.pixels.data() + static_cast<size_t>(y) * row, row, p.Row(frame.height - 1 - y));
    }
    return p;
}

// The decoder's sink: its own alerts ("Input file ...not found") go to
// `report` (dropped without one), its diagnostics to stderr.
DecoderMessageSink DecoderAlerts(PictureReport report)
{
    // The report is moved into the sink, so the sink keeps its own copy for as long as the decoder
    // holds it; every kind other than Alert goes to DecoderMessage.
    return [report = std::move(report)](DecoderMessageKind kind, const std::string& text) {
        if (kind == DecoderMessageKind::Alert) {
            if (report) report(text);
        } else {
            DecoderMessage({}, kind, text);
        }
    };
}

// A reader of the AVI movie `file`; refused with the reason it cannot be
// read.  A movie is read where its frames are, never whole: its size is
// not limited.
Result<std::unique_ptr<AviReader>> OpenAviReader(const std::filesystem::path& file)
{
    // UINT64_MAX sets no cap on the file's size here.
    Result<std::unique_ptr<ByteSource>> source = OpenFileSource(file, UINT64_MAX, ReadAhead::Window);
    if (!source.ok()) return Failure(source.error);
    return AviReader::Open(std::move(*source.value));
}

// The movie held open for `file`, opened now if it is not; refused with
// the reason it cannot be read.
Result<OpenAvi*> FindAvi(const std::filesystem::path& file)
{
    // On a miss the reader is opened before an entry is made, so a failed open leaves no empty
    // entry in the map.
    auto& avi = Movies().avi;
    auto it = avi.find(file.string());
    if (it != avi.end()) return &it->second;
    Result<std::unique_ptr<AviReader>> opened = OpenAviReader(file);
    if (!opened.ok()) return Failure(opened.error);
    OpenAvi& entry = avi[file.string()];
    entry.reader = std::move(*opened.value);
    return &entry;
}

// As FindAvi, but the whole FLI movie is read through ReadFliMovie, and the entry's decoder shares
// that movie.
Result<OpenFli*> FindFli(const std::filesystem::path& file)
{
    auto& fli = Movies().fli;
    auto it = fli.find(file.string());
    if (it != fli.end()) return &it->second;
    InputFile in(file);
    Result<std::shared_ptr<const FliMovie>> opened = ReadFliMovie(in);
    if (!opened.ok()) return Failure(opened.error);
    OpenFli& entry = fli[file.string()];
    entry.movie = *opened.value;
    entry.decoder = std::make_unique<FliDecoder>(entry.movie);
    return &entry;
}

// The reason comes without a final period: a stored path and "The file was not found" give "The
// movie <quoted path> cannot be read.", a line break, then "The file was not found."
MovieFrame Unreadable(const std::string& stored, const std::string& reason)
{
    return {MovieFrame::Unreadable, "The movie " + Quoted(stored) + " cannot be read.\n" + reason + "."};
}

// Frame n of a movie, shown by the layer when the pictures' budget has room
// for it (the layer's picture set aside counting once).
MovieFrame ShowFrame(Layer& layer, int n, Picture frame, const std::shared_ptr<const Picture>& aside)
{
    // KeepFrame counts `aside` once beside the layer's current picture; on refusal layer.picture
    // is left as it was. The frame number in the message is 1-based and is widened to 64 bits, so
    // adding 1 to the largest int cannot overflow.
    Result<std::shared_ptr<const Picture>> kept = PictureStore::KeepFrame(std::move(frame), layer.picture, aside);
    if (!kept.ok()) {
        return {MovieFrame::OverBudget, "Frame " + std::to_string(int64_t{n} + 1) + " of the movie " +
                                            Quoted(layer.PicturePath()) + " cannot be shown.\n" + kept.error + "."};
    }
    layer.picture = std::move(*kept.value);
    return {};
}

// --- Opening ---------------------------------------------------------------

std::optional<MovieStart> ReadAviStart(const std::string& stored, const PictureReport& report)
{
    const auto file = FindPictureFile(stored);
    auto refused = [&](const std::string& reason) -> std::optional<MovieStart> {
        if (report) report("Unable to Open AVI File " + Quoted(stored) + ".\n" + reason + ".");
        return std::nullopt;
    };
    if (!file) return refused("The file was not found");
    // The reader held for frames is dropped, so the next ShowMovieFrame opens the file again.
    Movies().avi.erase(file->string());
    Result<std::unique_ptr<AviReader>> opened = OpenAviReader(*file);
    if (!opened.ok()) return refused(opened.error);
    AviReader& reader = **opened.value;
    // A reader that opens but names a format problem is refused with a message of its own,
    // different from a failed open.
    if (!reader.FormatProblem().empty()) {
        if (report) report("Unable to read the movie " + Quoted(stored) + ".\n" + reader.FormatProblem() + ".");
        return std::nullopt;
    }
    MovieStart start;
    reader.ReadFrame(0, start.first);
    start.frames = reader.FrameCount();
    return start;
}

// FLI files are looked up with the `true` flag, here and in every FLI lookup below, so that the
// extra search path applies.
std::optional<MovieStart> ReadFliStart(const std::string& stored, const PictureReport& report)
{
    const auto file = FindPictureFile(stored, true);
    if (!file) {
        if (report) report("Unable to open the movie " + Quoted(stored) + ".\nThe file was not found.");
        return std::nullopt;
    }
    Movies().fli.erase(file->string());
    InputFile in(*file);
    const Result<std::shared_ptr<const FliMovie>> movie = ReadFliMovie(in);
    if (!movie.ok()) {
        if (report) report("Unable to read the movie " + Quoted(stored) + ".\n" + movie.error + ".");
        return std::nullopt;
    }
    // A decoder used only for frame 0; the held entry was erased, and FindFli makes a new one at
    // the next frame.
    FliDecoder decoder(*movie.value);
    decoder.DecodeTo(0);
    return MovieStart{decoder.TakePicture(), (*movie.value)->frameCount};
}

std::optional<MovieStart> ReadMpegStart(const std::string& stored, const PictureReport& report)
{
    const auto file = FindPictureFile(stored);
    // The MPEG decoder reads one file at a time, so any file open for frames is closed first.
    CloseMpeg();
    DecodedFrame first;
    // When the file is not found, the stored path itself goes to the decoder, and the decoder's
    // alert reaches `report`.
    if (mpeg_decode_first_frame(file ? file->string() : stored, first, DecoderAlerts(report)) != 0) return std::nullopt;
    if (first.empty()) {
        if (report) report("Unable to read the movie " + Quoted(stored) + ".\nThe file holds no MPEG video picture.");
        return std::nullopt;
    }
    return MovieStart{Flipped(first), decodedFrameCount};
}

}  // namespace

// The comparison is exact and case-sensitive: "clip.AVI" gives None, and so does any path of fewer
// than three characters.
MovieKind MovieKindOf(const std::string& stored)
{
    if (stored.size() < 3) return MovieKind::None;
    const std::string last = stored.substr(stored.size() - 3);
    if (last == "avi") return MovieKind::Avi;
    if (last == "fli") return MovieKind::Fli;
    if (last == "mpg" || last == "m2v") return MovieKind::Mpeg;
    return MovieKind::None;
}

MovieKind LayerMovieKind(const Layer& layer) { return MovieKindOf(layer.PicturePath()); }

std::optional<MovieStart> ReadMovieStart(const std::string& stored, const PictureReport& report)
{
    const MovieKind kind = MovieKindOf(stored);
    // Forgetting the remembered failure lets a file that failed in an earlier run be tried again
    // at the next frame.
    if (const auto file = FindPictureFile(stored, kind == MovieKind::Fli)) Movies().failed.erase(file->string());
    switch (kind) {
    case MovieKind::Avi: return ReadAviStart(stored, report);
    case MovieKind::Mpeg: return ReadMpegStart(stored, report);
    case MovieKind::Fli: return ReadFliStart(stored, report);
    case MovieKind::None: break;
    }
    return std::nullopt;
}

namespace {

MovieFrame ShowFrameOf(Layer& layer, int n, const std::shared_ptr<const Picture>& aside)
{
    const MovieKind kind = LayerMovieKind(layer);
    if (kind == MovieKind::None) return {MovieFrame::NotAMovie, {}};
    const std::string stored = layer.PicturePath();
    const auto file = FindPictureFile(stored, kind == MovieKind::Fli);
    if (!file) return Unreadable(stored, "The file was not found");
    auto& failedFiles = Movies().failed;
    // A remembered failure returns its stored message without touching the file.
    if (const auto it = failedFiles.find(file->string()); it != failedFiles.end())
        return {MovieFrame::Unreadable, it->second};
    // Records the message under the file's path and hands back the same outcome.
    auto failed = [&](MovieFrame why) {
        failedFiles[file->string()] = why.error;
        return why;
    };

    switch (kind) {
    case MovieKind::Avi: {
        Result<OpenAvi*> avi = FindAvi(*file);
        if (!avi.ok()) return failed(Unreadable(stored, avi.error));
        AviReader& reader = *(*avi.value)->reader;
        Picture picture;
        // A frame that fails to decode is not remembered: only failures to open are, so the next
        // frame is tried again.
        if (!reader.ReadFrame(n, picture)) {
            const std::string& problem = reader.FormatProblem();
            return Unreadable(stored, problem.empty() ? "Its frame cannot be decoded" : problem);
        }
        return ShowFrame(layer, n, std::move(picture), aside);
    }
    case MovieKind::Fli: {
        Result<OpenFli*> fli = FindFli(*file);
        if (!fli.ok()) return failed(Unreadable(stored, fli.error));
        // The FLI decoder decodes up to the frame that FliFrameFor gives for n and the layer's
        // duration.
        return ShowFrame(layer, n, (*fli.value)->decoder->DecodeTo(FliFrameFor(n, layer.rec.duration)), aside);
    }
    case MovieKind::Mpeg: {
        OpenMpeg& m = Movies().mpeg;
        // A request for a different MPEG file closes the current one, so two MPEG layers asked in
        // turn reopen their files each time.
        if (m.path != file->string()) {
            CloseMpeg();
            std::string alert;
            // Only the last alert is kept; other messages go to DecoderMessage.
            const auto said = [&alert](DecoderMessageKind what, const std::string& text) {
                if (what == DecoderMessageKind::Alert) alert = text;
                else DecoderMessage({}, what, text);
            };
            if (mpeg_open_input(file->string(), said) != 0) {
                // The decoder's alert names the file and says why.
                return failed(alert.empty() ? Unreadable(stored, "It cannot be opened")
                                            : MovieFrame{MovieFrame::Unreadable, alert});
            }
            m.path = file->string();
        }
        // Asking for the same n again reuses the held frame without decoding; an empty held frame
        // is decoded again.
        if (n != m.shown || m.frame.empty()) {
            mpeg_decode_frame(m.path, n);
            // The decoder's global buffer is moved out and reset, so a frame held for one file is
            // never taken as the next decode's result.
            m.frame = std::move(DecodedFrameBuffer);
            DecodedFrameBuffer = DecodedFrame{};
            m.shown = n;
        }
        // An empty frame after decoding means past the end of the stream; the layer's picture
        // stays as it was.
        if (m.frame.empty()) return {MovieFrame::NoSuchFrame, {}};
        return ShowFrame(layer, n, Flipped(m.frame), aside);
    }
    case MovieKind::None: break;
    }
    return {MovieFrame::NotAMovie, {}};
}

}  // namespace

MovieFrame ShowMovieFrame(Layer& layer, int n, const std::shared_ptr<const Picture>& aside)
{
    MovieFrame shown = ShowFrameOf(layer, n, aside);
    // A layer whose material shows no picture keeps the path of an earlier
    // choice: what becomes of its frames is never seen.
    const bool failed = shown.outcome == MovieFrame::Unreadable || shown.outcome == MovieFrame::OverBudget;
    // Only Unreadable and OverBudget become Unseen, and only when the material shows no picture;
    // Unseen does not stop a play or an export.
    if (failed && !IsPictureMaterial(layer.rec.material)) shown.outcome = MovieFrame::Unseen;
    return shown;
}

// Clearing `failed` as well means a file that failed in this run is tried again in the next.
void CloseMovieSources()
{
    CloseMpeg();
    Movies().avi.clear();
    Movies().fli.clear();
    Movies().failed.clear();
}

}  // namespace morvane
