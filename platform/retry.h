#pragma once
// The one retry of a system call that a signal interrupted.
#include <cerrno>

// Calls call() again for as long as it fails with EINTR; its last result.
template <typename Call>
auto RetryInterrupted(Call&& call) {
    auto result = call();
    while (result < 0 && errno == EINTR) result = call();
    return result;
}
