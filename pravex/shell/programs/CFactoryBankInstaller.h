// Puts the factory bank shipped in the bundle ("Resources/bmp10074.png", an fxb file) into the
// user folder as "FactoryBankDemo.fxb", once per process: always when the file is missing, and
// over an existing one when the plug-in is newer than the stamp in "Inst.dat".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace OSTDIG {

constexpr const char* kFactoryBankFile = "FactoryBankDemo.fxb";
constexpr const char* kInstallStampFile = "Inst.dat";
constexpr const char* kShippedBankResource = "bmp10074.png";
constexpr int kMaxPathChars = 512;

// The plug-in the installer serves.
class IFactoryBankOwner {
public:
    virtual ~IFactoryBankOwner() = default;
    virtual int32_t getVendorVersion() = 0;
};

class CFactoryBankInstaller {
public:
    // Runs the installation when no installer of this process has run it yet.
    CFactoryBankInstaller(IFactoryBankOwner* plugin, const char* userFolder, const char* pluginPath);

    // The installation itself: the bundle's resource folder from the executable path, the stamp
    // comparison, the copy (through a temporary renamed over the bank) and then the new stamp. Nothing
    // happens without a user folder. True when the user folder holds the bank afterwards.
    static bool Install(const char* userFolder, const char* pluginPath, int32_t vendorVersion);
    // "<executable path minus two components>/Resources/"; empty when the path has no separator.
    static std::string ResourceFolder(const char* pluginPath);

    static bool HasRun() { return g_bInit.load(std::memory_order_relaxed); }

private:
    char m_userFolder[kMaxPathChars + 1] = {};
    char m_pluginPath[kMaxPathChars + 1] = {};
    IFactoryBankOwner* m_plugin;

    static inline std::atomic<bool> g_bInit{false};
};

}  // namespace OSTDIG
