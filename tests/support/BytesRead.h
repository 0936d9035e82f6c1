// How much of its files this process has read: the kernel's count of the
// bytes that read and pread calls returned (/proc/self/io, "rchar"), so a
// test can tell a reader that takes a few records from one that reads a
// file through.  Header only.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace morvane::test {

inline uint64_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value) {
        if (name == "rchar:") return value;
    }
    return 0;
}

}  // namespace morvane::test
