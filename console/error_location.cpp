#include "console/error_location.h"

ReportAddress reportAddressOf(ErrorLocation location) {
    // Only the file's own name counts, so that the address does not depend on where the
    // source tree stands.
    const char* name = location.file;
    for (const char* p = location.file; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    uint16_t hash = 0x1F2A;
    for (const char* p = name; *p != '\0'; ++p) {
        hash = static_cast<uint16_t>((hash ^ static_cast<uint8_t>(*p)) * 0x0101u + 0x3Bu);
    }
    return ReportAddress{hash, static_cast<uint16_t>(location.line)};
}
