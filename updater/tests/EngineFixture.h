#pragma once
// An installer served from the loopback server (a shell script that records how it was run), a
// certificate for a server of the tests' own, and servers that never answer a download.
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

// Where downloads that never get an answer are served from: a port nobody listens on (one the
// system gave out and took back), an HTTPS server whose certificate fails verification, and a
// route that closes before its status line.
struct UnansweredDownloads {
    UnansweredDownloads(const TempDir& work, const std::string& installer)
        : certificate(makeCertificate(work, "127.0.0.1")), untrusted(certificate), closing(served(installer)) {
        closing.closeBeforeAnswer = true;
    }
    static uint16_t closedPort() {
        LoopbackServer gone;
        return gone.port();
    }
    const std::string closedLink = "http://127.0.0.1:" + std::to_string(closedPort()) + "/setup.sh";
    const TlsFiles certificate;
    LoopbackServer untrusted;
    Route closing;
};

} // namespace Ondrel::testkit
