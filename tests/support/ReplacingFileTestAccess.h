// What the shared writer's tests reach inside it.  Header only.
#pragma once

#include <cstdint>

#include "engine/SafeFile.h"

namespace morvane {

struct ReplacingFileTestAccess {
    // `call` runs each time the copy into a file written in place has put
    // in one more piece (of at most 1 MiB); `copied` bytes are in.  Null
    // for none.
    static void AfterCopiedPiece(void (*call)(uint64_t copied)) { ReplacingFile::afterCopiedPiece_ = call; }
};

}  // namespace morvane
