// The signals that end a process, handled once for the whole process.
//
// Each program's main says at start what becomes of the two signals a
// failed write brings (HandleEndingSignals).  From then on every catchable
// signal whose default action ends the process (SIGHUP, SIGINT, SIGQUIT,
// SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, the real-time signals, the faults,
// ...) first runs the clean-ups that parts of the program registered
// (AddEndingCleanUp: an export's frame folder removed), then ends the
// process as its default action does: whoever waits for the process sees
// that signal, with a core dump where the default makes one.  A signal
// that the process ignores, or that something else handles already (a
// sanitizer runtime handles the faults), is left as it is.
//
// While an EndingSignalsDeferred lives (a file being copied into in place),
// such a signal sent from outside waits: the process ends as it asks once
// the last of them is gone.  The faults, which come from the code that
// runs, never wait.
#pragma once

namespace morvane {

// What SIGPIPE (a pipe whose reader left) and SIGXFSZ (the file size
// limit passed) do.
enum class WriteSignals {
    End,     // end the process, as a pipeline expects of a command-line tool
    Ignore,  // passed over: the write fails (EPIPE, EFBIG) and says so; an editor
             // lives on.  The programs it starts get the standard actions.
};

// Installs the handling described above; called once by main, before any
// thread is started.
void HandleEndingSignals(WriteSignals writeSignals);

// Runs `cleanUp` before a signal ends the process.  It may make only the
// calls a signal handler may make.  A few are kept; false when there is no
// room for one more.  Registering the same function again changes nothing.
bool AddEndingCleanUp(void (*cleanUp)());

// While one lives, signals that would end the process from outside wait
// until the last one is gone.  SIGTERM, SIGINT and SIGHUP are handled for
// that (when neither ignored nor handled already) also in a process whose
// main did not call HandleEndingSignals.
class EndingSignalsDeferred {
public:
    EndingSignalsDeferred();
    ~EndingSignalsDeferred();
    EndingSignalsDeferred(const EndingSignalsDeferred&) = delete;
    EndingSignalsDeferred& operator=(const EndingSignalsDeferred&) = delete;
};

}  // namespace morvane
