#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/FileIdentity.h"

class TMemoryReservation;

// The whole content of a regular file, read in one go. Raises EFOpenError "Cannot open file <fileName>" when
// the path cannot be opened or is no regular file (a directory, a FIFO, a device), EMemoryStreamError when the
// content cannot be held in memory, EReadError when fewer bytes than the file's size can be read.
std::vector<std::uint8_t> ReadFileContents(const std::string& fileName);

// The same, also telling which file was read: taken from the descriptor the bytes came from, since by the time the
// name is looked up again another file may have taken it.
std::vector<std::uint8_t> ReadFileContents(const std::string& fileName, TFileIdentity& identity);

// The same, with the bytes counted in a reservation the caller holds: before they are allocated the reservation is
// made to hold at least the file's size, waiting while that does not fit beside other threads' reservations, so
// that jobs reading large files at once take turns instead of together taking more than there is. A file that
// does not fit even alone raises EMemoryStreamError.
std::vector<std::uint8_t> ReadFileContents(const std::string& fileName, TFileIdentity& identity,
                                           TMemoryReservation& reservation);
