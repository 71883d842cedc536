// Image files through the drawing API, for the Python checks:
//   writepng FOLDER NAME DPI   a 3 x 2 picture written as FOLDER/NAME
//   read FILE                  the file read from disc and from memory:
//                              "<how> <format> <width> <height>" and each pixel as AARRGGBB
//   svg IN OUT W H             the SVG file drawn into a W x H picture written as PNG
//   refuse FILE                the file read from memory: "data none" or "data <width> <height>",
//                              then "peak <kB>", how much the peak address space grew meanwhile
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "core/files/path.h"
#include "graphics/jgraphics_private.h"

namespace {

short folder_id(const std::string &folder) {
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  return path_frompathname(folder.c_str(), &id, file, sizeof file) == 0 ? id : 0;
}

void split(const std::string &full, std::string &folder, std::string &name) {
  size_t slash = full.rfind('/');
  folder = full.substr(0, slash);
  name = full.substr(slash + 1);
}

int format_of(t_jsurface *s) {
  switch (jgraphics_image_from_surface(s).getFormat()) {
    case juce::Image::ARGB: return JGRAPHICS_PIXELS_ARGB32;
    case juce::Image::RGB: return JGRAPHICS_PIXELS_RGB24;
    default: return JGRAPHICS_PIXELS_A8;
  }
}

void print(const char *how, t_jsurface *s) {
  if (!s) {
    printf("%s none\n", how);
    return;
  }
  int w = jgraphics_image_surface_get_width(s), h = jgraphics_image_surface_get_height(s);
  printf("%s %d %d %d", how, format_of(s), w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      t_jrgba c;
      jgraphics_image_surface_get_pixel(s, x, y, &c);
      printf(" %08x", (unsigned)juce_color_from_jrgba(&c).getARGB());
    }
  printf("\n");
}

int writepng(const std::string &folder, const std::string &name, int dpi) {
  t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, 3, 2);
  jgraphics_image_surface_set_pixel(s, 0, 0, 1, 0, 0, 1);
  jgraphics_image_surface_set_pixel(s, 1, 0, 0, 1, 0, 1);
  jgraphics_image_surface_set_pixel(s, 2, 0, 0, 0, 1, 1);
  jgraphics_image_surface_set_pixel(s, 0, 1, 1, 1, 1, 1);
  jgraphics_image_surface_set_pixel(s, 1, 1, 0, 0, 0, 1);
  t_qor_err err = jgraphics_image_surface_writepng(s, name.c_str(), folder_id(folder), dpi);
  jgraphics_surface_destroy(s);
  return err ? 1 : 0;
}

int read(const std::string &file) {
  std::string folder, name;
  split(file, folder, name);
  t_jsurface *s = jgraphics_image_surface_create_from_file(name.c_str(), folder_id(folder));
  print("file", s);
  jgraphics_surface_destroy(s);
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  s = jgraphics_image_surface_create_from_filedata(bytes.data(), bytes.size());
  print("data", s);
  jgraphics_surface_destroy(s);
  return 0;
}

// The peak size of the address space, from the kernel.
long peak_kb() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == "VmPeak:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
  return 0;
}

int refuse(const std::string &file) {
  long before = peak_kb();
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  t_jsurface *s = jgraphics_image_surface_create_from_filedata(bytes.data(), bytes.size());
  if (s)
    printf("data %d %d\n", jgraphics_image_surface_get_width(s), jgraphics_image_surface_get_height(s));
  else
    printf("data none\n");
  jgraphics_surface_destroy(s);
  printf("peak %ld\n", peak_kb() - before);
  return 0;
}

int svg(const std::string &in, const std::string &out, int w, int h) {
  std::string folder, name, outfolder, outname;
  split(in, folder, name);
  split(out, outfolder, outname);
  t_jsvg *drawing = jsvg_create_from_file(name.c_str(), folder_id(folder));
  if (!drawing) return 1;
  t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, w, h);
  t_jgraphics *g = jgraphics_create(s);
  jsvg_render(drawing, g);
  jgraphics_destroy(g);
  int rc = jgraphics_image_surface_writepng(s, outname.c_str(), folder_id(outfolder), 0) ? 1 : 0;
  jgraphics_surface_destroy(s);
  jsvg_destroy(drawing);
  return rc;
}

}  // namespace

int main(int argc, char **argv) {
  startup_fillhooks();
  if (obex_kernel_startup() != QOR_ERR_NONE) return 2;
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "writepng" && argc == 5) return writepng(argv[2], argv[3], atoi(argv[4]));
  if (cmd == "read" && argc == 3) return read(argv[2]);
  if (cmd == "refuse" && argc == 3) return refuse(argv[2]);
  if (cmd == "svg" && argc == 6) return svg(argv[2], argv[3], atoi(argv[4]), atoi(argv[5]));
  fprintf(stderr, "usage: graphics_image_tool writepng FOLDER NAME DPI | read FILE | refuse FILE | svg IN OUT W H\n");
  return 2;
}
