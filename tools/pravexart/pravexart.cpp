// Draws the pictures of the Pravex1Demo editor and writes them as bmp%05d.png into the folder
// given on the command line:
//   10001 background (907 x 600): the panels' frames and titles at the editor's layout
//   the section panels' control pictures and part B's panels (PanelArt.cpp) and those of
//   CentreArt.h; filmstrips stack their frames vertically
// 10074 is the factory bank, not a picture: this tool never writes it.
#include "ArtKit.h"
#include "PanelArt.h"

#include <cstdio>

using namespace pravexart;

namespace {

#include "CentreArt.h"

Image background(Text& text)
{
    Image img(907, 600);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const double f = double(y) / img.h;
            const int n = ((x * 7 + y * 13) % 5) - 2;  // brushed texture
            img.blend(x, y, Rgb{int(30 - 10 * f) + n, int(33 - 10 * f) + n, int(40 - 10 * f) + n}, 1);
        }
    // Side cheeks.
    img.fill(0, 0, 28, 600, Rgb{52, 34, 22});
    img.fill(879, 0, 907, 600, Rgb{52, 34, 22});
    for (int y = 0; y < 600; y += 3) {
        img.fill(0, y, 28, y + 1, Rgb{70, 46, 30}, 0.6);
        img.fill(879, y, 907, y + 1, Rgb{70, 46, 30}, 0.6);
    }
    panel(img, text, 30, 0, 877, 32, nullptr);
    text.draw(img, "PRAVEX 1", 40, 22, 16, kAccent);
    text.draw(img, "DEMO", 136, 22, 11, kInk);
    panel(img, text, 30, 31, 877, 139, "OSCILLATORS");
    panel(img, text, 30, 136, 245, 254, "FILTERS");
    panel(img, text, 30, 257, 245, 349, "FILTER CONTROL");
    panel(img, text, 655, 135, 877, 269, "MIXER");
    panel(img, text, 30, 353, 877, 505, "MODULATION");
    panel(img, text, 30, 503, 130, 586, "WHEELS");
    panel(img, text, 798, 503, 877, 586, "PORTAMENTO");
    // The centre display: a dark screen with a thin frame.
    panel(img, text, 266, 145, 637, 343, nullptr);
    centreBackground(img, text);
    // The keyboard bed.
    img.fill(131, 507, 786, 586, Rgb{10, 10, 12});
    text.draw(img, "OstrumDigital", 453, 596, 8, Rgb{120, 126, 138}, true);
    DrawSectionPanels(img, text);
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pravexart <folder>\n");
        return 2;
    }
    Text text;
    if (!text.ok()) {
        std::fprintf(stderr, "pravexart: the font cannot be read\n");
        return 1;
    }
    const std::string dir = argv[1];
    if (!writePictures(dir, centrePictures(text)))
        return 1;
    std::vector<pravexart::Picture> pictures;
    pictures.push_back({10001, background(text)});
    for (pravexart::Picture& p : SectionPictures(text, pictures.front().img))
        pictures.push_back(std::move(p));
    for (const pravexart::Picture& p : pictures) {
        char name[32];
        std::snprintf(name, sizeof name, "/bmp%05d.png", p.id);
        if (!p.img.write(dir + name)) {
            std::fprintf(stderr, "pravexart: cannot write %s%s\n", dir.c_str(), name);
            return 1;
        }
    }
    return 0;
}
