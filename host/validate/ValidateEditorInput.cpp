// Random input into the open editor while the audio thread renders: seeded scripts of presses,
// drags, wheel steps, keys and typed text, with answers for the menus, alerts and file dialogs
// they open (a dialog is answered only with paths inside the user folder). After each script the
// parameters are finite and in range, the output is finite and bounded, the state still makes the
// round trip and nothing was written outside the user folder.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "host/lib/BackgroundRender.h"
#include "host/lib/EditorHost.h"
#include "host/lib/RandomEditorInput.h"
#include "host/validate/Checks.h"
#include "host/validate/Support.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Platform.h"

namespace host::validate {

namespace {

namespace fs = std::filesystem;

constexpr int kScripts = 8;  // at the default level
constexpr int kActions = 40;
// The audio thread rests a little after each block, so that the validator's runs side by side
// leave each other some of the machine.
constexpr int kRenderPauseMicroseconds = 500;
constexpr double kRenderWaitSeconds = 10.0;  // for a block to come out, on a busy machine
// At most this many entries of the user folder are looked at, and this many offered to dialogs.
constexpr size_t kMaxWalked = 2000;
constexpr size_t kMaxDialogPaths = 60;

bool inside(const fs::path& path, const fs::path& folder) {
    auto f = folder.begin(), p = path.begin();
    for (; f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return true;
}

fs::path fullPath(const fs::path& path) {
    std::error_code error;
    fs::path full = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? path.lexically_normal() : full;
}

// What a file dialog may be answered with: files and folders of the user folder's Library,
// Documents and Desktop, and new names in those folders (with an extension found there, so that a
// save dialog's type filter may take them).
std::vector<std::string> dialogPaths(const fs::path& root, std::mt19937& random) {
    std::vector<fs::path> files, folders;
    size_t walked = 0;
    for (const char* top : {"Library", "Documents", "Desktop"}) {
        std::error_code error;
        const fs::path start = root / top;
        if (!fs::is_directory(start, error)) continue;
        folders.push_back(start);
        for (fs::recursive_directory_iterator it(start, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end && walked < kMaxWalked; it.increment(error), ++walked) {
            if (it->is_symlink(error)) {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_directory(error)) folders.push_back(it->path());
            else if (it->is_regular_file(error)) files.push_back(it->path());
        }
    }
    // In name order, so that a seed replays the same answers from the same folder contents.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    std::vector<std::string> paths;
    auto any = [&](const std::vector<fs::path>& from) { return from[random() % from.size()]; };
    for (size_t i = 0; i < kMaxDialogPaths / 3 && !files.empty(); ++i) paths.push_back(any(files).string());
    for (size_t i = 0; i < kMaxDialogPaths / 3 && !folders.empty(); ++i) paths.push_back(any(folders).string());
    for (size_t i = 0; i < kMaxDialogPaths / 3 && !folders.empty(); ++i) {
        const std::string extension = files.empty() || random() % 4 == 0 ? "" : any(files).extension().string();
        paths.push_back((any(folders) / ("Random " + std::to_string(i) + extension)).string());
    }
    return paths;
}

// The files in the places outside the user folder a plug-in could write to by mistake: its own
// bundle, where a new or changed file counts; the working folder, the file system's top and the
// home folder (when the user folder is elsewhere), where other programs may write too (the
// validator's own log, say) and only a new name counts.
class OutsideWrites {
public:
    OutsideWrites(const std::string& root, const std::string& bundle) : root_(fullPath(root)) {
        std::error_code error;
        const fs::path b = fullPath(bundle);
        const bool folder = fs::is_directory(b, error);
        places_.push_back({folder ? b : b.parent_path(), folder, true});
        places_.push_back({fullPath(fs::current_path(error)), false, false});
        places_.push_back({fs::path("/"), false, false});
        if (const char* home = std::getenv("HOME"); home && *home) places_.push_back({fullPath(home), false, false});
        before_ = snapshot();
    }

    // Throws naming the first file made or changed outside the user folder since the last call.
    void require() {
        Snapshot earlier = snapshot();
        std::swap(earlier, before_);
        for (const auto& [path, stamp] : before_) {
            auto was = earlier.find(path);
            if (was == earlier.end() || was->second != stamp)
                throw HostError("wrote " + path + " outside the user folder " + root_.string());
        }
    }

private:
    struct Place {
        fs::path path;
        bool recursive;
        bool changes;  // a changed file counts, not only a new name
    };
    using Stamp = std::pair<int64_t, int64_t>;  // size and modification time
    using Snapshot = std::map<std::string, Stamp>;

    void add(Snapshot& into, const fs::path& path, bool changes) const {
        if (inside(path, root_)) return;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return;
        Stamp stamp{-1, -1};  // a folder, or a name only
        if (changes && !S_ISDIR(st.st_mode))
            stamp = {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        into[path.string()] = stamp;
    }
    Snapshot snapshot() const {
        Snapshot s;
        for (const Place& place : places_) {
            if (inside(place.path, root_)) continue;
            std::error_code error;
            const auto options = fs::directory_options::skip_permission_denied;
            if (place.recursive) {
                for (fs::recursive_directory_iterator it(place.path, options, error), end; !error && it != end;
                     it.increment(error))
                    add(s, it->path(), place.changes);
            } else {
                for (fs::directory_iterator it(place.path, options, error), end; !error && it != end;
                     it.increment(error))
                    add(s, it->path(), place.changes);
            }
        }
        return s;
    }

    fs::path root_;
    std::vector<Place> places_;
    Snapshot before_;
};

void editorInput(Context& ctx, Report& report) {
    if (!ctx.info().hasEditor) return;
    // A newly opened instance, so that the scripts replay the same way whatever ran before them.
    const std::unique_ptr<Plugin> instance = ctx.open();
    Plugin& plugin = *instance;
    const bool realClock = !platform::clockIsFake();
    const fs::path root = fullPath(platform::fileSystemRoot());
    OutsideWrites outside(root.string(), ctx.bundle());
    const double bound = peakBound(ctx.info());
    for (int i = 1; i <= ctx.scaled(kScripts); ++i) {
        const std::string name = "editor input " + std::to_string(i) + ": " + std::to_string(kActions) +
                                 " random actions while rendering";
        report.check(name, [&] {
            std::mt19937 random = ctx.random(name);
            RandomInputSpace space;
            space.dialogPaths = dialogPaths(root, random);
            BackgroundRenderOptions options;
            options.automation = false;
            options.chord = true;
            options.pauseMicroseconds = kRenderPauseMicroseconds;
            BackgroundRender render(plugin, uint32_t(random()), options);
            long rendered = 0;
            {
                const std::unique_ptr<EditorSession> editor = openEditor(plugin, i % 2 == 1);
                platform::desktop::advanceMs(50);  // the first idle and draw
                space.width = editor->width();
                space.height = editor->height();
                std::ostringstream printed;
                rendered = render.blocks();
                runEditorScript(randomEditorScript(random, space, kActions), name, *editor, plugin, printed);
                platform::desktop::advanceMs(50);
                // However fast the script ran, the audio thread rendered beside it.
                render.waitForBlocksAfter(rendered, kRenderWaitSeconds);
                rendered = render.blocks() - rendered;
            }  // closed while the audio thread renders
            platform::desktop::reset();  // answers no pop-up took
            plugin.takeHostRecords();
            render.stop();
            require(rendered > 0, "nothing was rendered while the editor was open");
            require(render.peak() <= bound,
                    "output peaks at " + formatNumber(render.peak()) + " (bound " + formatNumber(bound) + ")");
            requireParametersInRange(plugin);
            requireStateRoundTrip(plugin, random);
            outside.require();
        });
    }
    if (realClock) platform::useRealClock();
}

}  // namespace

void registerEditorInputChecks(Registry& registry) { registry.add("editor input", kMinLevel, editorInput); }

}  // namespace host::validate
