// Work done in a child process of the test, whose end the test looks at:
// the work may change what a process may only change once (its mounts, its
// signals' handling) or be ended by a signal.  The child reports one text
// back.  Header only.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace morvane::test {

struct ChildEnd {
    int status = -1;   // as waitpid gives it
    std::string text;  // what the work returned, when it returned

    bool Exited() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    bool EndedBy(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
};

// Runs `work` in a child process and waits for it to end.
inline ChildEnd InChild(const std::function<std::string()>& work)
{
    ChildEnd end;
    int out[2];
    if (::pipe(out) != 0) return end;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return end;
    }
    if (child == 0) {
        ::close(out[0]);
        const std::string text = work();
        for (size_t done = 0; done < text.size();) {
            const ssize_t w = ::write(out[1], text.data() + done, text.size() - done);
            if (w <= 0) ::_exit(112);
            done += static_cast<size_t>(w);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) end.text.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    ::waitpid(child, &end.status, 0);
    return end;
}

}  // namespace morvane::test
