// The Audio Unit Carbon view of the effect ('auvw'/QtLy/dRvt): it finds the instance through the
// unit's property 70001, registers itself through 70002, and opens the instance's own editor
// (the same object the VST shell shows) in the host's window, embedded in the view's pane.
// Main thread only.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include "platform/sdk/au/AUCarbonViewBase.h"

namespace Arbel {
class ArbelOS;
}

class Arbel_AUView : public AUCarbonViewBase {
public:
    explicit Arbel_AUView(AudioUnitCarbonView instance);
    // Unregisters from the unit, closes the editor, releases the bundle.
    ~Arbel_AUView() override;

    // 0, or -10875 when the plug-in's bundle is unknown or there is no editor to open.
    OSStatus CreateUI(Float32 xOffset, Float32 yOffset) override;

    // Called by the unit as it is disposed of, while its instance still exists: every view that
    // edits the unit (or shows the instance) closes the instance's editor and lets go of both.
    // A host may dispose of the unit before it closes the view; what the view is asked after
    // that (CreateUI, closing) touches neither.
    static void unitDisposed(AudioUnit unit, const Arbel::ArbelOS* instance);

    Arbel::ArbelOS* getInstance() const { return m_instance; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }

private:
    void registerView(void* view);
    void detach();

    Arbel::ArbelOS* m_instance = nullptr;
    int m_width = 0;
    int m_height = 0;
    CFBundleRef m_bundle = nullptr;
};

// The view's exported Component Manager entry.
extern "C" __attribute__((visibility("default"))) OSStatus Arbel_AUViewEntry(ComponentParameters* params,
                                                                             Arbel_AUView* obj);
