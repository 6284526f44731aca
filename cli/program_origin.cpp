// The program's origin as the extended attribute "user.kolvena.gcode": a version line, the
// content's FNV-1a hash (so that an edited program is not continued from a stale command) and
// the arguments, separated by NUL bytes.
#include "program_origin.h"

#include <cstdint>
#include <cctype>
#include <cstdio>
#include <string_view>

#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace kv::cli {
namespace {

constexpr const char* ATTR = "user.kolvena.gcode";
constexpr std::size_t ATTR_MAX = 64 * 1024;  // bytes; ext4 keeps about one block

std::string content_hash(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return std::string("v1 ") + buf + "\n";
}

}  // namespace

void record_origin(const std::string& path, const std::string& text, const std::vector<std::string>& args) {
#ifdef __linux__
    std::string value = content_hash(text);
    for (const std::string& a : args) value += a + '\0';
    if (value.size() <= ATTR_MAX) (void)setxattr(path.c_str(), ATTR, value.data(), value.size(), 0);
#else
    (void)path;
    (void)text;
    (void)args;
#endif
}

std::optional<std::vector<std::string>> read_origin(const std::string& path, const std::string& content) {
#ifdef __linux__
    std::string value(ATTR_MAX, '\0');
    const ssize_t n = getxattr(path.c_str(), ATTR, value.data(), value.size());
    if (n <= 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(n));
    const std::string head = content_hash(content);
    if (value.compare(0, head.size(), head) != 0) return std::nullopt;
    std::vector<std::string> args;
    std::size_t at = head.size();
    while (at < value.size()) {
        const std::size_t end = value.find('\0', at);
        if (end == std::string::npos) return std::nullopt;  // cut short: not ours
        args.push_back(value.substr(at, end - at));
        at = end + 1;
    }
    return args;
#else
    (void)path;
    (void)content;
    return std::nullopt;
#endif
}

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
