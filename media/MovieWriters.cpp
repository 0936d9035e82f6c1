/*
 * Checks and writes the AVI and FLI movies of an export from TGA frame files already rendered into
 * a frame folder. CheckMovieDestination and CheckMovieLimits can refuse a movie before any frame
 * is rendered. WriteMovieFromFrames checks the limits again, builds one palette from the frames,
 * then hands the frames to the FLI or the AVI writer. ReadMovieFrame reads a frame file back and
 * checks it against the movie's size.
 */
#include "media/MovieWriters.h"

#include <sys/stat.h>

#include "engine/SafeFile.h"
#include "media/AviWriter.h"
#include "media/Export.h"
#include "media/ExportFiles.h"
#include "media/FliWriter.h"
#include "media/MoviePalette.h"
#include "media/TgaReader.h"

namespace morvane {

std::filesystem::path MovieFrames::Frame(int i) const { return folder / FrameFileName(i, ".tga"); }

Result<Picture> ReadMovieFrame(const MovieFrames& frames, int i, const std::filesystem::path& moviePath)
{
    const std::filesystem::path file = frames.Frame(i);
    // Every message starts "Unable to save", followed by the quoted movie path and a line break.
    const std::string unable = "Unable to save \"" + moviePath.string() + "\".\n";
    const Result<std::vector<uint8_t>> bytes = ReadFileBytes(file);
    if (!bytes.ok())
        return Failure(unable + "Its frame \"" + file.filename().string() + "\" cannot be read: " + bytes.error + ".");
    Result<Picture> read = ReadTgaPicture(*bytes.value);
    // A frame that decodes but has another size gets the same message as one that does not decode:
    // frames of 320 x 240 and a file of 320 x 200 are refused.
    if (!read.ok() || read.value->width != frames.width || read.value->height != frames.height) {
        return Failure(unable + "Its frame \"" + file.filename().string() + "\" is not a picture of " +
                       std::to_string(frames.width) + " x " + std::to_string(frames.height) + " pixels.");
    }
    return read;
}

Result<> CheckMovieDestination(ExportFormat format, const std::filesystem::path& path)
{
    // A folder, or anything else the writer refuses, is refused by the
    // writer itself, before any frame too.
    const WriteDestination where = ClassifyDestination(path);
    // A type of 0, a regular file and a folder pass here; pipes, sockets and every other type are
    // refused.
    if (where.type == 0 || S_ISREG(where.type) || S_ISDIR(where.type)) return {};
    // Any type that is not a pipe or a socket is named a device.
    const char* what = S_ISFIFO(where.type) ? "a named pipe" : S_ISSOCK(where.type) ? "a socket" : "a device";
    return Failure(std::string("It is ") + what + "; " + (format == ExportFormat::Fli ? "an FLI" : "an AVI") +
                   " movie can only be saved as a file.");
}

uint64_t SmallestMovieSize(ExportFormat format, const MovieFrames& frames, const AviSettings& avi)
{
    return format == ExportFormat::Fli ? SmallestFliFileSize(frames) : SmallestAviFileSize(frames, avi);
}

Result<> CheckMovieLimits(ExportFormat format, const MovieFrames& frames, const AviSettings& avi)
{
    const bool fli = format == ExportFormat::Fli;
    const std::string movie = fli ? "An FLI movie" : "An AVI movie";
    // A movie of no frames is refused before its size is checked.
    if (frames.count <= 0) return Failure(kShorterThanOneFrame);
    // Every frame is read back as a picture.
    if (!CheckPictureSize(frames.width, frames.height).ok()) {
        return Failure(movie + " has frames of at most " + std::to_string(kMaxPictureSide) + " pixels on a side and " +
                       std::to_string(kMaxPictureBytes / 4) + " pixels in all; these would be " +
                       std::to_string(frames.width) + " x " + std::to_string(frames.height) + ".");
    }
    // The frame count and width limits apply to FLI only; an AVI movie is held only to the size
    // cap below.
    if (fli && frames.count > kMaxFliFrames) return Failure("An FLI movie holds at most 65535 frames.");
    if (fli && frames.width > kMaxFliWidth) return Failure("An FLI movie is at most 32385 pixels wide.");
    // The smallest size the movie could have is compared with the cap, so the check needs no
    // frame's contents.
    if (SmallestMovieSize(format, frames, avi) > (fli ? kMaxFliFileSize : kMaxAviFileSize))
        return Failure(fli ? "The FLI movie would be larger than 2 GB." : "The AVI movie would be larger than 1 GB.");
    return {};
}

Result<> WriteMovieFromFrames(ExportFormat format, const std::filesystem::path& path, const MovieFrames& frames,
                              const AviSettings& avi, ExportHost& host)
{
    const std::string unable = "Unable to save \"" + path.string() + "\".";
    // The limits are checked again with the movie's path prefixed, before the palette pass reads
    // any frame.
    if (Result<> limits = CheckMovieLimits(format, frames, avi); !limits.ok())
        return Failure(unable + "\n" + limits.error);
    // A palette error is returned as it is, without the prefix.
    const Result<MoviePalette> palette = BuildMoviePalette(frames, path, host);
    if (!palette.ok()) return Failure(palette.error);
    return format == ExportFormat::Fli ? WriteFliMovie(path, frames, *palette.value, host)
                                       : WriteAviMovie(path, frames, *palette.value, avi, host);
}

}  // namespace morvane
