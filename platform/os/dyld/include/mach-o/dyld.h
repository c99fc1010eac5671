// The dyld image walk: the images loaded in the process (the program, shared libraries, bundles),
// by index. On this platform an image header is the image's ELF header in memory; compare it with
// the header of a known image (platform_imageHeaderForAddress) rather than reading it.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct mach_header;

// The number of loaded images; indices stay valid until the next call, which re-reads the list.
uint32_t _dyld_image_count(void);
// NULL for an index out of range.
const struct mach_header* _dyld_get_image_header(uint32_t image_index);
// The image's absolute path (owned by the platform, valid for the whole process); NULL when
// the index is out of range.
const char* _dyld_get_image_name(uint32_t image_index);
intptr_t _dyld_get_image_vmaddr_slide(uint32_t image_index);

#ifdef __cplusplus
}
#endif
