#include "engine/EndingSignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace morvane {

namespace {

// Signals that the code running brings on itself: after them it cannot go
// on, so they never wait.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT, SIGSYS};

// Signals sent from outside whose default action ends the process (the
// real-time ones besides).
constexpr int kFromOutside[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The two a failed write brings.
constexpr int kFromWrites[] = {SIGPIPE, SIGXFSZ};

// The ones a process that never chose a handling still defers.
constexpr int kAlwaysDeferred[] = {SIGTERM, SIGINT, SIGHUP};

constexpr int kMostCleanUps = 8;
std::atomic<void (*)()> g_cleanUps[kMostCleanUps];

// How many deferrals live, and the first signal that came meanwhile.
std::atomic<int> g_deferring{0};
std::atomic<int> g_pending{0};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<void (*)()>::is_always_lock_free,
              "signal handlers read these");

bool IsFault(int signal)
{
    for (const int fault : kFaults)
        if (signal == fault) return true;
    return false;
}

// Runs the clean-ups, then ends the process by `signal` with its default
// action.  From a handler, the signal (blocked there) is delivered when the
// handler returns; elsewhere at once.
void EndBy(int signal)
{
    for (std::atomic<void (*)()>& cleanUp : g_cleanUps)
        if (void (*const run)() = cleanUp.load()) run();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    sigset_t blocked;
    if (::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, signal) == 1) {
        // This thread holds it back (a handler, or a thread that blocks
        // it): the process gets it, delivered now to any other thread or
        // to this one once the handler returns.
        ::kill(::getpid(), signal);
    } else {
        ::raise(signal);
    }
}

void OnEndingSignal(int signal)
{
    const int saved = errno;
    if (!IsFault(signal) && g_deferring.load() > 0) {
        int none = 0;
        g_pending.compare_exchange_strong(none, signal);
        if (g_deferring.load() > 0) {
            errno = saved;
            return;
        }
        // The last deferral ended meanwhile: the signal waiting, if that
        // deferral did not take it, ends the process now.
        signal = g_pending.exchange(0);
    }
    if (signal != 0) EndBy(signal);
    errno = saved;
}

// A handler that does nothing: the system call that brought the signal
// fails with its reason instead.  Not SIG_IGN, which the programs this one
// starts would inherit (a shell script or a browser with SIGPIPE ignored);
// a handler is reset to the standard action when a program is started.
void PassOver(int) {}

// Lets `handle` take `signal`, unless it is ignored or handled already.
// An ending signal's handler runs with the others held back, so that no
// other one runs its clean-ups in the middle of these.
void HandleIfStandard(int signal, void (*handle)(int) = OnEndingSignal)
{
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0) return;
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;
    struct sigaction handler {};
    handler.sa_handler = handle;
    handler.sa_flags = SA_RESTART;
    sigemptyset(&handler.sa_mask);
    if (handle == OnEndingSignal) {
        for (const int s : kFromOutside) sigaddset(&handler.sa_mask, s);
        for (const int s : kFromWrites) sigaddset(&handler.sa_mask, s);
        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&handler.sa_mask, s);
    }
    ::sigaction(signal, &handler, nullptr);
}

}  // namespace

void HandleEndingSignals(WriteSignals writeSignals)
{
    for (const int s : kFaults) HandleIfStandard(s);
    for (const int s : kFromOutside) HandleIfStandard(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) HandleIfStandard(s);
    for (const int s : kFromWrites) HandleIfStandard(s, writeSignals == WriteSignals::Ignore ? PassOver : OnEndingSignal);
}

bool AddEndingCleanUp(void (*cleanUp)())
{
    for (std::atomic<void (*)()>& slot : g_cleanUps) {
        void (*expected)() = nullptr;
        if (slot.compare_exchange_strong(expected, cleanUp) || expected == cleanUp) return true;
    }
    return false;
}

EndingSignalsDeferred::EndingSignalsDeferred()
{
    for (const int s : kAlwaysDeferred) HandleIfStandard(s);
    g_deferring.fetch_add(1);
}

EndingSignalsDeferred::~EndingSignalsDeferred()
{
    if (g_deferring.fetch_sub(1) != 1) return;
    if (const int waiting = g_pending.exchange(0)) EndBy(waiting);
}

}  // namespace morvane
