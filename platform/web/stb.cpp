// The web build has no system stb library: its implementation is compiled in here (the
// font baker, and PNG reading for the renderer's file pages, which the page never uses).
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#include <stb/stb_truetype.h>
