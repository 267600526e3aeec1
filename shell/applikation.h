// The application object: the program's directories, its parsed command line,
// the registry look-up of the installation and the wildcard match switch.
// Exactly one exists per process; getApp() reaches it from everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kRegistryBufferSize = 256;  // value text and its NUL

class CApplikation {
  public:
    CApplikation();
    virtual ~CApplikation();
    CApplikation(const CApplikation&) = delete;
    CApplikation& operator=(const CApplikation&) = delete;

    // Shell start-up: log file beside the program, command line split into
    // options, option "logdatei" applied. Always true.
    virtual bool startUp(int argc, const char* const* argv);
    virtual int shutDown(int exitCode);

    std::string getDataDir() const { return strDataDir; }
    void setDataDir(std::string dir) { strDataDir = std::move(dir); }
    std::string getMessageDir() const { return strMessageDir; }
    void setMessageDir(std::string dir) { strMessageDir = std::move(dir); }

    // Directory of the running program file, ending in a separator.
    std::string getModuleDir() const;
    // Base name of the running program file, the name the about box shows.
    std::string getAppName() const;

    // Index of the first option beginning with key (ASCII case folded), or -1.
    int findOption(std::string key) const;
    std::string getOption(int index) const;
    const std::vector<std::string>& options() const { return astrOptions; }

    // Reads value name of the installation's settings key into buffer
    // (kRegistryBufferSize bytes). False when the key or value is missing or
    // the value does not fit.
    bool readRegistryValue(const std::string& name, char* buffer) const;

    // Fills the texts from the program's version data; true when the fixed
    // version numbers were found. A text whose item is missing keeps its value.
    bool getVersionInfo(std::string& fileVersion, std::string& productVersion,
                        std::string& comments, std::string& copyright) const;

    bool matchPattern(std::string_view text, std::string_view pattern) const;

    // The command line after the program name, rebuilt from the arguments:
    // arguments not starting with '-' are quoted, all joined by single blanks.
    static std::string rebuildCommandLine(int argc, const char* const* argv);
    // Splits a command line at every hyphen, from the right, into trimmed options.
    static std::vector<std::string> splitOptions(std::string commandLine);

    std::string strDataDir;
    std::string strMessageDir;
    std::vector<std::string> astrOptions;
    bool bCaseSensitive = true;
    std::int32_t nLogLevel = 0;
    std::uint32_t nReserved = 0;

  private:
    std::string programPath_;  // set by startUp; /proc/self/exe when readable
};

// The one application object of the process.
CApplikation* getApp();
