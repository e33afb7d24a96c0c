// Operating-system calls: environment, files replaced whole, DOS text lines, the hang-up
// signal and the sysop's shell.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grhunt {

std::string GetEnv(const std::string& name);  // "" when unset
std::string UserName(uid_t uid);              // the account's name, else "uid N"
void KernelVersion(int& major, int& minor);   // of the running kernel
bool FileExists(const std::string& path);     // after Resolve
// Open for reading and close; on false errno says why (EISDIR for a folder).
bool CanRead(const std::string& path);
// Whether the door could write a file at path without changing anything now: 0 when an existing
// file is writable or a new one can be made in its folder, else the errno why (EISDIR for a
// folder in its place). Asked as the door's own user.
int WriteProblem(const std::string& path);
// Replaces the file whole: writes a temporary file beside it and renames it over the old one.
// A symbolic link stays a link: the file it ends at is the one replaced. When no file can be
// made in that folder but the file itself is writable, it is written over in place. Returns
// false when anything fails (the old file stays as it was unless it was written in place).
bool WriteFileAtomic(const std::string& path, std::string_view contents);
// Appends text to the file, made (0666 less the umask) when missing; false with errno set
// (ENOSPC for a short write).
bool AppendToFile(const std::string& path, std::string_view text);
// The lines of a DOS text file, at most maxLines: a line ends at CR, CR LF or a lone LF (files
// written on Linux), and a DOS end-of-file mark (^Z) ends the text.
std::vector<std::string> SplitDosLines(std::string_view text, size_t maxLines = SIZE_MAX);
// Reads a whole file; nullopt when it cannot be read (errno says why: EISDIR for a folder,
// EFBIG for a file of more than maxBytes, found after reading at most one byte more).
std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes = SIZE_MAX);

// SIGHUP: installed once; the flag stays set after a hang-up and the descriptor becomes readable
// so that a wait wakes at once. SIGPIPE is ignored.
void InstallSignalHandlers();
bool HangupReceived();
int HangupFd();

// Runs the sysop's shell ($SHELL, else /bin/sh) on the terminal and waits for it.
int RunCommandShell();

}  // namespace grhunt
