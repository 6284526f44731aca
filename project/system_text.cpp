/*
 * Turns system error numbers into short messages for the user: the error_code overload first
 * decides whether the value is an errno, and only then passes it to the switch in the int
 * overload.
 */
#include "system_text.h"

#include <cerrno>
#include <cstring>

namespace kv {

std::string system_text(int e) {
    switch (e) {
        case ENOENT: return "nema takov fajl ili papka";
        case EISDIR: return "ova e papka, a ne fajl";
        case ENOTDIR: return "del od patekata ne e papka";
        case EACCES:
        case EPERM: return "nema dozvola";
        case ENOSPC: return "nema mesto na diskot";
#ifdef EDQUOT
        // Not every platform defines EDQUOT, so this label exists only where the macro does.
        case EDQUOT: return "kvotata na diskot e polna";
#endif
        case EROFS: return "diskot e samo za citanje";
        case EIO: return "greska na diskot pri citanje ili pisuvanje";
        case ENAMETOOLONG: return "imeto na fajlot e predolgo";
        case EEXIST: return "vekje postoi";
        case EMFILE:
        case ENFILE: return "premnogu otvoreni fajlovi";
        case EBUSY: return "fajlot e zafaten";
        case ELOOP: return "premnogu simbolicni vrski vo patekata";
        // Zero also lands here, so callers test for failure first.
        default: return "sistemska greska " + std::to_string(e) + " (" + std::strerror(e) + ")";
    }
}

std::string system_text(const std::error_code& ec) {
    // On Windows the system category holds Windows codes, which are no errno values.
#ifdef _WIN32
    const bool is_errno = ec.category() == std::generic_category();
#else
    const bool is_errno = ec.category() == std::generic_category() || ec.category() == std::system_category();
#endif
    // Other categories number their errors independently: io_errc::stream is 1, which the switch
    // would report as EPERM on Linux, so such codes keep their category's message.
    return is_errno ? system_text(ec.value()) : ec.message();
}

}  // namespace kv
