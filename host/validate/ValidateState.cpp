// State: a round trip restores the parameters and saves the same bytes again; random, truncated
// and bit-flipped chunks (and altered class-info dictionaries) are refused or accepted without
// harm, and a refused load changes nothing.
#include <CoreFoundation/CoreFoundation.h>

#include <cmath>
#include <functional>

#include "host/validate/Checks.h"
#include "host/validate/Support.h"

namespace host::validate {

namespace {

using Bytes = std::vector<uint8_t>;

void roundTrip(Context& ctx, Report& report) {
    report.check("state round trip", [&] {
        std::mt19937 random = ctx.random("state round trip");
        requireStateRoundTrip(ctx.plugin(), random);
    });
}

// Releases what a CFHolder owns. Only references from Create or Copy functions belong in a holder;
// one borrowed from a Get function would be released once too often.
struct CFReleaser {
    void operator()(CFTypeRef ref) const {
        if (ref) CFRelease(ref);
    }
};
using CFHolder = std::unique_ptr<const void, CFReleaser>;

// A copy of a class-info dictionary with one value altered, removed or replaced, serialised
// back to XML. Empty when the saved state is not a dictionary.
Bytes alterClassInfo(const Bytes& saved, std::mt19937& random) {
    CFHolder data(CFDataCreate(nullptr, saved.data(), CFIndex(saved.size())));
    CFHolder plist(CFPropertyListCreateWithData(nullptr, static_cast<CFDataRef>(data.get()),
                                                kCFPropertyListImmutable, nullptr, nullptr));
    // The null test must come first, since CFGetTypeID needs a real object; bytes that do not
    // parse as a property list give null here.
    if (!plist || CFGetTypeID(plist.get()) != CFDictionaryGetTypeID()) return {};
    auto dict = static_cast<CFDictionaryRef>(plist.get());
    // The copy is shallow and shares its values with the original, so a value is replaced below
    // and never edited in place. The capacity of 0 sets no limit.
    CFHolder copy(CFDictionaryCreateMutableCopy(nullptr, 0, dict));
    auto mutableDict = static_cast<CFMutableDictionaryRef>(const_cast<void*>(copy.get()));
    const CFIndex count = CFDictionaryGetCount(dict);
    // Leaves before the modulo below would divide by zero.
    if (count == 0) return {};
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    // These pointers are borrowed from the original dictionary, which plist keeps alive, so key
    // and value stay valid even after the entry is removed from the copy.
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    const size_t pick = random() % size_t(count);
    const void* key = keys[pick];
    const void* value = values[pick];

    CFHolder replacement;
    // Draws 4 and 5 both reach the default case, which is therefore twice as likely as each of the
    // others.
    switch (random() % 6) {
    case 0:
        // The replacement stays null here, so the set step after the switch is skipped and the key
        // remains absent.
        CFDictionaryRemoveValue(mutableDict, key);
        break;
    case 1: {  // a number at an extreme
        const double extremes[] = {1e30, -1e30, NAN, INFINITY, -1.0, 2147483648.0, 0.0};
        const double v = extremes[random() % 7];
        replacement.reset(CFNumberCreate(nullptr, kCFNumberDoubleType, &v));
        break;
    }
    case 2: {  // a value of another type
        const char* texts[] = {"", "x", "\xff\xfe not text"};
        replacement.reset(CFStringCreateWithCString(nullptr, texts[random() % 3], kCFStringEncodingUTF8));
        // The third text is not valid UTF-8, so creating it gives null; without this fallback the
        // entry would be left unaltered.
        if (!replacement) replacement.reset(CFStringCreateWithCString(nullptr, "?", kCFStringEncodingUTF8));
        break;
    }
    case 3:
        replacement.reset(CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks));
        break;
    default: {  // the value's bytes damaged, when it is data
        if (CFGetTypeID(value) != CFDataGetTypeID()) {
            // A value that is not data becomes a random 32-bit number, negative for draws from
            // 2147483648 up.
            const int32_t v = int32_t(random());
            replacement.reset(CFNumberCreate(nullptr, kCFNumberSInt32Type, &v));
            break;
        }
        auto d = static_cast<CFDataRef>(value);
        const uint8_t* p = CFDataGetBytePtr(d);
        Bytes bytes(p, p + CFDataGetLength(d));
        if (!bytes.empty() && random() % 2) {
            // The new length is 0 to size - 1, so at least one byte is lost.
            bytes.resize(random() % bytes.size());
        } else if (!bytes.empty()) {
            // The bound is drawn again on every pass: the first pass always runs and the bound
            // never exceeds 8, so there are one to eight flips.
            for (int i = 0; i < 1 + int(random() % 8); ++i) bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
        }
        replacement.reset(CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size())));
        break;
    }
    }
    // The dictionary retains the new value, so the holder may release its own reference on return.
    if (replacement) CFDictionarySetValue(mutableDict, key, replacement.get());
    CFHolder xml(CFPropertyListCreateData(nullptr, copy.get(), kCFPropertyListXMLFormat_v1_0, 0, nullptr));
    if (!xml) return {};
    auto out = static_cast<CFDataRef>(xml.get());
    const uint8_t* p = CFDataGetBytePtr(out);
    return Bytes(p, p + CFDataGetLength(out));
}

// The length is unrelated to the saved one but bounded by it: 100 saved bytes give 1 to 216 random
// ones, never none.
Bytes randomBytes(const Bytes& saved, std::mt19937& random) {
    Bytes bytes(1 + random() % (2 * saved.size() + 16));
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

// Keeps a prefix of 0 to size - 1 bytes, so saved must not be empty; a prefix of length 0 is
// skipped by the loop in hostile().
Bytes truncated(const Bytes& saved, std::mt19937& random) {
    return Bytes(saved.begin(), saved.begin() + long(random() % saved.size()));
}

// Keeps the length and flips one to eight bits, with the bound redrawn on each pass. Two flips may
// hit the same bit and cancel out. saved must not be empty.
Bytes bitFlipped(const Bytes& saved, std::mt19937& random) {
    Bytes bytes = saved;
    for (int i = 0; i < 1 + int(random() % 8); ++i) bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
    return bytes;
}

// Loads mutants into a fresh instance; each refused load must leave the state and the render as
// they were, each accepted one must render cleanly (and the instance is then replaced).
class HostileLoader {
public:
    explicit HostileLoader(Context& ctx) : ctx_(ctx) {
        // saved_ is still empty at this point, so this only opens an instance; its state then
        // becomes the one every later instance is given.
        fresh();
        saved_ = plugin_->saveState();
        reference_ = render();
        const AudioBuffer again = render();
        tolerance_ = peakDifference(reference_, again);
        // If two renders match exactly, the tolerance stays 0 and any later difference is a fault.
        // Otherwise a plug-in that varies by 0.001 is allowed 0.004, or kAudible if that is
        // larger.
        if (tolerance_ > 0.0) tolerance_ = std::max(kAudible, 4.0 * tolerance_);
    }

    const Bytes& saved() const { return saved_; }

    // Returns a description of the fault, or an empty text.
    std::string attempt(const Bytes& mutant) {
        bool refused = false;
        try {
            plugin_->loadState(mutant);
        } catch (const HostError&) {
            refused = true;
        }
        if (!refused) {
            try {
                // An accepted state may rightly sound different, so the output is tested for
                // cleanliness and not against the reference.
                requireClean(ctx_.info(), render());
            } catch (const HostError& e) {
                return std::string("an accepted state of ") + std::to_string(mutant.size()) +
                       " bytes renders badly: " + e.what();
            }
            // The instance now holds the mutant's state, so a new one with the saved state takes
            // its place before the next attempt.
            fresh();
            return {};
        }
        // After a refusal the same instance is kept, so the effects of several refused loads can
        // add up and still be caught here.
        if (plugin_->saveState() != saved_)
            return "a refused state of " + std::to_string(mutant.size()) + " bytes changed the saved state";
        // Finds changes that the saved bytes do not show, such as a disturbed voice or buffer.
        const double d = peakDifference(reference_, render());
        if (d > tolerance_)
            return "a refused state of " + std::to_string(mutant.size()) +
                   " bytes changed the render (peak difference " + formatNumber(d) + ")";
        return {};
    }

private:
    void fresh() {
        plugin_ = ctx_.open();
        if (!saved_.empty()) plugin_->loadState(saved_);
    }
    // Uses the same length and noise seed each time, so that two results can be compared sample by
    // sample.
    AudioBuffer render() {
        Stimulus st;
        st.frames = 2048;
        st.noiseSeed = ctx_.seed();
        TestRender r(ctx_.info(), st);
        return r.run(*plugin_);
    }

    Context& ctx_;
    std::unique_ptr<Plugin> plugin_;
    Bytes saved_;
    AudioBuffer reference_;
    double tolerance_ = 0.0;
};

void hostile(Context& ctx, Report& report) {
    // Declared outside the check because every kind of mutation below shares this loader.
    std::unique_ptr<HostileLoader> loader;
    report.check("hostile state: a fresh instance loads its own state", [&] {
        loader = std::make_unique<HostileLoader>(ctx);
        require(!loader->saved().empty(), "the saved state is empty");
    });
    // The loader is null when its constructor threw, and an empty state would make truncated() and
    // bitFlipped() divide by zero.
    if (!loader || loader->saved().empty()) return;

    using Mutation = std::function<Bytes(const Bytes&, std::mt19937&)>;
    std::vector<std::pair<std::string, Mutation>> kinds = {
        {"random", randomBytes}, {"truncated", truncated}, {"bit-flipped", bitFlipped}};
    if (ctx.plugin().api() == Api::AudioUnit) kinds.push_back({"altered class-info", alterClassInfo});
    for (const auto& entry : kinds) {
        const Mutation& mutate = entry.second;
        const std::string name = "hostile state: " + entry.first + " states";
        report.check(name, [&] {
            // Seeded by the check's own name, so each kind draws its own sequence, whatever the
            // other kinds drew.
            std::mt19937 random = ctx.random(name);
            for (int i = 0; i < ctx.scaled(16); ++i) {
                const Bytes mutant = mutate(loader->saved(), random);
                // An empty mutant comes from a cut to length 0 or from a class-info that could not
                // be altered or written; it uses up an attempt without being loaded.
                if (mutant.empty()) continue;
                const std::string fault = loader->attempt(mutant);
                require(fault.empty(), fault + " (attempt " + std::to_string(i + 1) + ")");
            }
        });
    }
}

}  // namespace

void registerStateChecks(Registry& registry) {
    registry.add("state round trip", 2, roundTrip);
    registry.add("hostile state", 4, hostile);
}

}  // namespace host::validate
