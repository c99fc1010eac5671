// The loaded-image list and address lookup, over dl_iterate_phdr and dladdr.
#include "platform/Images.h"

#include <mach-o/dyld.h>

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// Takes snapshots of the loaded ELF images and answers lookups by index or address from them. The
// image count, the path lookup by address and the path list rebuild the shared table under its
// mutex, while the index getters read the last snapshot and build one only when it is empty. A
// caller therefore asks for the count first and then walks the indices, which a later rebuild can
// renumber. Path strings are interned apart from the snapshot, so pointers already handed out
// survive a rebuild.
struct Image {
    const char* path;  // interned
    const void* header;
    intptr_t slide;
};

struct ImageTable {
    std::mutex lock;
    std::set<std::string> names;  // interned paths; never shrinks, so pointers stay valid
    std::vector<Image> images;
};

ImageTable& table() {
    // Never deleted, so returned path pointers stay usable in static destructors.
    static ImageTable* t = new ImageTable;
    return *t;
}

// Absolute, symlink-resolved when the file exists.
std::string absolutePath(const char* path) {
    if (!path || !*path) return {};
    char resolved[PATH_MAX];
    // realpath fails for a file that does not exist. An absolute path is then kept as it is, and a
    // relative one is joined to the current folder without resolving links or dots.
    if (realpath(path, resolved)) return resolved;
    if (path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

std::string programPath() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = '\0';
    return buf;
}

// Set nodes do not move on insertion, so the pointer stays good, and equal paths share one
// pointer. The caller holds the table's lock.
const char* intern(ImageTable& t, const std::string& s) { return t.names.insert(s).first->c_str(); }

// The address of the ELF header: the start of the segment mapped from file offset 0.
const void* headerOf(const dl_phdr_info* info) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        // p_vaddr is relative to the load address. A fixed-address program with dlpi_addr 0 and
        // p_vaddr 0x400000 has its header at 0x400000; a shared library usually has p_vaddr 0, so
        // its header is at dlpi_addr.
        if (ph.p_type == PT_LOAD && ph.p_offset == 0) return reinterpret_cast<const void*>(info->dlpi_addr + ph.p_vaddr);
    }
    return reinterpret_cast<const void*>(info->dlpi_addr);
}

// Called once per image by dl_iterate_phdr; returning 0 continues the walk, and any other value
// would end it.
int collect(dl_phdr_info* info, size_t, void* data) {
    auto* out = static_cast<std::vector<std::pair<std::string, Image>>*>(data);
    std::string path;
    if (out->empty()) {
        path = programPath();  // the first entry is the program itself, with an empty name
    } else {
        if (!info->dlpi_name || !*info->dlpi_name) return 0;  // the vDSO
        path = absolutePath(info->dlpi_name);
    }
    // The program is added even if its path came out empty, or the next image would be taken for
    // the first. The path pointer stays null until refresh interns the string, as strings here can
    // move when the vector grows.
    out->push_back({path, Image{nullptr, headerOf(info), static_cast<intptr_t>(info->dlpi_addr)}});
    return 0;
}

// The caller must hold t.lock. Indices from before the call may now name other images.
void refresh(ImageTable& t) {
    std::vector<std::pair<std::string, Image>> found;
    dl_iterate_phdr(collect, &found);
    t.images.clear();
    for (auto& f : found) {
        f.second.path = intern(t, f.first);
        t.images.push_back(f.second);
    }
}

}  // namespace

extern "C" {

uint32_t _dyld_image_count(void) {
    ImageTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    refresh(t);
    return static_cast<uint32_t>(t.images.size());
}

const struct mach_header* _dyld_get_image_header(uint32_t image_index) {
    ImageTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Does not re-read a filled table, so the header, name and slide read for one index belong
    // together unless a rebuild comes between.
    if (t.images.empty()) refresh(t);
    if (image_index >= t.images.size()) return nullptr;
    return static_cast<const struct mach_header*>(t.images[image_index].header);
}

const char* _dyld_get_image_name(uint32_t image_index) {
    ImageTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.images.empty()) refresh(t);
    if (image_index >= t.images.size()) return nullptr;
    return t.images[image_index].path;
}

intptr_t _dyld_get_image_vmaddr_slide(uint32_t image_index) {
    ImageTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.images.empty()) refresh(t);
    // 0 is also the true slide of an image loaded at its linked address, so it does not by itself
    // mean a bad index.
    if (image_index >= t.images.size()) return 0;
    return t.images[image_index].slide;
}

const char* platform_imagePathForAddress(const void* address) {
    Dl_info info;
    if (!address || !dladdr(address, &info) || !info.dli_fname) return nullptr;
    ImageTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Matching by header gives the program's real path even when dladdr names it as it was
    // started (a relative or empty name).
    refresh(t);
    for (const Image& img : t.images)
        if (img.header == info.dli_fbase) return img.path;
    // No header matched, so the loader's own name is made absolute and interned to give it the
    // same lifetime as the other paths.
    return intern(t, absolutePath(info.dli_fname));
}

const struct mach_header* platform_imageHeaderForAddress(const void* address) {
    Dl_info info;
    if (!address || !dladdr(address, &info)) return nullptr;
    // Needs neither table nor lock, as dladdr already gives the image's base address.
    return static_cast<const struct mach_header*>(info.dli_fbase);
}

}  // extern "C"

namespace platform {

std::vector<std::string> loadedImagePaths() {
    ImageTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    refresh(t);
    std::vector<std::string> out;
    for (const Image& img : t.images) out.push_back(img.path);
    return out;
}

// "/x/A.bundle/Contents/MacOS/A" loses "A", "MacOS" and "Contents" in turn and leaves
// "/x/A.bundle". Only the text is checked, never the disk.
std::string bundlePathForImage(const std::string& imagePath) {
    // Three components up: <file>, MacOS, Contents.
    std::string p = imagePath;
    // The empty string stands for any file name; the other two must match exactly, including case.
    for (const char* expect : {"", "MacOS", "Contents"}) {
        size_t slash = p.rfind('/');
        if (slash == std::string::npos) return {};
        std::string comp = p.substr(slash + 1);
        if (*expect && comp != expect) return {};
        if (comp.empty()) return {};
        p.resize(slash);
    }
    const std::string suffix = ".bundle";
    // The path must be longer than the suffix, so a bare ".bundle" is refused.
    if (p.size() <= suffix.size() || p.compare(p.size() - suffix.size(), suffix.size(), suffix) != 0) return {};
    return p.empty() ? std::string() : p;
}

}  // namespace platform
