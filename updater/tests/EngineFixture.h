#pragma once
// An installer served from the loopback server: a shell script that records how it was run.
#include "Download.h"
#include "LoopbackServer.h"
#include "TestSupport.h"

#include <string>

namespace Ondrel::testkit {

inline std::string installerScript(int exitCode, size_t padding = 0) {
    // The padding makes the file long enough to be sent in several chunks.
    return "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$MORVOX_TEST_MARKER\"\nexit " + std::to_string(exitCode) +
           "\n#" + std::string(padding, 'p') + "\n";
}

inline std::string md5Of(const std::string& bytes) {
    TempDir dir;
    writeFile(dir.file("f"), bytes);
    return UpdateManager::fileMd5(dir.file("f"));
}

inline Route served(const std::string& body) {
    Route r;
    r.body = body;
    return r;
}

} // namespace Ondrel::testkit
