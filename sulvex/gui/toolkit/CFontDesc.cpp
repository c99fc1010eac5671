#include "sulvex/gui/toolkit/CFontDesc.h"

#include "kFonts.h"
#include "sulvex/framework/ResourceStore.h"

#include <cstring>
#include <memory>
#include <vector>

namespace Tenro {

namespace {

// The embedded font resource, unpacked once per process when the first font is drawn and kept
// read-only from then on. It has its own store, so a font fetched while another user holds the
// global store open leaves that user's entries alone.
Arbel::Resource::CResourceStore& fontStore()
{
    static const std::unique_ptr<Arbel::Resource::CResourceStore> store = [] {
        auto unpacked = std::make_unique<Arbel::Resource::CResourceStore>();
        std::vector<char> copy(kFonts, kFonts + kFonts_size);
        unpacked->loadResources(copy.data(), static_cast<long>(copy.size()));
        return unpacked;
    }();
    return *store;
}

} // namespace

CFontDesc::CFontDesc(const char* name, const double& size, QuarnAGG::FontCacheType mode)
    : m_size(size), m_mode(mode)
{
    if (name) {
        const size_t n = std::strlen(name);
        m_name.reset(new char[n + 1]);
        std::memcpy(m_name.get(), name, n + 1);
    }
}

CFontDesc::~CFontDesc() = default;

void CFontDesc::getFont(const char*& data, long& length) const
{
    if (!m_fontLoaded) {
        m_fontLoaded = true;
        char* found = nullptr;
        const long n = m_name ? fontStore().getResource(m_name.get(), &found) : 0;
        if (found && n > 0) {
            m_fontData.reset(new char[static_cast<size_t>(n)]);
            std::memcpy(m_fontData.get(), found, static_cast<size_t>(n));
            m_fontDataLength = n;
        }
    }
    data = m_fontData.get();
    length = m_fontDataLength;
}

} // namespace Tenro
