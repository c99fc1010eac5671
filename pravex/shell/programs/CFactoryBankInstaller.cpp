/*
 * Decides by a stored version stamp and the presence of the bank whether the shipped bank has to
 * be copied into the user folder. The constructor stores both paths and lets the first instance of
 * the process run the installation; the static method does the work and can also be called
 * directly.
 */
#include "pravex/shell/programs/CFactoryBankInstaller.h"

#include <cstdio>
#include <cstring>

#include "platform/FileReplacement.h"
#include "pravex/shell/programs/CFileUtil.h"
#include "pravex/shell/programs/CVstProgram.h"

namespace OSTDIG {

namespace {

int32_t ReadStamp(const std::string& path)
{
    int32_t stamp = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    // A missing or short stamp file counts as stamp 0.
    if (std::fread(&stamp, 1, sizeof(stamp), f) != sizeof(stamp))
        stamp = 0;
    std::fclose(f);
    return stamp;
}

void WriteStamp(const std::string& path, int32_t stamp)
{
    platform::replaceFile(path, &stamp, sizeof(stamp));
}

bool Fits(const std::string& path) { return path.size() <= size_t(kMaxPathChars); }

}  // namespace

std::string CFactoryBankInstaller::ResourceFolder(const char* pluginPath)
{
    std::string path = pluginPath ? pluginPath : "";
    // Cuts the file name and its folder: "/A.vst/Contents/MacOS/A" becomes "/A.vst/Contents", then
    // "/Resources/" is appended.
    for (int i = 0; i < 2; ++i) {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            return {};
        path.resize(slash);
    }
    return path + "/Resources/";
}

CFactoryBankInstaller::CFactoryBankInstaller(IFactoryBankOwner* plugin, const char* userFolder,
                                             const char* pluginPath)
    : m_plugin(plugin)
{
    CopyText(m_userFolder, userFolder ? userFolder : "", kMaxPathChars);
    CopyText(m_pluginPath, pluginPath ? pluginPath : "", kMaxPathChars);
    // The exchange lets exactly one constructor through, even with several threads; a failed first
    // run is not repeated by later instances.
    if (g_bInit.exchange(true))
        return;
    Install(m_userFolder, m_pluginPath, m_plugin ? m_plugin->getVendorVersion() : 0);
}

bool CFactoryBankInstaller::Install(const char* userFolder, const char* pluginPath,
                                    int32_t vendorVersion)
{
    if (!userFolder || !*userFolder)
        return false;
    const std::string folder = userFolder;
    const std::string resources = ResourceFolder(pluginPath);
    const std::string source = resources.empty() ? std::string() : resources + kShippedBankResource;
    // The names are appended directly, so userFolder has to end with a slash.
    const std::string bank = folder + kFactoryBankFile;
    const std::string stampFile = folder + kInstallStampFile;
    if (!Fits(source) || !Fits(bank) || !Fits(stampFile))
        return false;

    const int32_t stored = ReadStamp(stampFile);
    // Version 1005 gives 5 and replaces the bank when the stored stamp is 4 or less.
    const int32_t ours = vendorVersion - 1000;
    const bool overwrite = ours > stored;
    if (!overwrite && CFileUtil::Exists(bank.c_str()))
        return true;
    // The copy goes to a temporary beside the bank and is renamed over it, so a failed copy leaves
    // the old bank; only then is the new stamp written.
    if (source.empty() || CFileUtil::Copy(bank.c_str(), source.c_str(), true) != 0)
        return CFileUtil::Exists(bank.c_str());
    // Written after the copy, so a failed copy is tried again in the next process.
    if (overwrite)
        WriteStamp(stampFile, ours);
    return true;
}

}  // namespace OSTDIG
