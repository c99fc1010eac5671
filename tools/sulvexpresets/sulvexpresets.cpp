// sulvexpresets SOURCE.txt OUTDIR
//
// Writes one preset file "<name>.fxp" into OUTDIR for each preset of the text source, through
// the effect's own state chunk (as a preset, without the global limiter switch) and the .fxp
// writer, so the files are exactly what the editor's "Save Preset" would write.
//
// Source format, one statement a line ('#' starts a comment):
//   [Preset name]          starts the next preset (a plain file name: no "/" or "\", no leading
//                          ".", at most 27 characters so the program name holds it whole)
//   IDENTIFIER = VALUE     a parameter by its identifier, in the parameter's own units
// Every parameter starts at its default. Exit status 1 with a message naming the line for
// anything the tool does not understand.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "sulvex/effect/CSulvex.h"
#include "sulvex/framework/CPresetFormatFXP.h"

namespace {

std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

bool plainName(const std::string& name)
{
    return !name.empty() && name.size() <= 27 && name[0] != '.' && name.find_first_of("/\\") == std::string::npos;
}

struct Writer
{
    std::string folder;
    std::unique_ptr<Sulvex::CSulvex> fx;
    std::string name;
    int written = 0;

    bool start(const std::string& presetName)
    {
        if (!finish())
            return false;
        fx = std::make_unique<Sulvex::CSulvex>(nullptr);
        name = presetName;
        return true;
    }
    bool finish()
    {
        if (!fx)
            return true;
        fx->setPresetName(name.c_str());
        fx->setSaveMode(0);
        char* data = nullptr;
        const long size = fx->getDataChunk(&data);
        const std::string path = folder + "/" + name + ".fxp";
        if (size <= 0 || !Arbel::kPresetFormatFXP->saveToFile(path.c_str(), data, size)) {
            std::cerr << "sulvexpresets: cannot write " << path << "\n";
            return false;
        }
        fx.reset();
        ++written;
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: sulvexpresets SOURCE.txt OUTDIR\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "sulvexpresets: cannot read " << argv[1] << "\n";
        return 1;
    }
    Writer writer;
    writer.folder = argv[2];
    std::string line;
    int number = 0;
    const auto fail = [&](const std::string& what) {
        std::cerr << argv[1] << ":" << number << ": " << what << "\n";
        return 1;
    };
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        line = trim(line);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail("a preset name needs its closing ]");
            const std::string name = trim(line.substr(1, line.size() - 2));
            if (!plainName(name))
                return fail("\"" + name + "\" is no plain file name of at most 27 characters");
            if (!writer.start(name))
                return 1;
            continue;
        }
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos)
            return fail("expected IDENTIFIER = VALUE");
        if (!writer.fx)
            return fail("a parameter before the first [Preset name]");
        const std::string id = trim(line.substr(0, eq));
        const std::string text = trim(line.substr(eq + 3));
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end || !std::isfinite(value))
            return fail("\"" + text + "\" is no number");
        Arbel::ParameterProperty* p = writer.fx->getParameterProperty(id.c_str());
        if (!p)
            return fail("no parameter \"" + id + "\"");
        if (value < p->getMin() || value > p->getMax())
            return fail(id + " = " + text + " lies outside the parameter's range");
        p->setValue(float(value));
    }
    if (!writer.finish())
        return 1;
    if (writer.written == 0)
        return fail("no preset");
    return 0;
}
