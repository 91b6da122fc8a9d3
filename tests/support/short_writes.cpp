// SPDX-License-Identifier: MIT
// Preloaded into a dynamically linked romblk: writes on m1l2rom.3bn take
// at most 7 bytes a call (ROMBLK_SHORT_WRITES=partial), as a FUSE file
// system or a stopped FIFO writer can, or take none and return 0 (=zero).

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

bool is_image(int descriptor)
{
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    char target[4096];
    const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
    if (size <= 0) {
        return false;
    }
    const std::string name(target, static_cast<std::size_t>(size));
    return name.ends_with("/m1l2rom.3bn");
}

} // namespace

extern "C" ssize_t write(int descriptor, const void* data, std::size_t size)
{
    using write_function = ssize_t (*)(int, const void*, std::size_t);
    static const auto real = reinterpret_cast<write_function>(dlsym(RTLD_NEXT, "write"));
    const char* const mode = std::getenv("ROMBLK_SHORT_WRITES");
    if (mode != nullptr && size > 0 && is_image(descriptor)) {
        if (std::strcmp(mode, "zero") == 0) {
            return 0;
        }
        return real(descriptor, data, size < 7 ? size : 7);
    }
    return real(descriptor, data, size);
}
