// The editor checks: open and close many times, and close while another thread renders.
#include "host/lib/ValidateEditor.h"
#include "host/validate/Checks.h"

namespace host::validate {

void registerEditorChecks(Registry& registry) {
    registry.add("editor", kMinLevel, [](Context& ctx, Report& report) {
        validateEditor(ctx.plugin(), ctx.seed(),
                       [&](const std::string& name, const std::function<void()>& body) {
                           report.check(name, body);
                       });
    });
}

}  // namespace host::validate
