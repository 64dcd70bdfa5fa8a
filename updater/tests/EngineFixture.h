#pragma once
// An installer served from the loopback server (a shell script that records how it was run), and
// a certificate for a server of the tests' own.
#include "Download.h"
#include "LoopbackServer.h"
#include "TestSupport.h"

#include <cstdlib>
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

// A self-signed certificate for one subject name; empty paths when openssl failed.
inline TlsFiles makeCertificate(const TempDir& dir, const std::string& name,
                                const std::string& altName = "IP:127.0.0.1") {
    TlsFiles f{dir.file(name + ".crt"), dir.file(name + ".key")};
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name +
                                " -addext subjectAltName=" + altName + " -keyout '" + f.privateKey + "' -out '" +
                                f.certificate + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? f : TlsFiles{};
}

} // namespace Ondrel::testkit
