#include "sulvex/gui/toolkit/CFontDesc.h"

#include "kFonts.h"
#include "sulvex/framework/ResourceStore.h"

#include <cstring>

namespace Tenro {

CFontDesc::CFontDesc(const char* name, const double& size, QuarnAGG::FontCacheType mode)
    : m_size(size), m_mode(mode)
{
    // The store is opened over the font resource for this one look-up and closed again.
    Arbel::Resource::SetResourcePtr(kFonts, kFonts_size);
    unsigned long length = 0;
    const char* data = name ? Arbel::Resource::GetResource(name, length) : nullptr;
    if (data && length > 0) {
        m_fontData.reset(new char[length]);
        std::memcpy(m_fontData.get(), data, length);
        m_fontDataLength = static_cast<long>(length);
    }
    Arbel::Resource::FreeResources();

    if (name) {
        const size_t n = std::strlen(name);
        m_name.reset(new char[n + 1]);
        std::memcpy(m_name.get(), name, n + 1);
    }
}

CFontDesc::~CFontDesc() = default;

void CFontDesc::getFont(const char*& data, long& length) const
{
    data = m_fontData.get();
    length = m_fontDataLength;
}

} // namespace Tenro
