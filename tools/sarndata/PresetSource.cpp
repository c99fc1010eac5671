/*
 * Builds the factory bank and the arpeggiator presets from two text sources. Both builders read
 * line by line, cut everything from '#' on, and hand each line to small parsers that turn names
 * and units into a parameter index and a float. The factory builder first collects patches,
 * templates and variants, then renders each patch with each variant on top of initpatch and deals
 * the results into three banks. The arpeggiator builder writes straight into its presets. Both
 * stop at the first error, with a line number in the message once the file is open.
 */
#include "tools/sarndata/PresetSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sarndata {
namespace {

// Carriage returns count as blanks, so sources with Windows line ends read the same. A string of
// blanks alone becomes empty.
std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool startsWith(const std::string& s, const char* p)
{
    return s.compare(0, std::strlen(p), p) == 0;
}

// Index of a patch parameter given by number or by the name of its first row.
int paramIndex(const std::string& key)
{
    // A key made of digits alone is taken as an index and never looked up as a name. Indexes past
    // the table give -1.
    if (!key.empty() && std::all_of(key.begin(), key.end(), ::isdigit)) {
        const int i = std::stoi(key);
        return i < kNumPatchParams ? i : -1;
    }
    for (int i = 0; i < kNumPatchParams; ++i)
        if (key == g_CtlInf[i].name)
            return i;
    return -1;
}

// Returns the row's id, which need not be its position in the table. The text must match exactly,
// and -1 means that it was not found.
template <size_t N>
int vocabId(const VocabRow (&table)[N], const std::string& text)
{
    for (const VocabRow& r : table)
        if (text == r.text)
            return r.id;
    return -1;
}

// Unlike vocabId(), this returns the position in the table, which parseValue() turns into a
// fraction.
int lengthIndex(const std::string& text)
{
    for (int i = 0; i < 24; ++i)
        if (text == arplengths[i].text)
            return i;
    return -1;
}

// A value as written in the source: a plain number, or one of the unit forms
//   12st (coarse semitones), w23 (wave number), saw|pulse|sine|wave (oscillator and LFO shapes),
//   ft:<filter name>, len:<note length> (synced rates), on|off.
bool parseValue(int index, const std::string& text, float& v)
{
    const std::string t = trim(text);
    // Parameter 10 has three shapes at 0, 0.5 and 1. It must be tested before the general words,
    // where pulse is 0.34 for a choice of four.
    if (index == 10 && (t == "saw" || t == "pulse" || t == "triangle")) {
        v = t == "saw" ? 0.0f : t == "pulse" ? 0.5f : 1.0f;
        return true;
    }
    if (t == "on") { v = 1.0f; return true; }
    if (t == "off") { v = 0.0f; return true; }
    if (t == "saw") { v = 0.0f; return true; }
    if (t == "pulse") { v = 0.34f; return true; }
    if (t == "sine") { v = 0.67f; return true; }
    if (t == "wave" || t == "s+h" || t == "triangle") { v = 1.0f; return true; }
    if (startsWith(t, "ft:")) {
        // A filter is stored as its plain id, not as a fraction. Id 111 is refused even though the
        // table may hold it.
        const int id = vocabId(allfilters, t.substr(3));
        if (id < 0 || id == 111)
            return false;
        v = static_cast<float>(id);
        return true;
    }
    if (startsWith(t, "len:")) {
        const int i = lengthIndex(t.substr(4));
        // lengthIndex() searches 24 rows, but just the first 21 can be chosen here.
        if (i < 0 || i > 20)
            return false;
        // Delay rates read int(20.001 v), synced LFO rates int(26.001 v) over their own
        // table; the arpeggiator rate reads int(20.01 v).
        v = static_cast<float>((i + 0.5) / 20.01);
        return true;
    }
    // The word "wave" has been handled above; it must stay there, or its 'w' would be read as the
    // start of a wave number.
    if (!t.empty() && t[0] == 'w') {
        const int w = std::stoi(t.substr(1));
        if (w < 0 || w > 69)
            return false;
        // The quarter step keeps the value clear of the border between two waves. w23 gives 23.25
        // / 128 = 0.1816, and multiplying by 128 and truncating returns 23.
        v = static_cast<float>((w + 0.25) / 128.0);
        return true;
    }
    // The size test makes sure that something stands before "st" for stoi to read.
    if (t.size() > 2 && t.compare(t.size() - 2, 2, "st") == 0) {
        const int s = std::stoi(t.substr(0, t.size() - 2));
        if (s < -36 || s > 36)
            return false;
        // Maps -36..36 onto the 0..1 range, with a small excess against rounding down. 12st gives
        // 48 / 72 + 0.00005 = 0.66672.
        v = static_cast<float>((s + 36) / 72.0 + 0.00005);
        return true;
    }
    char* end = nullptr;
    v = std::strtof(t.c_str(), &end);
    // The number must reach the end of the text, so "0.5x" is refused, as are infinity and NaN.
    return end && *end == '\0' && std::isfinite(v);
}

// False for parameters that hold whole numbers such as ids: the arpeggiator mode at 125, routing
// sources from 128, destinations and voice groups from 192, the category at 322 and the order at
// 323 to 328. render() clamps the others to 0..1. Routing amounts, 160 to 191, do count as
// normalised.
bool isNormalised(int i)
{
    return !(i == 111 || i == 125 || i == 126 || (i >= 128 && i < 160) || (i >= 192 && i < 256) ||
             i == 322 || (i >= 323 && i <= 328));
}

// The arpeggiator keys shared by both sources: "pattern" (semitones above the base note, "r"
// rest, "t" tie), "fingers" (0..1 per step), "steps" (1..32) and "mode" (a mode name).
// Returns 1 when handled, 0 when the line is no arpeggiator key, -1 on an error.
int arpKey(const std::string& line, std::vector<std::pair<int, float>>& out, std::string& what)
{
    // A line without '=' is left to the caller, whose parseAssignment() then rejects it.
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return 0;
    const std::string key = trim(line.substr(0, eq));
    std::stringstream values(line.substr(eq + 1));
    if (key == "pattern" || key == "fingers") {
        std::string tok;
        int k = 0;
        while (values >> tok) {
            // Tested before the token is used, so step 33 fails and cannot spill from one group of
            // 32 parameters into the next.
            if (k >= 32) {
                what = "more than 32 steps";
                return -1;
            }
            float v = 0.0f;
            if (key == "fingers") {
                char* end = nullptr;
                v = std::strtof(tok.c_str(), &end);
                // Written as a negated range so that NaN, which fails every comparison, is refused
                // too.
                if (!end || *end != '\0' || !(v >= 0.0f && v <= 1.0f)) {
                    what = "bad finger value " + tok;
                    return -1;
                }
                out.push_back({288 + k, v});
            } else {
                if (tok == "r") {
                    v = 0.0f;
                } else if (tok == "t") {
                    v = 1.0f;
                } else {
                    char* end = nullptr;
                    const long s = std::strtol(tok.c_str(), &end, 10);
                    if (!end || *end != '\0' || s < 0 || s > 126) {
                        what = "bad step " + tok;
                        return -1;
                    }
                    // Notes lie strictly between a rest at 0 and a tie at 1: 0 semitones gives
                    // 0.0079 and 126 gives 0.9923. This is why a step above 126 is refused.
                    v = static_cast<float>((s + 1) / 128.0 + 0.0001);
                }
                out.push_back({256 + k, v});
            }
            ++k;
        }
        // A list shorter than 32 is fine; the steps it does not reach keep the values they had.
        return 1;
    }
    if (key == "steps") {
        // If no number can be read, n is 0 and the range test below reports it.
        int n = 0;
        values >> n;
        if (n < 1 || n > 32) {
            what = "steps must be 1..32";
            return -1;
        }
        // Spreads 1..32 over 31 intervals. 16 steps give 15 / 31 + 0.0001, and the small excess
        // makes 31 times that truncate to 15, not 14.
        out.push_back({320, static_cast<float>((n - 1) / 31.0 + 0.0001)});
        return 1;
    }
    if (key == "mode") {
        std::string text;
        // Reads the whole rest of the line, because a mode name may contain spaces. The table's
        // texts begin with "Mode: ", which the source leaves out.
        std::getline(values, text);
        const int id = vocabId(arpmodes, "Mode: " + trim(text));
        if (id < 0) {
            what = "unknown mode " + text;
            return -1;
        }
        out.push_back({125, static_cast<float>(id)});
        return 1;
    }
    return 0;
}

// Holds a patch as read, before rendering. Entries in set keep the order of the source, so the
// later of two values for one parameter wins.
struct Patch {
    std::string name;
    std::string about;
    std::vector<std::pair<int, float>> set;
    struct Mod {
        int src, dst, group;
        float amount;
    };
    std::vector<Mod> mods;
};

// With add, v is an offset to the patch's own value, and already negative for "-="; otherwise it
// replaces the value.
struct Change {
    int index;
    bool add;
    float v;
};

struct Variant {
    std::string suffix;
    std::vector<Change> changes;
};

// "<src> > <dst> = <amount> [@ <group>]"
bool parseMod(const std::string& body, Patch::Mod& m)
{
    const size_t gt = body.find('>');
    const size_t eq = body.find('=');
    // The '=' must follow the '>', since the destination is cut from between them.
    if (gt == std::string::npos || eq == std::string::npos || eq < gt)
        return false;
    const size_t at = body.find('@', eq);
    m.src = vocabId(allsource, trim(body.substr(0, gt)));
    m.dst = vocabId(alldest, trim(body.substr(gt + 1, eq - gt - 1)));
    const std::string amount = trim(body.substr(eq + 1, at == std::string::npos ? std::string::npos
                                                                                 : at - eq - 1));
    // Without '@' the routing gets group 0. An unknown group name gives -1 and fails the test
    // below.
    m.group = at == std::string::npos ? 0 : vocabId(voicecombos, trim(body.substr(at + 1)));
    char* end = nullptr;
    m.amount = std::strtof(amount.c_str(), &end);
    return m.src >= 0 && m.dst >= 0 && m.group >= 0 && end && *end == '\0' && m.amount >= -1.0f &&
           m.amount <= 1.0f;
}

bool parseAssignment(const std::string& line, int& index, bool& add, float& v)
{
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    // Accepts "=", "+=" and "-=". The character before '=' decides, and is then cut off the key.
    // "x -= 0.1" comes back as add with v = -0.1. Patch and preset lines refuse add after the
    // call; variants allow it.
    add = eq > 0 && (line[eq - 1] == '+' || line[eq - 1] == '-');
    const bool negative = add && line[eq - 1] == '-';
    index = paramIndex(trim(line.substr(0, add ? eq - 1 : eq)));
    if (index < 0 || !parseValue(index, line.substr(eq + 1), v))
        return false;
    if (negative)
        v = -v;
    return true;
}

// Clears the field first and copies at most one byte less than its size, so the text ends in a
// zero and no old bytes remain behind it.
void setName(preset& p, const std::string& name)
{
    std::memset(p.name, 0, sizeof p.name);
    std::memcpy(p.name, name.data(), std::min(name.size(), sizeof p.name - 1));
}

void setComment(preset& p, const std::string& text)
{
    std::memset(p.comment, 0, sizeof p.comment);
    std::memcpy(p.comment, text.data(), std::min(text.size(), sizeof p.comment - 1));
}

// The category comes from three capitals, a space and at least one more character: "BAS Deep"
// gives 2, as does "+BAS Deep". Other names, templates with their leading '-' included, give 0.
int categoryOf(const std::string& name)
{
    static const struct {
        const char* prefix;
        int category;
    } kPrefixes[] = {{"ARP", 1}, {"SEQ", 1}, {"BAS", 2},  {"CHD", 3},  {"DRM", 4},
                     {"KEY", 5}, {"LED", 6}, {"MAL", 7},  {"PAD", 8},  {"PLK", 9},
                     {"SFX", 10}, {"EFX", 10}, {"SYN", 11}, {"TEX", 12}, {"ATM", 12},
                     {"WND", 13}};
    const std::string s = (!name.empty() && name[0] == '+') ? name.substr(1) : name;
    for (const auto& p : kPrefixes)
        if (s.size() > 4 && s.compare(0, 3, p.prefix) == 0 && s[3] == ' ')
            return p.category;
    return 0;
}

// Layers the sound in a fixed order: initpatch, the patch's values, its routings, then the
// variant's changes, so that relative changes build on the finished patch. Templates pass a null
// variant.
preset render(const Patch& a, const Variant* variant)
{
    preset p = initpatch;
    std::string name = a.name;
    if (variant && !variant->suffix.empty())
        name += " " + variant->suffix;
    setName(p, name);
    setComment(p, a.about);
    for (const auto& [i, v] : a.set)
        p.param[i] = v;
    // Slot 1 keeps the default velocity-to-volume routing; the patch's routings follow.
    int slot = 1;
    for (const Patch::Mod& m : a.mods) {
        // Routings go into slots 1 to 23 counted from zero; any beyond that are left out.
        if (slot >= 24)
            break;
        p.param[128 + slot] = static_cast<float>(m.src);
        // The four parts of a routing lie 32 parameters apart. Amounts from -1..1 are stored as
        // 0..1, so 0 becomes 0.5 and 0.5 becomes 0.75.
        p.param[160 + slot] = (m.amount + 1.0f) * 0.5f;
        p.param[192 + slot] = static_cast<float>(m.dst);
        p.param[224 + slot] = static_cast<float>(m.group);
        ++slot;
    }
    if (variant)
        for (const Change& c : variant->changes) {
            float v = c.add ? p.param[c.index] + c.v : c.v;
            // An offset may carry a fraction past its end: 0.9 + 0.3 is cut to 1. Whole-number
            // parameters are exempt, since clamping would turn any id above 1 into 1.
            if (isNormalised(c.index))
                v = std::clamp(v, 0.0f, 1.0f);
            p.param[c.index] = v;
        }
    // Set last, so a source line cannot override the category or the order stored at 323 to 328.
    p.param[322] = static_cast<float>(categoryOf(a.name));
    for (int k = 0; k < 6; ++k)
        p.param[323 + k] = static_cast<float>(k);
    return p;
}

// Returns false so that a caller can report and leave in one statement.
bool fail(std::string& error, int line, const std::string& what)
{
    error = "line " + std::to_string(line) + ": " + what;
    return false;
}

} // namespace

bool buildFactoryBank(const std::string& path, std::vector<preset>& bank, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<Patch> archetypes, templates;
    std::vector<Variant> variants;
    // Points into one of the two vectors. Adding to a vector may move its elements, so the pointer
    // is set anew right after each push_back.
    Patch* current = nullptr;
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = trim(raw.substr(0, raw.find('#')));
        if (line.empty())
            continue;
        if (startsWith(line, "patch ") || startsWith(line, "template ")) {
            const bool isTemplate = line[0] == 't';
            auto& list = isTemplate ? templates : archetypes;
            list.push_back({});
            current = &list.back();
            current->name = trim(line.substr(isTemplate ? 9 : 6));
            // A patch name may have 20 characters, leaving room for a space and a suffix of up to
            // 10 within 31. Templates get no suffix and may use all 31.
            if (current->name.size() > 31 - (isTemplate ? 0 : 11))
                return fail(error, lineNo, "name too long: " + current->name);
            if (isTemplate != (current->name[0] == '-'))
                return fail(error, lineNo, "templates, and only they, start with '-'");
        } else if (startsWith(line, "variant ")) {
            // Ends the open patch, so that an assignment after a variant line is reported and not
            // added to the patch before it.
            current = nullptr;
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                return fail(error, lineNo, "variant without ':'");
            Variant v;
            v.suffix = trim(line.substr(8, colon - 8));
            if (v.suffix.size() > 10)
                return fail(error, lineNo, "variant suffix too long");
            std::stringstream parts(line.substr(colon + 1));
            std::string part;
            while (std::getline(parts, part, ';')) {
                if (trim(part).empty())
                    continue;
                Change c{};
                if (!parseAssignment(trim(part), c.index, c.add, c.v))
                    return fail(error, lineNo, "bad change: " + part);
                v.changes.push_back(c);
            }
            variants.push_back(v);
        } else if (!current) {
            return fail(error, lineNo, "assignment outside a patch");
        } else if (startsWith(line, "about ")) {
            current->about = trim(line.substr(6));
        } else if (startsWith(line, "mod ")) {
            Patch::Mod m{};
            if (!parseMod(line.substr(4), m))
                return fail(error, lineNo, "bad routing: " + line);
            current->mods.push_back(m);
        } else {
            std::string what;
            // Arpeggiator keys are tried first, as they are words of the source and may fill many
            // parameters at once. Zero means the line is an ordinary assignment.
            const int arp = arpKey(line, current->set, what);
            if (arp < 0)
                return fail(error, lineNo, what);
            if (arp > 0)
                continue;
            int index;
            bool add;
            float v;
            if (!parseAssignment(line, index, add, v) || add)
                return fail(error, lineNo, "bad assignment: " + line);
            current->set.push_back({index, v});
        }
    }

    // Banks 1 and 2 end with two templates each, bank 3 with eleven kept in their order; the
    // remaining 369 slots take the archetypes' variants in turn, spread over the three banks.
    constexpr int kTemplatesPerBank[3] = {2, 2, 11};
    // The checks from here on concern the whole file, so the line number they report is that of
    // the last line read.
    if (templates.size() != 15)
        return fail(error, lineNo, "expected 15 templates, found " + std::to_string(templates.size()));
    if (variants.size() != 8 || !variants[0].suffix.empty())
        return fail(error, lineNo, "expected 8 variants, the first without a suffix");
    // A "+" marks a new patch; its variants carry the name without it.
    std::vector<preset> normal;
    // The variant is the outer loop: the list holds all patches in their plain form, then all with
    // the second variant, and so on. Each patch is copied, so removing the '+' does not touch the
    // archetype.
    for (size_t v = 0; v < variants.size(); ++v)
        for (Patch a : archetypes) {
            if (v > 0 && a.name[0] == '+')
                a.name.erase(0, 1);
            normal.push_back(render(a, &variants[v]));
        }
    const int needed = kNumPrograms - static_cast<int>(templates.size());
    // Eight variants must fill 369 slots, which takes at least 47 patches (46 give 368). Surplus
    // entries at the end of the list are not used. The bank is untouched until this test has
    // passed.
    if (static_cast<int>(normal.size()) < needed)
        return fail(error, lineNo, "only " + std::to_string(normal.size()) + " patches for " +
                                       std::to_string(needed) + " slots");
    // Bank b takes patches b, b + 3, b + 6, ... of the list, so every bank holds every sound.
    bank.assign(kNumPrograms, preset{});
    std::vector<int> order;
    for (int b = 0; b < 3; ++b)
        for (int i = b; i < needed; i += 3)
            order.push_back(i);
    // Both counters run on across the banks: 126 + 126 + 117 uses up the 369 entries, and 2 + 2 +
    // 11 the templates.
    size_t next = 0;
    int tmpl = 0;
    for (int b = 0; b < 3; ++b) {
        const int count = 128 - kTemplatesPerBank[b];
        for (int k = 0; k < count; ++k)
            bank[b * 128 + k] = normal[static_cast<size_t>(order[next++])];
        for (int k = 0; k < kTemplatesPerBank[b]; ++k)
            bank[b * 128 + count + k] = render(templates[tmpl++], nullptr);
    }
    return true;
}

bool buildArpPresets(const std::string& path, std::vector<preset>& arps, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // Presets are written into the caller's vector as they are read, so after an error it holds
    // those read so far.
    arps.clear();
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = trim(raw.substr(0, raw.find('#')));
        if (line.empty())
            continue;
        if (startsWith(line, "arp ")) {
            // Each preset starts as a full copy of initpatch, so parameters the source does not
            // mention keep their defaults.
            arps.push_back(initpatch);
            setName(arps.back(), trim(line.substr(4)));
            continue;
        }
        if (arps.empty())
            return fail(error, lineNo, "assignment outside an arpeggiator preset");
        preset& p = arps.back();
        std::vector<std::pair<int, float>> set;
        std::string what;
        const int arp = arpKey(line, set, what);
        if (arp < 0)
            return fail(error, lineNo, what);
        if (arp == 0) {
            int index;
            bool add;
            float v;
            // Offsets are refused because these lines set plain values, as in a patch.
            if (!parseAssignment(line, index, add, v) || add)
                return fail(error, lineNo, "bad assignment: " + line);
            set.push_back({index, v});
        }
        for (const auto& [i, v] : set)
            p.param[i] = v;
    }
    if (arps.size() != kNumArpPresets)
        return fail(error, lineNo, "expected 21 arpeggiator presets, found " + std::to_string(arps.size()));
    return true;
}

} // namespace sarndata
