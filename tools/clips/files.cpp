/*
 * Gives the command line tools their file access and their common argument check. The functions
 * share no state: those that touch files return a bool and, on failure, describe the cause in
 * error, starting with the path concerned. checkArguments is meant to run first, since its -1 is
 * what tells a tool that its operands are present.
 */
#include "tools/clips/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

bool readBinaryFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": read error";
        return false;
    }
    return true;
}

bool writeBinaryFile(const std::string& path, const void* data, std::size_t size,
                     std::string& error) {
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    // Saved at once, because fclose may overwrite errno.
    const int writeErrno = errno;
    // Closing flushes the buffered rest, so a full disk may show only here. It runs after a failed
    // write too, to release the file.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = temporary + ": " + std::strerror(written ? errno : writeErrno);
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool makeDirectory(const std::string& path, std::string& error) {
    std::error_code ec;
    // The return value is also false for a directory that already exists, so only ec tells a
    // failure.
    std::filesystem::create_directories(path, ec);
    if (ec) {
        error = path + ": " + ec.message();
        return false;
    }
    return true;
}

int checkArguments(int argc, char** argv, const char* name, const char* usage, int operands) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", name, ZELVO_VERSION);
        return 0;
    }
    bool wrong = argc != operands + 1;
    for (int i = 1; i < argc && !wrong; ++i) {
        // Any operand with a leading dash counts as an option; a file of such a name has to be
        // given as ./-name.
        wrong = argv[i][0] == '-';
    }
    if (wrong) {
        std::fputs(usage, stderr);
        return 2;
    }
    return -1;
}
