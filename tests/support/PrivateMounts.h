// Mounts that only one process sees: a small file system that fills up, a
// /dev without its usual links (as some containers have).  Called in a
// child process (InChild, support/ChildResult.h), which then mounts what
// it needs; root may, and so may any user where the system lets a user
// make a namespace of their own.  Header only.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace morvane::test {

namespace detail {

inline bool WriteSmallFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

}  // namespace detail

// Gives this process mounts of its own; false when the system does not let
// it.  Must run in a process with one thread.
inline bool EnterPrivateMounts()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        // Root of the new namespace, as the same user outside.
        if (!detail::WriteSmallFile("/proc/self/setgroups", "deny") ||
            !detail::WriteSmallFile("/proc/self/uid_map", "0 " + uid + " 1") ||
            !detail::WriteSmallFile("/proc/self/gid_map", "0 " + gid + " 1"))
            return false;
    }
    // Nothing mounted from now on reaches the other processes.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Mounts a memory file system of `bytes` on the folder `at`.
inline bool MountSmallDisk(const std::string& at, unsigned long bytes)
{
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    return ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace morvane::test
