#pragma once
// Words the update engine shares with the resources server and between its own parts.
#include <string>

#ifndef MORVOX_UPDATE_SERVER
#define MORVOX_UPDATE_SERVER "https://updates.ondrel.com"
#endif

namespace Ondrel {

inline const std::string productTypeSoft = "soft";
inline const std::string productTypeFirmware = "firmware";
inline const std::string productTypeManual = "manual";
inline const std::string platformWindows = "windows";
inline const std::string platformLinux = "linux";
// The platform segment of this build's catalogue requests: a Linux product is offered Linux installers.
inline const std::string platformOfThisBuild = platformLinux;
inline const std::string defaultScheme = "http";
inline const std::string versionNotInstalled = "not_installed";
inline const std::string versionUnknown = "unknown";
// The resources server used when the command line names none. It carries its scheme so that the
// production server is reached over HTTPS; set it with the CMake cache variable MORVOX_UPDATE_SERVER.
inline const std::string defaultServer = MORVOX_UPDATE_SERVER;
inline const std::string fileNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";

} // namespace Ondrel
