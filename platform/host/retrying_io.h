#pragma once
// The host's system calls as the backends want them: a call that a signal interrupted is made
// again, and a write goes on until all its bytes are out or the descriptor refuses more.
#include <cerrno>
#include <cstddef>

namespace host {

// The call made again for as long as it fails with EINTR; `onSignal` runs before each repeat
// (the terminal turns a stop signal into the break key there).
template <typename Call, typename OnSignal>
auto retryOnSignal(Call call, OnSignal onSignal) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR)) {
            return result;
        }
        onSignal();
    }
}

template <typename Call>
auto retryOnSignal(Call call) -> decltype(call()) {
    return retryOnSignal(call, [] {});
}

struct WriteAllResult {
    size_t written;
    // 0 when every byte went out; else the error of the write that stopped, ENOSPC for a write
    // that took nothing.
    int error;
};

WriteAllResult writeAll(int descriptor, const void* bytes, size_t count);

}  // namespace host
