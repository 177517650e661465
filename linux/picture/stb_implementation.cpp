// The one place where stb_image_write is compiled (picture.Save's PNG
// writer). It is third-party code and is built with its warnings off (see
// CMakeLists.txt).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
