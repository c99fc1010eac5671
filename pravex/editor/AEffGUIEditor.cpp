#include "pravex/editor/AEffGUIEditor.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Carbon/Carbon.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>

namespace VSTGUI {

int32_t AEffGUIEditor::knobMode = kCircularMode;
int AEffGUIEditor::bundleHolders = 0;

namespace {

// The path of the shared object this code is in.
const char* ownImagePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ownImagePath), &info) == 0 || !info.dli_fname)
        return nullptr;
    return info.dli_fname;
}

}  // namespace

AEffGUIEditor::AEffGUIEditor(void* effect) : effect(effect)
{
    const char* path = ownImagePath();
    if (!path || !*path)
        return;
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(path), static_cast<CFIndex>(std::strlen(path)), false);
    // The executable, its MacOS folder and Contents: what is left is the bundle.
    for (int i = 0; i < 3 && url; ++i) {
        CFURLRef up = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
        CFRelease(url);
        url = up;
    }
    // Each editor holds its own reference to the bundle (the same object for every editor of
    // this bundle), so the kit's global stays valid while any of them lives.
    bundle = url ? CFBundleCreate(nullptr, url) : nullptr;
    gBundleRef = bundle;
    if (bundle)
        ++bundleHolders;
    if (url)
        CFRelease(url);
}

AEffGUIEditor::~AEffGUIEditor()
{
    if (bundle) {
        if (--bundleHolders == 0)
            gBundleRef = nullptr;
        CFRelease(bundle);
    }
}

bool AEffGUIEditor::getRect(ERect** out)
{
    if (out)
        *out = &rect;
    return true;
}

bool AEffGUIEditor::open(void* window)
{
    systemWindow = window;
    return true;
}

void AEffGUIEditor::idle()
{
    if (frame)
        frame->idle();
}

void AEffGUIEditor::draw(ERect* region)
{
    if (!frame)
        return;
    CRect r;
    if (region)
        r = CRect(std::min(region->left, region->right), std::min(region->top, region->bottom),
                  std::max(region->left, region->right), std::max(region->top, region->bottom));
    else
        frame->getViewSize(r);
    DrawTarget target;
    if (!frame->windowTarget(target))
        return;
    CDrawContext* context = new CDrawContext(target, frame);
    context->setClipRect(r);
    frame->drawRect(context, r);
    context->forget();
}

bool AEffGUIEditor::setKnobMode(int mode)
{
    knobMode = mode;
    return true;
}

unsigned AEffGUIEditor::getTicks()
{
    return static_cast<unsigned>(static_cast<uint64_t>(TickCount()) * 1000 / 60);
}

void AEffGUIEditor::wait(unsigned long ms)
{
    const uint64_t ticks = static_cast<uint64_t>(ms) * 60 / 1000;
    std::this_thread::sleep_for(std::chrono::milliseconds(ticks * 1000 / 60));
}

}  // namespace VSTGUI
