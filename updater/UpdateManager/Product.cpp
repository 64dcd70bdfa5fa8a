/*
 * Turns status codes into the words that log lines show, and times a scope: a CTiming takes the
 * clock when it is built and logs the time passed when it is destroyed.
 */
#include "Product.h"

#include "Log.h"
#include "Platform.h"

namespace Ondrel::UpdateManager {

// The table is indexed by the ProductStatus values, so its order must follow that enum; the range
// check keeps numbers outside 0 to 11 from reading past it.
std::string statusText(int status) {
    static const char* const texts[] = {"unknown",
                                        "up-to-date",
                                        "update needed",
                                        "download in progress",
                                        "download paused",
                                        "download error",
                                        "installer available",
                                        "installer start",
                                        "install in progress",
                                        "install complete",
                                        "latest update doesn't support this OS",
                                        "error"};
    return status >= 0 && status <= 11 ? texts[status] : "<error state unknown>";
}

} // namespace Ondrel::UpdateManager

namespace Ondrel {

CTiming::CTiming(std::string name, bool inMilliseconds)
    : name_(std::move(name)), inMilliseconds_(inMilliseconds), start_(platform::systemTime100ns()) {}

CTiming::~CTiming() { theLog().notice("timing", name_, " : ", elapsed(), " ", unitText()); }

// The clock counts 100-nanosecond ticks and the division truncates: 25,000 ticks give 2 ms or 2500
// micros.
int64_t CTiming::elapsed() {
    end_ = platform::systemTime100ns();
    return inMilliseconds_ ? (end_ - start_) / 10000 : (end_ - start_) / 10;
}

std::string CTiming::unitText() const { return inMilliseconds_ ? "ms" : "micros"; }

} // namespace Ondrel
