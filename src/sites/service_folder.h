#pragma once
// The service folder: by default ("use the program folder") the user's data folder of
// the program (platform::UserDataFolder), else a folder the user chose; it holds the
// "NodeBase" subfolder with the node database.
#include <string>

inline constexpr const char* kServiceSection = "Settings\\Settings";

// The file system's root stands for a drive's root: it counts as an existing folder.
bool IsFileSystemRoot(const std::string& path);
// An existing folder, or the root.
bool IsUsableFolder(const std::string& path);

// The service folder for the two settings.
std::string ServiceFolder(bool useWorkFolder, const std::string& workFolderPath);
// The node database file in the service folder.
std::string NodeBasePath(bool useWorkFolder, const std::string& workFolderPath);

// Checks the service folder and creates its "NodeBase" subfolder when missing. Shows its
// messages unless quiet. Returns true when both exist; folderOk gets the same.
bool CheckServiceFolder(bool useWorkFolder, const std::string& workFolderPath, bool quiet, bool& folderOk);
