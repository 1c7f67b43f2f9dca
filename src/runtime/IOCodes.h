#pragma once
// The I/O result codes a file operation leaves, in one place. They are the
// record-file codes the error texts are keyed on; each platform's file code
// maps its own system error numbers onto them.

namespace IOCode {

// The operation succeeded.
inline constexpr int None = 0;
// The name's directory is gone (the working directory was removed).
inline constexpr int FileNotFound = 2;
// The name cannot be resolved: a path part is not a directory, or too long.
inline constexpr int InvalidFilename = 3;
// The process or the system has no descriptor left.
inline constexpr int TooManyOpenFiles = 4;
// No permission, a read-only file system, or something other than a regular
// file in the name's place.
inline constexpr int AccessDenied = 5;
// Unmapped system errors: the system's own "general failure".
inline constexpr int GeneralFailure = 31;
// Another opener holds the file in a way that excludes ours, or holds its
// lock for an operation of its own.
inline constexpr int SharingViolation = 32;
// Has a text of its own; nothing here reads the file, so nothing leaves it.
inline constexpr int ReadBeyondEnd = 100;
// A write reported success but took no byte. Its text is "Disk full", but
// a disk that is really full gives NoSpace (112).
inline constexpr int WriteTookNothing = 101;
// A write on a file that is not open.
inline constexpr int FileNotOpen = 103;
// Has a text of its own; left by text-file reads, which nothing here does.
inline constexpr int InvalidNumericInput = 106;
// The system refused a write for lack of room: a full disk, a quota or a
// file-size limit.
inline constexpr int NoSpace = 112;

} // namespace IOCode
