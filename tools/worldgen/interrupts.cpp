/*
 * Blocks the three signals in the calling thread, so threads started afterwards inherit the mask,
 * and hands them to one detached thread that waits in sigwait. On the first arrival, it abandons
 * the world write and reports what the folder holds. It then restores that signal's default
 * action, unblocks it in its own thread and raises it. _Exit(128 + signal) takes effect only if
 * the raise returns.
 */
#include "tools/worldgen/interrupts.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/heightmap/tool_name.h"
#include "tools/worldgen/world_folder.h"

namespace {

constexpr int Answered[] = {SIGINT, SIGTERM, SIGHUP};

[[noreturn]] void Answer(const sigset_t& signals) {
    int signal = 0;
    // Retries until sigwait actually delivers a signal.
    while (sigwait(&signals, &signal) != 0) {
    }
    const std::string holds = AbandonWorldWrite();
    std::fprintf(stderr, "%s: interrupted; %s\n", ToolName, holds.empty() ? "nothing was written" : holds.c_str());
    std::fflush(stderr);
    // Ended by the signal itself, as a shell expects of an interrupted program.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // Unblocking in this thread alone lets raise deliver the signal here instead of leaving it
    // pending.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace

void AnswerInterrupts() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : Answered) {
        struct sigaction current {};
        // An ignored signal is left out of the set, so it is neither blocked nor waited for.
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&signals, signal);
    }
    // If blocking fails, no thread is started and the signals keep their current actions.
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
    std::thread(Answer, signals).detach();
}
