// The SDK build with editorIdleCall: the host's editor-idle opcode answers 0 and idles nothing;
// the plug-in idles its editor through editorIdleCall.
#include <gtest/gtest.h>

#include "../vst2sdk/TestEffect.h"

static_assert(VST2SDK_EDITOR_IDLE_CALL, "this binary tests the editorIdleCall build");

namespace {

class IdlingEffect : public sdktest::TestEffect {
public:
    using TestEffect::TestEffect;
    void editorIdleCall() override {
        if (AEffEditor* e = getEditor()) e->idle();
    }
};

}  // namespace

TEST(Vst2SdkIdleCall, EditIdleIsAnsweredWithoutCallingTheEditor) {
    IdlingEffect* object = new IdlingEffect(&sdktest::recordingHost);
    AEffect* effect = object->getAeffect();
    sdktest::CountingEditor editor(object);
    object->setEditor(&editor);
    EXPECT_EQ(effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(editor.idles, 0);
    AudioEffect* base = object;
    base->editorIdleCall();
    EXPECT_EQ(editor.idles, 1);
    // Everything else still reaches the editor.
    ERect* rect = nullptr;
    EXPECT_EQ(effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f), 1);
    object->setEditor(nullptr);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(sdktest::TestEffect::alive(), 0);
}
