// The atomic write: temporary file, flush to the disk, rename over the target, folder sync.
#include "atomic_write.h"

#include "system_text.h"

#include "object_record.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kv {

namespace {

[[noreturn]] void fail(const std::string& what) { throw RecordError(what); }

// The reason for a failed system call: errno in the program's words; Windows keeps its own text.
std::string sys_error(int code) {
#ifdef _WIN32
    return std::error_code(code, std::system_category()).message();
#else
    return system_text(code);
#endif
}

// The temporary name was there already (another writer's, or a leftover): take another.
struct NameTaken {};

// A name beside path that no other writer picks: the process, a count within it and chance.
std::filesystem::path temporary_name(const std::filesystem::path& path) {
    static std::atomic<unsigned> count{0};
    static const std::uint64_t seed = std::random_device{}();
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
    std::mt19937_64 rng(seed ^ (static_cast<std::uint64_t>(pid) << 32) ^ count.fetch_add(1));
    char part[64];
    std::snprintf(part, sizeof part, ".%lu-%08llx.tmp", pid, static_cast<unsigned long long>(rng() & 0xffffffffu));
    std::filesystem::path tmp = path;
    tmp += part;
    return tmp;
}

using Produce = std::function<void(const PieceWriter&)>;

// Writes what produce hands over to the new file tmp, flushes it to the disk and renames it
// over path.
void write_then_rename(const std::filesystem::path& tmp, const std::filesystem::path& path, const Produce& produce) {
#ifdef _WIN32
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) throw NameTaken{};
    if (h == INVALID_HANDLE_VALUE) fail("Privremeniot fajl ne moze da se napravi (" + sys_error(GetLastError()) + ").");
    try {
        produce([h](std::string_view text) {
            std::size_t done = 0;
            while (done < text.size()) {
                const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
                DWORD wrote = 0;
                if (!WriteFile(h, text.data() + done, chunk, &wrote, nullptr))
                    fail("Zapisuvanjeto ne uspea (" + sys_error(static_cast<int>(GetLastError())) + ").");
                done += wrote;
            }
        });
    } catch (...) {
        CloseHandle(h);
        throw;
    }
    if (!FlushFileBuffers(h)) {
        const DWORD err = GetLastError();
        CloseHandle(h);
        fail("Zapisuvanjeto na disk ne uspea (" + sys_error(static_cast<int>(err)) + ").");
    }
    CloseHandle(h);
    // Write-through makes the rename itself durable; Windows has no folder sync.
    if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail("Fajlot ne moze da se zameni (" + sys_error(static_cast<int>(GetLastError())) + ").");
#else
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) throw NameTaken{};
    if (fd < 0) fail("Privremeniot fajl ne moze da se napravi (" + sys_error(errno) + ").");
    try {
        off_t at = 0;  // bytes written so far
        produce([fd, &at](std::string_view text) {
            std::size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) fail("Zapisuvanjeto ne uspea (" + sys_error(n < 0 ? errno : ENOSPC) + ").");
                done += static_cast<std::size_t>(n);
            }
#ifdef __linux__
            // A long text comes in many pieces: start each piece on its way to the disk now, so
            // the flush below waits for the last ones only. A hint; the fsync still decides.
            (void)::sync_file_range(fd, at, static_cast<off_t>(text.size()), SYNC_FILE_RANGE_WRITE);
#endif
            at += static_cast<off_t>(text.size());
        });
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Without this a crash after the rename could leave the new name on empty content.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        fail("Zapisuvanjeto na disk ne uspea (" + sys_error(err) + ").");
    }
    if (::close(fd) != 0) fail("Zapisuvanjeto ne uspea (" + sys_error(errno) + ").");
    if (::rename(tmp.c_str(), path.c_str()) != 0) fail("Fajlot ne moze da se zameni (" + sys_error(errno) + ").");
    // The rename lives in the folder; sync it so the new name survives a power loss. A folder
    // that cannot be opened for that (some network shares) still has the file in place.
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
#endif
}

}  // namespace


void write_file_atomic(const std::filesystem::path& path, std::string_view text) {
    write_file_atomic(path, [text](const PieceWriter& write) { write(text); });
}

void write_file_atomic(const std::filesystem::path& path, const std::function<void(const PieceWriter&)>& produce) {
    for (int attempt = 0;; ++attempt) {
        const std::filesystem::path tmp = temporary_name(path);
        try {
            write_then_rename(tmp, path, produce);
            return;
        } catch (const NameTaken&) {
            if (attempt >= 100) throw RecordError("Privremeniot fajl ne moze da se napravi.");
        } catch (...) {
            // A failed write leaves neither a half-written target nor a stray temporary file.
            std::error_code ignored;
            std::filesystem::remove(tmp, ignored);
            throw;
        }
    }
}

}  // namespace kv
