// The relocation's directory: a fresh directory in a temporary directory, "<base>-" and eight
// hexadecimal digits, that holds the copy, the waiting program's file and the copy's outcome.
// Elevated it lies in <Windows>\Temp with an access list that lets only SYSTEM and
// Administrators in. Plain C++.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace axsetup {

// Far more than the program's own size: a larger file is not a copy of it.
constexpr std::uint64_t kMaxProgramBytes = 64ull << 20;

// Where the copy leaves its outcome for the waiting program, in its own directory.
constexpr const char* kOutcomeFileName = "result";

// The shape CreateFreshTempDir gives: "<base>-" and eight hexadecimal digits, in either case.
bool IsRelocationDirName(const std::string& name, const std::string& base);

// The temporary directories a relocation may have used, each once.
std::vector<std::string> TempDirs(Host& host);

// The name the waiting program's file takes in the copy's directory, beside the copy.
std::string WaitingFileName(Host& host);

// A name of 32 hexadecimal digits from the system's generator, which nobody can guess and so
// make beforehand, as a link or a file, where it will be used; empty when the system cannot
// give one.
std::string UnguessableName(Host& host);

// Whether the file at path has exactly the bytes own.
bool HasBytes(Host& host, const std::string& path, const std::string& own);

// Creates a directory under base with a name that did not exist, so that nothing planted there
// beforehand can be started in place of the copy, with the access list asked for. Empty when
// no name could be created, with the last error in error.
std::string CreateFreshTempDir(Host& host, const std::string& base, DirectoryAccess access,
                               HostError& error);

// Whether dir is a directory that a relocation made: its name has the shape and it sits
// directly in one of the temporary directories.
bool IsRelocationDir(Host& host, const std::string& dir);

// Where an elevated relocation makes its directory: <Windows>\Temp, which only administrators
// can change. Empty when the Windows directory is unknown.
std::string SystemTempDir(Host& host);

// The directory this program runs from when an elevated relocation made it protected: an
// elevated run from a directory of the relocation's shape directly in <Windows>\Temp whose
// access list lets nobody else change it. Empty otherwise.
std::string ProtectedRelocationDir(Host& host);

// A fresh directory of the relocation's shape in parent, made with the protected access list
// (Host::CreateProtectedDirectory); empty when none could be made.
std::string CreateProtectedRunDir(Host& host, const std::string& parent);

}  // namespace axsetup
