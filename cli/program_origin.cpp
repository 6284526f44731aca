// The program's origin as the extended attribute "user.kolvena.gcode": a version line, the
// content's FNV-1a hash (so that an edited program is not continued from a stale command) and
// the arguments, separated by NUL bytes.
#include "program_origin.h"

#include <cstdint>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string_view>

#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace kv::cli {
namespace {

constexpr const char* ATTR = "user.kolvena.gcode";
// Both the largest value record_origin writes and the buffer origin_value reads into, so whatever
// was recorded fits when read back. Lowering it would make longer existing records unreadable.
constexpr std::size_t ATTR_MAX = 64 * 1024;  // bytes; ext4 keeps about one block

// Must equal the initial h_ of ContentHash: records are written from that one and checked from
// this one, and a difference would make every comparison fail.
constexpr std::uint64_t FNV_START = 1469598103934665603ull;

// Takes the hash so far and returns it extended, so hashing "ab" and then "c" gives the same as
// "abc"; the piece sizes do not matter. Bytes are taken as unsigned, so values above 127 are not
// sign-extended, and the product wraps modulo 2^64.
std::uint64_t fnv1a(std::uint64_t h, std::string_view bytes) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Always 20 bytes: "v1 ", 16 zero-padded hex digits and a newline. origin_args compares it as one
// prefix, so another version and another content are rejected alike.
std::string hash_line(std::uint64_t h) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return std::string("v1 ") + buf + "\n";
}

std::string content_hash(const std::string& text) { return hash_line(fnv1a(FNV_START, text)); }

#ifdef __linux__
// The arguments in the attribute value after its hash line head; nothing when head differs.
std::optional<std::vector<std::string>> origin_args(const std::string& value, const std::string& head) {
    if (value.compare(0, head.size(), head) != 0) return std::nullopt;
    std::vector<std::string> args;
    std::size_t at = head.size();
    // After the head, "a\0b c\0" gives the two arguments "a" and "b c", and a lone "\0" gives one
    // empty argument. A value that ends at the head gives an empty list, which is not the same as
    // no record.
    while (at < value.size()) {
        const std::size_t end = value.find('\0', at);
        if (end == std::string::npos) return std::nullopt;  // cut short: not ours
        args.push_back(value.substr(at, end - at));
        at = end + 1;
    }
    return args;
}

std::optional<std::string> origin_value(const std::string& path) {
    std::string value(ATTR_MAX, '\0');
    const ssize_t n = getxattr(path.c_str(), ATTR, value.data(), value.size());
    if (n <= 0) return std::nullopt;
    // Cut to the real length; the buffer's remaining zero bytes would otherwise be read as empty
    // arguments.
    value.resize(static_cast<std::size_t>(n));
    return value;
}
#endif

}  // namespace

void ContentHash::add(std::string_view bytes) { h_ = fnv1a(h_, bytes); }

void record_origin(const std::string& path, const std::string& text, const std::vector<std::string>& args) {
    ContentHash h;
    h.add(text);
    record_origin(path, h, args);
}

void record_origin(const std::string& path, const ContentHash& content, const std::vector<std::string>& args) {
#ifdef __linux__
    std::string value = hash_line(content.h_);
    // The NUL ends each argument, the last one too, which is how origin_args recognises a value
    // that was cut short.
    for (const std::string& a : args) value += a + '\0';
    // A failed or oversized record is not an error: the program is already written, and without a
    // record continue_text prints a template to fill in.
    if (value.size() <= ATTR_MAX) (void)setxattr(path.c_str(), ATTR, value.data(), value.size(), 0);
#else
    (void)path;
    (void)content;
    (void)args;
#endif
}

std::optional<std::vector<std::string>> read_origin(const std::string& path, const std::string& content) {
#ifdef __linux__
    const std::optional<std::string> value = origin_value(path);
    if (!value) return std::nullopt;
    return origin_args(*value, content_hash(content));
#else
    (void)path;
    (void)content;
    return std::nullopt;
#endif
}

std::optional<std::vector<std::string>> read_origin(const std::string& path) {
#ifdef __linux__
    // Looked up before the file is opened, so a program without a record is never read through.
    const std::optional<std::string> value = origin_value(path);
    if (!value) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::uint64_t h = FNV_START;
    std::vector<char> buf(1u << 16);
    // The last read usually comes up short and fails, but gcount still holds its bytes. A
    // 70000-byte file is hashed as 65536 and then 4464 bytes; the next read gets 0 and ends the
    // loop.
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
        h = fnv1a(h, std::string_view(buf.data(), static_cast<std::size_t>(in.gcount())));
    // After a read error the hash covers only part of the file and says nothing about its content.
    if (in.bad()) return std::nullopt;
    return origin_args(*value, hash_line(h));
#else
    (void)path;
    return std::nullopt;
#endif
}

// Nothing is special inside single quotes except the quote itself, so that one closes the string,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty argument becomes '',
// since unquoted it would vanish from the command.
std::string shell_quote(const std::string& arg) {
    bool plain = !arg.empty();
    for (unsigned char c : arg)
        if (!(std::isalnum(c) || std::string_view("-_./,:=+@%").find(static_cast<char>(c)) != std::string_view::npos))
            plain = false;
    if (plain) return arg;
    std::string out = "'";
    for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace kv::cli
