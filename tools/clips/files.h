// Whole-file reading and writing for the clip tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the file at path into bytes; on failure returns false with error set.
bool readBinaryFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

// Writes bytes to path through a temporary file beside it that is renamed into
// place, so a failed run leaves no partial file. On failure returns false with error set.
bool writeBinaryFile(const std::string& path, const void* data, std::size_t size,
                     std::string& error);

// Creates the directory at path and its parents if missing; on failure
// returns false with error set.
bool makeDirectory(const std::string& path, std::string& error);

// Handles the command line of a tool that takes operands arguments: --help
// and --version print to stdout (exit 0); a wrong count or an option prints
// usage to stderr (exit 2). Returns that exit code, or -1 to go on.
int checkArguments(int argc, char** argv, const char* name, const char* usage, int operands);
