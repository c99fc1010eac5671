// Compares two screenshots of an editor of the same size, taken before and after a script, by
// regions: nothing may change outside --area; every --ink box must hold text ink (pixels
// brighter than the dark panels) in the second shot and differ from the first; every --clear box
// must hold none in the second. Boxes are left top right bottom, right and bottom outside.
// Prints one line a box and a summary; exit status 0 when every check holds, else 1.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kInkLevel = 55;  // mean of R, G, B: the panels stay below it, their texts above it

struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    int level(int x, int y) const {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return (p[0] + p[1] + p[2]) / 3;
    }
    bool same(const Shot& other, int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return std::memcmp(&rgba[i], &other.rgba[i], 4) == 0;
    }
};

bool load(const char* path, Shot& shot) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGBA;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    shot.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, shot.rgba.data(), 0, nullptr) != 0;
}

struct Box {
    int left, top, right, bottom;
    bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BEFORE.png AFTER.png --area L T R B [--ink L T R B]... [--clear L T R B]...\n",
                     argv[0]);
        return 1;
    }
    Shot before, after;
    if (!load(argv[1], before) || !load(argv[2], after)) {
        std::fprintf(stderr, "cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    if (before.width != after.width || before.height != after.height) {
        std::fprintf(stderr, "the shots differ in size\n");
        return 1;
    }
    Box area{0, 0, after.width, after.height};
    std::vector<Box> ink, clear;
    for (int i = 3; i < argc; i += 5) {
        if (i + 4 >= argc) {
            std::fprintf(stderr, "%s needs four numbers\n", argv[i]);
            return 1;
        }
        Box box{std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]), std::atoi(argv[i + 4])};
        if (box.left < 0 || box.top < 0 || box.right > after.width || box.bottom > after.height ||
            box.left >= box.right || box.top >= box.bottom) {
            std::fprintf(stderr, "box %d %d %d %d is not inside the shot\n", box.left, box.top, box.right, box.bottom);
            return 1;
        }
        const std::string what = argv[i];
        if (what == "--area") area = box;
        else if (what == "--ink") ink.push_back(box);
        else if (what == "--clear") clear.push_back(box);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 1;
        }
    }

    bool ok = true;
    int outside = 0;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x)
            if (!area.holds(x, y) && !after.same(before, x, y)) ++outside;
    std::printf("changed outside the area: %d pixels\n", outside);
    ok = ok && outside == 0;
    for (const Box& b : ink) {
        int inked = 0, changed = 0;
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x) {
                inked += after.level(x, y) >= kInkLevel;
                changed += !after.same(before, x, y);
            }
        const bool holds = inked >= 3 && changed > 0;
        std::printf("ink %d %d %d %d: %d inked, %d changed%s\n", b.left, b.top, b.right, b.bottom, inked, changed,
                    holds ? "" : "  <- no text here");
        ok = ok && holds;
    }
    for (const Box& b : clear) {
        int inked = 0;
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x) inked += after.level(x, y) >= kInkLevel;
        std::printf("clear %d %d %d %d: %d inked%s\n", b.left, b.top, b.right, b.bottom, inked,
                    inked == 0 ? "" : "  <- text reaches here");
        ok = ok && inked == 0;
    }
    if (ok) std::printf("regions hold: %zu inked, %zu clear\n", ink.size(), clear.size());
    return ok ? 0 : 1;
}
