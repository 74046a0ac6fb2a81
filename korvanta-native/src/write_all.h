// Writing a whole buffer to a file descriptor, for the files the stats library writes.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include <unistd.h>

namespace korvanta::stats_detail {

// Writes every byte, retrying interrupted writes; the error's text when the file won't take them.
inline std::optional<std::string> write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? std::string(std::strerror(errno)) : "the file took no more bytes";
        }
        done += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

}  // namespace korvanta::stats_detail
